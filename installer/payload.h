#pragma once
// The payload: a ZIP archive appended to the installer's own file, found through a fixed-size
// text trailer at the very end ("VORLENTA-PAYLOAD " and the archive's length in 14 decimal digits
// and a line feed), and its extraction into the install folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "installer/byte_source.h"
#include "installer/kit/error.h"
#include "installer/kit/file_tree.h"
#include "installer/zip_reader.h"

namespace vorlenta::installer {

inline constexpr std::string_view kTrailerMagic = "VORLENTA-PAYLOAD ";
inline constexpr std::size_t kTrailerSize = 32;

std::string payload_trailer(std::uint64_t archive_length);

struct PayloadRange {
    std::uint64_t start = 0, length = 0;
};
// Where the archive lies in a file that ends with the trailer.
kit::Result<PayloadRange> find_payload(ByteSource& file);

// Where an entry lands: the install folder joined with the entry's name and cleaned; no value when
// that lies outside the install folder, or when the name is absolute, begins with a separator or
// names a drive or a stream (holds a colon).
std::optional<std::string> payload_destination(std::string_view install_folder, std::string_view entry_name);

// Every entry in the order of the central directory: folders created, files written with their
// read-only mark and checked against size and CRC-32.
kit::Status extract_payload(const ZipReader& archive, const std::string& install_folder, const kit::Sleeper& sleep);

}  // namespace vorlenta::installer
