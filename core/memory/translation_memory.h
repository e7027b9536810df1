#pragma once
// The translation memory: every accepted translation of a title, a description, a description line or
// a subtitle cue in one SQLite file (`data/translation_memory.sqlite3` under the state root), handed
// back only when that is safe (enough confirming videos, no disagreeing translation, the same
// neighbouring cues, no output already trusted for a language of another base), counted per run, and
// withdrawn by quarantine, never by deletion.
//
// An instance owns one connection and takes no lock: it serves one thread at a time (it may be opened
// on one thread and used on another). Two instances may share one file; they meet only in the file
// (write-ahead log, busy timeout), and every write commits at once. Database errors reach the caller.

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/memory/memory_keys.h"
#include "core/memory/sqlite_database.h"

namespace vorlenta::memory {

struct TranslationMemoryOptions {
    // Rebuild the description lines and audit cross-language contamination at open (once per file).
    bool run_maintenance = true;
    // How long a statement waits for the other connection's write lock before it fails.
    double busy_timeout_seconds = 5.0;
};

// Who produced a learned translation.
struct EntryOrigin {
    QString provider{};
    QString model{};
    QString origin_video_id{};
};

// What a refused lookup reports beside its reason.
struct MissExtras {
    int conflicts = 0;
    int confirmations = 0;
    int required_confirmations = 0;
};

// Reuse taken back: the entry a lookup reused, its tier, and the characters it counted as saved.
struct ReuseHit {
    std::optional<qint64> entry_id;
    QString tier;
    qint64 chars = 0;
};

// The file is a database, but not one this program wrote: other tables, or an `entries` table of
// columns no version of the memory had. Nothing in it has been changed.
class ForeignMemoryFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TranslationMemory {
public:
    // Opens or creates the file, prepares schema, upgrade, indexes and confirmations, and runs the
    // maintenance when asked. Any failure is thrown unchanged; a database that this program did not
    // write is left as it is and refused with ForeignMemoryFileError.
    explicit TranslationMemory(const QString& root_dir, TranslationMemoryOptions options = {},
                               Clock& clock = system_clock());
    ~TranslationMemory();
    TranslationMemory(const TranslationMemory&) = delete;
    TranslationMemory& operator=(const TranslationMemory&) = delete;

    const QString& path() const { return path_; }
    // All rows, trusted and quarantined.
    qint64 count();
    // Closes the connection; never throws. Later operations fail with DatabaseError.
    void close() noexcept;

    // ---- lookup ----
    MemoryHit lookup(const QString& source_text, const MemoryContext& ctx);

    // ---- learning ----
    // Stores (or confirms) one translation; nothing when either text is blank.
    std::optional<qint64> remember(const QString& source_text, const QString& target_text, const MemoryContext& ctx,
                                   const EntryOrigin& origin = {});
    // Stores a description line by line when source and translation pair safely; the lines stored.
    int remember_description_units(const QString& source_text, const QString& target_text, const MemoryContext& ctx,
                                   const EntryOrigin& origin = {});

    // ---- run statistics ----
    static Json blank_run_stats();
    void reset_run_stats();
    // Adds the eleven counters of another instance's statistics (null adds nothing).
    void merge_run_stats(const Json& stats);
    void rollback_reuse_hits(const std::vector<ReuseHit>& hits);
    Json run_stats() const;

    // ---- quarantine ----
    // Empty reason: "legacy-quality-migration". Returns the rows quarantined.
    int quarantine_origin_video(const QString& origin_video_id, const QString& reason,
                                const std::optional<QStringList>& target_langs = std::nullopt,
                                const std::optional<QStringList>& surfaces = std::nullopt);
    // `entry_ids`: a JSON array of ids (integers, or texts holding one); an element that is no integer
    // throws std::invalid_argument before any statement. Empty reason: "quality-gate".
    int quarantine_entries(const Json& entry_ids, const QString& reason);
    int quarantine_entries(const std::vector<qint64>& entry_ids, const QString& reason);
    // Whether the candidate is already trusted, for this source, under a target of another base.
    bool candidate_has_cross_language_contamination(const QString& source_text, const QString& target_text,
                                                    const MemoryContext& ctx);

    // ---- maintenance ----
    // Quarantines every group of trusted entries whose one output stands for several base languages;
    // once per file unless `force`.
    int audit_cross_language_contamination(bool force = false);

    static int required_confirmations(const QString& surface);

private:
    using BaseKey = std::array<QString, 7>;
    enum Counter : int {
        Lookups, Exact, Normalized, Template, Miss, SavedChars, BlockedConflict, BlockedLowConfirmation,
        BlockedContext, BlockedUnsafeTemplate, BlockedCrossLanguage, CounterCount
    };

    void init_db(bool run_maintenance);
    void refuse_foreign_schema();
    BaseKey base(const MemoryContext& ctx) const;
    int confirmation_count(qint64 entry_id);
    MemoryHit decision_miss(const QString& source_text, const MemoryContext& ctx, const QString& reason,
                            MissExtras extras = {});
    void hit(qint64 entry_id, const QString& tier, qint64 chars);
    // The tiers of a lookup: the exact and normalized rows found for the key (never empty), then
    // the template rows of the source's skeleton.
    MemoryHit reuse_exact(const QString& source, const MemoryContext& ctx, const std::vector<SqlRow>& rows);
    MemoryHit reuse_template(const QString& source, const MemoryContext& ctx, const BaseKey& key);
    bool audit_budget(bool reuse);
    int quarantine_ids(std::vector<qint64> ids, const QString& reason);
    void seed_legacy_confirmations();
    void rebuild_description_units_v2();
    double now() const;

    QString path_;
    Clock& clock_;
    std::unique_ptr<SqliteDatabase> conn_;
    std::array<qint64, CounterCount> run_{};
    int audit_block_logged_ = 0;
    int audit_reuse_logged_ = 0;
    // Block reason -> hashes of the sources refused for it, in the order of `kBlockReasons`.
    std::array<QSet<QString>, 5> blocked_unique_hashes_;
};

// A memory for an owner that must go on without one (the browser worker): a file that holds no
// database, a damaged one, or the database of another program, is moved aside as "translation_memory.sqlite3.unreadable-<time>" (with
// its write-ahead log) and a new memory is started; a file that cannot be used for any other reason
// (locked by another program, not writable, a full disk) leaves no memory and the user's text naming
// the file and the cause. Never throws.
struct OpenedMemory {
    std::unique_ptr<TranslationMemory> memory;  // none when the file cannot be used
    QString unavailable_message;                // set when there is no memory
    QString moved_aside;                        // where a damaged file was kept, when one was
    QString notice;                             // the user's text on the kept file, when one was
};
OpenedMemory open_translation_memory(const QString& root_dir, TranslationMemoryOptions options = {},
                                     Clock& clock = system_clock());

}  // namespace vorlenta::memory
