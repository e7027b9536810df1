#include "core/base/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/text_files.h"

namespace vorlenta {

const char* log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
        case LogLevel::Critical: return "CRITICAL";
    }
    return "INFO";
}

QString current_thread_name() {
    QThread* thread = QThread::currentThread();
    if (thread) {
        const QString name = thread->objectName();
        if (!name.isEmpty()) return name;
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread()) {
            return QStringLiteral("MainThread");
        }
    }
    static const Qt::HANDLE main_id = QThread::currentThreadId();  // first caller is start-up
    const Qt::HANDLE id = QThread::currentThreadId();
    if (id == main_id) return QStringLiteral("MainThread");
    return QStringLiteral("Thread-%1").arg(reinterpret_cast<quintptr>(id));
}

QString format_log_line(const LogRecord& record) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const char* base = record.file ? record.file : "";
    for (const char* p = base; *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    QString line = stamp;
    line += QStringLiteral(" | ");
    line += QString::fromLatin1(log_level_name(record.level)).leftJustified(8, QLatin1Char(' '));
    line += QStringLiteral(" | pid=") + QString::number(QCoreApplication::applicationPid());
    line += QStringLiteral(" | thread=") + current_thread_name();
    line += QStringLiteral(" | ") + record.logger_name;
    line += QStringLiteral(" | ") + QString::fromUtf8(base) + QLatin1Char(':') + QString::number(record.line);
    line += QStringLiteral(" | ") + record.message;
    if (!record.exception_text.isEmpty()) {
        line += QLatin1Char('\n');
        line += record.exception_text;
        if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
    }
    return line;
}

// ---------------------------------------------------------------------------------------------
// Rotating file sink

struct RotatingFileSink::Impl {
    QFile file;
};

RotatingFileSink::RotatingFileSink(const QString& path, qint64 max_bytes, int backup_count)
    : path_(path), max_bytes_(max_bytes), backup_count_(backup_count), impl_(std::make_unique<Impl>()) {
    impl_->file.setFileName(path_);
    if (!impl_->file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error("cannot open log file " + path_.toStdString() + ": " +
                                 impl_->file.errorString().toStdString());
    }
}

RotatingFileSink::~RotatingFileSink() { close(); }

void RotatingFileSink::roll_over_locked() {
    impl_->file.close();
    const QString last = path_ + QLatin1Char('.') + QString::number(backup_count_);
    if (QFile::exists(last)) QFile::remove(last);
    for (int i = backup_count_ - 1; i >= 1; --i) {
        const QString from = path_ + QLatin1Char('.') + QString::number(i);
        if (QFile::exists(from)) QFile::rename(from, path_ + QLatin1Char('.') + QString::number(i + 1));
    }
    if (backup_count_ > 0) {
        QFile::rename(path_, path_ + QStringLiteral(".1"));
    } else {
        QFile::remove(path_);
    }
    impl_->file.setFileName(path_);
    impl_->file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void RotatingFileSink::write(const LogRecord& record) {
    const QByteArray line = (format_log_line(record) + QLatin1Char('\n')).toUtf8();
    const std::string text =
        platform::to_native_line_breaks(std::string_view(line.constData(), static_cast<size_t>(line.size())));
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    std::lock_guard lock(mutex_);
    try {
        if (!impl_->file.isOpen()) {
            impl_->file.setFileName(path_);
            if (!impl_->file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        }
        if (max_bytes_ > 0 && impl_->file.size() + bytes.size() >= max_bytes_ && impl_->file.size() > 0) {
            roll_over_locked();
            if (!impl_->file.isOpen()) return;
        }
        impl_->file.write(bytes);
        impl_->file.flush();
    } catch (...) {
        // A record that cannot be written is dropped.
    }
}

void RotatingFileSink::flush() {
    std::lock_guard lock(mutex_);
    if (impl_->file.isOpen()) impl_->file.flush();
}

void RotatingFileSink::close() {
    std::lock_guard lock(mutex_);
    if (impl_ && impl_->file.isOpen()) impl_->file.close();
}

// ---------------------------------------------------------------------------------------------
// Loggers

void Logger::log(LogLevel level, const char* file, int line, const QString& message,
                 const QString& exception_text) const {
    const Logger& root = root_logger();
    if (static_cast<int>(level) < root.level_.load()) return;
    LogRecord record{level, name_, file, line, message, exception_text};
    std::vector<std::shared_ptr<LogSink>> targets;
    {
        std::lock_guard lock(root.sinks_mutex_);
        targets = root.sinks_;
    }
    for (const auto& sink : targets) {
        try {
            sink->write(record);
        } catch (...) {
        }
    }
}

void Logger::add_sink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinks_mutex_);
    sinks_.push_back(std::move(sink));
}

void Logger::remove_sink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(sinks_mutex_);
    std::erase(sinks_, sink);
}

std::vector<std::shared_ptr<LogSink>> Logger::sinks() const {
    std::lock_guard lock(sinks_mutex_);
    return sinks_;
}

void Logger::flush_sinks() const {
    for (const auto& sink : sinks()) sink->flush();
}

Logger& get_logger(const QString& name) {
    static std::mutex mutex;
    // Never destroyed: loggers must outlive every static object and thread that may still log.
    static auto* loggers = new QHash<QString, Logger*>();
    const QString key = name.isEmpty() ? QString::fromLatin1(LOGGER_NAME) : name;
    std::lock_guard lock(mutex);
    auto it = loggers->find(key);
    if (it == loggers->end()) it = loggers->insert(key, new Logger(key));
    return **it;
}

Logger& area_logger(const char* area) {
    return get_logger(QString::fromLatin1(LOGGER_NAME) + QLatin1Char('.') + QString::fromUtf8(area));
}

// ---------------------------------------------------------------------------------------------
// Message formatting

LogArg log_arg(const Json& v) {
    if (v.is_string()) return {from_utf8(v.get_ref<const std::string&>())};
    if (v.is_number()) return {from_utf8(v.dump()), v.get<double>(), true};
    return {from_utf8(dump_json(v, JsonStyle::CompactSpaced))};
}

LogArg log_arg(const QStringList& v) {
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (i) text += QStringLiteral(", ");
        text += QLatin1Char('\'') + v[i] + QLatin1Char('\'');
    }
    return {text + QLatin1Char(']')};
}

QString log_format_args(const char* format, const std::vector<LogArg>& args) {
    QString out;
    size_t next = 0;
    const QString fmt = QString::fromUtf8(format);
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (c != QLatin1Char('%') || i + 1 >= fmt.size()) {
            out += c;
            continue;
        }
        const QChar n = fmt[i + 1];
        if (n == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        if (n == QLatin1Char('s') || n == QLatin1Char('d') || n == QLatin1Char('r')) {
            if (next < args.size()) {
                const LogArg& arg = args[next++];
                if (n == QLatin1Char('d') && arg.is_number) {
                    out += QString::number(static_cast<qlonglong>(arg.number));
                } else {
                    out += arg.text;
                }
            }
            ++i;
            continue;
        }
        if (n == QLatin1Char('.')) {
            // %.Nf
            qsizetype j = i + 2;
            int digits = 0;
            while (j < fmt.size() && fmt[j].isDigit()) digits = digits * 10 + fmt[j++].digitValue();
            if (j < fmt.size() && fmt[j] == QLatin1Char('f')) {
                if (next < args.size()) {
                    const LogArg& arg = args[next++];
                    out += arg.is_number ? QString::number(arg.number, 'f', digits) : arg.text;
                }
                i = j;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace vorlenta
