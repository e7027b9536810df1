#pragma once
// The local check that rejects a Gemini translation copied from its source, whole or in large
// pieces. Pure and safe on any thread; the word patterns are built once.

#include <QString>
#include <QStringList>

namespace vorlenta::gemini {

struct GeminiQualityAssessment {
    bool ok;
    QString reason{};               // empty when ok
    double source_copy_ratio = 0.0;  // share of the translation's words copied from the source's Latin words
    friend bool operator==(const GeminiQualityAssessment&, const GeminiQualityAssessment&) = default;
};

// The words of a text in order, repeats kept, each case-folded: runs of letters (and numeric
// characters other than decimal digits), optionally joined by one ' or ’ to a second run.
QStringList _quality_words(const QString& text);

// The verdict for one translation: "empty-output", then (never for an English or ase target of an
// English source; an unknown source language is not taken for English) "exact-source-copy",
// "long-source-block-copied" (a source sentence of 70+ characters and 8+ words copied),
// "excessive-source-language-copy" (18+ words, ratio 0.72 or more); ok otherwise.
GeminiQualityAssessment assess_gemini_translation_quality(const QString& source_text, const QString& translated_text,
                                                          const QString& target_language,
                                                          const QString& source_language = {});

}  // namespace vorlenta::gemini
