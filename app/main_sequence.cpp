#include "app/main_sequence.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QList>

#include <future>
#include <memory>

#include "core/base/version.h"
#include "core/diagnostics/diagnostics.h"
#include "core/i18n/i18n.h"
#include "core/settings/runtime_paths.h"
#include "gui/main_window/disk_full_notice.h"
#include "gui/main_window/main_window.h"

namespace vorlenta {

namespace {

Logger* g_app_logger = nullptr;

void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!g_app_logger) return;
    const QString location = QStringLiteral("%1:%2").arg(
        context.file ? QString::fromUtf8(context.file) : QString(), QString::number(context.line));
    g_app_logger->log(static_cast<LogLevel>(qt_message_log_level(type)), __FILE__, __LINE__,
                      log_format("QT | %s | %s", location, redact_sensitive_text(message)));
}

// Every size the icon file holds, decoded on a thread of its own while the window is built.
std::future<QList<QImage>> read_icon_images(const QString& path) {
    return std::async(std::launch::async, [path] {
        QList<QImage> images;
        QImageReader reader(path);
        do {
            const QImage image = reader.read();
            if (!image.isNull()) images.append(image);
        } while (reader.jumpToNextImage());
        return images;
    });
}

QIcon icon_of(const QList<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// What of an older installation's data a full disk left for the next start: its files named (the
// first few, then how many more); nothing when the merge copied all it could.
i18n::Phrase legacy_files_waiting(const Json& migration) {
    constexpr int kNamed = 3;
    if (!migration.is_object() || !migration.contains("waiting_for_space") || !migration["waiting_for_space"].is_array())
        return {};
    const Json& names = migration["waiting_for_space"];
    if (names.empty()) return {};
    QStringList named;
    for (const Json& name : names) {
        if (named.size() < kNamed && name.is_string()) named << from_utf8(name.get<std::string>());
    }
    const int more = static_cast<int>(names.size()) - static_cast<int>(named.size());
    const QVariantHash values{{QStringLiteral("files"), named.join(QStringLiteral(", "))}, {QStringLiteral("more"), more}};
    return {more > 0 ? QStringLiteral("Данные прежней установки перенесены не полностью. При следующем запуске, когда на диске "
                                      "будет место, программа скопирует: {files} и ещё {more}.")
                     : QStringLiteral("Данные прежней установки перенесены не полностью. При следующем запуске, когда на диске "
                                      "будет место, программа скопирует: {files}."),
            values};
}

}  // namespace

int qt_message_log_level(QtMsgType type) {
    switch (type) {
        case QtInfoMsg: return static_cast<int>(LogLevel::Info);
        case QtWarningMsg: return static_cast<int>(LogLevel::Warning);
        case QtCriticalMsg:
        case QtFatalMsg: return static_cast<int>(LogLevel::Error);
        default: return static_cast<int>(LogLevel::Debug);
    }
}

int run_main_sequence(int& argc, char** argv, const MainSequenceHooks& hooks) {
    const RuntimePaths paths = prepare_runtime_paths();

    // The manager lives until the process ends: the exception hooks keep using it.
    auto* diagnostics = new DiagnosticsManager(paths.state_root, QString::fromLatin1(APP_VERSION), paths.runtime_root);
    diagnostics->install_exception_hooks();
    Logger& log = diagnostics->logger();

    VLOG_INFO(log, "COMMERCIAL PATHS | runtime=%s | state=%s | migration=%s", paths.runtime_root, paths.state_root,
              format_migration_result(paths.migration));
    if (paths.migration.contains("failed_files")) {
        for (const auto& failure : paths.migration["failed_files"]) {
            VLOG_WARNING(log, "LEGACY FILE COPY FAILED | %s | retry=next start", failure);
        }
    }
    const i18n::Phrase waiting = legacy_files_waiting(paths.migration);
    if (!waiting.source_template.isEmpty()) {
        VLOG_WARNING(log, "LEGACY COPY CUT SHORT; DISK FULL | waiting=%s | retry=next start",
                     static_cast<int>(paths.migration["waiting_for_space"].size()));
    }

    g_app_logger = &log;
    qInstallMessageHandler(qt_message_handler);
    // The locale tables are read while Qt starts; the window's build takes them from there.
    i18n::prefetch_tables(paths.runtime_root);

    VLOG_INFO(log, "QAPPLICATION CREATE");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME));
    QApplication::setApplicationVersion(QString::fromLatin1(APP_VERSION));

    const QString icon_path = QDir(runtime_resource_dir(paths.runtime_root)).filePath(QStringLiteral("assets/vorlenta_localizer.ico"));
    std::future<QList<QImage>> icon_images;
    if (QFileInfo(icon_path).isFile()) icon_images = read_icon_images(icon_path);

    auto window = std::make_unique<MainWindow>(paths.runtime_root, *diagnostics, paths.state_root,
                                               MainWindowOptions{.defer_hidden_tab_pages = true});
    // A write of the start that the disk refused: the user learns of it, unless a store told already.
    tell_disk_full_once(*window, paths.unsaved, waiting);
    if (icon_images.valid()) {
        const QList<QImage> images = icon_images.get();
        // A damaged file: the window goes without the icon, and the log says why.
        if (images.isEmpty()) VLOG_WARNING(log, "ICON FILE UNREADABLE | path=%s", icon_path);
        else QApplication::setWindowIcon(icon_of(images));
    }
    window->show();
    VLOG_INFO(log, "MAIN WINDOW SHOWN");
    if (hooks.window_shown) hooks.window_shown(*window);

    const int code = app.exec();
    VLOG_INFO(log, "QAPPLICATION EXIT | code=%s", code);
    window.reset();
    diagnostics->shutdown();
    return code;
}

}  // namespace vorlenta
