// Opening the memory for the browser worker: a damaged file, or the database of another program, is
// kept aside and replaced by a new memory, any other failure leaves the worker without one and the user with the reason.

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "core/base/disk_full.h"
#include "core/base/free_space.h"
#include "core/base/logging.h"
#include "core/base/state_files.h"
#include "core/memory/translation_memory.h"

namespace vorlenta::memory {

namespace {

Logger& memory_log() { return area_logger("translation_memory"); }

// What SQLite says of a file whose content is no database or a broken one.
bool is_damaged(const DatabaseError& error) {
    return error.code() == SQLITE_NOTADB || error.code() == SQLITE_CORRUPT ||
           error.extended_code() == SQLITE_IOERR_SHORT_READ;
}

const QString DISK_FULL_CAUSE = QStringLiteral("на диске не осталось места");

// The cause in the user's words.
QString cause_text(const DatabaseError& error) {
    switch (error.code()) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("файл занят другой программой");
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return QStringLiteral("нет доступа на запись к файлу или его папке");
        case SQLITE_FULL:
            return DISK_FULL_CAUSE;
        case SQLITE_IOERR:
            return QStringLiteral("ошибка чтения или записи диска");
        default:
            return QStringLiteral("файл не удалось открыть как базу данных");
    }
}

QString unavailable_text(const QString& path, const QString& cause) {
    return QStringLiteral("Память переводов недоступна: ") + QDir::toNativeSeparators(path) + QStringLiteral(" — ") +
           cause + QStringLiteral(". Запуски перевода не начнутся, пока файл не станет доступен; "
                                  "закройте программу, которая его держит, или освободите место и перезапустите приложение.");
}

// The file and the write-ahead log and index that belong to it, each moved aside when present; the
// path the database itself was moved to.
QString move_damaged_aside(const QString& path) {
    const QString kept = move_aside_unreadable(path);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString sibling = path + QLatin1String(suffix);
        if (file_ops().exists(sibling)) move_aside_unreadable(sibling);
    }
    return kept;
}

}  // namespace

OpenedMemory open_translation_memory(const QString& root_dir, TranslationMemoryOptions options, Clock& clock) {
    OpenedMemory opened;
    const QString path = QDir(QDir(root_dir).filePath(QStringLiteral("data"))).filePath(QStringLiteral("translation_memory.sqlite3"));
    const auto unavailable = [&](const QString& cause, const std::string& detail) {
        // A disk with no space left is the cause whatever the error says: SQLite answers an I/O
        // error or a file it cannot open, the folder a refused write.
        const bool disk_full = no_disk_space_left(path);
        VLOG_ERROR(memory_log(), "TRANSLATION MEMORY UNAVAILABLE | path=%s | disk_full=%s | error=%s", path, disk_full, detail);
        opened.memory.reset();
        opened.unavailable_message = unavailable_text(path, disk_full ? DISK_FULL_CAUSE : cause);
    };
    // Keeps the file aside and says so; false when it could not be moved (then there is no memory).
    const auto keep_aside = [&](const std::exception& error, bool foreign) {
        try {
            opened.moved_aside = move_damaged_aside(path);
        } catch (const std::exception& move_error) {
            unavailable(foreign ? QStringLiteral("это база данных другой программы, и её не удалось отложить в сторону")
                                : QStringLiteral("файл повреждён, и его не удалось отложить в сторону"),
                        std::string(error.what()) + "; " + move_error.what());
            return false;
        }
        if (foreign) {
            VLOG_WARNING(memory_log(), "TRANSLATION MEMORY OF ANOTHER PROGRAM, KEPT ASIDE | path=%s | kept=%s | error=%s",
                         path, opened.moved_aside, error.what());
        } else {
            VLOG_WARNING(memory_log(), "TRANSLATION MEMORY DAMAGED, KEPT ASIDE | path=%s | kept=%s | error=%s", path,
                         opened.moved_aside, error.what());
        }
        opened.notice = (foreign ? QStringLiteral("Файл памяти переводов оказался базой данных другой программы и сохранён как ")
                                 : QStringLiteral("Файл памяти переводов был повреждён и сохранён как ")) +
                        QDir::toNativeSeparators(opened.moved_aside) + QStringLiteral("; начата новая память переводов.");
        return true;
    };
    for (int attempt = 1;; ++attempt) {
        try {
            opened.memory = std::make_unique<TranslationMemory>(root_dir, options, clock);
            return opened;
        } catch (const ForeignMemoryFileError& error) {
            if (attempt > 1) {
                unavailable(QStringLiteral("это база данных другой программы"), error.what());
                return opened;
            }
            if (!keep_aside(error, true)) return opened;
        } catch (const DatabaseError& error) {
            if (!is_damaged(error) || attempt > 1) {
                unavailable(cause_text(error), error.what());
                return opened;
            }
            if (!keep_aside(error, false)) return opened;
        } catch (const DiskFullError& error) {
            unavailable(DISK_FULL_CAUSE, error.what());
            return opened;
        } catch (const FileOpError& error) {
            unavailable(QStringLiteral("нет доступа на запись к файлу или его папке"), error.what());
            return opened;
        } catch (const std::exception& error) {
            unavailable(QStringLiteral("файл не удалось открыть как базу данных"), error.what());
            return opened;
        }
    }
}

}  // namespace vorlenta::memory
