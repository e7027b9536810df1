#pragma once
// Google Translate web pages as a last-resort translator: the page addresses that carry a text, and
// the tests that tell a translation read off a page from the page's own interface texts, its error
// messages and the source text itself.
//
// All functions are pure: they keep no state, raise nothing for text input and may run on any thread.

#include <QString>

#include <vector>

#include "core/base/json_text.h"

namespace vorlenta {

// HTTPS origin of Google's translation pages.
inline const QString GOOGLE_TRANSLATE_PAGE_ORIGIN = QStringLiteral("https://translate.google.com");

// https://<host>/m?sl=..&tl=..&q=..  (source "auto" when empty; Google's language codes).
QString build_mobile_translate_url(const QString& text, const QString& source_language, const QString& target_language);
// https://<host>/?sl=..&tl=..&text=..&op=translate
QString build_desktop_translate_url(const QString& text, const QString& source_language, const QString& target_language);

// No-break spaces made blanks, white-space runs collapsed to one space, stripped.
QString _normalize(const QString& value);
// The normalized text, fully case-folded.
QString _folded_form(const QString& value);
// A folded form without runs of characters that are neither word characters nor Cyrillic.
QString _compact_form(const QString& folded);

// Whether a text read from the page can be the translation of `source_text`: not empty, not the
// source again, no interface or error phrase of the page, and not absurdly long for a short source.
bool is_plausible_translation_result(const QString& value, const QString& source_text);

// Whether the page body shows one of Google's error messages.
bool page_indicates_translate_error(const QString& body_text);

struct TranslationCandidateChoice {
    QString text;   // the chosen element's text, stripped; empty when none qualifies
    QString place;  // its selector hint ("semantic" when it had none)

    friend bool operator==(const TranslationCandidateChoice&, const TranslationCandidateChoice&) = default;
};

// Picks, among the visible elements of a page (records with the optional keys text, tag, role, lang,
// selector_hint, editable, visible), the one that most likely holds the translation.
TranslationCandidateChoice choose_translation_candidate(const std::vector<Json>& candidates, const QString& source_text);

}  // namespace vorlenta
