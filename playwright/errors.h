#pragma once
// Error kinds of the Playwright client.
//
//   Error                      any failure reported by the driver or by this client; carries the
//   |                          driver's message and the call log it sent with the failure
//   +-- TimeoutError           the call's time-out passed
//   +-- TargetClosedError      the page, context or browser is gone (closed, crashed, disposed)
//   |   +-- DriverClosedError  the driver process ended or broke the protocol
//   +-- AbortError             the caller aborted the call
//   +-- DriverStartError       node, the driver package or the driver's handshake is missing

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace vorlenta::playwright {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, const QStringList& call_log = {});
    // The driver's message (or ours), without the call log.
    const QString& message() const { return message_; }
    // The driver's log lines for the failed call ("  - waiting for locator('#x')"), possibly empty.
    const QStringList& call_log() const { return call_log_; }

private:
    QString message_;
    QStringList call_log_;
};

class TimeoutError : public Error {
public:
    using Error::Error;
};

class TargetClosedError : public Error {
public:
    using Error::Error;
};

class DriverClosedError : public TargetClosedError {
public:
    using TargetClosedError::TargetClosedError;
};

class AbortError : public Error {
public:
    using Error::Error;
};

class DriverStartError : public Error {
public:
    using Error::Error;
};

// The driver's standard text for a closed target.
inline const char* const TARGET_CLOSED_MESSAGE = "Target page, context or browser has been closed";

}  // namespace vorlenta::playwright
