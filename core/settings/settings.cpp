#include "core/settings/settings.h"

#include <QDir>

#include "core/base/logging.h"
#include "core/base/state_files.h"

namespace vorlenta {

AppSettings::AppSettings(const QString& state_root)
    : root_dir(state_root),
      data_dir(QDir(state_root).filePath(QStringLiteral("data"))),
      path(QDir(data_dir).filePath(QStringLiteral("settings.json"))) {
    file_ops().make_dirs(data_dir);
    load();
}

void AppSettings::load() {
    data_ = Json::object();
    writable_ = true;
    StateReadResult result = read_json_object_file(path);
    if (result.ok()) {
        data_ = std::move(result.value);
        return;
    }
    if (!result.damaged()) return;
    Logger& log = area_logger("settings");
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
    if (!writable_) {
        const FileOpError refused("write", path,
                                  "the file could be neither read nor moved aside at start and is kept as it is");
        VLOG_ERROR(area_logger("settings"), "SETTINGS SAVE REFUSED | path=%s | error=%s", path, refused.what());
        throw refused;
    }
    write_json_state_file(path, data_);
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
