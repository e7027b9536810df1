#pragma once
// Random-access bytes for the ZIP reader: a file, a slice of another source, or memory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "installer/kit/error.h"

namespace vorlenta::installer {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly `length` bytes at `offset`; a read beyond the end is an error.
    virtual kit::Status read_at(std::uint64_t offset, void* buffer, std::size_t length) = 0;
};

// A file opened for reading (shared, so that a running program can read its own file).
kit::Result<std::unique_ptr<ByteSource>> open_file_source(const std::string& path);

class SliceSource final : public ByteSource {
public:
    SliceSource(ByteSource& base, std::uint64_t start, std::uint64_t length)
        : base_(base), start_(start), length_(length) {}
    std::uint64_t size() const override { return length_; }
    kit::Status read_at(std::uint64_t offset, void* buffer, std::size_t length) override {
        if (offset > length_ || length > length_ - offset) return kit::Error{"unexpected EOF"};
        return base_.read_at(start_ + offset, buffer, length);
    }

private:
    ByteSource& base_;
    std::uint64_t start_, length_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    kit::Status read_at(std::uint64_t offset, void* buffer, std::size_t length) override;

private:
    std::string_view bytes_;
};

}  // namespace vorlenta::installer
