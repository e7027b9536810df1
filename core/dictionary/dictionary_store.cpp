// The dictionary file: construction, reading and repair, and writing.

#include "core/dictionary/dictionary_store.h"

#include <QDir>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>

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

// The file's content as a normalised document. A damaged file is moved aside first, as the document
// is about to be saved over it; std::nullopt when the file could not be read (it stays untouched).
std::optional<Json> TranslationDictionaryStore::_read_document_locked() {
    Json document = _default_data();
    const StateReadResult read = read_json_object_file(path_, *clock_);
    if (read.unreadable()) {
        read_error_ = read.detail;
        return std::nullopt;
    }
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
    // The normalised document may have dropped or changed some of the file (a list of another type,
    // a rule it could not take, a duplicate): the original is copied beside before it is written over.
    keep_original_ = read.ok() && !json_keeps_content(read.value, document);
    document_changed_ = !read.ok() || document != read.value;
    return document;
}

void TranslationDictionaryStore::_load() {
    std::lock_guard guard(lock_);
    std::optional<Json> document = _read_document_locked();
    if (!document) {
        // Nothing is written over a file whose content is unknown: the session starts with no
        // rules, and what it adds joins the file's rules once a later save can read the file.
        unread_ = true;
        data_ = _default_data();
        VLOG_WARNING(dictionary_log(), "DICTIONARY FILE UNREADABLE; KEPT AS IT IS | path=%s | error=%s", path_,
                     read_error_);
        return;
    }
    data_ = std::move(*document);
    // Only a new file, a repair or a migration is written at once; a plain read leaves the file as
    // it is.
    if (!document_changed_) return;
    try {
        _save_locked();
    } catch (const FileOpError& error) {
        // The repaired rules serve this session; the next save tries again.
        unsaved_at_open_ = std::current_exception();
        VLOG_WARNING(dictionary_log(), "DICTIONARY REPAIR NOT SAVED | path=%s | error=%s", path_, error.what());
    }
}

std::uint64_t TranslationDictionaryStore::revision() {
    std::lock_guard guard(lock_);
    _read_again_if_unread_locked();
    return revision_;
}

// Every change of the document ends here, so this is where its revision grows.
void TranslationDictionaryStore::_save_locked() {
    ++revision_;
    if (unread_) _join_file_document_locked();
    if (keep_original_) {
        const QString copy = copy_aside_original(path_);
        keep_original_ = false;
        VLOG_WARNING(dictionary_log(), "DICTIONARY FILE KEPT | path=%s | copy=%s", path_, copy);
    }
    write_state_file(path_, dump_json(data_, JsonStyle::Indented), TextMode::Platform);
}

namespace {

// The rules of `first`, then those of `then`; a term in both keeps the rule of `then`.
Json joined_rules(const Json& first, const Json& then) {
    Json all = first.is_array() ? first : Json::array();
    for (const Json& rule : then) all.push_back(rule);
    return rule_list(all);
}

// Joins one channel's projects of the session into the file's: by id or by name, else appended.
void join_projects(Json& file_projects, const Json& session_projects) {
    if (!file_projects.is_array()) file_projects = Json::array();
    for (const Json& project : session_projects) {
        const QString folded = casefold(json_string(project["name"]));
        const auto same = std::find_if(file_projects.begin(), file_projects.end(), [&](const Json& known) {
            return known["id"] == project["id"] || casefold(json_string(known["name"])) == folded;
        });
        if (same == file_projects.end()) {
            file_projects.push_back(project);
        } else {
            (*same)["entries"] = joined_rules((*same)["entries"], project["entries"]);
            (*same)["updated_at"] = project["updated_at"];
        }
    }
}

}  // namespace

// While the file could not be read, the document held only what this session added; once the file
// reads, its rules come first and the session's join them, a term the session set replacing the
// file's rule. Throws FileOpError, refusing the write, while the file still cannot be read.
void TranslationDictionaryStore::_join_file_document_locked() {
    std::optional<Json> document = _read_document_locked();
    if (!document) {
        VLOG_ERROR(dictionary_log(), "DICTIONARY NOT SAVED; FILE UNREADABLE | path=%s | error=%s", path_, read_error_);
        throw FileOpError("write", path_, "the file could not be read and is kept as it is: " + read_error_);
    }
    _join_document_locked(std::move(*document));
}

void TranslationDictionaryStore::_join_document_locked(Json file) {
    file["global"] = joined_rules(file["global"], data_["global"]);
    for (auto it = data_["channels"].begin(); it != data_["channels"].end(); ++it) {
        file["channels"][it.key()] = joined_rules(file["channels"][it.key()], it.value());
    }
    for (auto it = data_["projects"].begin(); it != data_["projects"].end(); ++it) {
        join_projects(file["projects"][it.key()], it.value());
    }
    data_ = std::move(file);
    unread_ = false;
    VLOG_INFO(dictionary_log(), "DICTIONARY FILE READ AGAIN; RULES JOINED | path=%s", path_);
}

// A store that has not read its file yet tries again on every use, so that the user's rules are in
// force as soon as the file reads: the file's rules and the session's are joined, as a save joins
// them, and written back. A write that fails then is logged; the joined rules stay in use and the
// next change writes them.
void TranslationDictionaryStore::_read_again_if_unread_locked() {
    if (!unread_) return;
    std::optional<Json> document = _read_document_locked();
    if (!document) return;
    _join_document_locked(std::move(*document));
    try {
        _save_locked();
    } catch (const std::exception& error) {
        VLOG_WARNING(dictionary_log(), "DICTIONARY NOT SAVED AFTER READING IT AGAIN | path=%s | error=%s", path_,
                     QString::fromUtf8(error.what()));
    }
}

}  // namespace vorlenta
