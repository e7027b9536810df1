#pragma once
// The key-value settings store: one JSON object in <state root>/data/settings.json, read once and
// written whole after every change. It knows no key by name; callers pass their own defaults.

#include <QString>

#include "core/base/json_text.h"

namespace vorlenta {

class AppSettings {
public:
    explicit AppSettings(const QString& state_root);

    // Replaces the in-memory map with the file's content. A file that exists but holds nothing
    // usable is moved aside ("settings.json.unreadable-<time>") and logged, so the next save
    // cannot destroy the user's data; the store then starts empty.
    void load();
    void save();

    Json get(const QString& key, const Json& default_value = nullptr) const;
    void set(const QString& key, const Json& value);
    // Stores every pair and saves once; an empty (or non-object) map does nothing.
    void update_many(const Json& values);

    const Json& data() const { return data_; }

    QString root_dir;
    QString data_dir;
    QString path;

private:
    Json data_ = Json::object();
};

}  // namespace vorlenta
