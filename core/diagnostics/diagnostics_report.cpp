// The support report logs.zip: generated files, collected logs and snapshots, all masked.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/diagnostics_report.h"
#include "core/diagnostics/environment_facts.h"
#include "core/diagnostics/thread_guard.h"
#include "core/diagnostics/zip_writer.h"
#include "core/runs/automation_state.h"
#include "core/settings/runtime_paths.h"


namespace vorlenta {

namespace {

constexpr int PROJECT_TREE_LIMIT = 4000;
const char* const TRUNCATION_MARKER = "[FILE TRUNCATED TO LAST BYTES]\n";
const char* const TEXT_EXTENSIONS[] = {".txt", ".xml", ".csv", ".json", ".html", ".log", ".htm", ".md"};
const char* const NAMED_SNAPSHOT_FOLDERS[] = {"google_translate_last_failure", "metadata_dom_last",
                                              "translation_catalog_last", "translation_table_last",
                                              "translation_target_last"};
const char* const SENSITIVE_PARTS[] = {"openai_api_key.dpapi", "gemini_api_key.dpapi", "anthropic_api_key.dpapi",
                                       "oauth_token.json",     "client_secret.json",   "browser_profile",
                                       "node_modules",         ".cache"};

QString stamp(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString native_path(const QString& path) { return QDir::toNativeSeparators(path); }

void write_text_file(const QString& path, const QString& text) {
    write_state_file(path, text.toUtf8().toStdString(), TextMode::Platform, path + QStringLiteral(".part"));
}

void write_json_file(const QString& path, const Json& value) { write_text_file(path, dump_json_qstring(value, JsonStyle::Indented)); }

void make_folder(const QString& path) { file_ops().make_dirs(path); }

struct OsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr qint64 READ_PIECE_BYTES = 256 * 1024;
// Read before the cut of a tail (see copy_limited).
constexpr qint64 TAIL_CONTEXT_BYTES = 128 * 1024;

// How many bytes of `bytes` end with a whole UTF-8 sequence: an unfinished one at the end waits for
// the next piece. (Qt's own stateful decoder is not used: on invalid bytes its output depends on
// where the pieces end.)
qsizetype whole_utf8_prefix(const QByteArray& bytes) {
    const qsizetype n = bytes.size();
    for (qsizetype k = n - 1; k >= 0 && k >= n - 4; --k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        if ((c & 0xC0) == 0x80) continue;
        const int needed = c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC0 && c <= 0xDF ? 2 : 1;
        return n - k < needed ? k : n;
    }
    return n;
}

// UTF-8 with every invalid sequence replaced by U+FFFD; a byte-order mark stays in the text. The
// text goes into `out`, whose capacity is kept from piece to piece.
QStringView decode_utf8(QByteArrayView bytes, QString& out) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    out.resize(bytes.size());
    const QChar* end = decoder.appendToBuffer(out.data(), bytes);
    out.truncate(end - out.constData());
    return out;
}

// UTF-8 of `text`, into `out` (capacity kept).
QByteArrayView encode_utf8(QStringView text, QByteArray& out) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    out.resize(text.size() * 3);
    const char* end = encoder.appendToBuffer(out.data(), text);
    out.truncate(end - out.constData());
    return out;
}

// How much of a file's start is examined to tell text from binary content.
constexpr qint64 CONTENT_SAMPLE_BYTES = 64 * 1024;

// Whether the bytes read as text: no NUL byte, and at most one byte in 32 outside a well-formed UTF-8
// sequence (an old log may hold a stray byte of another encoding). A sequence cut by the end of the
// sample counts as well-formed.
bool looks_like_text(QByteArrayView sample) {
    qsizetype invalid = 0;
    const qsizetype n = sample.size();
    for (qsizetype i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(sample[i]);
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        int k = 1;
        while (length && k < length && i + k < n && (static_cast<unsigned char>(sample[i + k]) & 0xC0) == 0x80) ++k;
        if (length && (k == length || i + k == n)) {
            i += k;
        } else {
            ++invalid;
            ++i;
        }
    }
    return invalid * 32 <= n;
}

// A proxy or other address that carries its password ("http://user:secret@host:8080", also without
// the scheme) keeps the user name and loses the password.
const QRegularExpression& url_credentials_pattern() {
    // (scheme://)?user: password @ -- the address starts the text or follows a space, a quote, '=' or
    // a bracket; the user name holds no space, quote, '/', ':' or '@', the password (up to the last '@'
    // of the address) no space, quote or '/'.
    static const QRegularExpression pattern = make_regex(
        QStringLiteral(R"((?<![^%1"'=,;(\[{<])((?:[A-Za-z][A-Za-z0-9+.\-]*://)?[^%1:/@"'<>]+:)[^%1/"'<>]+@)")
            .arg(kSpaceClassBody));
    return pattern;
}

QString mask_url_credentials(const QString& text) {
    if (!text.contains(QLatin1Char('@'))) return text;
    QString masked = text;
    masked.replace(url_credentials_pattern(), QStringLiteral("\\1") + QString::fromUtf16(REDACTION_MASK.data(), REDACTION_MASK.size()) +
                                                  QLatin1Char('@'));
    return masked;
}

Json mask_url_credentials_in(const Json& value) {
    if (value.is_string()) return to_utf8(mask_url_credentials(QString::fromStdString(value.get<std::string>())));
    if (!value.is_structured()) return value;
    Json copy = value;
    for (auto& member : copy) member = mask_url_credentials_in(member);
    return copy;
}

// The path's components, lower-cased, for path order.
QStringList path_key(const QString& relative) { return relative.toLower().split(QLatin1Char('/'), Qt::SkipEmptyParts); }

}  // namespace

bool path_order_less(const QString& a, const QString& b) {
    const QStringList ka = path_key(a), kb = path_key(b);
    return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
}

bool is_sensitive_report_path(const QString& relative) {
    const QStringList parts = path_key(QDir::fromNativeSeparators(relative));
    for (const QString& part : parts) {
        for (const char* sensitive : SENSITIVE_PARTS) {
            if (part == QLatin1String(sensitive)) return true;
        }
        if (part.startsWith(QStringLiteral("browser_profile"))) return true;
    }
    if (parts.isEmpty()) return false;
    const QString& last = parts.last();
    return last.startsWith(QStringLiteral("client_secret")) || last.endsWith(QStringLiteral("oauth_token.json")) ||
           last.endsWith(QStringLiteral("cookies.json"));
}

namespace {

QByteArray read_bytes(QIODevice& in, qint64 count) {
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    const qint64 got = in.read(bytes.data(), count);
    if (got < 0) throw OsError(in.errorString().toStdString());
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

void seek_to(QIODevice& in, qint64 at) {
    if (!in.seek(at)) throw OsError(in.errorString().toStdString());
}

void write_bytes(QFile& out, QByteArrayView bytes) {
    if (out.write(bytes.data(), bytes.size()) != bytes.size()) throw OsError(out.errorString().toStdString());
}

// Whether the file's name marks it as text (its extension, any case).
bool text_by_name(const QString& extension) {
    return std::any_of(std::begin(TEXT_EXTENSIONS), std::end(TEXT_EXTENSIONS),
                       [&](const char* e) { return extension == QLatin1String(e); });
}

// The text before the cut of a tail is read for context only, so that a secret standing across
// the cut is masked whole instead of leaving its tail in the copy.
void add_context_before(QIODevice& in, RedactionStream& stream, qint64 start, QString& decoded) {
    const qint64 context_from = std::max<qint64>(0, start - TAIL_CONTEXT_BYTES);
    seek_to(in, context_from);
    const QStringView context = decode_utf8(read_bytes(in, start - context_from), decoded);
    stream.set_output_start(context.size());
    stream.add(context);
}

// Up to `remaining` bytes from the current place, decoded piece by piece into the stream.
void add_pieces(QIODevice& in, RedactionStream& stream, qint64 remaining, QString& decoded) {
    // Read into one buffer that also holds an unfinished sequence from the piece before.
    QByteArray carry;
    carry.reserve(static_cast<qsizetype>(READ_PIECE_BYTES) + 4);
    while (remaining > 0) {
        const qsizetype kept = carry.size();
        const qint64 count = std::min(remaining, READ_PIECE_BYTES);
        carry.resize(kept + static_cast<qsizetype>(count));
        const qint64 got = in.read(carry.data() + kept, count);
        if (got < 0) throw OsError(in.errorString().toStdString());
        carry.truncate(kept + static_cast<qsizetype>(got));
        if (got == 0) break;
        remaining -= got;
        const qsizetype whole = whole_utf8_prefix(carry);
        stream.add(decode_utf8(QByteArrayView(carry).first(whole), decoded));
        carry.remove(0, whole);
    }
    stream.add(decode_utf8(carry, decoded));
}

// The masked copy of the file's last `max_size` bytes (all of it when smaller), a cut copy
// starting with the truncation marker.
void copy_masked_tail(QIODevice& in, QFile& out, qint64 size, qint64 max_size, bool json_members) {
    // A tail is the last `max_size` bytes; the file may grow while it is read, so no more is taken.
    const qint64 start = size > max_size ? size - max_size : 0;
    if (start > 0) write_bytes(out, TRUNCATION_MARKER);
    RedactionStreamOptions options;
    options.json_members = json_members;
    QByteArray encoded;
    QString decoded;
    RedactionStream stream([&](QStringView piece) { write_bytes(out, encode_utf8(piece, encoded)); }, options);
    if (start > 0) add_context_before(in, stream, start, decoded);
    seek_to(in, start);
    add_pieces(in, stream, std::min(size, max_size), decoded);
    stream.finish();
}

}  // namespace

CopyOutcome copy_limited(const QString& source, const QString& destination, qint64 max_size) {
    make_folder(QFileInfo(destination).absolutePath());
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot).toLower() : QString();
    QFile out(destination);
    // An operating-system error gives the error file in place of the copy.
    const auto fail = [&](const char* message) {
        if (out.isOpen()) out.close();
        QFile::remove(destination);
        file_ops().write_file(destination + QStringLiteral(".copy_error.txt"), message);
        return CopyOutcome::Failed;
    };
    try {
        const std::unique_ptr<QIODevice> in = file_ops().open_read(source);
        const qint64 size = in->size();
        // Whatever its name, a file is masked when it reads as text; one that does not cannot be
        // masked and stays out of the report.
        if (!text_by_name(extension) && !looks_like_text(read_bytes(*in, std::min(size, CONTENT_SAMPLE_BYTES)))) {
            in->close();
            QFile::remove(destination);
            return CopyOutcome::Binary;
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw OsError(out.errorString().toStdString());
        // A browser's network capture (HAR) is JSON too: its cookie lists are masked by their key.
        copy_masked_tail(*in, out, size, max_size, extension == QStringLiteral(".json") || extension == QStringLiteral(".har"));
        out.close();
        if (out.error() != QFileDevice::NoError) throw OsError(out.errorString().toStdString());
    } catch (const OsError& error) {
        return fail(error.what());
    } catch (const FileOpError& error) {
        return fail(error.what());
    }
    return CopyOutcome::Copied;
}

// ---------------------------------------------------------------------------------------------

void ReportBuilder::copy_into_report(const QString& source, const QString& destination, qint64 max_size) const {
    if (copy_limited(source, destination, max_size) != CopyOutcome::Binary) return;
    const QString row = QStringLiteral("%1 | %2 bytes").arg(QDir(build_dir).relativeFilePath(destination)).arg(QFileInfo(source).size());
    std::lock_guard lock(not_copied_lock_);
    not_copied_.append(row);
}

void ReportBuilder::write_not_copied_list() const {
    QStringList rows;
    {
        std::lock_guard lock(not_copied_lock_);
        rows = not_copied_;
    }
    if (rows.isEmpty()) return;
    std::stable_sort(rows.begin(), rows.end(), path_order_less);
    rows.prepend(QStringLiteral("Не скопированы: двоичное содержимое нельзя проверить на секреты."));
    write_text_file(QDir(build_dir).filePath(QString::fromLatin1(NOT_COPIED_LIST_NAME)), rows.join(QLatin1Char('\n')));
}

void ReportBuilder::write_summary(const QString& reason, const QString& error_text, const QDateTime& started) const {
    QStringList lines{
        QStringLiteral("Vorlenta Localizer — отчёт для поддержки"),
        QString(58, QLatin1Char('=')),
        QStringLiteral("Версия: ") + manager.app_version,
        QStringLiteral("Сессия: ") + manager.session_id,
        QStringLiteral("Создан: ") + stamp(started),
        QStringLiteral("Причина: ") + reason,
        QStringLiteral("Папка данных пользователя: ") + native_path(manager.root_dir),
        QStringLiteral("Папка программы: ") + native_path(manager.runtime_root),
        QStringLiteral("Основной лог: ") + native_path(manager.log_path),
        QString(),
        QStringLiteral("БЕЗОПАСНОСТЬ:"),
        QStringLiteral("В архив намеренно НЕ добавляются data/browser_profile* (все профили входа), cookies,"),
        QStringLiteral("data/oauth_token.json, client_secret.json, API-ключи и содержимое node_modules."),
        QString(),
    };
    if (!error_text.isEmpty()) {
        lines << QStringLiteral("ОШИБКА / TRACEBACK:") << redact_sensitive_text(error_text) << QString();
    }
    write_text_file(QDir(build_dir).filePath(QStringLiteral("ОТЧЁТ.txt")), lines.join(QLatin1Char('\n')));
}

void ReportBuilder::write_environment() const {
    const QString iso = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    const OsFacts os = os_facts();
    const int cores = QThread::idealThreadCount();
    const Json env{
        {"app_version", to_utf8(manager.app_version)},
        {"session_id", to_utf8(manager.session_id)},
        {"session_started_at", to_utf8(manager.started_at.toString(iso))},
        {"report_created_at", to_utf8(QDateTime::currentDateTime().toString(iso))},
        {"root_dir", to_utf8(native_path(manager.root_dir))},
        {"cwd", to_utf8(native_path(QDir::currentPath()))},
        {"runtime_version", to_utf8(runtime_version_text())},
        {"runtime_executable", to_utf8(native_path(executable_path()))},
        {"platform", to_utf8(os.platform)},
        {"system", to_utf8(os.system)},
        {"release", to_utf8(os.release)},
        {"version", to_utf8(os.version)},
        {"machine", to_utf8(os.machine)},
        {"processor", to_utf8(os.processor)},
        {"pid", QCoreApplication::applicationPid()},
        {"cpu_count", cores > 0 ? Json(cores) : Json(nullptr)},
    };
    write_json_file(QDir(build_dir).filePath(QStringLiteral("environment.json")), env);
}

void ReportBuilder::write_process_snapshot() const {
    Logger& log = manager.logger();
    try {
        const Json rows = process_rows ? process_rows(QStringList{QStringLiteral("explorer.exe"), QStringLiteral("chrome.exe"),
                                                                  QStringLiteral("VorlentaLocalizer.exe")})
                                       : Json::array();
        if (!rows.is_array() || rows.empty()) return;
        write_json_file(QDir(build_dir).filePath(QStringLiteral("process_snapshot.json")), rows);
        const auto number = [](const Json& v) { return v.is_number() ? v.get<double>() : 0.0; };
        for (const Json& row : rows) {
            if (QString::fromStdString(row.value("name", "")).compare(QStringLiteral("explorer"), Qt::CaseInsensitive) != 0) continue;
            VLOG_INFO(log,
                      "RESOURCE SNAPSHOT | process=explorer.exe | pid=%s | working_mb=%.1f | private_mb=%.1f | handles=%s | "
                      "threads=%s",
                      row.value("pid", Json()), number(row.value("working_set_bytes", Json())) / 1048576.0,
                      number(row.value("private_bytes", Json())) / 1048576.0, row.value("handles", Json()),
                      row.value("threads", Json()));
        }
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Debug, exception_text(std::current_exception()), "PROCESS SNAPSHOT FAILED");
    }
}

void ReportBuilder::write_sanitized_settings() const {
    const QString source = QDir(manager.data_dir).filePath(QStringLiteral("settings.json"));
    if (!QFileInfo::exists(source)) return;
    try {
        const auto bytes = file_ops().read_file(source);
        if (!bytes) return;
        write_json_file(QDir(build_dir).filePath(QStringLiteral("settings_sanitized.json")),
                        mask_url_credentials_in(safe_json_value(parse_json_utf8(*bytes))));
    } catch (const std::exception& error) {
        // The parser's message quotes the text it stopped at: a key cut short by a crash, say.
        write_text_file(QDir(build_dir).filePath(QStringLiteral("settings_read_error.txt")),
                        redact_sensitive_text(QString::fromUtf8(error.what())));
    }
}

void ReportBuilder::write_automation_state() const {
    try {
        const AutomationStateStore store(manager.root_dir);
        const std::optional<Json> snapshot = store.read_latest_snapshot();
        if (!snapshot) return;
        write_json_file(QDir(build_dir).filePath(QStringLiteral("automation_state.json")), safe_json_value(*snapshot));
    } catch (const std::exception& error) {
        write_text_file(QDir(build_dir).filePath(QStringLiteral("automation_state_read_error.txt")),
                        QString::fromUtf8(error.what()));
    }
}

void ReportBuilder::write_packages() const {
    // The components of the program's run-time environment: the libraries it is linked with.
    QStringList lines;
    try {
        lines = linked_library_lines();
    } catch (const std::exception& error) {
        lines << QStringLiteral("ERROR: ") + QString::fromUtf8(error.what());
    }
    write_text_file(QDir(build_dir).filePath(QStringLiteral("installed_packages.txt")), lines.join(QLatin1Char('\n')));
}

void ReportBuilder::write_project_tree() const {
    QStringList rows;
    try {
        // Every path at any depth, through the file seam (folders reached through links are not
        // entered), then sorted in path order.
        const QDir root(manager.root_dir);
        QStringList paths;
        QStringList folders{QString()};
        while (!folders.isEmpty()) {
            const QString folder = folders.takeLast();
            for (const QString& name : file_ops().list_dir(folder.isEmpty() ? manager.root_dir : root.filePath(folder))) {
                const QString relative = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
                paths << relative;
                const QFileInfo info(root.filePath(relative));
                if (info.isDir() && !info.isSymLink()) folders << relative;
            }
        }
        std::stable_sort(paths.begin(), paths.end(), path_order_less);
        int added = 0;
        for (const QString& relative : paths) {
            if (is_sensitive_report_path(relative)) continue;
            const QString path = root.filePath(relative);
            // The file's size and time, its link followed (a link whose target is gone cannot give them).
            std::error_code error;
            const auto status = std::filesystem::status(std::filesystem::path(path.toStdU16String()), error);
            if (!error && std::filesystem::is_directory(status)) continue;
            const QFileInfo info(path);
            if (error) {
                rows << relative + QStringLiteral(" | STAT ERROR: ") + QString::fromStdString(error.message());
            } else {
                rows << QStringLiteral("%1 | %2 bytes | mtime=%3").arg(relative).arg(info.size()).arg(stamp(info.lastModified()));
            }
            if (++added == PROJECT_TREE_LIMIT) {
                rows << QStringLiteral("... список ограничен 4000 файлами ...");
                break;
            }
        }
    } catch (const std::exception& error) {
        rows << QStringLiteral("TREE ERROR: ") + QString::fromUtf8(error.what());
    }
    write_text_file(QDir(build_dir).filePath(QStringLiteral("project_tree.txt")), rows.join(QLatin1Char('\n')));
}

void ReportBuilder::copy_recent_logs(const QString& destination) const {
    make_folder(destination);
    QFileInfoList logs;
    for (const QFileInfo& info : QDir(manager.logs_dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (info.fileName().toLower().endsWith(QStringLiteral(".log"))) logs << info;
    }
    std::stable_sort(logs.begin(), logs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const qint64 ta = a.exists() ? a.lastModified().toMSecsSinceEpoch() : 0;
        const qint64 tb = b.exists() ? b.lastModified().toMSecsSinceEpoch() : 0;
        return ta > tb;
    });
    if (logs.size() > RECENT_LOG_COUNT) logs = logs.mid(0, RECENT_LOG_COUNT);
    // A few logs at a time, each read, masked and written in pieces: the work in flight stays within
    // a few windows of text whatever the logs' sizes, and the masking, the bulk of the report's time,
    // still runs on several cores.
    std::atomic<qsizetype> next{0};
    std::vector<std::exception_ptr> errors(static_cast<size_t>(logs.size()));
    auto work = [&] {
        for (qsizetype i = next++; i < logs.size(); i = next++) {
            try {
                copy_into_report(logs[i].absoluteFilePath(), QDir(destination).filePath(logs[i].fileName()), LOG_SIZE_LIMIT);
            } catch (...) {
                errors[static_cast<size_t>(i)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    const int workers = std::min<int>({static_cast<int>(logs.size()), REPORT_WORKERS, std::max(1, QThread::idealThreadCount())});
    for (int i = 1; i < workers; ++i) pool.push_back(start_thread(QStringLiteral("ReportCopy-%1").arg(i), work));
    work();
    for (auto& t : pool) t.join();
    for (const auto& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

void ReportBuilder::copy_recent_browser_snapshots(const QString& destination) const {
    make_folder(destination);
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-2 * 3600);
    const QDir snapshots(manager.snapshots_dir);
    if (!snapshots.exists()) throw FileOpError("list", manager.snapshots_dir, "No such file or directory");
    QFileInfoList named;
    for (const char* name : NAMED_SNAPSHOT_FOLDERS) {
        const QFileInfo info(snapshots.filePath(QLatin1String(name)));
        if (info.isDir()) named << info;
    }
    QFileInfoList per_command;
    for (const QFileInfo& info : snapshots.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (info.fileName().startsWith(QStringLiteral("browser_"))) per_command << info;
    }
    std::stable_sort(per_command.begin(), per_command.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    if (per_command.size() > SNAPSHOT_FOLDER_COUNT) per_command = per_command.mid(0, SNAPSHOT_FOLDER_COUNT);
    auto copy_folder = [&](const QFileInfo& folder) {
        const QString target = QDir(destination).filePath(folder.fileName());
        make_folder(target);
        const QDir source(folder.absoluteFilePath());
        QDirIterator it(folder.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            copy_into_report(file, QDir(target).filePath(source.relativeFilePath(file)), SNAPSHOT_SIZE_LIMIT);
        }
    };
    for (const QFileInfo& folder : named) copy_folder(folder);
    for (const QFileInfo& folder : per_command) {
        if (!folder.exists()) throw FileOpError("examine", folder.absoluteFilePath(), "No such file or directory");
        if (folder.lastModified() < cutoff) continue;
        copy_folder(folder);
    }
}

void ReportBuilder::copy_installation_logs(const QString& destination) const {
    make_folder(destination);
    QStringList seen;
    for (const QString& base : {manager.runtime_root, manager.root_dir}) {
        for (const char* log_name : {"setup.log", "install.log"}) {
            const QString name = QString::fromLatin1(log_name);
            const QString candidate = QDir(base).filePath(name);
            QString resolved = QFileInfo(candidate).canonicalFilePath();
            if (resolved.isEmpty()) resolved = candidate;
            if (seen.contains(resolved) || !QFileInfo(candidate).isFile()) continue;
            seen << resolved;
            QString copy_name = name;
            if (QFileInfo::exists(QDir(destination).filePath(name))) {
                const QString base_name = QFileInfo(base).fileName();
                copy_name = (base_name.isEmpty() ? QStringLiteral("root") : base_name) + QLatin1Char('_') + name;
            }
            copy_into_report(candidate, QDir(destination).filePath(copy_name), INSTALL_LOG_SIZE_LIMIT);
        }
    }
}

// ---------------------------------------------------------------------------------------------

QString DiagnosticsManager::create_report(const QString& reason, const QString& error_text) {
    std::lock_guard lock(report_lock_);
    const QDateTime started = QDateTime::currentDateTime();
    const QString target = report_path;
    const QString temp_archive = QDir(root_dir).filePath(QStringLiteral(".logs.zip.tmp"));
    Logger& log = *logger_;
    VLOG_WARNING(log, "DIAGNOSTIC REPORT REQUESTED | reason=%s | target=%s", reason, target);
    logger_->flush_sinks();

    auto clean_up = [&] {
        try {
            if (QFileInfo::exists(temp_archive)) file_ops().remove_file(temp_archive);
        } catch (...) {
            VLOG_EXCEPTION(log, LogLevel::Error, exception_text(std::current_exception()),
                           "Не удалось удалить временный архив %s", temp_archive);
        }
    };
    try {
        if (QFileInfo::exists(temp_archive)) file_ops().remove_file(temp_archive);
        QTemporaryDir build(QDir(QDir::tempPath()).filePath(QStringLiteral("yt_report_XXXXXX")));
        if (!build.isValid()) throw FileOpError("make folder", build.path(), build.errorString().toStdString());
        ReportBuilder builder{*this, build.path(), report_process_rows_};
        builder.write_summary(reason, error_text, started);
        builder.write_environment();
        builder.write_process_snapshot();
        builder.write_sanitized_settings();
        builder.write_automation_state();
        builder.write_packages();
        builder.write_project_tree();
        builder.copy_recent_logs(QDir(build.path()).filePath(QStringLiteral("logs")));
        builder.copy_recent_browser_snapshots(QDir(build.path()).filePath(QStringLiteral("browser_diagnostics")));
        builder.copy_installation_logs(QDir(build.path()).filePath(QStringLiteral("installation")));
        builder.write_not_copied_list();

        QStringList files;
        const QDir base(build.path());
        QDirIterator it(build.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) files << base.relativeFilePath(it.next());
        std::stable_sort(files.begin(), files.end(), path_order_less);
        std::vector<ZipEntry> entries;
        entries.reserve(static_cast<size_t>(files.size()));
        for (const QString& relative : files) {
            entries.push_back({relative, base.filePath(relative), {}, QFileInfo(base.filePath(relative)).lastModified()});
        }
        write_zip(temp_archive, entries, 3, REPORT_WORKERS);
        build.remove();

        for (int attempt = 1;; ++attempt) {
            try {
                file_ops().replace(temp_archive, target);
                break;
            } catch (const FileOpError& error) {
                VLOG_WARNING(log, "REPORT REPLACE RETRY | attempt=%s | error=%s", attempt, error.what());
                report_clock_->sleep(0.25);
                if (attempt == REPORT_REPLACE_ATTEMPTS) throw;
            }
        }
    } catch (...) {
        clean_up();
        throw;
    }
    clean_up();
    VLOG_WARNING(log, "DIAGNOSTIC REPORT CREATED/REPLACED | %s", target);
    return target;
}

}  // namespace vorlenta
