/*
 * Reads zip archives through a ByteSource: opening searches the tail for the end record, loads the
 * whole central directory in one read and turns its headers into ZipEntry records. Reading an
 * entry goes back to the source for the local header, then streams the content to the sink in
 * chunks of at most 1 MiB. Sizes, method and CRC-32 come from the central directory; the local
 * header only locates the data. The reader keeps a pointer to the source, so the source must
 * outlive it.
 */
#include "installer/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vorlenta::installer {
namespace {

// Signatures as u32 returns them, so the bytes on disk stand in reverse order of the hex digits.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// Small enough for zlib's uInt counters, which the casts in read rely on.
constexpr std::size_t kChunkSize = 1 << 20;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The upper half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
std::uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

// Both errors show the same text: kNotZip means no end record was found, kFormat that a record was
// found but contradicts itself or the file.
const kit::Error kNotZip{"zip: not a valid zip file"};
const kit::Error kFormat{"zip: not a valid zip file"};

// 64 bits wide so that the plain and the ZIP64 end record fit the same struct.
struct Directory {
    std::uint64_t entries = 0, size = 0, offset = 0;
};

// The end record is followed by a comment of up to 65535 bytes, so its position is not fixed and
// the last 65557 bytes are searched, or the whole source if it is shorter.
kit::Result<Directory> find_directory(ByteSource& source) {
    const std::uint64_t total = source.size();
    if (total < kEndSize) return kNotZip;
    const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndSize + kMaxCommentSize));
    std::vector<unsigned char> tail(tail_size);
    if (kit::Status failed = source.read_at(total - tail_size, tail.data(), tail_size)) return *failed;
    // Runs backwards so that the match nearest the end wins. With a 1000-byte tail the first
    // position tried is 978, the last 0; the decrement inside the condition keeps the unsigned
    // index from wrapping.
    for (std::size_t at = tail_size - kEndSize + 1; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        if (u32(end) != kEndSignature) continue;
        if (at + kEndSize + u16(end + 20) > tail_size) continue;  // the comment would run past the end
        Directory directory{u16(end + 10), u32(end + 12), u32(end + 16)};
        const std::uint64_t end_offset = total - tail_size + at;
        // One field of all ones is enough to switch to the ZIP64 record, which is reached through
        // the 20-byte locator directly before the end record.
        if (directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF) {
            unsigned char locator[20];
            if (end_offset < sizeof locator) return kFormat;
            if (kit::Status failed = source.read_at(end_offset - sizeof locator, locator, sizeof locator))
                return *failed;
            if (u32(locator) != kZip64LocatorSignature) return kFormat;
            unsigned char end64[56];
            if (kit::Status failed = source.read_at(u64(locator + 8), end64, sizeof end64)) return *failed;
            if (u32(end64) != kZip64EndSignature) return kFormat;
            directory = Directory{u64(end64 + 32), u64(end64 + 40), u64(end64 + 48)};
        }
        // Subtracting instead of adding offset and size avoids overflow: with total 100 and offset
        // 90, a size of 20 exceeds the remaining 10 and is refused. It also bounds the buffer that
        // open allocates by the source's size.
        if (directory.offset > total || directory.size > total - directory.offset) return kFormat;
        return directory;
    }
    return kNotZip;
}

// The ZIP64 extended information of a central header: the fields that are all ones in the header.
void apply_zip64(ZipEntry& entry, const unsigned char* extra, std::size_t length) {
    while (length >= 4) {
        const std::uint16_t id = u16(extra), size = u16(extra + 2);
        // A block that claims more than is left ends the walk, and the entry keeps its 32-bit
        // values.
        if (size > length - 4) return;
        if (id == 0x0001) {
            const unsigned char* field = extra + 4;
            std::size_t left = size;
            // Consumes eight bytes only for a field that is all ones, because the block holds no
            // placeholder for the others. With size and header offset all ones and a compressed
            // size of 500, the first eight bytes become the size and the next eight the offset.
            const auto take = [&](std::uint64_t& value) {
                if (value != 0xFFFFFFFF || left < 8) return;
                value = u64(field);
                field += 8;
                left -= 8;
            };
            // The order is fixed by the format and differs from the central header, where the
            // compressed size comes first.
            take(entry.size);
            take(entry.compressed_size);
            take(entry.header_offset);
            return;
        }
        extra += 4 + size;
        length -= 4 + size;
    }
}

}  // namespace

bool ZipEntry::is_folder() const {
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
    // The high byte names the system that wrote the attributes, which decides how they are read.
    const unsigned system = made_by >> 8;
    // The Unix mode sits in the upper 16 bits: 0x41ED0000 gives octal 040755, whose type bits are
    // 040000, a folder.
    if (system == 3) return ((external_attributes >> 16) & 0170000) == 0040000;  // Unix
    return (external_attributes & 0x10) != 0;                                    // MS-DOS folder attribute
}

bool ZipEntry::read_only() const {
    const unsigned system = made_by >> 8;
    if (system == 3) {
        const unsigned mode = external_attributes >> 16;
        // A mode of zero counts as not stored, so such an entry is writable; octal 0100444 is
        // read-only, 0100644 is not.
        return mode != 0 && (mode & 0200) == 0;
    }
    return (external_attributes & 0x01) != 0;
}

kit::Result<ZipReader> ZipReader::open(ByteSource& source) {
    kit::Result<Directory> directory = find_directory(source);
    if (!directory) return directory.error();
    const Directory& where = directory.value();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(where.size));
    if (kit::Status failed = source.read_at(where.offset, bytes.data(), bytes.size())) return *failed;
    ZipReader reader(source);
    // The count comes from the archive, so the reservation is capped at 1048576; a longer list
    // still grows as headers are parsed.
    reader.entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(where.entries, 1 << 20)));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < where.entries; ++i) {
        // `at` never passes the end of the buffer, because the check on the variable lengths below
        // precedes each advance; the subtraction therefore cannot wrap.
        if (bytes.size() - at < kCentralSize || u32(bytes.data() + at) != kCentralSignature) return kFormat;
        const unsigned char* header = bytes.data() + at;
        const std::size_t name_length = u16(header + 28), extra_length = u16(header + 30),
                          comment_length = u16(header + 32);
        if (bytes.size() - at - kCentralSize < name_length + extra_length + comment_length) return kFormat;
        ZipEntry entry;
        entry.made_by = u16(header + 4);
        entry.flags = u16(header + 8);
        entry.method = u16(header + 10);
        entry.crc32 = u32(header + 16);
        entry.compressed_size = u32(header + 20);
        entry.size = u32(header + 24);
        entry.external_attributes = u32(header + 38);
        entry.header_offset = u32(header + 42);
        entry.name.assign(reinterpret_cast<const char*>(header + kCentralSize), name_length);
        // Must follow the 32-bit assignments, since it looks for all ones in them.
        apply_zip64(entry, header + kCentralSize + name_length, extra_length);
        reader.entries_.push_back(std::move(entry));
        at += kCentralSize + name_length + extra_length + comment_length;
    }
    return reader;
}

// The sink receives data before the CRC-32 is known, so a caller must treat what it has written as
// provisional until this returns no error.
kit::Status ZipReader::read(const ZipEntry& entry, const ChunkSink& sink) const {
    if (entry.flags & 0x1) return kit::Error{"zip: encrypted entries are not supported: " + entry.name};
    if (entry.method != 0 && entry.method != 8) return kit::Error{"zip: unsupported compression algorithm"};
    unsigned char local[kLocalSize];
    if (kit::Status failed = source_->read_at(entry.header_offset, local, sizeof local)) return failed;
    if (u32(local) != kLocalSignature) return kFormat;
    // The local header has its own name and extra lengths, which may differ from the central ones.
    // A header at 100 with an 8-byte name and no extra field puts the data at 138.
    const std::uint64_t data_offset = entry.header_offset + kLocalSize + u16(local + 26) + u16(local + 28);
    if (data_offset > source_->size() || entry.compressed_size > source_->size() - data_offset)
        return kit::Error{"unexpected EOF"};

    std::vector<char> input(kChunkSize);
    std::uint64_t left = entry.compressed_size, produced = 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // The position follows from `left`: of 2500000 compressed bytes, the first call reads at 0 and
    // leaves 1451424, so the second reads at 1048576.
    const auto next_input = [&](std::size_t& length) -> kit::Status {
        length = static_cast<std::size_t>(std::min<std::uint64_t>(left, input.size()));
        if (kit::Status failed =
                source_->read_at(data_offset + entry.compressed_size - left, input.data(), length))
            return failed;
        left -= length;
        return std::nullopt;
    };
    const auto deliver = [&](const char* data, std::size_t length) -> kit::Status {
        produced += length;
        // Checked before the sink is called, so it never gets more than entry.size bytes and an
        // oversized stream stops early.
        if (produced > entry.size) return kit::Error{"zip: checksum error"};
        crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(data), length);
        return sink(data, length);
    };

    if (entry.method == 0) {
        if (entry.compressed_size != entry.size) return kFormat;
        while (left > 0) {
            std::size_t length = 0;
            if (kit::Status failed = next_input(length)) return failed;
            if (kit::Status failed = deliver(input.data(), length)) return failed;
        }
    } else {
        z_stream stream{};
        // Negative window bits select raw deflate, as zip entries carry no zlib header or trailer.
        if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK) return kit::Error{"zip: inflate initialisation failed"};
        // Created only after a successful initialisation; it releases zlib's state on each return
        // below.
        const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, ::inflateEnd);
        std::vector<char> output(kChunkSize);
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            // Refilling earlier would overwrite bytes that next_in still points to.
            if (stream.avail_in == 0) {
                if (left == 0) return kit::Error{"unexpected EOF"};
                std::size_t length = 0;
                if (kit::Status failed = next_input(length)) return failed;
                stream.next_in = reinterpret_cast<Bytef*>(input.data());
                stream.avail_in = static_cast<uInt>(length);
            }
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            status = ::inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return kit::Error{std::string("zip: ") + (stream.msg != nullptr ? stream.msg : "invalid deflate data")};
            const std::size_t length = output.size() - stream.avail_out;
            if (length > 0)
                if (kit::Status failed = deliver(output.data(), length)) return failed;
            if (status == Z_BUF_ERROR && stream.avail_in == 0 && left == 0 && length == 0)
                return kit::Error{"unexpected EOF"};
        }
    }
    // Catches content that ended short, which deliver cannot see. An empty stored entry skips the
    // loop and passes with a CRC-32 of 0.
    if (produced != entry.size || crc != entry.crc32) return kit::Error{"zip: checksum error"};
    return std::nullopt;
}

// Runs the full read with a sink that discards the data, so the same checks apply.
kit::Status ZipReader::test(const ZipEntry& entry) const {
    return read(entry, [](const char*, std::size_t) -> kit::Status { return std::nullopt; });
}

}  // namespace vorlenta::installer
