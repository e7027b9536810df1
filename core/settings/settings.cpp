#include "core/settings/settings.h"

#include <QDir>

#include "core/base/logging.h"
#include "core/base/state_files.h"

namespace vorlenta {

AppSettings::AppSettings(const QString& state_root, Clock& clock)
    : root_dir(state_root),
      data_dir(QDir(state_root).filePath(QStringLiteral("data"))),
      path(QDir(data_dir).filePath(QStringLiteral("settings.json"))),
      clock_(&clock) {
    file_ops().make_dirs(data_dir);
    load();
}

void AppSettings::load() {
    data_ = Json::object();
    writable_ = true;
    unread_ = false;
    StateReadResult result = read_json_object_file(path, *clock_);
    if (result.ok()) {
        data_ = std::move(result.value);
        return;
    }
    Logger& log = area_logger("settings");
    if (result.unreadable()) {
        // Its content is unknown and likely sound: the store starts empty and joins what it is
        // given to the file's settings once a later save can read the file.
        unread_ = true;
        VLOG_ERROR(log, "SETTINGS FILE UNREADABLE | path=%s | reason=%s | kept_as_it_is=%s", path,
                   state_read_status_name(result.status), result.detail);
        return;
    }
    if (!result.damaged()) return;
    try {
        const QString moved = move_aside_unreadable(path);
        VLOG_WARNING(log, "SETTINGS FILE UNREADABLE | path=%s | reason=%s | moved_to=%s", path,
                     state_read_status_name(result.status), moved);
    } catch (const std::exception& error) {
        // The user's settings are still in the file: a save now would replace them with an empty map.
        writable_ = false;
        VLOG_ERROR(log, "SETTINGS FILE UNREADABLE | path=%s | reason=%s | move_failed=%s", path,
                   state_read_status_name(result.status), error.what());
    }
}

void AppSettings::save() {
    if (unread_) join_file_settings();
    if (!writable_) {
        const FileOpError refused("write", path,
                                  "the file could be neither read nor moved aside at start and is kept as it is");
        VLOG_ERROR(area_logger("settings"), "SETTINGS SAVE REFUSED | path=%s | error=%s", path, refused.what());
        throw refused;
    }
    write_json_state_file(path, data_);
}

// The store started empty because the file could not be read: every value it holds was set since,
// and goes over the file's settings once the file reads. Throws FileOpError while it still cannot.
void AppSettings::join_file_settings() {
    StateReadResult result = read_json_object_file(path, *clock_);
    if (result.unreadable()) {
        const FileOpError refused("write", path, "the file could not be read and is kept as it is: " + result.detail);
        VLOG_ERROR(area_logger("settings"), "SETTINGS SAVE REFUSED | path=%s | error=%s", path, refused.what());
        throw refused;
    }
    if (result.damaged()) {
        const QString moved = move_aside_unreadable(path);
        VLOG_WARNING(area_logger("settings"), "SETTINGS FILE UNREADABLE | path=%s | reason=%s | moved_to=%s", path,
                     state_read_status_name(result.status), moved);
    }
    Json joined = result.ok() ? std::move(result.value) : Json::object();
    for (auto it = data_.begin(); it != data_.end(); ++it) joined[it.key()] = it.value();
    data_ = std::move(joined);
    unread_ = false;
    VLOG_INFO(area_logger("settings"), "SETTINGS FILE READ AGAIN; VALUES JOINED | path=%s", path);
}

Json AppSettings::get(const QString& key, const Json& default_value) const {
    const auto it = data_.find(to_utf8(key));
    return it == data_.end() ? default_value : *it;
}

void AppSettings::set(const QString& key, const Json& value) {
    data_[to_utf8(key)] = value;
    save();
}

void AppSettings::update_many(const Json& values) {
    if (!values.is_object() || values.empty()) return;
    for (auto it = values.begin(); it != values.end(); ++it) data_[it.key()] = it.value();
    save();
}

}  // namespace vorlenta
