#pragma once
// The application's main window. It keeps the runtime root, the state root and the diagnostics
// manager for its whole life and builds its stores on the state root.

#include <QMainWindow>
#include <QString>

#include <memory>

namespace vorlenta {

class AppSettings;
class DiagnosticsManager;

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

    // Milliseconds the close handling waits for the thread pool.
    static constexpr int THREAD_POOL_WAIT_MS = 3000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_ui();

    QString root_dir_;
    QString state_root_;
    DiagnosticsManager& diagnostics_;
    std::unique_ptr<AppSettings> settings_;
};

}  // namespace vorlenta
