#pragma once
// A file's size and modification time, read without opening it: how a stored record tells whether
// the file it describes has changed since.

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlenta {

struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // nanoseconds since the file clock's epoch
};

// The stamp of the file at `path`; std::nullopt when it cannot be read (missing, no access).
std::optional<FileStamp> read_file_stamp(const QString& path);

}  // namespace vorlenta
