#pragma once
// A full disk: the error the file operations throw for it, and what the user is told of it.

#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "core/base/state_files.h"

namespace vorlenta {

// A file operation failed because the disk (or the user's quota on it) is full.
class DiskFullError : public FileOpError {
public:
    using FileOpError::FileOpError;
};

// Throws the FileOpError of a failed file operation with the system's error as its reason: a
// DiskFullError when that error says the disk is full.
[[noreturn]] void throw_file_op_error(const std::string& operation, const QString& path, const std::error_code& error);

// What the user is told when a file could not be saved because the disk is full: that the disk is
// full, and the folder the file belongs in (not the name of an internal temporary).
QString disk_full_text(const QString& path);
// disk_full_text of the failure's file when the failure is a DiskFullError.
std::optional<QString> disk_full_text_of(std::exception_ptr error);

}  // namespace vorlenta
