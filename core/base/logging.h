#pragma once
// Named, hierarchical loggers with levels, a line formatter and a size-rotating file sink.
//
// Every logger is a child of the root logger "vorlenta_core" ("vorlenta_core.ui", ...). Records go up
// to the root, whose sinks write them; nothing goes further up. Use the macros, which add the source
// location:
//     VLOG_INFO(log, "COMMAND START | command=%s | payload=%s", command, payload);
// Placeholders are printf-style: %s (text form of any value), %d, %.Nf (number with N decimals), %%.

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

const char* log_level_name(LogLevel level);

inline constexpr const char* LOGGER_NAME = "vorlenta_core";

struct LogRecord {
    LogLevel level = LogLevel::Info;
    QString logger_name;
    const char* file = "";
    int line = 0;
    QString message;
    QString exception_text;  // call stack, type and message of an attached exception, or empty
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
    virtual void flush() = 0;
    virtual void close() = 0;
};

// The session log line: time | level | pid=N | thread=NAME | logger | file:line | message
QString format_log_line(const LogRecord& record);

// Appends records to a UTF-8 file, rolling it over before a record would bring it to `max_bytes`:
// NAME.3 is deleted, NAME.2 -> NAME.3, NAME.1 -> NAME.2, NAME -> NAME.1, then a new NAME.
// Each record is written whole and flushed at once, under the sink's lock. A record that cannot be
// written, or a roll-over that fails, is dropped: logging never raises into the caller.
class RotatingFileSink : public LogSink {
public:
    RotatingFileSink(const QString& path, qint64 max_bytes, int backup_count);  // throws std::runtime_error
    ~RotatingFileSink() override;
    void write(const LogRecord& record) override;
    void flush() override;
    void close() override;
    QString path() const { return path_; }

private:
    void roll_over_locked();
    QString path_;
    qint64 max_bytes_;
    int backup_count_;
    std::mutex mutex_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Logger {
public:
    const QString& name() const { return name_; }
    void log(LogLevel level, const char* file, int line, const QString& message,
             const QString& exception_text = {}) const;

    // Root-logger configuration (sinks of child loggers are not supported: records go to the root).
    void set_level(LogLevel level) { level_.store(static_cast<int>(level)); }
    LogLevel level() const { return static_cast<LogLevel>(level_.load()); }
    void add_sink(std::shared_ptr<LogSink> sink);
    void remove_sink(const std::shared_ptr<LogSink>& sink);
    std::vector<std::shared_ptr<LogSink>> sinks() const;
    void flush_sinks() const;

private:
    friend Logger& get_logger(const QString& name);
    explicit Logger(QString name) : name_(std::move(name)) {}
    QString name_;
    std::atomic<int> level_{static_cast<int>(LogLevel::Debug)};
    mutable std::mutex sinks_mutex_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

// The logger of that name; "" or LOGGER_NAME is the root. Loggers live until the process ends.
Logger& get_logger(const QString& name = QString::fromLatin1(LOGGER_NAME));
inline Logger& root_logger() { return get_logger(); }
// The child logger "vorlenta_core.<area>".
Logger& area_logger(const char* area);

// Text form of a value inside a log message.
struct LogArg {
    QString text;
    double number = 0;
    bool is_number = false;
};
inline LogArg log_arg(const QString& v) { return {v}; }
inline LogArg log_arg(const char* v) { return {QString::fromUtf8(v)}; }
inline LogArg log_arg(const std::string& v) { return {QString::fromStdString(v)}; }
inline LogArg log_arg(QStringView v) { return {v.toString()}; }
inline LogArg log_arg(bool v) { return {v ? QStringLiteral("True") : QStringLiteral("False")}; }
LogArg log_arg(const Json& v);
LogArg log_arg(const QStringList& v);
template <typename T>
    requires std::is_arithmetic_v<T>
LogArg log_arg(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        return {QString::number(static_cast<double>(v), 'g', 17), static_cast<double>(v), true};
    } else {
        return {QString::number(v), static_cast<double>(v), true};
    }
}

QString log_format_args(const char* format, const std::vector<LogArg>& args);
template <typename... Args>
QString log_format(const char* format, Args&&... args) {
    return log_format_args(format, std::vector<LogArg>{log_arg(std::forward<Args>(args))...});
}

// The name of the calling thread as the log shows it.
QString current_thread_name();

}  // namespace vorlenta

#define VLOG_AT(logger, level, ...) (logger).log((level), __FILE__, __LINE__, ::vorlenta::log_format(__VA_ARGS__))
#define VLOG_DEBUG(logger, ...) VLOG_AT(logger, ::vorlenta::LogLevel::Debug, __VA_ARGS__)
#define VLOG_INFO(logger, ...) VLOG_AT(logger, ::vorlenta::LogLevel::Info, __VA_ARGS__)
#define VLOG_WARNING(logger, ...) VLOG_AT(logger, ::vorlenta::LogLevel::Warning, __VA_ARGS__)
#define VLOG_ERROR(logger, ...) VLOG_AT(logger, ::vorlenta::LogLevel::Error, __VA_ARGS__)
#define VLOG_CRITICAL(logger, ...) VLOG_AT(logger, ::vorlenta::LogLevel::Critical, __VA_ARGS__)
// Logs with an attached exception text (shown on the following lines).
#define VLOG_EXCEPTION(logger, level, exception_text, ...) \
    (logger).log((level), __FILE__, __LINE__, ::vorlenta::log_format(__VA_ARGS__), (exception_text))
