#pragma once
// The vocabulary of background preparation: how one keyed background job ended, and the two errors
// that stop background work (the user stopped the run; background preparation was switched off).

#include <QString>

#include <algorithm>
#include <stdexcept>

#include "core/base/json_text.h"

namespace vorlenta::prefetch {

// How one keyed background job ended. `value` is null when the job ended with an error (or returned
// nothing); `error` is empty exactly when the job returned normally. The two times are readings of
// one monotonic clock, so only their difference means something.
struct PrefetchOutcome {
    QString key;
    Json value{};
    QString error{};
    double started_at = 0.0;
    double finished_at = 0.0;

    bool ok() const { return error.isEmpty(); }
    bool has_value() const { return !value.is_null(); }
    double elapsed() const { return std::max(0.0, finished_at - started_at); }

    friend bool operator==(const PrefetchOutcome&, const PrefetchOutcome&) = default;
};

// Base of the two stop errors: the message is always given where the error is raised.
class PrefetchStop : public std::runtime_error {
public:
    explicit PrefetchStop(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The user stopped the run; the message is the system's stop text.
class PrefetchCancelled : public PrefetchStop {
public:
    using PrefetchStop::PrefetchStop;
};

// Background preparation is off for the rest of the run; the message is the reason.
class PrefetchDisabled : public PrefetchStop {
public:
    using PrefetchStop::PrefetchStop;
};

}  // namespace vorlenta::prefetch
