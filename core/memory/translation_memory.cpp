// The store: file, schema and its upgrade, the opening sequence, count and close, the base key, and
// the run statistics.

#include "core/memory/translation_memory.h"

#include <QDir>


#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/quality/quality_assessment.h"

namespace vorlenta::memory {

namespace {

// Indexed by the Counter enum, so names and enumerators must keep the same order. These are also
// the keys under which merge_run_stats finds the counters of another instance.
constexpr const char* kCounterNames[] = {
    "lookups", "exact", "normalized", "template", "miss", "saved_chars", "blocked_conflict",
    "blocked_low_confirmation", "blocked_context", "blocked_unsafe_template", "blocked_cross_language"};

// Runs parallel to blocked_unique_hashes_: the name at position r labels the size of the set at
// position r.
constexpr const char* kUniqueSourceNames[] = {
    "blocked_conflict_unique_sources", "blocked_low_confirmation_unique_sources", "blocked_context_unique_sources",
    "blocked_unsafe_template_unique_sources", "blocked_cross_language_unique_sources"};

// Every CREATE is conditional, so the script runs at each open and leaves existing tables as they
// are. `entries` has no context_signature here; init_db adds that column to new and old files
// alike.
constexpr const char* kSchemaScript = R"(PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source_lang TEXT NOT NULL,
    target_lang TEXT NOT NULL,
    scope_id TEXT NOT NULL,
    surface TEXT NOT NULL,
    dictionary_signature TEXT NOT NULL DEFAULT '',
    style_signature TEXT NOT NULL DEFAULT '',
    source_raw TEXT NOT NULL,
    source_norm TEXT NOT NULL,
    skeleton TEXT NOT NULL,
    slots_json TEXT NOT NULL DEFAULT '[]',
    target_text TEXT NOT NULL,
    target_template TEXT,
    provider TEXT NOT NULL DEFAULT '',
    model TEXT NOT NULL DEFAULT '',
    origin_video_id TEXT NOT NULL DEFAULT '',
    created_at REAL NOT NULL,
    last_used_at REAL NOT NULL,
    use_count INTEGER NOT NULL DEFAULT 0,
    quality_status TEXT NOT NULL DEFAULT 'trusted',
    quality_reason TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS confirmations (
    entry_id INTEGER NOT NULL,
    origin_video_id TEXT NOT NULL,
    confirmed_at REAL NOT NULL,
    PRIMARY KEY(entry_id, origin_video_id)
);
)";

// The three look-ups of a lookup, the confirmation counts, and the contamination check (which asks
// for the same output under any target language) each have their index.
constexpr const char* kIndexScript = R"(
CREATE INDEX IF NOT EXISTS idx_tm_exact_v2 ON entries(source_lang, target_lang, scope_id, surface, dictionary_signature, style_signature, context_signature, source_norm);
CREATE INDEX IF NOT EXISTS idx_tm_source_any_context ON entries(source_lang, target_lang, scope_id, surface, dictionary_signature, style_signature, source_norm);
CREATE INDEX IF NOT EXISTS idx_tm_template_v2 ON entries(source_lang, target_lang, scope_id, surface, dictionary_signature, style_signature, context_signature, skeleton);
CREATE INDEX IF NOT EXISTS idx_tm_confirmation_entry ON confirmations(entry_id);
CREATE INDEX IF NOT EXISTS idx_tm_source_any_target ON entries(source_lang, scope_id, surface, dictionary_signature, style_signature, source_norm);
)";

// The tables and columns of every version of the memory. Columns of `entries` that a version added
// later are upgraded in place; the others were there from the first version on.
const QSet<QString> kFirstEntryColumns = {
    QStringLiteral("id"),          QStringLiteral("source_lang"),     QStringLiteral("target_lang"),
    QStringLiteral("scope_id"),    QStringLiteral("surface"),         QStringLiteral("dictionary_signature"),
    QStringLiteral("style_signature"), QStringLiteral("source_raw"), QStringLiteral("source_norm"),
    QStringLiteral("skeleton"),    QStringLiteral("slots_json"),      QStringLiteral("target_text"),
    QStringLiteral("target_template"), QStringLiteral("provider"),   QStringLiteral("model"),
    QStringLiteral("origin_video_id"), QStringLiteral("created_at"), QStringLiteral("last_used_at"),
    QStringLiteral("use_count")};
// Each of these may be absent from an older file, and init_db adds it when it is. A new column
// needs both an entry here and an ALTER there; with the ALTER alone, the upgraded file would be
// refused at its next open.
const QSet<QString> kLaterEntryColumns = {QStringLiteral("context_signature"), QStringLiteral("quality_status"),
                                          QStringLiteral("quality_reason")};
// This set and the next are compared for equality, so one extra or missing column makes the file
// foreign.
const QSet<QString> kMetaColumns = {QStringLiteral("key"), QStringLiteral("value")};
const QSet<QString> kConfirmationColumns = {QStringLiteral("entry_id"), QStringLiteral("origin_video_id"),
                                            QStringLiteral("confirmed_at")};

QSet<QString> column_names(SqliteDatabase& db, const QString& table) {
    QSet<QString> columns;
    for (const SqlRow& row : db.query("SELECT name FROM pragma_table_info(?)", {table})) columns.insert(row.text(0));
    return columns;
}

// A counter value of another instance's statistics: zero, false, empty and absent values count as 0;
// nothing when it holds no integer.
std::optional<qint64> counter_value(const Json& value) {
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return 0;
    if ((value.is_array() || value.is_object()) && value.empty()) return 0;
    return quality::integer_value(value);
}

}  // namespace

TranslationMemory::TranslationMemory(const QString& root_dir, TranslationMemoryOptions options, Clock& clock)
    : clock_(clock) {
    const QString data_dir = QDir(root_dir).filePath(QStringLiteral("data"));
    path_ = QDir(data_dir).filePath(QStringLiteral("translation_memory.sqlite3"));
    // SQLite creates a missing file but not a missing directory, so the directory comes first.
    file_ops().make_dirs(data_dir);
    conn_ = std::make_unique<SqliteDatabase>(path_, options.busy_timeout_seconds);
    reset_run_stats();
    try {
        init_db(options.run_maintenance);
    } catch (...) {
        // Ends a transaction left open by the failed step. The destructor of this class does not
        // run after a throw here, but conn_ is already built and closes the connection as it is
        // destroyed.
        conn_->rollback();
        throw;
    }
}

TranslationMemory::~TranslationMemory() { close(); }

void TranslationMemory::close() noexcept {
    // The closed object is kept, so later calls meet a DatabaseError instead of a null pointer.
    if (conn_) conn_->close();
}

double TranslationMemory::now() const { return wall_clock_seconds(clock_); }

// A new, empty file becomes a memory; a database with tables is taken only when they are the
// memory's own, of a version this program wrote: nothing else is changed by the upgrade.
void TranslationMemory::refuse_foreign_schema() {
    SqliteDatabase& db = *conn_;
    QStringList tables;
    // Opening does not read the file's content, so a file that is no database first fails at this
    // query. The underscore is escaped because LIKE treats it as a wildcard. Internal tables must
    // be left out: AUTOINCREMENT creates sqlite_sequence, and the memory's own files would
    // otherwise be refused for it.
    for (const SqlRow& row : db.query("SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")) {
        tables << row.text(0);
    }
    if (tables.isEmpty()) return;
    // Always throws, so the checks below need no return after calling it.
    const auto refuse = [&](const QString& why) {
        throw ForeignMemoryFileError("not a translation memory of this program: " + why.toStdString() +
                                     " (tables: " + tables.join(QStringLiteral(", ")).toStdString() + ")");
    };
    if (!tables.contains(QStringLiteral("entries"))) refuse(QStringLiteral("no entries table"));
    for (const QString& table : tables) {
        // A table or view with a name other than the three below leaves `known` false, and the
        // file is refused.
        const QSet<QString> columns = column_names(db, table);
        bool known = false;
        if (table == u"entries") {
            // The columns must include the whole first set and nothing beyond the first and later
            // sets together. A file without context_signature passes; one with an unlisted column
            // does not.
            known = columns.contains(kFirstEntryColumns) && (kFirstEntryColumns + kLaterEntryColumns).contains(columns);
        } else if (table == u"meta") {
            known = columns == kMetaColumns;
        } else if (table == u"confirmations") {
            known = columns == kConfirmationColumns;
        }
        if (!known) refuse(QStringLiteral("table ") + table + QStringLiteral(" of another form"));
    }
}

void TranslationMemory::init_db(bool run_maintenance) {
    SqliteDatabase& db = *conn_;
    // Must come first: the schema script switches the journal mode and creates tables, which would
    // already change a foreign file.
    refuse_foreign_schema();
    db.execute_script(kSchemaScript);
    QSet<QString> columns;
    for (const SqlRow& row : db.query("PRAGMA table_info(entries)")) columns.insert(row.text(1));
    if (!columns.contains(QStringLiteral("context_signature"))) {
        // SQLite accepts a NOT NULL column on a table with rows only with a default that is not
        // NULL; existing rows then read as having an empty context.
        db.execute_schema("ALTER TABLE entries ADD COLUMN context_signature TEXT NOT NULL DEFAULT ''");
    }
    if (!columns.contains(QStringLiteral("quality_status"))) {
        db.execute_schema("ALTER TABLE entries ADD COLUMN quality_status TEXT NOT NULL DEFAULT 'trusted'");
    }
    if (!columns.contains(QStringLiteral("quality_reason"))) {
        db.execute_schema("ALTER TABLE entries ADD COLUMN quality_reason TEXT NOT NULL DEFAULT ''");
    }
    // Runs after the upgrade because two of the indexes name context_signature, which a new or old
    // table may have gained only just above.
    db.execute_script(kIndexScript);
    seed_legacy_confirmations();
    // Does nothing when no transaction is open; otherwise it makes the pending writes permanent
    // before maintenance starts.
    db.commit();
    if (run_maintenance) {
        rebuild_description_units_v2();
        audit_cross_language_contamination(false);
    }
}

qint64 TranslationMemory::count() {
    const auto row = conn_->query_one("SELECT COUNT(*) AS n FROM entries");
    return row ? row->integer(0) : 0;
}

TranslationMemory::BaseKey TranslationMemory::base(const MemoryContext& ctx) const {
    // The order is that of the first seven columns of idx_tm_exact_v2. Only the languages are
    // case-folded, so "EN" and "en" share entries while the other parts must match exactly.
    return {casefold(ctx.source_lang), casefold(ctx.target_lang), ctx.scope_id,      ctx.surface,
            ctx.dictionary_signature,  ctx.style_signature,        ctx.context_signature};
}

int TranslationMemory::required_confirmations(const QString& surface) {
    return surface == SURFACE_DESCRIPTION_UNIT ? 2 : 1;
}

int TranslationMemory::confirmation_count(qint64 entry_id) {
    // The primary key of confirmations pairs entry and video, so a video counts once per entry.
    // The two confirmations required for a description unit therefore come from two different
    // videos.
    const auto row = conn_->query_one("SELECT COUNT(*) AS n FROM confirmations WHERE entry_id=?",
                                      {static_cast<std::int64_t>(entry_id)});
    return row ? static_cast<int>(row->integer(0)) : 0;
}

// ---- run statistics ---------------------------------------------------------------------------------

Json TranslationMemory::blank_run_stats() {
    // Holds the raw counters only; the derived figures, such as hits and hit_rate, are added by
    // run_stats.
    Json stats = Json::object();
    for (const char* name : kCounterNames) stats[name] = 0;
    return stats;
}

void TranslationMemory::reset_run_stats() {
    // Clears the counters, the logging tallies and the sets of refused sources together, so that
    // all of them describe the same run.
    run_.fill(0);
    audit_block_logged_ = 0;
    audit_reuse_logged_ = 0;
    for (QSet<QString>& hashes : blocked_unique_hashes_) hashes.clear();
}

// Counters are found by name and added to the current ones; missing names are skipped. Derived
// figures are ignored because run_stats computes them afresh, and the unique-source counts are not
// carried over.
void TranslationMemory::merge_run_stats(const Json& stats) {
    if (!stats.is_object()) return;
    for (int c = 0; c < CounterCount; ++c) {
        const auto it = stats.find(kCounterNames[c]);
        if (it == stats.end()) continue;
        if (const std::optional<qint64> value = counter_value(*it)) run_[static_cast<std::size_t>(c)] += *value;
    }
}

void TranslationMemory::rollback_reuse_hits(const std::vector<ReuseHit>& hits) {
    // Hits without an entry or with another tier are dropped first. The choice of counter below
    // relies on this, since it treats whatever is neither exact nor normalized as template.
    std::vector<const ReuseHit*> kept;
    for (const ReuseHit& reuse : hits) {
        if (!reuse.entry_id) continue;
        if (reuse.tier != u"exact" && reuse.tier != u"normalized" && reuse.tier != u"template") continue;
        kept.push_back(&reuse);
    }
    if (kept.empty()) return;
    try {
        for (const ReuseHit* reuse : kept) {
            const Counter counter = reuse->tier == u"exact" ? Exact : reuse->tier == u"normalized" ? Normalized : Template;
            run_[counter] = std::max<qint64>(0, run_[counter] - 1);
            // A negative `chars` counts as 0 and the total stops at 0: taking 50 from 30 leaves 0,
            // not -20. The lookup counter is left alone, since the lookup did take place.
            run_[SavedChars] = std::max<qint64>(0, run_[SavedChars] - std::max<qint64>(0, reuse->chars));
            // An entry listed twice is lowered twice, but its use count never goes below 0. All
            // updates share the transaction opened by the first one, so a failure undoes them
            // together.
            conn_->execute("UPDATE entries SET use_count=CASE WHEN use_count>0 THEN use_count-1 ELSE 0 END WHERE id=?",
                           {static_cast<std::int64_t>(*reuse->entry_id)});
        }
        conn_->commit();
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

Json TranslationMemory::run_stats() const {
    Json stats = Json::object();
    for (int c = 0; c < CounterCount; ++c) stats[kCounterNames[c]] = run_[static_cast<std::size_t>(c)];
    const qint64 hits = run_[Exact] + run_[Normalized] + run_[Template];
    stats["hits"] = hits;
    // With 10 lookups, 3 exact, 1 normalized and 1 template hit, the rate is 0.5. Without lookups
    // it is 0.0 instead of a division by zero.
    stats["hit_rate"] = run_[Lookups] ? static_cast<double>(hits) / static_cast<double>(run_[Lookups]) : 0.0;
    const qint64 saved = run_[SavedChars];
    // Four characters are taken as one token: 10 gives 2. C++ division rounds toward zero, so a
    // negative remainder takes off one more: -5 gives -1 - 1 = -2.
    stats["estimated_saved_tokens"] = saved / 4 - (saved % 4 < 0 ? 1 : 0);  // floor division
    // Counts every refusal, while the figures below count distinct sources: one source refused
    // three times for the same reason adds 3 here and 1 there.
    stats["safety_blocks"] = run_[BlockedConflict] + run_[BlockedLowConfirmation] + run_[BlockedContext] +
                             run_[BlockedUnsafeTemplate] + run_[BlockedCrossLanguage];
    for (std::size_t r = 0; r < blocked_unique_hashes_.size(); ++r) {
        stats[kUniqueSourceNames[r]] = static_cast<qint64>(blocked_unique_hashes_[r].size());
    }
    return stats;
}

}  // namespace vorlenta::memory
