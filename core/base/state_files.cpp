#include "core/base/state_files.h"

#include "core/base/disk_full.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/base/text_utils.h"
#include "platform/file_replace.h"
#include "platform/process_tools.h"
#include "platform/text_files.h"

namespace vorlenta {

namespace {

std::filesystem::path native_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

std::mutex& ops_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<FileOps>& current_ops() {
    static std::shared_ptr<FileOps> ops = std::make_shared<FileOps>();
    return ops;
}

}  // namespace

FileOpError::FileOpError(const std::string& operation, const QString& path, const std::string& reason)
    : std::runtime_error(operation + " failed for " + path.toStdString() + ": " + reason),
      operation_(operation),
      path_(path) {}

void throw_file_op_error(const std::string& operation, const QString& path, const std::error_code& error) {
    if (platform::is_disk_full(error)) throw DiskFullError(operation, path, error.message());
    throw FileOpError(operation, path, error.message());
}

QString disk_full_text(const QString& path) {
    return QStringLiteral("На диске не осталось места: не удалось сохранить файл в папке ") +
           QDir::toNativeSeparators(QFileInfo(path).absolutePath()) +
           QStringLiteral(". Освободите место на диске; до тех пор изменения не сохраняются.");
}

std::optional<QString> disk_full_text_of(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const DiskFullError& full) {
        return disk_full_text(full.path());
    } catch (...) {
        return std::nullopt;
    }
}

bool FileOps::exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }
bool FileOps::is_file(const QString& path) { return QFileInfo(path).isFile(); }
bool FileOps::is_dir(const QString& path) { return QFileInfo(path).isDir(); }

std::optional<std::string> FileOps::read_file(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) throw FileOpError("read", path, file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw FileOpError("read", path, file.errorString().toStdString());
    return bytes.toStdString();
}

QStringList FileOps::list_dir(const QString& path) {
    std::error_code error;
    QStringList names;
    for (std::filesystem::directory_iterator it(native_path(path), error), end; !error && it != end; it.increment(error)) {
        names << QString::fromStdU16String(it->path().filename().u16string());
    }
    if (error) throw FileOpError("list", path, error.message());
    return names;
}

std::unique_ptr<QIODevice> FileOps::open_read(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) throw FileOpError("read", path, file->errorString().toStdString());
    return file;
}

void FileOps::write_file(const QString& path, const std::string& bytes) {
    if (auto error = platform::write_file_synced(native_path(path), bytes)) {
        throw_file_op_error("write", path, error);
    }
}

void FileOps::replace(const QString& from, const QString& to) {
    if (auto error = platform::replace_file(native_path(from), native_path(to))) {
        throw_file_op_error("replace", to, error);
    }
}

void FileOps::rename(const QString& from, const QString& to) {
    if (exists(to)) throw FileOpError("rename", from, "target exists: " + to.toStdString());
    std::error_code error;
    std::filesystem::rename(native_path(from), native_path(to), error);
    if (error) throw FileOpError("rename", from, error.message());
}

bool FileOps::remove_file(const QString& path) {
    std::error_code error;
    const bool removed = std::filesystem::remove(native_path(path), error);
    if (error) throw FileOpError("remove", path, error.message());
    return removed;
}

void FileOps::make_dirs(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(native_path(path), error);
    if (error || !QFileInfo(path).isDir()) {
        if (error) throw_file_op_error("make folder", path, error);
        throw FileOpError("make folder", path, "a file is in the way");
    }
}

void FileOps::copy_file(const QString& from, const QString& to) {
    std::error_code error;
    const auto source = native_path(from);
    const auto target = native_path(to);
    const QFileInfo info(from);  // the times as they were before reading the file moved them
    const QDateTime modified = info.lastModified();
    const QDateTime accessed = info.lastRead();
    // A copy cut short (a full disk) or one that lacks its times or its attribute is taken away
    // again, so that a later try copies it anew instead of finding it present. A target that was
    // there before is never ours to take away.
    const auto take_away = [&] {
        std::error_code ignored;
        std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove(target, ignored);
    };
    const auto fail = [&](const std::string& reason) {
        take_away();
        throw FileOpError("copy", from, reason);
    };
    const bool target_was_there = FileOps::exists(to);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, error);
    if (error) {
        if (!target_was_there) take_away();
        // A copy that a full disk cut short reports its short write as an input/output error: the
        // disk is full when the target's folder has no room left for the file.
        std::error_code ignored;
        const auto room = std::filesystem::space(target.parent_path(), ignored).available;
        const auto size = std::filesystem::file_size(source, ignored);
        if (platform::is_disk_full(error) || (error == std::errc::io_error && !ignored && room < size))
            throw DiskFullError("copy", to, error.message());
        throw_file_op_error("copy", from, error);
    }
    // Times first, the read-only attribute last: setting times needs a file open for writing, which a
    // read-only copy is not for anyone but root.
    const auto permissions = std::filesystem::status(source, error).permissions();
    if (error) fail(error.message());
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, error);
    if (error) fail(error.message());
    QFile target_file(to);
    if (!target_file.open(QIODevice::ReadWrite) ||
        !target_file.setFileTime(modified, QFileDevice::FileModificationTime) ||
        !target_file.setFileTime(accessed, QFileDevice::FileAccessTime)) {
        fail("cannot keep the file times: " + target_file.errorString().toStdString());
    }
    target_file.close();
    std::filesystem::permissions(target, permissions, std::filesystem::perm_options::replace, error);
    if (error) fail(error.message());
}

FileOps& file_ops() {
    std::lock_guard lock(ops_mutex());
    return *current_ops();
}

ScopedFileOps::ScopedFileOps(std::shared_ptr<FileOps> ops) {
    std::lock_guard lock(ops_mutex());
    previous_ = std::exchange(current_ops(), std::move(ops));
}

ScopedFileOps::~ScopedFileOps() {
    std::lock_guard lock(ops_mutex());
    // A thread may still be inside a call on the seam it fetched before this scope ended: the replaced
    // seam is kept alive, never freed under it.
    static std::vector<std::shared_ptr<FileOps>> retired;
    retired.push_back(std::exchange(current_ops(), std::move(previous_)));
}

QString temp_sibling_path(const QString& path) {
    const QFileInfo info(path);
    // Only the last extension is replaced: "a.recovery.json" -> "a.recovery.tmp".
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    name = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".tmp");
    return info.dir().filePath(name);
}

namespace {

// ".<name>.<pid>.<thread id>" followed by `rest`, beside `target`.
QString temp_sibling_named(const QString& target, const QString& rest) {
    const QFileInfo info(target);
    const QString name = QStringLiteral(".%1.%2.%3")
                             .arg(info.fileName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    return info.dir().filePath(name + rest);
}

}  // namespace

QString unique_temp_sibling_path(const QString& target) {
    return temp_sibling_named(target, QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp"));
}

QString thread_temp_sibling_path(const QString& target) { return temp_sibling_named(target, QStringLiteral(".tmp")); }

void discard_temporary(const QString& path) noexcept {
    try {
        file_ops().remove_file(path);
    } catch (...) {
        // Left behind: the next write of a fixed name replaces it, an open removes a unique one.
    }
}

std::vector<StaleTemporary> remove_stale_temporaries(const QString& folder, const QStringList& target_names) {
    std::vector<StaleTemporary> stale;
    if (target_names.isEmpty()) return stale;
    QStringList escaped;
    for (const QString& name : target_names) escaped << QRegularExpression::escape(name);
    // The process and thread ids are missing from the names that earlier versions gave.
    const QRegularExpression pattern = make_regex(QStringLiteral("^\\.(?:%1)\\.(?:(\\d+)\\.\\d+\\.)?[0-9a-f]{32}\\.tmp$")
                                                      .arg(escaped.join(QLatin1Char('|'))));
    QStringList names;
    try {
        names = file_ops().list_dir(folder);
    } catch (const FileOpError&) {
        return stale;
    }
    const qint64 own_pid = QCoreApplication::applicationPid();
    const QDir dir(folder);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch()) continue;
        StaleTemporary found;
        found.path = dir.filePath(name);
        if (match.hasCaptured(1)) {
            bool number = false;
            found.writer_pid = match.captured(1).toLongLong(&number);
            if (!number || found.writer_pid <= 0 || found.writer_pid == own_pid ||
                platform::process_is_running(static_cast<platform::ProcessId>(found.writer_pid))) {
                continue;
            }
        }
        if (!file_ops().is_file(found.path)) continue;
        try {
            found.removed = file_ops().remove_file(found.path);
            if (!found.removed) continue;  // gone meanwhile
        } catch (const FileOpError& error) {
            found.error = error.what();
        }
        stale.push_back(std::move(found));
    }
    return stale;
}

void write_state_file(const QString& path, const std::string& bytes, TextMode mode, const QString& temp_path) {
    const QString temp = temp_path.isEmpty() ? temp_sibling_path(path) : temp_path;
    FileOps& ops = file_ops();
    try {
        ops.write_file(temp, mode == TextMode::Platform ? platform::to_native_line_breaks(bytes) : bytes);
        ops.replace(temp, path);
    } catch (...) {
        // A full disk leaves a part of the text in the temporary file, a refused replace all of it:
        // neither is read by anything.
        discard_temporary(temp);
        throw;
    }
}

void write_json_state_file(const QString& path, const Json& value, const QString& temp_path) {
    write_state_file(path, dump_json(value, JsonStyle::Indented), TextMode::Platform, temp_path);
}

const char* state_read_status_name(StateReadStatus status) {
    switch (status) {
        case StateReadStatus::Ok: return "ok";
        case StateReadStatus::Missing: return "missing";
        case StateReadStatus::Unreadable: return "unreadable";
        case StateReadStatus::InvalidUtf8: return "invalid-utf8";
        case StateReadStatus::InvalidJson: return "invalid-json";
        case StateReadStatus::NotAnObject: return "not-an-object";
    }
    return "unknown";
}

std::optional<std::string> read_file_retrying(const QString& path, Clock& clock) {
    for (int attempt = 1;; ++attempt) {
        try {
            return file_ops().read_file(path);
        } catch (const FileOpError&) {
            if (attempt >= STATE_READ_ATTEMPTS) throw;
            clock.sleep(STATE_READ_RETRY_DELAY_SECONDS);
        }
    }
}

namespace {

StateReadResult read_json_object_file_with(const QString& path, Clock* retry_clock) {
    StateReadResult result;
    std::optional<std::string> bytes;
    try {
        bytes = retry_clock ? read_file_retrying(path, *retry_clock) : file_ops().read_file(path);
    } catch (const FileOpError& error) {
        result.status = StateReadStatus::Unreadable;
        result.detail = error.what();
        return result;
    }
    if (!bytes) return result;  // Missing
    try {
        // The parse checks the encoding first; that check is made again here only for a text the parse
        // refused, to tell bad UTF-8 from bad JSON.
        Json value = parse_json_utf8(*bytes);
        if (!value.is_object()) {
            result.status = StateReadStatus::NotAnObject;
            result.detail = std::string("top-level value is ") + value.type_name();
            return result;
        }
        result.status = StateReadStatus::Ok;
        result.value = std::move(value);
    } catch (const JsonReadError& error) {
        if (!is_valid_utf8(*bytes)) {
            result.status = StateReadStatus::InvalidUtf8;
            result.detail = "not valid UTF-8";
        } else {
            result.status = StateReadStatus::InvalidJson;
            result.detail = error.what();
        }
    }
    return result;
}

}  // namespace

StateReadResult read_json_object_file(const QString& path) { return read_json_object_file_with(path, nullptr); }

StateReadResult read_json_object_file(const QString& path, Clock& retry_clock) {
    return read_json_object_file_with(path, &retry_clock);
}

namespace {

// "<path>.<label>-<yyyyMMdd-HHmmss>", with "-2", "-3", ... after it while that name is taken.
QString aside_path(const QString& path, const QString& label) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QLatin1Char('.') + label + QLatin1Char('-') + stamp;
    QString target = base;
    for (int n = 2; file_ops().exists(target); ++n) target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

}  // namespace

QString move_aside_unreadable(const QString& path) {
    const QString target = aside_path(path, QStringLiteral("unreadable"));
    file_ops().rename(path, target);
    return target;
}

QString copy_aside_original(const QString& path) {
    const QString target = aside_path(path, QStringLiteral("original"));
    file_ops().copy_file(path, target);
    return target;
}

}  // namespace vorlenta
