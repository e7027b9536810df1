// The dictionary file: construction, reading and repair, and writing.

#include "core/dictionary/dictionary_store.h"

#include <QDir>
#include <QSet>
#include <QUuid>

#include "core/base/logging.h"
#include "core/base/state_files.h"
#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

Logger& dictionary_log() { return area_logger("dictionary"); }

// A value's text as the cleaning takes it, without trimming: "" for null, false, zero and empties.
QString raw_text(const Json& value) {
    const bool empty = value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
                       (value.is_number() && value.get<double>() == 0.0) ||
                       ((value.is_string() || value.is_array() || value.is_object()) && value.empty());
    if (empty) return {};
    if (value.is_string()) return from_utf8(value.get_ref<const std::string&>());
    return from_utf8(dump_json(value, JsonStyle::Compact));
}

const Json& member_or_null(const Json& object, const char* key) {
    static const Json kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

Json rule_list(const Json& value) { return dictionary::_as_rule_maps(dictionary::_deduplicate_entries(value)); }

Json normalized_channels(const Json& value) {
    Json channels = Json::object();
    if (!value.is_object()) return channels;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (is_blank(from_utf8(it.key()))) continue;
        channels[it.key()] = it.value().is_array() ? rule_list(it.value()) : Json::array();
    }
    return channels;
}

Json normalized_projects(const Json& value, const QString& now) {
    Json projects = Json::object();
    if (!value.is_object()) return projects;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_array()) continue;
        Json kept = Json::array();
        QSet<QString> seen_ids;
        QSet<QString> seen_names;
        for (const Json& record : it.value()) {
            if (!record.is_object()) continue;
            QString id = strip(raw_text(member_or_null(record, "id")));
            if (id.isEmpty()) id = TranslationDictionaryStore::_new_project_id();
            const QString name =
                dictionary::_clean_text(member_or_null(record, "name"), kDictionaryProjectNameMaxChars);
            const QString folded = casefold(name);
            if (name.isEmpty() || seen_ids.contains(id) || seen_names.contains(folded)) continue;
            const QString created = raw_text(member_or_null(record, "created_at"));
            const QString updated = raw_text(member_or_null(record, "updated_at"));
            const Json& entries = member_or_null(record, "entries");
            kept.push_back(Json{{"id", to_utf8(id)},
                                {"name", to_utf8(name)},
                                {"entries", entries.is_array() ? rule_list(entries) : Json::array()},
                                {"created_at", to_utf8(created.isEmpty() ? now : created)},
                                {"updated_at", to_utf8(updated.isEmpty() ? now : updated)}});
            seen_ids.insert(id);
            seen_names.insert(folded);
        }
        projects[it.key()] = std::move(kept);
    }
    return projects;
}

}  // namespace

TranslationDictionaryStore::TranslationDictionaryStore(const QString& root_dir, Clock& clock)
    : root_dir_(root_dir),
      data_dir_(QDir(root_dir).filePath(QStringLiteral("data"))),
      path_(QDir(data_dir_).filePath(QStringLiteral("translation_dictionary.json"))),
      clock_(&clock) {
    file_ops().make_dirs(data_dir_);
    _load();
}

QString TranslationDictionaryStore::_new_project_id() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

Json TranslationDictionaryStore::_default_data() {
    return Json{{"version", 1}, {"global", Json::array()}, {"channels", Json::object()}, {"projects", Json::object()}};
}

void TranslationDictionaryStore::_load() {
    std::lock_guard guard(lock_);
    Json document = _default_data();
    const StateReadResult read = read_json_object_file(path_);
    if (read.ok()) {
        for (auto it = read.value.begin(); it != read.value.end(); ++it) document[it.key()] = it.value();
    } else if (read.damaged()) {
        // The default document is about to be saved over the file: keep what the user had.
        const QString aside = move_aside_unreadable(path_);
        VLOG_WARNING(dictionary_log(), "DICTIONARY FILE UNUSABLE | status=%s | detail=%s | moved_to=%s",
                     state_read_status_name(read.status), read.detail, aside);
    }
    const QString now = dictionary::_now_iso(*clock_);
    document["global"] = document["global"].is_array() ? rule_list(document["global"]) : Json::array();
    document["channels"] = normalized_channels(document["channels"]);
    document["projects"] = normalized_projects(document["projects"], now);
    document["version"] = 1;
    data_ = std::move(document);
    _save_locked();
}

std::uint64_t TranslationDictionaryStore::revision() {
    std::lock_guard guard(lock_);
    return revision_;
}

// Every change of the document ends here, so this is where its revision grows.
void TranslationDictionaryStore::_save_locked() {
    ++revision_;
    write_state_file(path_, dump_json(data_, JsonStyle::Indented), TextMode::Platform);
}

}  // namespace vorlenta
