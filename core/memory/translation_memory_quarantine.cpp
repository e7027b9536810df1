// Quarantine by origin video and by entry id, and the check whether a candidate output is already
// trusted for the same source under a language of another base.

#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/memory/translation_memory.h"
#include "core/quality/cross_language_duplicates.h"
#include "core/quality/quality_assessment.h"

namespace vorlenta::memory {

namespace {

Logger& memory_log() { return area_logger("translation_memory"); }

// Trimmed, non-empty, without repeats, in code-point order.
QStringList cleaned(const QStringList& values, bool fold) {
    // The set drops input order and repeats, so the SQL and the log line built from the result do
    // not depend on how the caller arranged its values. With fold set, {" RU ", "ru", " "} comes
    // out as {"ru"}.
    std::set<std::string> unique;
    for (const QString& value : values) {
        const QString text = strip(value);
        if (!text.isEmpty()) unique.insert(to_utf8(fold ? casefold(text) : text));  // UTF-8 order is code-point order
    }
    QStringList out;
    for (const std::string& text : unique) out.append(from_utf8(text));
    return out;
}

// A count of 3 gives "?,?,?". Zero gives an empty text and so an empty IN list, which is why
// callers build the clause only for a non-empty list.
QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

// An entry id given as JSON: integers, fractions (truncated) and texts holding an integer.
qint64 entry_id_of(const Json& value) {
    // A value that yields no integer throws instead of being skipped, and the message carries the
    // offending JSON.
    if (const std::optional<qint64> id = quality::integer_value(value)) return *id;
    throw std::invalid_argument("entry id is not an integer: " + value.dump());
}

}  // namespace

// Marks the video's entries, narrowed by language and surface, and returns how many rows changed.
// A filter that is absent, empty or holds only blanks adds no condition, so the update then covers
// every language or surface of that video.
int TranslationMemory::quarantine_origin_video(const QString& origin_video_id, const QString& reason,
                                               const std::optional<QStringList>& target_langs,
                                               const std::optional<QStringList>& surfaces) {
    const QString video_id = strip(origin_video_id);
    if (video_id.isEmpty()) return 0;
    const QString effective = reason.isEmpty() ? QStringLiteral("legacy-quality-migration") : reason;
    // Rows already quarantined are left out, so they keep the reason they first got and do not add
    // to the count.
    QStringList conditions{QStringLiteral("origin_video_id=?"), QStringLiteral("quality_status<>'quarantined'")};
    // Values bind by position: the reason comes first because its mark stands in the SET clause,
    // then the video id, then the codes and surfaces in the order their conditions are appended
    // below.
    std::vector<SqlValue> params{effective, video_id};
    const QStringList codes = cleaned(target_langs.value_or(QStringList{}), /*fold=*/true);
    if (!codes.isEmpty()) {
        // The codes were case-folded above, so the column is lowered too; surfaces are compared as
        // written.
        conditions.append(QStringLiteral("LOWER(target_lang) IN (%1)").arg(placeholders(codes.size())));
        for (const QString& code : codes) params.emplace_back(code);
    }
    const QStringList surface_names = cleaned(surfaces.value_or(QStringList{}), /*fold=*/false);
    if (!surface_names.isEmpty()) {
        conditions.append(QStringLiteral("surface IN (%1)").arg(placeholders(surface_names.size())));
        for (const QString& surface : surface_names) params.emplace_back(surface);
    }
    const std::string sql =
        to_utf8(QStringLiteral("UPDATE entries SET quality_status='quarantined', quality_reason=? WHERE ") +
                conditions.join(QStringLiteral(" AND ")));
    std::int64_t changed = 0;
    // The commit sits inside the try block, so a failing commit is rolled back as well before the
    // error goes on to the caller.
    try {
        changed = conn_->execute(sql.c_str(), params);
        conn_->commit();
    } catch (...) {
        conn_->rollback();
        throw;
    }
    if (changed > 0) {
        QString targets = QStringLiteral("all");
        if (!codes.isEmpty()) {
            QStringList quoted;
            for (const QString& code : codes) quoted.append(quoted_literal(code));
            targets = QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        VLOG_WARNING(memory_log(), "TM ORIGIN QUARANTINE | video_id=%s | entries=%s | targets=%s | reason=%s", video_id,
                     changed, targets, effective);
    }
    return static_cast<int>(changed);
}

// Takes an array, a single id or null; null leaves the list empty and gives 0. All ids are
// converted before any SQL runs, so one bad element throws with no row changed.
int TranslationMemory::quarantine_entries(const Json& entry_ids, const QString& reason) {
    std::vector<qint64> ids;
    if (entry_ids.is_array()) {
        for (const Json& value : entry_ids) ids.push_back(entry_id_of(value));
    } else if (!entry_ids.is_null()) {
        ids.push_back(entry_id_of(entry_ids));
    }
    return quarantine_ids(std::move(ids), reason);
}

int TranslationMemory::quarantine_entries(const std::vector<qint64>& entry_ids, const QString& reason) {
    return quarantine_ids(entry_ids, reason);
}

// Both public overloads end here. Non-positive ids are dropped, then sorting puts equal ids side
// by side, which std::unique needs: {5, 0, 3, 5} becomes {3, 5}.
int TranslationMemory::quarantine_ids(std::vector<qint64> ids, const QString& reason) {
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](qint64 id) { return id <= 0; }), ids.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty()) return 0;
    const QString effective = reason.isEmpty() ? QStringLiteral("quality-gate") : reason;
    // One statement holds at most the connection's parameter limit: longer lists go in several
    // statements of one transaction, with one count and one log line.
    const std::size_t per_statement = static_cast<std::size_t>(std::max(1, conn_->variable_limit() - 1));
    std::int64_t changed = 0;
    try {
        // One parameter of each statement is taken by the reason. With a limit of 999 that leaves
        // 998 ids, so 2000 ids go as 998, 998 and 4. The batch size is at least 1, so the loop
        // always advances.
        for (std::size_t from = 0; from < ids.size(); from += per_statement) {
            const std::size_t count = std::min(per_statement, ids.size() - from);
            const std::string sql = to_utf8(
                QStringLiteral("UPDATE entries SET quality_status='quarantined', quality_reason=? WHERE id IN (%1) "
                               "AND quality_status<>'quarantined'")
                    .arg(placeholders(static_cast<qsizetype>(count))));
            std::vector<SqlValue> params{effective};
            params.reserve(count + 1);
            for (std::size_t i = from; i < from + count; ++i) params.emplace_back(static_cast<std::int64_t>(ids[i]));
            changed += conn_->execute(sql.c_str(), params);
        }
        // Committed once after the last batch, so a failure in a later batch also undoes the
        // earlier ones.
        conn_->commit();
    } catch (...) {
        conn_->rollback();
        throw;
    }
    if (changed > 0) VLOG_WARNING(memory_log(), "TM QUARANTINE | entries=%s | reason=%s", changed, effective);
    return static_cast<int>(changed);
}

bool TranslationMemory::candidate_has_cross_language_contamination(const QString& source_text,
                                                                   const QString& target_text,
                                                                   const MemoryContext& ctx) {
    // This check needs no database, so pairs it rejects cost no query.
    if (!quality::meaningful_cross_language_duplicate(source_text, target_text)) return false;
    // A row matches only with the same scope, surface and signatures, an equal normalised source
    // and an identical target text; the target is not normalised.
    const std::vector<SqlRow> rows = conn_->query(
        "SELECT id,target_lang FROM entries WHERE source_lang=? AND scope_id=? AND surface=?\n"
        "AND dictionary_signature=? AND style_signature=? AND source_norm=? AND target_text=?\n"
        "AND quality_status='trusted'",
        {casefold(ctx.source_lang), ctx.scope_id, ctx.surface, ctx.dictionary_signature, ctx.style_signature,
         normalize_text(source_text), target_text});
    const QString current = quality::base_language_code(ctx.target_lang);
    // Column 1 is target_lang. One row whose base code differs from the current one is enough,
    // while rows under the same base do not count.
    return std::any_of(rows.begin(), rows.end(),
                       [&](const SqlRow& row) { return quality::base_language_code(row.text(1)) != current; });
}

}  // namespace vorlenta::memory
