#pragma once
// The free space on the disk that holds a path, behind a seam that tests replace: a store whose
// writer reports some other error (SQLite answers an I/O error) still tells a full disk as one.

#include <QString>

#include <functional>
#include <optional>

namespace vorlenta {

// The bytes the user may still write on the disk that holds `path` (its nearest existing folder);
// no value when the system cannot tell.
std::optional<qint64> free_disk_bytes(const QString& path);
// Whether the disk that holds `path` has no space left for the user.
bool no_disk_space_left(const QString& path);

// Answers free_disk_bytes with `free_bytes` for the life of the guard (tests only).
class ScopedFreeDiskSpace {
public:
    explicit ScopedFreeDiskSpace(std::function<std::optional<qint64>(const QString& path)> free_bytes);
    ~ScopedFreeDiskSpace();
    ScopedFreeDiskSpace(const ScopedFreeDiskSpace&) = delete;
    ScopedFreeDiskSpace& operator=(const ScopedFreeDiskSpace&) = delete;

private:
    std::function<std::optional<qint64>(const QString& path)> previous_;
};

}  // namespace vorlenta
