#pragma once
// The application's main window. It keeps the runtime root, the state root and the diagnostics
// manager for its whole life and builds its stores on the state root.

#include <QMainWindow>
#include <QString>

#include <memory>

namespace vorlenta {

class AnthropicSecretStore;
class AppSettings;
class AutomationStateStore;
class DiagnosticsManager;
class GeminiSecretStore;
class OpenAISecretStore;
class WorkspaceProfileStore;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // An empty `state_root` means the runtime root.
    MainWindow(const QString& root_dir, DiagnosticsManager& diagnostics, const QString& state_root = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    const QString& root_dir() const { return root_dir_; }
    const QString& state_root() const { return state_root_; }
    DiagnosticsManager& diagnostics() const { return diagnostics_; }
    AppSettings& settings() const { return *settings_; }
    WorkspaceProfileStore& workspace_profiles() const { return *workspace_profiles_; }
    // The workspace profile whose settings are in force.
    const QString& active_profile_id() const { return active_profile_id_; }

    // Milliseconds the close handling waits for the thread pool.
    static constexpr int THREAD_POOL_WAIT_MS = 3000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_stores();
    void build_ui();
    void save_active_workspace_profile();

    QString root_dir_;
    QString state_root_;
    DiagnosticsManager& diagnostics_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<WorkspaceProfileStore> workspace_profiles_;
    QString active_profile_id_;
    std::unique_ptr<OpenAISecretStore> openai_keys_;
    std::unique_ptr<GeminiSecretStore> gemini_keys_;
    std::unique_ptr<AnthropicSecretStore> anthropic_keys_;
    std::unique_ptr<AutomationStateStore> automation_state_;
};

}  // namespace vorlenta
