// One title or description into one language, segment by segment, in one request.

#include <cmath>

#include "core/base/text_utils.h"
#include "core/providers/gemini/gemini_translation.h"
#include "core/providers/openai/openai_translation_internal.h"
#include "core/providers/openai/openai_translation_segments.h"
#include "core/style/style_guide.h"

namespace vorlenta::gemini {

namespace {

// The purpose is matched exactly, letter case included. A purpose without a branch of its own,
// such as a plain description, gets the general instruction at the end instead of an error.
QString purpose_instruction(const QString& purpose) {
    if (purpose == QLatin1String("youtube_title_quality_repair")) {
        return QStringLiteral(
            "QUALITY REPAIR: translate the natural-language words fully into the requested target language. Do not "
            "return the English/source title unchanged. Keep only true proper names, franchise names, numbers and "
            "[4K] when a native speaker would normally keep them. Use the normal writing system of the requested "
            "language, preserve meaning and intensity, and do not invent facts.");
    }
    if (purpose == QLatin1String("youtube_description_quality_repair")) {
        return QStringLiteral(
            "QUALITY REPAIR: translate every natural-language sentence into the requested target language. Do not "
            "copy long English/source passages and do not switch to a neighboring language. Preserve meaning and "
            "tone; keep only proper names, URLs, brand/franchise names and universal terms unchanged.");
    }
    if (purpose == QLatin1String("youtube_title")) {
        return QStringLiteral(
            "Translate as a natural, compelling YouTube title. Preserve meaning, numbers, proper names, franchise "
            "names and emotional intensity. Do not invent facts.");
    }
    return QStringLiteral("Translate naturally for native viewers. Preserve meaning and tone and do not add facts.");
}

}  // namespace

// Splits the text into translatable segments and the pieces around them, asks for one answer
// string per segment, and puts the answers back between the untouched pieces. A failure in one
// segment fails the whole call, so a half-translated text is not returned.
QString GeminiTranslationClient::translate_structured_text(const QString& text, const QString& source_language,
                                                           const QString& target_language, const QString& model,
                                                           const QString& purpose, const Json& style_guide) {
    const openai::SegmentedText segmented = openai::_natural_language_pieces(text);
    // With nothing to translate the text comes back as it is, and no request is spent.
    if (segmented.segments.isEmpty()) return text;

    Json rows = Json::array();
    qint64 total_chars = 0;
    for (qsizetype index = 0; index < segmented.segments.size(); ++index) {
        // The id is the segment's position. It ties row 0 to the answer key "s0", row 1 to "s1"
        // and so on.
        rows.push_back(Json::object({{"id", index}, {"text", to_utf8(segmented.segments.at(index))}}));
        total_chars += code_point_length(segmented.segments.at(index));
    }
    const QString instruction =
        QStringLiteral("You are a professional YouTube localization translator. Source language: ") +
        (source_language.isEmpty() ? QStringLiteral("auto") : source_language) +
        QStringLiteral(". Target language/code: ") + target_language + QStringLiteral(". ") +
        purpose_instruction(purpose) + QLatin1Char(' ') + style_guide_prompt(style_guide, purpose) +
        QStringLiteral(" Translate every input segment exactly once. Do not merge, split, reorder, omit or duplicate "
                       "IDs. Application placeholders/tokens inside a segment must be preserved exactly.");

    const Json schema = _strict_object_schema(Json::object({{"segments", _exact_segment_schema(segmented.segments.size())}}),
                                              Json::array({"segments"}));
    // The budget grows with the source but has a floor: 400 code points give 1000 + 1024 = 2024,
    // raised to 2048, while 1000 give 2500 + 1024 = 3524.
    const qint64 max_output_tokens =
        std::max<qint64>(2048, static_cast<qint64>(std::trunc(2.5 * static_cast<double>(total_chars))) + 1024);

    const Json data = _request_json(model, instruction, Json::object({{"segments", rows}}), schema, max_output_tokens);
    // The lookup returns a reference, so the answer is kept in a named local that outlives it.
    const Json& map = openai::detail::member(data, "segments");
    if (!map.is_object()) throw GeminiTranslationError(QStringLiteral("Gemini не вернул обязательную карту сегментов."));
    QStringList values;
    for (qsizetype index = 0; index < segmented.segments.size(); ++index) {
        // The key must be spelled as _exact_segment_schema spells it, or each lookup would miss.
        const QString value =
            openai::detail::text_form_or_empty(openai::detail::member(map, ("s" + std::to_string(index)).c_str()));
        // The schema demands that the key exists but not that its text says something, so blank
        // values are refused here. The number in the message counts from 0.
        if (is_blank(value)) {
            throw GeminiTranslationError(QStringLiteral("Gemini не вернул обязательный сегмент s") +
                                         QString::number(index) + QLatin1Char('.'));
        }
        values.append(value);
    }
    // The values stand in segment order, exactly one for each segment, because the loop above
    // either appends or throws. The last argument labels the text, for example
    // "gemini:de:youtube_title".
    return openai::_rebuild_from_segments(text, segmented.pieces, values,
                                          QStringLiteral("gemini:") + target_language + QLatin1Char(':') + purpose);
}

}  // namespace vorlenta::gemini
