#pragma once
// The application's only top-level window. It offers every area its services (WindowServices:
// settings, stores, the log, jobs, delayed steps, the busy display), makes the six area controllers
// (channel session, scan, run, routing, keys, dictionary), fills their needs and connects their
// signals (wire_areas and the <area>_wiring.cpp files beside this one). The frame (theme, language
// switch, section layout, tab pages, guidance, busy display, log view and support) is the shell's
// (shell/window_shell.h), which answers the frame's services; the window runs the jobs and the log
// (window_jobs.cpp). The areas' panels build the widget tree (`_build_ui`). Method names follow the
// system's own vocabulary, leading underscores included.
//
// Nothing escapes into Qt: every slot, timer and event handler runs guarded (guard_slot) and hands an
// error to report_main_thread_exception, and the window goes on.

#include <QCloseEvent>
#include <QHash>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/clock.h"
#include "core/base/logging.h"
#include "core/base/workers.h"
#include "core/diagnostics/diagnostics.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/runs/metadata/usage_event.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/main_window_options.h"
#include "gui/main_window/model_info_spec.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/shell/build_channel.h"
#include "gui/dialogs/slot_guard.h"

class QTableWidget;

namespace vorlenta {

struct BuildContext;
class WindowShell;

// A job stays referenced this long after its `finished`.
inline constexpr int WORKER_RELEASE_DELAY_MS = 250;


class MainWindow : public i18n::QMainWindow, public WindowServices {
    Q_OBJECT
public:
    // An empty `state_root` means the runtime root. Throws when a store cannot be made or the build
    // fails; the caller then gets no window.
    MainWindow(const QString& root_dir, DiagnosticsManager& diagnostics, const QString& state_root = {},
               MainWindowOptions options = {});
    ~MainWindow() override;

    static QString _app_window_title(const QString& build_channel = QString::fromUtf8(BUILD_CHANNEL));

    // The folders, options, settings and stores are the WindowServices' (window_services.h).
    QWidget* window_widget() override { return this; }
    // Every started job until 250 ms after its `finished`.
    std::map<quintptr, std::unique_ptr<FunctionWorker>> _active_workers;


    // The controllers of the window's areas, made before the widget build.
    std::unique_ptr<SessionController> session;
    std::unique_ptr<ScanController> scan;
    std::unique_ptr<RunController> run;
    std::unique_ptr<RoutingController> routing;
    std::unique_ptr<KeysController> keys;
    std::unique_ptr<DictionaryController> dictionary;
    // The frame: theme, header, sections, tabs, guidance, footer, busy display, log view, support.
    std::unique_ptr<WindowShell> shell;

signals:
    // What the areas announce; the window connects the areas that follow (wire_areas).
    // The interface language changed and the widget tree speaks it.
    void interface_language_applied();

public:
    QTimer* _raw_log_heartbeat_timer = nullptr;

    // ----- Attribute widgets (named through WindowServices::attribute) -----
    QWidget* attribute_widget(const QString& name) const override;

    // ----- The frame's services, answered by the shell -----
    i18n::QToolButton* _info_button(const QString& title, const HelpMessage& message, QWidget* parent = nullptr) override;
    QWidget* _field_label_with_info(const QString& text, const QString& title, const HelpMessage& message,
                                    QWidget* parent = nullptr, const QVariantHash& values = {}) override;
    QString _current_combo_value(const QString& attribute, const QString& setting_key,
                                 const QString& default_value) const override;
    int add_tab_page(QWidget* page, const QString& label) override;
    void show_tab_page(int index) override;
    void _section_toggled(const QString& name, bool expanded) override;
    void _refresh_compact_section_heights() override;
    void _normalize_localization_splitter_sizes() override;
    void _schedule_layout_state_save() override;
    void _refresh_easy_guidance() override;
    void _set_easy_next_target(GuidanceTarget target) override;
    void _refresh_workflow_activity_ui() override;
    void _fit_easy_profile_explanation_height() override;
    void _advance_busy_animation() override;
    bool ui_busy() const override;
    void _set_browser_status(const QString& text, std::optional<bool> ok) override;
    void _open_easy_translation_step() override;
    void _open_advanced_settings() override;
    void _refresh_live_logs_zip() override;
    void _browser_error(const QString& message) override;
    void _browser_diagnostic_created(const QString& path) override;
    void bring_into_view(QWidget* widget, int x_margin, int y_margin) override;
    void _show_busy(const QString& message, const QString& detail = {},
                    const QString& scope = QStringLiteral("operation")) override;
    void _show_busy(const QString& message_template, const QVariantHash& values, const QString& detail,
                    const QString& scope) override;
    void _hide_busy() override;

    // ----- Widget helpers -----
    static QString _status_html(const QString& text, std::optional<bool> ok);

    // ----- Jobs and the log (window_jobs.cpp) -----
    void _start_worker(FunctionWorker* worker, QThreadPool* pool = nullptr) override;
    void _start_report_worker(FunctionWorker* worker) override;
    void _write_raw_log_heartbeat();
    // The log's three forms (window_services.h).
    void log(const QString& message, LogLevel level = LogLevel::Info) override;
    void log(const QString& source_template, const QVariantHash& values, LogLevel level = LogLevel::Info) override;
    void log(const QString& source_template, const QVariantHash& values, const QVariantHash& shown_values,
             LogLevel level) override;
    // A new, unstarted browser worker on that profile folder (the factory's or the real one).
    browser::BrowserWorkerInterface* make_browser_worker(const QString& profile_dir) const;

Q_SIGNALS:
    void background_log(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void register_attribute(QWidget* widget, const char* name) override;

private:
    void make_controllers();
    // Connects the areas' announcements to the areas that follow them.
    void wire_areas();
    // One per area, each in its <area>_wiring.cpp beside this file.
    void wire_dictionary();
    void wire_shell();
    void wire_scan();
    void wire_channel();
    void wire_run();
    void wire_routing();
    void wire_keys();
    // Writes `message` to the session log and `shown` to the log view.
    void _append_log_line(const QString& message, const QString& shown, LogLevel level);
    void _build_ui();
    // Each gives the failure of a save that could not be made (the session goes on), else none.
    std::exception_ptr merge_active_profile_settings(const QString& profile_id);
    std::exception_ptr seed_active_profile();
    void run_close_sequence();
    // Jobs still running when the window goes are left to end with the process.
    void release_unfinished_workers();

    QHash<QString, QPointer<QWidget>> attribute_widgets_;
    QSet<quintptr> finished_workers_;
    // Support-report jobs write through `diagnostics`, which need not outlive the window: they run on
    // a pool of their own that the window waits for when it goes.
    QThreadPool report_jobs_;
    QSet<quintptr> report_job_keys_;
};

}  // namespace vorlenta
