#pragma once
// The policy around the remote language audit: which target languages are audited, what text is sent
// for one, when a verdict is too unsure to stand alone, when it rejects, whether a detected label names
// the target, and the reason text recorded for a rejected language ("<prefix><kind>:<label>:<score>").
//
// The verdict's values come in as they are: `ok`, `detected_language` and `confidence` may be absent
// (null), texts or numbers; none of these functions fails on them.

#include <QString>

#include "core/base/json_text.h"

namespace vorlenta::quality {

inline constexpr int REMOTE_AUDIT_CONFIDENCE_FLOOR = 70;

// False for the empty base, en, ase and the 65 common bases.
bool quality_audit_needed(const QString& code);
// "TITLE: <title>" and, when description lines were chosen, "\nTEXT:\n" and up to 8 of its lines
// (first three, two in the middle, last three; none with a link or starting with "#"), cut to
// max(200, max_chars) characters.
QString build_language_audit_sample(const QString& title, const QString& description, int max_chars = 1200);
bool remote_language_audit_needs_second_opinion(const Json& confidence);
bool remote_language_audit_rejects(const Json& ok);
bool remote_language_audit_matches_target(const QString& target_name, const Json& detected_language,
                                          const Json& confidence, int minimum_confidence = 80);
bool remote_language_audit_accepts_target(const Json& ok, const QString& target_name, const Json& detected_language,
                                          const Json& confidence);
QString remote_language_audit_failure_reason(const QString& target_name, const Json& detected_language,
                                             const Json& confidence, const QString& prefix = {});

// A label's key: the text form, fully case-folded, with every run of non-word characters removed.
QString label_key(const QString& text);

}  // namespace vorlenta::quality
