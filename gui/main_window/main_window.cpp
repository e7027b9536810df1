#include "gui/main_window/main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QThreadPool>
#include <QVBoxLayout>

#include "core/base/version.h"
#include "core/diagnostics/diagnostics.h"
#include "core/i18n/i18n.h"
#include "core/runs/automation_state.h"
#include "core/settings/secret_store.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"

namespace vorlenta {

namespace {
Logger& ui_log() { return area_logger("ui"); }
}  // namespace

MainWindow::MainWindow(const QString& root_dir, DiagnosticsManager& diagnostics, const QString& state_root,
                       QWidget* parent)
    : QMainWindow(parent),
      root_dir_(root_dir),
      state_root_(state_root.isEmpty() ? root_dir : state_root),
      diagnostics_(diagnostics) {
    build_stores();
    setWindowTitle(QStringLiteral("%1 %2").arg(QLatin1String(APP_NAME), QLatin1String(APP_VERSION)));
    build_ui();
    VLOG_INFO(ui_log(), "MAIN WINDOW INIT | version=%s | root=%s | state_root=%s | session=%s | ui_language=%s",
              APP_VERSION, root_dir_, state_root_, diagnostics_.session_id, i18n::language());
}

MainWindow::~MainWindow() = default;

void MainWindow::build_stores() {
    // In this order: everything after the settings may read them.
    settings_ = std::make_unique<AppSettings>(state_root_);
    i18n::initialize(root_dir_);
    i18n::set_language(json_string(settings_->get(QStringLiteral("ui_language"), "ru"), QStringLiteral("ru")));
    workspace_profiles_ = std::make_unique<WorkspaceProfileStore>(state_root_);
    active_profile_id_ = workspace_profiles_->last_profile_id();
    settings_->update_many(workspace_profiles_->profile(active_profile_id_).settings);
    openai_keys_ = std::make_unique<OpenAISecretStore>(state_root_);
    gemini_keys_ = std::make_unique<GeminiSecretStore>(state_root_);
    anthropic_keys_ = std::make_unique<AnthropicSecretStore>(state_root_);
    automation_state_ = std::make_unique<AutomationStateStore>(state_root_);
}

void MainWindow::save_active_workspace_profile() {
    workspace_profiles_->update_settings(active_profile_id_, WorkspaceProfileStore::snapshot_settings(*settings_));
}

void MainWindow::build_ui() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* header = new QLabel(QStringLiteral("%1 %2").arg(QLatin1String(APP_NAME), QLatin1String(APP_VERSION)), central);
    header->setObjectName(QStringLiteral("app_header"));
    layout->addWidget(header);
    layout->addStretch(1);
    setCentralWidget(central);
    resize(1200, 800);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Logger& log = ui_log();
    VLOG_INFO(log, "MAIN WINDOW CLOSE REQUEST");
    try {
        save_active_workspace_profile();
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Error, exception_text(std::current_exception()), "FINAL WORKSPACE PROFILE SAVE FAILED");
    }
    try {
        if (!QThreadPool::globalInstance()->waitForDone(THREAD_POOL_WAIT_MS)) {
            VLOG_WARNING(log, "THREAD POOL WAIT TIMEOUT | timeout_ms=%d", THREAD_POOL_WAIT_MS);
        }
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Error, exception_text(std::current_exception()), "THREAD POOL WAIT FAILED");
    }
    try {
        diagnostics_.create_report(QStringLiteral("Завершение программы"));
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Error, exception_text(std::current_exception()), "FINAL REPORT FAILED");
    }
    event->accept();
}

}  // namespace vorlenta
