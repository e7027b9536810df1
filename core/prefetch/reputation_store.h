#pragma once
// Per target language, how Gemini's translations have fared: failures in all and in a row,
// successes, the last failure's reason, and until when Gemini is not to be used for the language.
// A severe failure blocks the language for 7 days per failure in a row, at most 28 days; a success
// resets the failures in a row but never shortens a running block. The record lives in
// `gemini_language_reputation.json`; every operation reads the file afresh under the store's lock.
// While the file cannot be read (after a few tries) it is left as it is: the store answers from what
// it last read or changed, and a change is kept in memory only, until a read succeeds again.

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta::prefetch {

class GeminiLanguageReputationStore {
public:
    static constexpr int SCHEMA_VERSION = 1;
    static constexpr qint64 DEFAULT_BLOCK_SECONDS = 604800;
    static constexpr qint64 MAX_BLOCK_SECONDS = 2419200;

    // Creates the file's folder (throws FileOpError when it cannot); the file is not read here.
    explicit GeminiLanguageReputationStore(QString path, Clock& clock = system_clock());

    const QString& path() const { return path_; }

    // The record key of a language code: trimmed, "_" as "-", fully case-folded.
    static QString key(const QString& code);

    // A copy of the language's record; an empty object when it has none.
    Json snapshot(const QString& code) const;
    bool allowed(const QString& code, std::optional<double> now = std::nullopt) const;
    double remaining_block_seconds(const QString& code, std::optional<double> now = std::nullopt) const;
    // Record one failure (a severe one starts or lengthens a block) and return the updated record.
    // An empty key changes nothing and returns an empty object. A failed save throws and logs nothing;
    // a file that cannot be read is not written (logged) and the change is kept in memory.
    Json record_failure(const QString& code, const QString& reason, bool severe = true);
    Json record_success(const QString& code);
    // Language key -> seconds left, for every language blocked at `now`, in the file's order.
    std::vector<std::pair<QString, double>> blocked_codes(std::optional<double> now = std::nullopt) const;

private:
    struct Loaded;
    Loaded load_locked() const;
    void save_locked(const Loaded& loaded, const Json& object);
    // Under the lock: reads the file, applies `change` to the language's record, saves, and answers
    // the record.
    Json update_record(const QString& key, double now, const std::function<void(Json&)>& change);
    double current(std::optional<double> now) const;

    QString path_;
    Clock& clock_;
    mutable std::recursive_mutex lock_;
    // The last content read from the file, or changed while it could not be read.
    mutable Json last_known_ = Json{{"schema_version", SCHEMA_VERSION}, {"languages", Json::object()}};
    mutable bool unreadable_reported_ = false;
};

}  // namespace vorlenta::prefetch
