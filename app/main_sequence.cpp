#include "app/main_sequence.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

#include <memory>

#include "core/base/version.h"
#include "core/diagnostics/diagnostics.h"
#include "core/settings/runtime_paths.h"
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

    g_app_logger = &log;
    qInstallMessageHandler(qt_message_handler);

    VLOG_INFO(log, "QAPPLICATION CREATE");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME));
    QApplication::setApplicationVersion(QString::fromLatin1(APP_VERSION));

    const QString icon_path = QDir(runtime_resource_dir(paths.runtime_root)).filePath(QStringLiteral("assets/vorlenta_localizer.ico"));
    if (QFileInfo(icon_path).isFile()) QApplication::setWindowIcon(QIcon(icon_path));

    auto window = std::make_unique<MainWindow>(paths.runtime_root, *diagnostics, paths.state_root);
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
