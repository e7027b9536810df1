#pragma once
// Builds small ZIP archives in memory for the reader's tests: stored or deflated entries, any name,
// and a CRC that can be made wrong on purpose.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorlenta::test {

struct ZipInput {
    std::string name;
    std::string content;
    bool deflate = true;
    bool wrong_crc = false;
    std::uint32_t unix_mode = 0100644;
};

inline void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string deflate_raw(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string build_zip(const std::vector<ZipInput>& inputs) {
    std::string archive, directory;
    for (const ZipInput& input : inputs) {
        const std::string data = input.deflate ? deflate_raw(input.content) : input.content;
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(input.content.data()), static_cast<uInt>(input.content.size())));
        if (input.wrong_crc) crc ^= 1;
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const unsigned method = input.deflate ? 8 : 0;
        put32(archive, 0x04034b50);
        put16(archive, 20), put16(archive, 0x800), put16(archive, method), put16(archive, 0), put16(archive, 0);
        put32(archive, crc), put32(archive, static_cast<std::uint32_t>(data.size()));
        put32(archive, static_cast<std::uint32_t>(input.content.size()));
        put16(archive, static_cast<unsigned>(input.name.size())), put16(archive, 0);
        archive += input.name + data;
        put32(directory, 0x02014b50);
        put16(directory, 0x031E), put16(directory, 20), put16(directory, 0x800), put16(directory, method);
        put16(directory, 0), put16(directory, 0), put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put32(directory, static_cast<std::uint32_t>(input.content.size()));
        put16(directory, static_cast<unsigned>(input.name.size())), put16(directory, 0), put16(directory, 0);
        put16(directory, 0), put16(directory, 0), put32(directory, input.unix_mode << 16), put32(directory, offset);
        directory += input.name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0), put16(archive, 0), put16(archive, static_cast<unsigned>(inputs.size()));
    put16(archive, static_cast<unsigned>(inputs.size()));
    put32(archive, static_cast<std::uint32_t>(directory.size())), put32(archive, directory_offset), put16(archive, 0);
    return archive;
}

}  // namespace vorlenta::test
