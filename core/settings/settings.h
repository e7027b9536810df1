#pragma once
// The key-value settings store: one JSON object in <state root>/data/settings.json, read once and
// written whole after every change. It knows no key by name; callers pass their own defaults.

#include <QString>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta {

class AppSettings {
public:
    explicit AppSettings(const QString& state_root, Clock& clock = system_clock());

    // Replaces the in-memory map with the file's content. A file that exists but holds nothing
    // usable is moved aside ("settings.json.unreadable-<time>") and logged, so the next save
    // cannot destroy the user's data; the store then starts empty. When it cannot be moved either
    // (another program holds it), it stays as it is and this store never writes it. A file that
    // cannot be read at all (after a few tries) is kept as it is and the store starts empty.
    void load();
    // Writes the whole map. Throws FileOpError when the write fails, and when the file is kept
    // because it could be neither read nor moved aside. After a start on an unreadable file, the
    // file is read first and the values set since go over its own; while it still cannot be read,
    // the save throws FileOpError and the values stay in memory.
    void save();
    // False while the file is kept untouched (see load).
    bool writable() const { return writable_ && !unread_; }

    Json get(const QString& key, const Json& default_value = nullptr) const;
    void set(const QString& key, const Json& value);
    // Stores every pair and saves once; an empty (or non-object) map does nothing.
    void update_many(const Json& values);

    const Json& data() const { return data_; }

    QString root_dir;
    QString data_dir;
    QString path;

private:
    void join_file_settings();

    Clock* clock_;
    Json data_ = Json::object();
    bool writable_ = true;
    bool unread_ = false;  // the file could not be read at load: nothing is written over it unread
};

}  // namespace vorlenta
