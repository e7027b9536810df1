#pragma once
// State files: whole-file writes through a named temporary sibling, synced and atomically moved
// over the target, and reads that tell "missing" from "unreadable". Every file operation goes
// through the FileOps seam, so tests can inject failures (tests run as root: permissions don't fail).

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"

class QIODevice;

namespace vorlenta {

class FileOpError : public std::runtime_error {
public:
    FileOpError(const std::string& operation, const QString& path, const std::string& reason);
    const QString& path() const { return path_; }
    const std::string& operation() const { return operation_; }

private:
    std::string operation_;
    QString path_;
};

// The seam. The default implementation works on the real file system.
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual bool exists(const QString& path);
    virtual bool is_file(const QString& path);
    virtual bool is_dir(const QString& path);
    // Whole file as bytes; std::nullopt when the file does not exist; throws FileOpError when it
    // exists but cannot be read.
    virtual std::optional<std::string> read_file(const QString& path);
    // The names of a folder's entries. Throws FileOpError when the folder cannot be listed.
    virtual QStringList list_dir(const QString& path);
    // Opened for reading in pieces (size, seek, read). Throws FileOpError when it cannot be opened.
    virtual std::unique_ptr<QIODevice> open_read(const QString& path);
    // Creates or truncates, writes, syncs and closes. Throws FileOpError.
    virtual void write_file(const QString& path, const std::string& bytes);
    // Atomically moves `from` over `to`. Throws FileOpError.
    virtual void replace(const QString& from, const QString& to);
    // Plain rename that fails when `to` exists. Throws FileOpError.
    virtual void rename(const QString& from, const QString& to);
    // Removes a file; false when it did not exist. Throws FileOpError when it stays.
    virtual bool remove_file(const QString& path);
    // Creates the folder with every missing parent. Throws FileOpError.
    virtual void make_dirs(const QString& path);
    // Copies a file with its content, modification/access times and read-only attribute.
    virtual void copy_file(const QString& from, const QString& to);
};

// The operations in force for the whole process (the real file system unless a test swapped them).
FileOps& file_ops();

// Installs `ops` for the life of the guard (tests only).
class ScopedFileOps {
public:
    explicit ScopedFileOps(std::shared_ptr<FileOps> ops);
    ~ScopedFileOps();
    ScopedFileOps(const ScopedFileOps&) = delete;
    ScopedFileOps& operator=(const ScopedFileOps&) = delete;

private:
    std::shared_ptr<FileOps> previous_;
};

// "settings.json" -> "settings.tmp" in the same folder.
QString temp_sibling_path(const QString& path);

// ".<name>.<pid>.<thread id>.<32 hex digits>.tmp" beside `target`: a name no other writer picks,
// which tells the process that made it, so that remove_stale_temporaries can find it once that
// process has ended.
QString unique_temp_sibling_path(const QString& target);
// ".<name>.<pid>.<thread id>.tmp" beside `target`: unique to the writing thread, for a writer that
// never writes the same file twice at once from one thread.
QString thread_temp_sibling_path(const QString& target);

// Removes the temporary file of a write that failed. A file that is missing is fine; one that cannot
// be removed stays where it is (a later write or open may remove it). Never throws.
void discard_temporary(const QString& path) noexcept;

// A temporary left in a folder by a write that never finished.
struct StaleTemporary {
    QString path;
    qint64 writer_pid = 0;  // 0 when the name holds no process id (the form of earlier versions)
    bool removed = false;   // false: the removal failed, and `error` tells why
    std::string error;
};
// Removes the temporaries that unique_temp_sibling_path names for each of `target_names` in `folder`
// whose writing process has ended, and those of earlier versions named ".<name>.<32 hex digits>.tmp",
// which no writer makes any more. A writer that still runs (this process, another instance of the
// program) keeps its file. Returns what was found stale. Throws nothing; a folder that cannot be
// listed gives an empty list.
std::vector<StaleTemporary> remove_stale_temporaries(const QString& folder, const QStringList& target_names);

enum class TextMode { Binary, Platform };  // Platform: "\n" becomes "\r\n" on Windows

// Writes `bytes` to the temporary sibling (`temp_sibling_path` unless given), syncs it, and moves it
// over `path`. Throws FileOpError; the target keeps its previous content on failure, and the
// temporary file of the failed write is removed (see discard_temporary).
void write_state_file(const QString& path, const std::string& bytes, TextMode mode = TextMode::Platform,
                      const QString& temp_path = {});
// The indented JSON form with raw non-ASCII characters, without a final line break.
void write_json_state_file(const QString& path, const Json& value, const QString& temp_path = {});

// Outcome of reading a JSON state file.
enum class StateReadStatus { Ok, Missing, Unreadable, InvalidUtf8, InvalidJson, NotAnObject };
struct StateReadResult {
    StateReadStatus status = StateReadStatus::Missing;
    Json value;            // the parsed object when Ok
    std::string detail;    // why it was not Ok
    bool ok() const { return status == StateReadStatus::Ok; }
    // The file could not be read at all: its content is unknown and may well be sound, so it is
    // neither moved aside nor written over until a later read succeeds.
    bool unreadable() const { return status == StateReadStatus::Unreadable; }
    // The file was read and holds nothing usable: the caller must not silently replace it.
    bool damaged() const { return !ok() && status != StateReadStatus::Missing && !unreadable(); }
};
StateReadResult read_json_object_file(const QString& path);
// The same, trying a read that failed again (see read_file_retrying) before it answers Unreadable.
StateReadResult read_json_object_file(const QString& path, Clock& retry_clock);

// A file that exists but cannot be read is often only held for a moment by another program (a
// virus scanner, a sync client): reads of state files try again this often, this far apart.
inline constexpr int STATE_READ_ATTEMPTS = 5;
inline constexpr double STATE_READ_RETRY_DELAY_SECONDS = 0.05;
// FileOps::read_file, tried up to STATE_READ_ATTEMPTS times with the clock's sleep in between; the
// last FileOpError is thrown when every try failed.
std::optional<std::string> read_file_retrying(const QString& path, Clock& clock);
const char* state_read_status_name(StateReadStatus status);

// Moves a damaged state file aside as "<name>.unreadable-<yyyyMMdd-HHmmss>[-N]" beside it, so the
// user's data is kept before anything replaces it. Returns the new path. Throws FileOpError.
QString move_aside_unreadable(const QString& path);
// Copies a readable state file whose load dropped or changed some of its content, before the
// normalised form replaces it, as "<name>.original-<yyyyMMdd-HHmmss>[-N]" beside it. The file stays
// in place, so a failed rewrite loses nothing either. Returns the copy's path. Throws FileOpError.
QString copy_aside_original(const QString& path);

}  // namespace vorlenta
