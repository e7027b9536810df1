// Phase results: the summary line of one result, and the merging of one side's results in which the
// latest status of each language wins.

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/i18n/i18n.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/automation_workflow_internal.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/captions/caption_publish.h"
#include "core/studio/record_values.h"

namespace vorlenta {

namespace {

// Together with kMapBuckets this has to name each bucket of kPrecedence. A bucket left out would
// not be cleared, and a language could then stand under an old and a new status at once.
constexpr const char* kListBuckets[] = {"done", "already", "unavailable", "stopped"};
// "excluded" (code -> reason) is only there when a result names a language excluded from automation.
constexpr const char* kMapBuckets[] = {"excluded", "quality_blocked", "publication_retry_pending", "studio_deferred",
                                       "failed"};

// Buckets in the order they are applied when a result is merged: a later one wins.
struct Bucket {
    const char* name;
    bool is_map;
};
// Within one result the most final outcome is applied last: a code listed under both "failed" and
// "done" ends up only in "done". Between results, the later result wins whatever its bucket.
constexpr Bucket kPrecedence[] = {
    {"excluded", true}, {"failed", true},   {"unavailable", false}, {"studio_deferred", true}, {"quality_blocked", true},
    {"publication_retry_pending", true}, {"stopped", false}, {"already", false}, {"done", false},
};

// The size of a list or map; a missing bucket or one of another type counts as 0.
int count_of(const Json& result, const char* bucket) {
    const Json& value = field(result, bucket);
    return value.is_array() || value.is_object() ? static_cast<int>(value.size()) : 0;
}

// The form in which codes are compared, so that "pt-BR" and "pt-br" are one language. Stored codes
// keep their own spelling.
QString code_key(const Json& code) { return casefold(value_text(code, FalseText::Empty)); }

// Creates the buckets even when they stay empty, so readers find the same keys in each merged
// result; "excluded" is absent until the merge first needs it.
Json start_combined(const char* phase) {
    Json combined = Json::object();
    combined["phase"] = phase;
    combined["done"] = Json::array();
    combined["already"] = Json::array();
    combined["unavailable"] = Json::array();
    combined["quality_blocked"] = Json::object();
    combined["publication_retry_pending"] = Json::object();
    combined["studio_deferred"] = Json::object();
    combined["failed"] = Json::object();
    combined["stopped"] = Json::array();
    combined["cancelled"] = false;
    return combined;
}

// The order of `results` decides the outcome: "de" failed in the first and done in the second ends
// in "done" and leaves "failed". An element that is not a map counts as an empty result.
Json combine(const std::vector<Json>& results, const char* phase) {
    Json combined = start_combined(phase);
    for (const Json& result : results) {
        const Json item = result.is_object() ? result : Json::object();
        detail::merge_result_with_latest_status(combined, item);
        // Unlike a language's status, this flag is not replaced by later results: one cancelled
        // phase marks the whole merge as cancelled.
        combined["cancelled"] = combined["cancelled"].get<bool>() || field_truth(item, "cancelled");
    }
    return combined;
}

}  // namespace

namespace detail {

// Takes a language out of all buckets, in whatever case it is spelled there. List buckets are
// rebuilt and come out as arrays; a map bucket that is absent or not a map is left alone.
void clear_code_from_combined(Json& combined, const Json& code) {
    const QString key = code_key(code);
    if (key.isEmpty()) return;
    for (const char* bucket : kListBuckets) {
        Json kept = Json::array();
        for_each_bucket_entry(field(combined, bucket), [&](const Json& element, const Json&) {
            if (code_key(element) != key) kept.push_back(element);
        });
        combined[bucket] = std::move(kept);
    }
    for (const char* bucket : kMapBuckets) {
        // The contains check has to come first, since operator[] on a missing key would insert a
        // null member.
        if (!combined.contains(bucket) || !combined[bucket].is_object()) continue;
        Json& map = combined[bucket];
        for (auto it = map.begin(); it != map.end();) {
            if (casefold(from_utf8(it.key())) == key) {
                // Erasing invalidates the iterator, so the loop goes on from the one erase returns
                // and advances by itself only when nothing was erased.
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// `result` must not be the same object as `combined`: its entries are being walked while
// `combined` is rewritten.
void merge_result_with_latest_status(Json& combined, const Json& result) {
    for (const Bucket& bucket : kPrecedence) {
        const Json& entries = field(result, bucket.name);
        for_each_bucket_entry(entries, [&](const Json& code, const Json& message) {
            const QString text = value_text(code, FalseText::Empty);
            if (text.isEmpty()) return;
            // Clearing before writing keeps a language in one bucket at a time. It also removes
            // repeats: "done" with "de", "fr", "de" becomes "fr", "de".
            clear_code_from_combined(combined, code);
            // Taken after the clearing, which replaces whole lists. For an absent bucket this
            // inserts a null, which the type checks below turn into a map or a list.
            Json& target = combined[bucket.name];
            if (bucket.is_map) {
                if (!target.is_object()) target = Json::object();
                target[to_utf8(text)] = message;
            } else {
                if (!target.is_array()) target = Json::array();
                target.push_back(to_utf8(text));
            }
        });
    }
}

}  // namespace detail

namespace {

// An optional part of the line: its phrase when the count is not zero, else nothing.
QVariant counted_part(const char* source_template, int n) {
    // The phrases bring their own leading comma, so an empty string leaves no stray separator
    // where the placeholder stood.
    if (n == 0) return QString();
    return i18n::phrase(QString::fromUtf8(source_template), {{QStringLiteral("n"), n}});
}

// Any phase id other than the two named ones gets the plain title. The wording for the second pass
// is shorter than in phase_label, so the two tables are not interchangeable.
QString metadata_phase_title(const QString& phase) {
    if (phase == QLatin1String(PHASE_METADATA_CATCHUP)) return QStringLiteral("Заголовки и описания — второй проход");
    if (phase == QLatin1String(PHASE_METADATA_FINAL)) return QStringLiteral("Заголовки и описания — финальная повторная попытка");
    return QStringLiteral("Заголовки и описания");
}

}  // namespace

bool is_unconfirmed_publication_message(const QString& message) {
    // These two notes are matched whole, without trimming or case folding, so a message has to
    // arrive just as it was filed.
    static const QStringList caption_notes{QString::fromUtf8(studio::CAPTION_UNCONFIRMED_MESSAGE),
                                           QString::fromUtf8(studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE)};
    return is_unconfirmed_publication_text(message) || caption_notes.contains(message);
}

bool is_unconfirmed_publication_message(const Json& message) {
    // A value that is not a string is no such note; this covers the null that
    // for_each_bucket_entry passes for the elements of a list.
    return message.is_string() && is_unconfirmed_publication_message(value_text(message, FalseText::Empty));
}

bool is_disk_full_text(const QString& text) {
    // The opening of disk_full_text, whatever the folder it names.
    return text.startsWith(QStringLiteral("На диске не осталось места: не удалось сохранить файл в папке "));
}

bool is_not_reached_message(const QString& message) {
    return message == BROWSER_GONE_NOT_REACHED_TEXT || message == DISK_FULL_NOT_REACHED_TEXT;
}

bool is_not_reached_message(const Json& message) {
    return message.is_string() && is_not_reached_message(value_text(message, FalseText::Empty));
}

// Turns the message of the failure that ended the work into the one for languages not begun
// because of it. An empty result means the failure was neither a closed browser nor a full disk.
QString not_reached_text_for(const QString& filed_message) {
    if (filed_message == browser::BROWSER_GONE_STEP_TEXT) return BROWSER_GONE_NOT_REACHED_TEXT;
    if (is_disk_full_text(filed_message)) return DISK_FULL_NOT_REACHED_TEXT;
    return {};
}

// Only a closed browser has a cut-off text; for a full disk, as for other failures, the result is
// empty.
QString cut_off_text_for(const QString& filed_message) {
    return filed_message == browser::BROWSER_GONE_STEP_TEXT ? BROWSER_GONE_CUT_OFF_TEXT : QString();
}

bool is_cut_off_message(const QString& message) { return message == BROWSER_GONE_CUT_OFF_TEXT; }

bool is_cut_off_message(const Json& message) {
    return message.is_string() && is_cut_off_message(value_text(message, FalseText::Empty));
}

int not_reached_count(const Json& result) {
    int count = 0;
    detail::for_each_bucket_entry(field(result, "failed"), [&count](const Json&, const Json& message) {
        if (is_not_reached_message(message)) ++count;
    });
    return count;
}

// The first counts are plain bucket sizes; `failed` is then split by message, and `errors` takes
// what no other kind claims. The tests run in order and the first match decides, so an entry is
// counted once.
PhaseOutcomeCounts phase_outcome_counts(const Json& result) {
    PhaseOutcomeCounts counts;
    counts.done = count_of(result, "done");
    counts.already = count_of(result, "already");
    counts.unavailable = count_of(result, "unavailable");
    counts.excluded = count_of(result, "excluded");
    counts.quality_blocked = count_of(result, "quality_blocked");
    counts.retry_pending = count_of(result, "publication_retry_pending");
    counts.studio_deferred = count_of(result, "studio_deferred");
    counts.stopped = count_of(result, "stopped");
    // Gathered before `failed` is walked, because the error branch there needs the full set.
    QSet<QString> pending_keys;
    detail::for_each_bucket_entry(field(result, "publication_retry_pending"),
                                  [&](const Json& code, const Json&) { pending_keys.insert(code_key(code)); });
    detail::for_each_bucket_entry(field(result, "failed"), [&](const Json& code, const Json& message) {
        if (is_user_stop_message(message)) {
            // Adds to the size of the "stopped" bucket: one code there and one `failed` entry with
            // a stop message make 2.
            ++counts.stopped;
        } else if (is_unconfirmed_publication_message(message)) {
            ++counts.unconfirmed;
            // A subset of `unconfirmed`, not a kind of its own; adding both would count these
            // languages twice.
            if (value_text(message, FalseText::Empty) == STOP_UNCONFIRMED_TEXT) ++counts.unconfirmed_at_stop;
        } else if (is_not_reached_message(message)) {
            // Counted apart by not_reached_count: never begun, no error.
        } else if (is_cut_off_message(message)) {
            ++counts.cut_off;
        } else if (!pending_keys.contains(code_key(code))) {
            ++counts.errors;
        }
    });
    return counts;
}

PhaseResultLine phase_result_line(const Json& result) {
    QString phase = field_text(result, "phase");
    // A result without a phase is worded as a caption result.
    if (phase.isEmpty()) phase = QString::fromLatin1(PHASE_CAPTIONS);

    const PhaseOutcomeCounts counts = phase_outcome_counts(result);
    // Values shared by both templates. Plain numbers are always shown, even as 0, while counted
    // parts vanish at 0.
    QVariantHash values{{QStringLiteral("done"), counts.done},
                        {QStringLiteral("already"), counts.already},
                        {QStringLiteral("unavailable"), counts.unavailable},
                        {QStringLiteral("excluded"), counted_part(", исключено из автоматизации {n}", counts.excluded)},
                        {QStringLiteral("errors"), counts.errors},
                        {QStringLiteral("not_reached"), counted_part(", не начато (запуск прерван) {n}", not_reached_count(result))},
                        {QStringLiteral("cut_off"), counted_part(", прервано (браузер закрыт) {n}", counts.cut_off)},
                        {QStringLiteral("stopped"), counted_part(", остановлено пользователем {n}", counts.stopped)}};
    if (is_metadata_phase(phase)) {
        values.insert(QStringLiteral("title"), i18n::phrase(metadata_phase_title(phase), {}));
        // One value fills both {n} of this phrase.
        values.insert(QStringLiteral("quality"), counted_part(", не удалось качественно {n} (заблокировано качеством {n})",
                                                              counts.quality_blocked));
        values.insert(QStringLiteral("pending"), counted_part(", ожидает повторной публикации {n}", counts.retry_pending));
        values.insert(QStringLiteral("deferred"), counted_part(", ждёт готовности Studio {n}", counts.studio_deferred));
        values.insert(QStringLiteral("unconfirmed"),
                      // A run ends at its stop: the languages a stop left not confirmed are the
                      // only ones of their run, unless the browser was closed too.
                      counts.unconfirmed > 0 && counts.unconfirmed == counts.unconfirmed_at_stop
                          ? counted_part(", не подтверждено Studio {n} (запуск остановлен до подтверждения)", counts.unconfirmed)
                          : counted_part(", не подтверждено Studio {n} (браузер закрыт до подтверждения)", counts.unconfirmed));
        // With 3 done, 1 already there, 2 errors and nothing else, the Russian line reads
        // "Заголовки и описания: опубликовано 3, уже было 1, недоступно 0, ошибок 2." A
        // placeholder added here needs its value inserted above.
        return {QStringLiteral("{title}: опубликовано {done}, уже было {already}, недоступно {unavailable}{excluded}{quality}"
                               "{pending}{deferred}{unconfirmed}{not_reached}{cut_off}, ошибок {errors}{stopped}."),
                values};
    }
    values.insert(QStringLiteral("title"), i18n::phrase(phase == QLatin1String(PHASE_CAPTIONS_FINAL)
                                                            ? QStringLiteral("Субтитры — финальная повторная попытка")
                                                            : QStringLiteral("Субтитры"),
                                                        {}));
    // The caption wording gives no cause, so the split by unconfirmed_at_stop is not used here.
    values.insert(QStringLiteral("unconfirmed"), counted_part(", не подтверждено Studio {n}", counts.unconfirmed));
    return {QStringLiteral("{title}: создано {done}, уже было {already}, недоступно {unavailable}{excluded}{unconfirmed}{not_reached}{cut_off}, "
                           "ошибок {errors}{stopped}."),
            values};
}

// Names the source language explicitly; a caller that needs another language starts from
// phase_result_line, which keeps template and values apart.
QString phase_result_text(const Json& result) {
    const PhaseResultLine line = phase_result_line(result);
    return i18n::trf_for(line.source_template, line.values, QString::fromLatin1(i18n::SOURCE_LANGUAGE));
}

// The merged result carries the main phase's id even when it includes the second pass or the final
// retry, so its summary line gets the plain title.
Json combine_metadata_phase_results(const std::vector<Json>& results) { return combine(results, PHASE_METADATA); }

Json combine_caption_phase_results(const std::vector<Json>& results) {
    Json combined = combine(results, PHASE_CAPTIONS);
    // These three buckets are emptied after the merge, so a caption result has the same keys as a
    // metadata one but no entries under them.
    combined["quality_blocked"] = Json::object();
    combined["publication_retry_pending"] = Json::object();
    combined["studio_deferred"] = Json::object();
    return combined;
}

}  // namespace vorlenta
