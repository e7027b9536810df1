// How many target languages one multi-language request carries, and its strict answer schema.

#include <algorithm>
#include <cmath>

#include "core/providers/openai/openai_translation.h"
#include "core/providers/openai/openai_translation_internal.h"

namespace vorlenta::openai {

namespace {

// 55000 characters of answer per request.
constexpr qint64 kAnswerBudgetChars = 55000;

}  // namespace

// Estimates the answer characters for one language, from the scaled source length plus a share per
// segment, and divides the budget by it. A description of 10000 characters in 40 segments gives
// 17000 + 800 = 17800, so three languages fit into 55000. The lower bounds win over the budget: at
// 100000 characters the division gives 0, yet two languages are still sent together.
int OpenAITranslationClient::_multi_target_chunk_size(qint64 source_chars, qint64 segment_count,
                                                      const QString& purpose) {
    // Zero or negative counts are treated as 1.
    const qint64 chars = std::max<qint64>(1, source_chars);
    const qint64 segments = std::max<qint64>(1, segment_count);
    const auto scaled = [&](double factor) { return static_cast<qint64>(std::trunc(static_cast<double>(chars) * factor)); };
    if (purpose == QLatin1String("youtube_title")) {
        // The floor of 180 keeps short titles from giving huge groups: 60 characters in one
        // segment estimate about 126, are raised to 180, and 55000 / 180 = 305 is then capped at
        // 100.
        const qint64 per_target = std::max<qint64>(180, scaled(1.8) + segments * 18);
        return static_cast<int>(std::max<qint64>(1, std::min<qint64>(100, kAnswerBudgetChars / per_target)));
    }
    if (purpose == QLatin1String("youtube_description")) {
        const qint64 per_target = std::max<qint64>(900, scaled(1.7) + segments * 20);
        return static_cast<int>(std::max<qint64>(2, std::min<qint64>(12, kAnswerBudgetChars / per_target)));
    }
    const qint64 per_target = std::max<qint64>(500, scaled(1.7) + segments * 20);
    return static_cast<int>(std::max<qint64>(2, std::min<qint64>(20, kAnswerBudgetChars / per_target)));
}

// Builds an object keyed by language code, each holding s0, s1 and so on. Since every key is
// required and no other is allowed, an answer that fits cannot skip a segment or add one. Two
// segments for de and fr give de {s0, s1} and fr {s0, s1}.
Json OpenAITranslationClient::_exact_segment_map_schema(const Json& targets, qint64 segment_count) {
    Json keys = Json::array();
    for (qint64 index = 0; index < segment_count; ++index) keys.push_back("s" + std::to_string(index));
    Json properties = Json::object();
    Json required = Json::array();
    // Targets that are not an array yield a schema that permits only an empty object.
    if (targets.is_array()) {
        for (const Json& target : targets) {
            const std::string code = to_utf8(detail::text_form(detail::member(target, "code")));
            Json segment_properties = Json::object();
            for (const Json& key : keys) segment_properties[key.get<std::string>()] = Json::object({{"type", "string"}});
            Json language = Json::object();
            language["type"] = "object";
            language["properties"] = std::move(segment_properties);
            // The same list supplies the property names and the required names, so the two cannot
            // drift apart.
            language["required"] = keys;
            language["additionalProperties"] = false;
            properties[code] = std::move(language);
            required.push_back(code);
        }
    }
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = std::move(required);
    schema["additionalProperties"] = false;
    return schema;
}

}  // namespace vorlenta::openai
