#include "core/diagnostics/zip_writer.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace vorlenta {

namespace {

struct Compressed {
    std::string data;
    uint32_t crc = 0;
    uint64_t size = 0;
    bool stored = false;
    std::string error;
};

std::string read_source(const ZipEntry& entry) {
    if (entry.source_path.isEmpty()) return entry.bytes;
    QFile file(entry.source_path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ZipError("cannot read " + entry.source_path.toStdString() + ": " + file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

Compressed compress(const ZipEntry& entry, int level) {
    Compressed out;
    try {
        const std::string input = read_source(entry);
        out.size = input.size();
        out.crc = static_cast<uint32_t>(crc32_z(0L, reinterpret_cast<const Bytef*>(input.data()), input.size()));
        z_stream stream{};
        if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw ZipError("deflateInit2 failed");
        }
        out.data.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 16);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data.data());
        stream.avail_out = static_cast<uInt>(out.data.size());
        const int result = deflate(&stream, Z_FINISH);
        const size_t produced = stream.total_out;
        deflateEnd(&stream);
        if (result != Z_STREAM_END) throw ZipError("deflate failed for " + entry.name.toStdString());
        out.data.resize(produced);
    } catch (const std::exception& error) {
        out.error = error.what();
    }
    return out;
}

void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

void dos_time(const QDateTime& when, uint32_t& time, uint32_t& date) {
    QDateTime t = when.isValid() ? when.toLocalTime() : QDateTime::currentDateTime();
    int year = t.date().year();
    if (year < 1980) t = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    year = std::min(std::max(t.date().year(), 1980), 2107);
    time = static_cast<uint32_t>((t.time().hour() << 11) | (t.time().minute() << 5) | (t.time().second() / 2));
    date = static_cast<uint32_t>(((year - 1980) << 9) | (t.date().month() << 5) | t.date().day());
}

bool is_ascii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void write_zip(const QString& path, const std::vector<ZipEntry>& entries, int level, int threads) {
    if (entries.size() >= 0xFFFF) throw ZipError("too many entries for a ZIP archive");
    std::vector<Compressed> results(entries.size());
    const int workers = std::max(1, std::min<int>(threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency()),
                                                  static_cast<int>(entries.size())));
    // Compress the largest entries first so the slowest work starts earliest.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto weight = [&](size_t i) {
        return entries[i].source_path.isEmpty() ? static_cast<qint64>(entries[i].bytes.size())
                                                : QFileInfo(entries[i].source_path).size();
    };
    std::vector<qint64> weights(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) weights[i] = weight(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k = next++; k < order.size(); k = next++) results[order[k]] = compress(entries[order[k]], level);
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < workers; ++i) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].error.empty()) throw ZipError(results[i].error);
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw ZipError("cannot create " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    std::string central;
    uint64_t offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const QByteArray name = entries[i].name.toUtf8();
        const Compressed& c = results[i];
        if (offset > 0xFFFFFFFFull || c.data.size() > 0xFFFFFFFFull || c.size > 0xFFFFFFFFull) {
            throw ZipError("archive too large for a ZIP without extensions");
        }
        uint32_t time = 0, date = 0;
        dos_time(entries[i].modified, time, date);
        const uint32_t flags = is_ascii(name) ? 0 : 0x0800;
        // The fields that the local header and the central directory share, from "version needed" on.
        auto common_fields = [&](std::string& out) {
            put16(out, 20);
            put16(out, flags);
            put16(out, 8);
            put16(out, time);
            put16(out, date);
            put32(out, c.crc);
            put32(out, static_cast<uint32_t>(c.data.size()));
            put32(out, static_cast<uint32_t>(c.size));
            put16(out, static_cast<uint32_t>(name.size()));
            put16(out, 0);
        };
        std::string header;
        put32(header, 0x04034b50);
        common_fields(header);
        header.append(name.constData(), static_cast<size_t>(name.size()));

        put32(central, 0x02014b50);
        put16(central, 0x0314);  // made by: Unix-style attributes, format 2.0
        common_fields(central);
        put16(central, 0);  // comment length
        put16(central, 0);  // disk number
        put16(central, 0);  // internal attributes
        put32(central, 0100644u << 16);  // regular file, rw-r--r--
        put32(central, static_cast<uint32_t>(offset));
        central.append(name.constData(), static_cast<size_t>(name.size()));

        if (file.write(header.data(), static_cast<qint64>(header.size())) != static_cast<qint64>(header.size()) ||
            file.write(c.data.data(), static_cast<qint64>(c.data.size())) != static_cast<qint64>(c.data.size())) {
            throw ZipError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
        }
        offset += header.size() + c.data.size();
    }
    if (offset > 0xFFFFFFFFull) throw ZipError("archive too large for a ZIP without extensions");
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<uint32_t>(entries.size()));
    put16(end, static_cast<uint32_t>(entries.size()));
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(offset));
    put16(end, 0);
    central += end;
    if (file.write(central.data(), static_cast<qint64>(central.size())) != static_cast<qint64>(central.size()) ||
        !file.flush()) {
        throw ZipError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    file.close();
}

}  // namespace vorlenta
