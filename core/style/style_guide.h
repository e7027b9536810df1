#pragma once
// The channel style guide: seven per-channel settings that shape how AI providers translate titles
// and descriptions. Every consumer passes what it read through normalize_style_guide first; every
// function here accepts a raw or normalized guide (a JSON object, or null) and is pure.

#include <QString>

#include <array>
#include <utility>

#include "core/base/json_text.h"

namespace vorlenta {

// The guide record: exactly the seven keys of STYLE_GUIDE_SETTING_KEYS, in that order.
using ChannelStyleGuide = Json;

inline constexpr std::array<const char*, 7> STYLE_GUIDE_SETTING_KEYS{
    "style_guide_enabled",          "style_guide_title_mode",       "style_guide_title_numbers_first",
    "style_guide_title_max_chars",  "style_guide_description_mode", "style_guide_banned_words",
    "style_guide_custom_instructions",
};

// One style mode: its id, its Russian label (the dialog's item text) and the prompt sentence.
struct StyleMode {
    const char* id;
    const char16_t* label_ru;
    const char* label_en;
    const char* prompt_sentence;
};

inline constexpr std::array<StyleMode, 3> TITLE_MODES{{
    {"preserve", u"Как в оригинале", "Like the original",
     "Title style: preserve the source structure, tone and emphasis as closely as natural target-language "
     "wording allows."},
    {"youtube", u"Эмоциональный YouTube", "Emotional YouTube",
     "Title style: natural, energetic and clickable for native YouTube viewers; keep the same facts and "
     "intensity, do not invent clickbait facts."},
    {"professional", u"Спокойный профессиональный", "Calm and professional",
     "Title style: calm, clear and professional; avoid exaggerated hype that is absent from the source."},
}};

inline constexpr std::array<StyleMode, 3> DESCRIPTION_MODES{{
    {"natural", u"Естественно и близко к оригиналу", "Natural and close to the original",
     "Description style: natural native-language wording while preserving the original meaning, structure "
     "and factual content."},
    {"concise", u"Короче и по делу", "Shorter and to the point",
     "Description style: concise and easy to scan, but do not remove links, factual details, chapter "
     "structure or important calls to action."},
    {"faithful", u"Максимально точно к оригиналу", "As faithful to the original as possible",
     "Description style: stay very close to the source wording and structure while remaining grammatical in "
     "the target language."},
}};

// The default free instructions (three lines, no final line break).
extern const QString DEFAULT_CUSTOM_INSTRUCTIONS_RU;

// The defaults of the seven keys, in key order.
const ChannelStyleGuide& STYLE_GUIDE_DEFAULTS();

inline constexpr int kStyleTitleLimitMax = 99;
inline constexpr int kStyleTitleLimitMin = 50;
inline constexpr qsizetype kStyleBannedWordsMaxChars = 800;
inline constexpr qsizetype kStyleCustomInstructionsMaxChars = 1800;

// A new normalized guide; the argument is not changed.
ChannelStyleGuide normalize_style_guide(const Json& value);

// "style-guide:none" for a disabled guide, else "style-guide:" and the SHA-256 of the normalized
// guide's compact sorted JSON form.
QString style_guide_signature(const Json& value);

// One-line summaries.
QString style_guide_summary_ru(const Json& value);
QString style_guide_summary_en(const Json& value);

// The paragraph the providers add to their instructions for a text of the given purpose
// ("youtube_title", "youtube_description", "metadata_combined", ...); empty for a disabled guide.
QString style_guide_prompt(const Json& value, const QString& purpose = {});

// The title limit in force: 99 for a disabled guide.
int title_char_limit(const Json& value);

// Cuts a title to the limit in force, at a word boundary where one lies late enough.
struct FittedTitle {
    QString text;
    bool shortened = false;
};
FittedTitle fit_title_to_style(const QString& text, const Json& value);

namespace style {
// Text cleaning of the guide's free texts: trimmed, runs of tabs and spaces made one space, runs of
// three or more line feeds made two, cut to `limit` code points.
QString _clean_text(const Json& value, qsizetype limit);
}  // namespace style

}  // namespace vorlenta
