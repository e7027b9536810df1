#pragma once
// The application's only top-level window. It offers every area its services (WindowServices:
// settings, stores, the log, jobs, delayed steps, the busy display), makes the six area controllers
// (channel session, scan, run, routing, keys, dictionary), fills their needs and connects their
// signals (wire_areas and the <area>_wiring.cpp files beside this one). The shell's behaviour (theme,
// language switch, section layout, guidance, busy display, jobs and support) is the window's own,
// in shell/; the *_panel files build the widget tree (`_build_ui`). Method names follow the system's
// own vocabulary, leading underscores included.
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
#include "gui/main_window/main_window_state.h"
#include "gui/main_window/main_window_widgets.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/shell/build_channel.h"
#include "gui/main_window/shell/shell_needs.h"
#include "gui/dialogs/slot_guard.h"

class QTableWidget;

namespace vorlenta {

struct BuildContext;

// One Claude model slot: its id, the attribute of its model combo, its settings key and default.
struct AnthropicModelSlot {
    const char* slot;
    const char* combo_attribute;
    const char* setting_key;
    QString default_model;
};

// The combo attribute, settings key and default model that serve one stage or role.
struct ModelInfoSpec {
    QString combo_attribute;
    QString setting_key;
    QString default_model;
    friend bool operator==(const ModelInfoSpec&, const ModelInfoSpec&) = default;
};

class MainWindow : public i18n::QMainWindow, public WindowServices {
    Q_OBJECT
public:
    // ----- Class constants -----
    static const std::array<AnthropicModelSlot, 7> ANTHROPIC_MODEL_SLOTS;
    static const QHash<QString, QString> ANTHROPIC_SLOT_LABELS;
    static const QHash<QString, QString> ANTHROPIC_DIRECTION_LABELS;
    static const QSet<QString> STALE_RUNTIME_STATUSES;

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

    MainWindowState state;
    MainWindowWidgets ui;

    // The controllers of the window's areas, made before the widget build.
    std::unique_ptr<SessionController> session;
    std::unique_ptr<ScanController> scan;
    std::unique_ptr<RunController> run;
    std::unique_ptr<RoutingController> routing;
    std::unique_ptr<KeysController> keys;
    std::unique_ptr<DictionaryController> dictionary;
    // What the shell needs of the other areas (filled by wire_shell).
    ShellNeeds shell_needs;
    // The dictionary assistant as the key dialogs reach it: whether it waited for a key (the wait
    // ends with this call), and its opening once the key is there.
    bool take_dictionary_assistant_key_wait();
    void open_dictionary_assistant();
    // The keys the chosen routes need and the stores lack, as the routing parts read them.
    QSet<QString> missing_required_provider_keys() const;

signals:
    // What the areas announce; the window connects the areas that follow (wire_areas).
    // The active channel profile's settings are back in the widgets (after a switch or a reset).
    void workspace_profile_settings_applied();
    // The videos chosen for a batch changed.
    void batch_selection_changed();
    // The interface language changed and the widget tree speaks it.
    void interface_language_applied();
    // The user chose a route or a model; the route displays are refreshed already.
    void route_chosen();

public:
    QTimer* _layout_save_timer = nullptr;
    RestartableStep* _profile_save_timer = nullptr;  // on the timer seam
    QTimer* _easy_guide_timer = nullptr;
    QTimer* _workflow_ui_timer = nullptr;
    QTimer* _raw_log_heartbeat_timer = nullptr;

    // ----- Attribute widgets (named through WindowServices::attribute) -----
    QWidget* attribute_widget(const QString& name) const override;

    // ----- Theme and widget helpers (theme.cpp) -----
    void _apply_easy_theme();
    void _show_info_message(const QString& title, const HelpMessage& message_source);
    i18n::QToolButton* _info_button(const QString& title, const HelpMessage& message, QWidget* parent = nullptr) override;
    QWidget* _field_label_with_info(const QString& text, const QString& title, const HelpMessage& message,
                                    QWidget* parent = nullptr, const QVariantHash& values = {}) override;
    QString _current_combo_value(const QString& attribute, const QString& setting_key, const QString& default_value) const;
    static std::pair<QString, QString> _smart_language_group_names();
    static void _set_responsive_table(::QTableWidget* table, int stretch_column = 1);
    static void _repolish_easy_widget(QWidget* widget);

    // ----- Interface-language switching (language_switch.cpp) -----
    void _ui_language_changed(int index = -1);
    // Tells the user, once per language and session, that the interface language's table could not
    // be read and Russian is shown instead (a box over the window, once it is shown).
    void _tell_if_language_table_unreadable();

    // ----- Sections and splitters (section_layout.cpp) -----
    void _section_toggled(const QString& name, bool expanded);
    int _preferred_growth_index(const QString& collapsing_name, const QList<int>& sizes, int source_index) const;
    void _normalize_compact_section_sizes();
    void _refresh_compact_section_heights();
    void _update_main_splitter_minimum_height();
    void _normalize_localization_splitter_sizes();
    void _schedule_layout_state_save();
    void _save_layout_state();
    void _restore_layout_state();
    static QString _encode_splitter_state(const QSplitter* splitter);
    static QByteArray _decode_splitter_state(const Json& value);

    // ----- Translation set-up header (translation_setup_header.cpp) -----
    QString _translation_setup_header_text() const;
    QString _provider_display_name(const QString& provider, const QString& component) const;
    QString _execution_route_summary() const;
    void _translation_setup_toggled(bool expanded);
    void _translation_extras_toggled(bool expanded);
    void _toggle_translation_video_details(bool expanded);
    void _collapse_translation_setup_for_run();
    void _restore_translation_setup_header();

    // ----- Tab pages (tab_pages.cpp) -----
    // Adds `page` as the tabs' next page; its index. With deferred tab pages, every page after the
    // first goes in as an empty stand-in and `page` is placed into it once the window is shown.
    int add_tab_page(QWidget* page, const QString& label);
    // Places the deferred pages into their stand-ins (at once, the first time the window is shown).
    void attach_deferred_tab_pages();

    // ----- Guided steps and sticky footer (guidance.cpp) -----
    void _refresh_easy_guidance();
    void _set_easy_step(int active_index);
    void _set_easy_next_widget(QWidget* widget);
    void _sync_easy_footer_target(QWidget* widget);
    void _easy_footer_action_clicked();
    void _easy_footer_stop_clicked();
    void _open_easy_translation_step();
    void _open_advanced_settings();
    void _start_easy_selected_or_batch();

    // ----- Busy and activity display (busy_display.cpp) -----
    void _show_busy(const QString& message, const QString& detail = {},
                    const QString& scope = QStringLiteral("operation")) override;
    void _show_busy(const QString& message_template, const QVariantHash& values, const QString& detail,
                    const QString& scope) override;
    void _hide_busy() override;
    void _advance_busy_animation();
    static QString _format_elapsed(double seconds);
    void _set_easy_footer_running_state(bool running);
    void _refresh_workflow_activity_ui();
    void _fit_easy_profile_explanation_height();
    void _set_browser_status(const QString& text, std::optional<bool> ok);
    static QString _status_html(const QString& text, std::optional<bool> ok);

    // ----- Jobs, support report, worker errors and the log (jobs_and_support.cpp) -----
    void _start_worker(FunctionWorker* worker, QThreadPool* pool = nullptr) override;
    void _write_raw_log_heartbeat();
    void open_support_tab();
    void open_user_data_folder();
    void show_support_report();
    void collect_manual_report();
    void _manual_report_created(const Json& path);
    void _refresh_live_logs_zip();
    void _report_refresh_done();
    void _report_refresh_failed(const QString& message);
    void _browser_diagnostic_created(const QString& path);
    void _browser_error(const QString& message);
    // The log's three forms (window_services.h).
    void log(const QString& message, LogLevel level = LogLevel::Info) override;
    void log(const QString& source_template, const QVariantHash& values, LogLevel level = LogLevel::Info) override;
    void log(const QString& source_template, const QVariantHash& values, const QVariantHash& shown_values,
             LogLevel level) override;
    // A new, unstarted browser worker on that profile folder (the factory's or the real one).
    browser::BrowserWorkerInterface* make_browser_worker(const QString& profile_dir) const;

Q_SIGNALS:
    void background_log(const QString& message);
    void openai_usage_event(const vorlenta::UsageEvent& event);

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
    void merge_active_profile_settings();
    void seed_active_profile();
    void run_close_sequence();
    // Jobs still running when the window goes are left to end with the process.
    void release_unfinished_workers();
    // The unfinished queue as the store reads it, read again only when the queue file changed.
    Json active_video_batch();

    QHash<QString, QPointer<QWidget>> attribute_widgets_;
    // Pages built but not yet in the window, each with the stand-in that holds its tab.
    struct DeferredTabPage {
        QPointer<QWidget> stand_in;
        QWidget* page = nullptr;
    };
    std::vector<DeferredTabPage> deferred_tab_pages_;
    QSet<quintptr> finished_workers_;
    QSet<QString> unreadable_tables_told_;
    // Support-report jobs write through `diagnostics`, which need not outlive the window: they run on
    // a pool of their own that the window waits for when it goes.
    QThreadPool report_jobs_;
    QSet<quintptr> report_job_keys_;
    struct ActiveBatchCache {
        std::string stamp;
        double read_at = 0.0;
        Json answer;
    };
    std::optional<ActiveBatchCache> active_batch_cache_;
};

}  // namespace vorlenta
