#pragma once
// The term dictionary file, translation_dictionary.json in the state root's data folder: the global
// level, one level per channel (workspace profile) and one per project of a channel.
//
// The file is read, repaired and written back once, at construction (or, when it could not be read
// then, at the first use that can read it); afterwards the store owns the document and rewrites the
// whole file after every change. Every result is a copy. One re-entrant
// lock makes each operation safe from any thread.

#include <QString>

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/dictionary/dictionary_entry.h"

namespace vorlenta {

class TranslationDictionaryStore {
public:
    // Creates the data folder and loads the file (an unusable one is moved aside first); it is
    // written only when it was missing or the load repaired or migrated it. File-system errors of
    // the folder and the move reach the caller, and then no store is made; a repair that cannot be
    // written (a full disk) leaves the store working on the repaired rules, unsaved_at_open()
    // telling why. A file that cannot be read (after a few tries) is kept as it is: the store
    // starts without rules, every use reads the file again, and every save throws FileOpError
    // until it can read the file; once it reads, the
    // file's rules and the session's are joined.
    explicit TranslationDictionaryStore(const QString& root_dir, Clock& clock = system_clock());
    TranslationDictionaryStore(const TranslationDictionaryStore&) = delete;
    TranslationDictionaryStore& operator=(const TranslationDictionaryStore&) = delete;

    const QString& root_dir() const { return root_dir_; }
    const QString& data_dir() const { return data_dir_; }
    const QString& path() const { return path_; }
    // Why the repair of the file made while opening it could not be written, when it could not.
    std::exception_ptr unsaved_at_open() const { return unsaved_at_open_; }

    // A number that grows with every change of the document (a failed write included, since the
    // change stays in memory): a reader may keep what it derived from the rules while it is unchanged.
    std::uint64_t revision();

    // The rule maps of one level: scope "global", "channel" (by profile id) or "project" (by
    // profile id and project id).
    Json entries(const QString& scope, const QString& profile_id = {}, const QString& project_id = {});
    // Replaces a level's rules (invalid rules are dropped, the last of a term wins) and saves.
    void set_entries(const QString& scope, const QString& profile_id, const Json& entries,
                     const QString& project_id = {});
    void set_entries(const QString& scope, const QString& profile_id, const std::vector<DictionaryEntry>& entries,
                     const QString& project_id = {});
    // Merges `rules` (rule maps) into a level and saves, as set_entries of the merged list would: in
    // order, a rule whose term (the source as given, fully case-folded) the level already holds, or an
    // earlier rule of `rules` added, replaces that rule in its place and counts as updated; any other
    // is appended and counts as added. The level is changed where it lies, not copied.
    struct MergeCounts {
        int added = 0;
        int updated = 0;
    };
    MergeCounts merge_entries(const QString& scope, const QString& profile_id, const Json& rules,
                              const QString& project_id = {});
    // The rules in force: global, then the channel's, then the project's, term by term.
    Json effective_entries(const QString& profile_id, const QString& project_id = {});
    // {"global", "channel", "project", "effective"}.
    Json counts(const QString& profile_id, const QString& project_id = {});

    Json list_projects(const QString& profile_id);
    QString create_project(const QString& profile_id, const QString& name);
    void rename_project(const QString& profile_id, const QString& project_id, const QString& name);
    void delete_project(const QString& profile_id, const QString& project_id);
    QString project_name(const QString& profile_id, const QString& project_id);

    static Json _default_data();
    // 12 random lowercase hexadecimal digits: the start of a random version-4 UUID.
    static QString _new_project_id();

private:
    struct LevelRef {
        Json* entries = nullptr;
        Json* project = nullptr;  // the project record at the project level
    };
    LevelRef _scope_entries_ref(const QString& scope, const QString& profile_id, const QString& project_id);
    void _set_normalized(const QString& scope, const QString& profile_id, Json rule_maps,
                         const QString& project_id);
    Json& _channel_projects(const QString& profile_id);
    const Json* _find_project(const QString& profile_id, const QString& project_id) const;
    void _load();
    std::optional<Json> _read_document_locked();
    void _join_file_document_locked();
    void _join_document_locked(Json file);
    void _read_again_if_unread_locked();
    void _save_locked();

    QString root_dir_;
    QString data_dir_;
    QString path_;
    Clock* clock_;
    std::recursive_mutex lock_;
    Json data_ = Json::object();
    std::uint64_t revision_ = 0;
    // The file could not be read: nothing is written until it can, and then the rules are joined.
    bool unread_ = false;
    bool keep_original_ = false;    // the load changed the file's content: copy it before the next write
    bool document_changed_ = false;  // the last read found no file, or repaired or migrated it
    std::exception_ptr unsaved_at_open_;
    std::string read_error_;
};

}  // namespace vorlenta
