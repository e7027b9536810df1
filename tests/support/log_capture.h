#pragma once
// Catching what code logs while a test runs.

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

#include "core/base/logging.h"

namespace vorlenta::testing {

// Keeps the records it is given: all of them, or only those of one logger.
class CapturingSink : public LogSink {
public:
    explicit CapturingSink(QString logger_name = {}) : logger_name_(std::move(logger_name)) {}

    void write(const LogRecord& record) override {
        if (!logger_name_.isEmpty() && record.logger_name != logger_name_) return;
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    }
    void flush() override {}
    void close() override {}

    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    // Messages at any level that start with `prefix`, in the order they came.
    QStringList with_prefix(const QString& prefix) const {
        return collect([&](const LogRecord& r) { return r.message.startsWith(prefix); });
    }
    // Messages at `level` that start with `prefix`.
    QStringList messages(LogLevel level, const QString& prefix) const {
        return collect([&](const LogRecord& r) { return r.level == level && r.message.startsWith(prefix); });
    }
    // Messages at `level` or above.
    QStringList at_least(LogLevel level) const {
        return collect([&](const LogRecord& r) { return r.level >= level; });
    }
    int count_at(LogLevel level) const {
        return static_cast<int>(collect([&](const LogRecord& r) { return r.level == level; }).size());
    }

private:
    template <typename Keep>
    QStringList collect(Keep keep) const {
        std::lock_guard lock(mutex_);
        QStringList found;
        for (const LogRecord& r : records_) {
            if (keep(r)) found.append(r.message);
        }
        return found;
    }

    const QString logger_name_;
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

// A CapturingSink on the root logger for the guard's lifetime; `capture->` reaches the sink.
class LogCapture {
public:
    explicit LogCapture(QString logger_name = {})
        : sink_(std::make_shared<CapturingSink>(std::move(logger_name))) {
        root_logger().add_sink(sink_);
    }
    ~LogCapture() { root_logger().remove_sink(sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    CapturingSink* operator->() const { return sink_.get(); }

private:
    std::shared_ptr<CapturingSink> sink_;
};

}  // namespace vorlenta::testing
