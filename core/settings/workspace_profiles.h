#pragma once
// Workspace profiles: one per YouTube channel the user works on, each with its own snapshot of the
// per-profile settings and its own Chrome user-data folder. All profiles live in
// <state root>/data/workspace_profiles.json; the built-in profile "default" always exists.

#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta {

// The per-profile settings keys, in the order of every settings map the store builds.
extern const QStringList PROFILE_SETTING_KEYS;
// Each of those keys with its default value.
extern const Json PROFILE_SETTING_DEFAULTS;

class WorkspaceProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No profile has this id. An id of a form the store never makes names no profile either.
class ProfileLookupError : public WorkspaceProfileError {
public:
    explicit ProfileLookupError(const QString& profile_id);
    const QString& profile_id() const { return profile_id_; }

private:
    QString profile_id_;
};

// A name or an operation the user asked for is refused; the message is the text for the user.
class ProfileValidationError : public WorkspaceProfileError {
public:
    explicit ProfileValidationError(const QString& message);
};

// A browser folder could not be removed. (Failures to save the document are FileOpError.)
class ProfileFileSystemError : public WorkspaceProfileError {
public:
    explicit ProfileFileSystemError(const QString& message);
};

// Removes a folder with everything in it; throws FileOpError when that fails. Tests replace it to
// simulate a folder that Chrome keeps locked.
class FolderRemover {
public:
    virtual ~FolderRemover() = default;
    virtual void remove_tree(const QString& path);
};

// A copy of one profile record.
struct WorkspaceProfile {
    QString id;
    QString name;
    QString channel_id;
    Json settings = Json::object();
    QString created_at;
    QString updated_at;
    // When this program first saw the profile's Google account signed in to Studio; empty: never,
    // or not since the sign-in was reset.
    QString login_seen_at;
};

class WorkspaceProfileStore {
public:
    static inline const QString DEFAULT_ID = QStringLiteral("default");
    // Removal of a browser folder: attempts and the wait after each failed one.
    static constexpr int REMOVE_ATTEMPTS = 10;
    static constexpr double REMOVE_RETRY_DELAY_SECONDS = 0.2;

    // Creates the data folder, then loads and normalises the profile file, and writes it only when
    // it was missing or the load repaired or migrated it. A file that
    // exists but cannot be used is moved aside first; when that is impossible the FileOpError reaches
    // the caller and the file stays as it is. A repair that cannot be written (a full disk) leaves
    // the store working on the repaired profiles: unsaved_at_open() tells why, and each later save
    // tries again. A file that cannot be read at all (after a few tries) is kept as it is: the
    // store shows the default profile, and every change throws FileOpError, unwritten, until the
    // file is read again.
    explicit WorkspaceProfileStore(const QString& root_dir, Clock& clock = system_clock(),
                                   std::shared_ptr<FolderRemover> folder_remover = nullptr);

    // Why the repair of the file made while opening it could not be written, when it could not.
    std::exception_ptr unsaved_at_open() const { return unsaved_at_open_; }

    std::vector<WorkspaceProfile> list_profiles() const;
    QString last_profile_id() const;
    void set_last_profile(const QString& profile_id);
    WorkspaceProfile profile(const QString& profile_id) const;
    // The profile's Chrome folder, directly in data_dir. Throws ProfileLookupError for an id of a form
    // the store never makes, so that no id can name a folder elsewhere.
    QString browser_profile_dir(const QString& profile_id) const;

    // Returns the new profile's id, which also becomes the last profile.
    QString create(const QString& name, const Json& settings = Json::object());
    void rename(const QString& profile_id, const QString& name);
    void update_settings(const QString& profile_id, const Json& settings);
    void update_channel_id(const QString& profile_id, const QString& channel_id);
    // Removes the profile's browser folder, then the record; returns the last profile id afterwards.
    QString delete_profile(const QString& profile_id);
    // Removes the profile's browser folder and the mark of a seen sign-in, nothing else.
    void clear_browser_login(const QString& profile_id);
    // Records that the profile's account was seen signed in (once; later calls write nothing).
    void mark_login_seen(const QString& profile_id);

    // All per-profile keys read from any settings object with get(key, default).
    template <typename Settings>
    static Json snapshot_settings(const Settings& settings_obj) {
        Json snapshot = Json::object();
        for (const QString& key : PROFILE_SETTING_KEYS) {
            const std::string name = to_utf8(key);
            snapshot[name] = settings_obj.get(key, PROFILE_SETTING_DEFAULTS.at(name));
        }
        return snapshot;
    }

    // Removes a browser folder with up to REMOVE_ATTEMPTS attempts; throws ProfileFileSystemError.
    static void remove_browser_profile_dir(const QString& folder, Clock& clock = system_clock(),
                                           FolderRemover* remover = nullptr);

    // Whether `profile_id` has a form the store makes: "default" or 12 lower-case hexadecimal digits.
    static bool is_valid_profile_id(const QString& profile_id);

    // Name cleaning: white space trimmed and collapsed to single blanks, cut to 80 characters.
    static QString clean_name(const Json& value);
    static QString clean_name(const QString& value);

    QString root_dir;
    QString data_dir;
    QString path;

private:
    void load_locked();
    void save_locked();
    [[noreturn]] void refuse_unread_save_locked();
    Json& record(const QString& profile_id);
    const Json& record(const QString& profile_id) const;
    void remove_profile_folder(const QString& profile_id);
    QString now_iso() const;

    mutable QRecursiveMutex lock_;
    Json data_ = Json::object();
    bool unread_ = false;  // the file could not be read: nothing is written over it
    bool keep_original_ = false;  // the load changed the file's content: copy it before the next write
    std::exception_ptr unsaved_at_open_;
    std::string read_error_;
    Clock* clock_;
    std::shared_ptr<FolderRemover> folder_remover_;
};

}  // namespace vorlenta
