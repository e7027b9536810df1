#pragma once
// Failures of the small programs are values that carry a text (for a failed system call, the
// system's own message), never exceptions.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vorlenta::kit {

struct Error {
    std::string text;
};

// No value: success.
using Status = std::optional<Error>;

inline Error make_error(std::string text) { return Error{std::move(text)}; }

// "prefix: inner" for a wrapped error (the %w of the message tables).
inline Error wrap_error(const std::string& prefix, const Error& inner) {
    return Error{prefix + inner.text};
}

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

}  // namespace vorlenta::kit
