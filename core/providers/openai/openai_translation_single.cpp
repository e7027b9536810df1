// Translation into one language: numbered segments with repair rounds, whole texts cut into
// segments and rebuilt, and a video's title and description.

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/providers/openai/openai_translation.h"
#include "core/providers/openai/openai_translation_internal.h"
#include "core/style/style_guide.h"

namespace vorlenta::openai {

namespace {

// Bounds of the last argument of each structured request, which is three times the code points
// still to translate. 10 pending characters give 30 and are raised to 512, 2000 give 6000, and
// 20000 give 60000 and are cut to 32000.
constexpr qint64 kMinSegmentTokens = 512;
constexpr qint64 kMaxSegmentTokens = 32000;
// Waited between two rounds only, through _sleep_cancellable; no pause follows the last round.
constexpr double kRepairPauseSeconds = 0.35;
// Limits the ids named in the final error message. The repair warning in the log lists all that
// are pending.
constexpr size_t kListedMissingIds = 20;
// Limits of one batch in translate_structured_text: a 41st row, or a row that would take the batch
// over kBatchChars, starts a new batch.
constexpr int kBatchRows = 40;
constexpr qint64 kBatchChars = 9000;
// Added to the length of each piece, so that a batch of many short pieces is not counted as nearly
// empty: 40 rows weigh 1280 before any text.
constexpr qint64 kRowOverheadChars = 32;

// Parsed at the first call and handed out as a copy. Every object is closed and requires all its
// properties, but the array may hold any number of items, so an answer that fits the schema can
// still lack ids; the rounds in translate_segments make up for that.
Json segments_schema() {
    static const Json schema = Json::parse(R"({
        "type": "object",
        "properties": {
            "segments": {
                "type": "array",
                "items": {
                    "type": "object",
                    "properties": {"id": {"type": "integer"}, "text": {"type": "string"}},
                    "required": ["id", "text"],
                    "additionalProperties": false
                }
            }
        },
        "required": ["segments"],
        "additionalProperties": false
    })");
    return schema;
}

// The purpose must match exactly. One that is not listed gets the general sentence at the end, and
// so does "youtube_description", which translate_metadata_pair passes.
QString style_sentence(const QString& purpose) {
    if (purpose == QLatin1String("youtube_title_quality_repair")) {
        return QStringLiteral(
            "This is a QUALITY REPAIR for a YouTube title that a previous translator got wrong. Translate the "
            "natural-language words fully into the requested target language. Do NOT return the English/source "
            "sentence unchanged. Keep only true proper names, franchise names, numbers, [4K] and terms that a native "
            "speaker would normally keep untranslated. Use the normal writing system of the requested target language "
            "and preserve the original meaning and intensity. Do not invent facts.");
    }
    if (purpose == QLatin1String("youtube_description_quality_repair")) {
        return QStringLiteral(
            "This is a QUALITY REPAIR for a YouTube description that a previous translator got wrong. Translate every "
            "natural-language sentence into the requested target language. Do NOT copy long English/source passages, "
            "and do not switch to a neighboring language. Keep only proper names, URLs, brand/franchise names and "
            "genuinely universal terms unchanged. Preserve meaning, line-level intent and tone; do not add facts.");
    }
    if (purpose == QLatin1String("youtube_title")) {
        return QStringLiteral(
            "For a YouTube title, make the translation natural and compelling to native viewers while preserving "
            "meaning, numbers, proper names, franchise names, punctuation intent, and emotional intensity. Do not "
            "invent facts.");
    }
    QString sentence = QStringLiteral("Translate naturally for native speakers. Preserve meaning and tone. Do not add facts.");
    if (purpose == QLatin1String("subtitles")) {
        sentence += QStringLiteral(
            " Each item is one subtitle segment. Keep each segment concise and self-contained; do not merge, split, "
            "reorder, omit, or duplicate IDs.");
    }
    return sentence;
}

}  // namespace

// An empty source language is written as "auto". The guide brings its own trailing space, so that
// an empty one leaves no double space before the closing sentence.
QString OpenAITranslationClient::_translation_instructions(const QString& source_language,
                                                           const QString& target_language, const QString& purpose,
                                                           const Json& style_guide) {
    const QString guide = style_guide_prompt(style_guide, purpose);
    return QStringLiteral("You are a professional YouTube localization translator. Source language: ") +
           (source_language.isEmpty() ? QStringLiteral("auto") : source_language) +
           QStringLiteral(". Target language: ") + target_language + QStringLiteral(". ") + style_sentence(purpose) +
           QLatin1Char(' ') + (guide.isEmpty() ? QString() : guide + QLatin1Char(' ')) +
           QStringLiteral("Return only data matching the supplied JSON schema.");
}

// Asks for all segments, then again only for those without a usable translation, until none is
// left or the rounds are used up. The result holds every distinct id, or the call raises; a
// partial translation is not returned.
SegmentTexts OpenAITranslationClient::translate_segments(const std::vector<SubtitleLine>& segments,
                                                         const QString& source_language,
                                                         const QString& target_language, const QString& model,
                                                         const QString& purpose, int max_repair_rounds,
                                                         const Json& style_guide) {
    if (segments.empty()) return {};
    // Repeated ids collapse here: the rows 1 "a", 2 "b", 1 "c" become 1 "c", 2 "b". All counts
    // below are therefore of distinct ids, not of input rows.
    SegmentTexts expected;
    for (const SubtitleLine& line : segments) expected.set(line.id, line.text);  // first place, last text
    SegmentTexts pending = expected;
    SegmentTexts completed;
    const QString instructions = _translation_instructions(source_language, target_language, purpose, style_guide);
    // The first request is not a repair, so max_repair_rounds of 2 allows three requests. A
    // negative value counts as 0 and still gives one request.
    const int rounds = std::max(0, max_repair_rounds) + 1;
    for (int round = 1; round <= rounds; ++round) {
        // Comes before the check for an empty list, so a cancellation that arrives with a complete
        // answer is still noticed while a round remains.
        _raise_if_cancelled();
        if (pending.empty()) break;
        Json input = Json::array();
        qint64 pending_chars = 0;
        for (const auto& [id, text] : pending) {
            input.push_back(Json::object({{"id", id}, {"text", to_utf8(text)}}));
            pending_chars += code_point_length(text);
        }
        // Built anew in each round from the pending rows alone, so both the input and the token
        // figure shrink with every partial answer, while the instructions stay the same.
        const Json answer = _structured_request({model, instructions, detail::spaced_json(input),
                                                 QStringLiteral("translation_segments"), segments_schema(),
                                                 std::min(kMaxSegmentTokens, std::max(kMinSegmentTokens, 3 * pending_chars))});
        // Holds what is accepted from this answer: the first non-blank text for an id that was
        // asked for in this round. Ids already completed are no longer pending, so a later answer
        // cannot overwrite them.
        SegmentTexts returned;
        const Json& items = detail::member(answer, "segments");
        if (items.is_array()) {
            for (const Json& item : items) {
                if (!item.is_object()) continue;
                const std::optional<qint64> id = detail::integer_id(detail::member(item, "id"));
                // An item without a usable id is passed over instead of failing the whole answer;
                // its segment simply stays pending.
                if (!id) continue;
                const QString text = detail::scalar_text(detail::member(item, "text"));
                // A blank text counts as missing, so its id is requested again.
                if (pending.contains(*id) && !is_blank(text) && !returned.contains(*id)) returned.set(*id, text);
            }
        }
        // Splitting in the order of pending keeps the remaining rows in input order. Completed
        // fills round by round instead: if 2 is missing from 1, 2, 3 at first, it is added after
        // 3, so results are to be looked up by id, not by place.
        SegmentTexts still_pending;
        for (const auto& [id, text] : pending) {
            if (const QString* translation = returned.find(id)) {
                completed.set(id, *translation);
            } else {
                still_pending.set(id, text);
            }
        }
        pending = std::move(still_pending);
        // Without a further round there is nothing to announce or wait for; the ids left over are
        // reported by the error below.
        if (!pending.empty() && round < rounds) {
            // A sorted copy for the log; pending itself keeps its order for the next request.
            std::vector<qint64> missing = pending.keys();
            std::sort(missing.begin(), missing.end());
            VLOG_WARNING(detail::logger(),
                         "OPENAI STRUCTURED OUTPUT REPAIR | purpose=%s | model=%s | round=%s | missing=%s", purpose,
                         model, round, QStringLiteral("[") + detail::join_numbers(missing, QStringLiteral(", ")) + "]");
            // With 10 distinct ids and 3 still pending the message says 7/10 and announces 3 to
            // repeat.
            log(provider_label() + QStringLiteral(" вернул не все элементы (") +
                QString::number(expected.size() - pending.size()) + QLatin1Char('/') + QString::number(expected.size()) +
                QStringLiteral("); повторяю только ") + QString::number(pending.size()) +
                QStringLiteral(" отсутствующих."));
            _sleep_cancellable(kRepairPauseSeconds);
        }
    }
    std::vector<qint64> missing;
    for (const auto& [id, text] : expected) {
        if (!completed.contains(id)) missing.push_back(id);
    }
    if (!missing.empty()) {
        // Sorting before the cut makes the message name the lowest ids. The minimum keeps resize
        // from growing a shorter list, which would add ids of 0.
        std::sort(missing.begin(), missing.end());
        missing.resize(std::min(missing.size(), kListedMissingIds));
        raise(_translation_error(provider_label() +
                                 QStringLiteral(" не вернул обязательные элементы после точечного повтора: ") +
                                 detail::join_numbers(missing, QStringLiteral(", "))));
    }
    return completed;
}

// Translates only the natural-language pieces and puts them back into the original. Each piece's
// position in the whole text is its segment id, which ties cutting, batching and rebuilding
// together. An error in one batch ends the call, and the batches done before it are dropped.
QString OpenAITranslationClient::translate_structured_text(const QString& text, const QString& source_language,
                                                           const QString& target_language, const QString& model,
                                                           const QString& purpose, const Json& style_guide) {
    const QString original = text;
    if (original.isEmpty()) return {};
    const SegmentedText segmented = _natural_language_pieces(original);
    // With nothing to translate no request is made, but the line ends are still normalized.
    if (segmented.segments.isEmpty()) return normalize_line_ends(original);
    QStringList translated;
    // One slot per piece up front, so that flush can assign by index.
    for (qsizetype i = 0; i < segmented.segments.size(); ++i) translated.append(QString());

    std::vector<qint64> batch;
    qint64 batch_chars = 0;
    // Sends the collected batch and empties it. translate_segments returns only when it has every
    // id, so each lookup below finds its value. The 2 repair rounds allow up to three requests per
    // batch.
    const auto flush = [&] {
        if (batch.empty()) return;
        std::vector<SubtitleLine> rows;
        for (const qint64 index : batch) rows.push_back({index, segmented.segments.at(index)});
        const SegmentTexts values =
            translate_segments(rows, source_language, target_language, model, purpose, 2, style_guide);
        for (const qint64 index : batch) translated[index] = values.at(index);
        batch.clear();
        batch_chars = 0;
    };
    for (qsizetype index = 0; index < segmented.segments.size(); ++index) {
        const qint64 estimated = code_point_length(segmented.segments.at(index)) + kRowOverheadChars;
        // The estimate is tested before the row is added. Pieces of 300 characters weigh 332 each:
        // 27 make 8964 and fit, while the 28th would make 9296 and opens a new batch. A single
        // piece above the limit is not split but goes out in a batch of its own.
        if (!batch.empty() && (static_cast<int>(batch.size()) >= kBatchRows || batch_chars + estimated > kBatchChars)) {
            flush();
        }
        batch.push_back(index);
        batch_chars += estimated;
    }
    // The loop flushes only when another row needs room, so the last batch is always still waiting
    // here.
    flush();
    return _rebuild_from_segments(original, segmented.pieces, translated,
                                  target_language + QLatin1Char(':') + purpose);
}

// The title goes first and has its own model; if it fails, no request is spent on the description.
// Both are fitted together afterwards.
TranslationPair OpenAITranslationClient::translate_metadata_pair(const QString& title, const QString& description,
                                                                 const QString& source_language,
                                                                 const QString& target_language,
                                                                 const QString& title_model,
                                                                 const QString& description_model,
                                                                 const Json& style_guide) {
    const QString translated_title = translate_structured_text(title, source_language, target_language, title_model,
                                                               QStringLiteral("youtube_title"), style_guide);
    QString translated_description;
    // A video without a description costs no request, and its translation stays empty.
    if (!description.isEmpty()) {
        translated_description = translate_structured_text(description, source_language, target_language,
                                                           description_model, QStringLiteral("youtube_description"),
                                                           style_guide);
    }
    TranslationPair pair = detail::fitted_pair(target_language, translated_title, translated_description, style_guide);
    // Tested after the fitting, so it judges the title that would be handed out. An empty source
    // title passes through translate_structured_text without a request or an error, so this is
    // where it can be noticed. The description is not checked, as it may be empty.
    if (strip(pair.title).isEmpty()) {
        raise(_translation_error(provider_label() + QStringLiteral(" вернул пустое название для языка ") +
                                 target_language + QLatin1Char('.')));
    }
    return pair;
}

}  // namespace vorlenta::openai
