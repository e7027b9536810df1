#pragma once
// A small ZIP reader over zlib: the central directory (ZIP64 included), stored and deflated
// entries, every entry's size and CRC-32 checked while it is read.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "installer/byte_source.h"
#include "installer/kit/error.h"

namespace vorlenta::installer {

struct ZipEntry {
    std::string name;
    std::uint16_t made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t external_attributes = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t header_offset = 0;

    // A folder: the stored mode says so, or the name ends with a separator.
    bool is_folder() const;
    // The stored mode has no write permission (Unix mode without owner write, or the MS-DOS
    // read-only attribute).
    bool read_only() const;
};

using ChunkSink = std::function<kit::Status(const char* data, std::size_t length)>;

class ZipReader {
public:
    static kit::Result<ZipReader> open(ByteSource& source);

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // Streams the entry's content into `sink`; fails when the content does not match the stored
    // size and CRC-32, and passes on the sink's first error.
    kit::Status read(const ZipEntry& entry, const ChunkSink& sink) const;
    // Reads the entry and only checks it.
    kit::Status test(const ZipEntry& entry) const;

private:
    explicit ZipReader(ByteSource& source) : source_(&source) {}
    ByteSource* source_;
    std::vector<ZipEntry> entries_;
};

}  // namespace vorlenta::installer
