/*
 * Builds the main window, connects its areas and takes it down again. The constructor goes in
 * stages that lean on each other: settings and language, then the stores, then the controllers,
 * then the widget tree, and last the reports to the user and the timers. Areas react to one
 * another through signals connected in wire_areas, while the panels hand widgets along in a
 * BuildContext. Saves that fail during the build come back as exception pointers and are told once
 * the log view exists. Closing has two halves: closeEvent saves and stops the work while
 * everything is alive, then the destructor removes the widgets before the controllers.
 */
#include "gui/main_window/main_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <stdexcept>

#include "core/base/disk_full.h"
#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/base/version.h"
#include "core/browser/browser_worker.h"
#include "core/dictionary/dictionary_store.h"
#include "core/i18n/i18n.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/runs/automation_state.h"
#include "core/runs/video_batch.h"
#include "core/settings/secret_store.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/disk_full_notice.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/batch_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/setting_values.h"
#include "platform/shell_open.h"

// The panels of the build, in order.
#include "gui/main_window/channel/worker_wiring.h"
#include "gui/main_window/run/run_settings_panel.h"
#include "gui/main_window/shell/header_panel.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/widgets/wheel_guard.h"

namespace vorlenta {

Logger& ui_logger() { return area_logger("ui"); }

// The platform calls report refusal in a result object, while a ShellOpener has to throw; the
// check lambda bridges the two. It captures nothing, so both returned functions can carry a copy
// beyond this call.
ShellOpener system_shell_opener() {
    const auto check = [](const platform::ShellOpenResult& result) {
        if (!result.ok) throw std::runtime_error(result.error);
    };
    return {[check](const QString& folder) { check(platform::open_folder(folder.toStdString())); },
            [check](const QString& file) { check(platform::show_file_in_folder(file.toStdString())); }};
}

// A property on the window remembers that a full disk was told: empty means not yet, otherwise it
// holds the path. The first full disk is logged and gets a box; a later one adds its waiting
// phrase, if it has one, to the log and to the box still open. A failure that is no full disk ends
// here without a log line, even when a waiting phrase came with it.
void tell_disk_full_once(WindowServices& services, std::exception_ptr failure, const i18n::Phrase& waiting) {
    const std::optional<QString> text = disk_full_text_of(failure);
    QWidget* window = services.window_widget();
    const bool waits = !waiting.source_template.isEmpty();
    if (text && waits && !window->property(DISK_FULL_TOLD_PROPERTY).toString().isEmpty()) {
        services.log(waiting.source_template, waiting.values, LogLevel::Warning);
        // The box that told the full disk, while it is open, names what waits too.
        if (auto* told = window->findChild<::QMessageBox*>(QString::fromLatin1(DISK_FULL_BOX_NAME)))
            told->setText(told->text() + QLatin1Char('\n') + i18n::trf(waiting.source_template, waiting.values));
        return;
    }
    if (!text || !window->property(DISK_FULL_TOLD_PROPERTY).toString().isEmpty()) return;
    // An exception_ptr can't be inspected directly, so it is rethrown to reach the typed error.
    // The path it carries also serves as the mark that the checks above read.
    try {
        std::rethrow_exception(failure);
    } catch (const DiskFullError& full) {
        window->setProperty(DISK_FULL_TOLD_PROPERTY, full.path());
        VLOG_WARNING(ui_logger(), "DISK FULL TOLD | path=%s", full.path());
    }
    services.log(*text, LogLevel::Warning);
    if (waits) services.log(waiting.source_template, waiting.values, LogLevel::Warning);
    // Not modal for the program: the window stays usable behind it.
    auto* box = new i18n::QMessageBox(window);
    // Later calls find the open box among the window's children by this name.
    box->setObjectName(QString::fromLatin1(DISK_FULL_BOX_NAME));
    // Once the user has closed the box it is deleted, the lookup by name finds nothing, and a
    // further waiting phrase goes to the log alone.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(::QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Диск заполнен"));
    // The qualified call picks Qt's own setText, because the text has already gone through tr and
    // trf here. The log calls above get the untranslated template and its values instead.
    box->::QMessageBox::setText(i18n::tr(*text) +
                                (waits ? QLatin1Char('\n') + i18n::trf(waiting.source_template, waiting.values) : QString()));
    box->setStandardButtons(::QMessageBox::Ok);
    // Opening is left to a posted step because this function also runs inside the window's
    // constructor, before the window is shown.
    services.post([box] { box->open(); });
}

// The channel is compared without regard to case, so "Staging" and "STAGING" both add the "
// [STAGING]" suffix; any other channel, an empty one included, gives the plain name and version.
QString MainWindow::_app_window_title(const QString& build_channel) {
    const bool staging = casefold(build_channel) == QStringLiteral("staging");
    return QString::fromUtf8(APP_NAME) + QStringLiteral(" — ") + QStringLiteral("Только браузер") + QStringLiteral(" v") +
           QString::fromUtf8(APP_VERSION) + (staging ? QStringLiteral(" [STAGING]") : QString());
}

// The body works with the members options and state_root, not the parameters: options_in has been
// moved from, and state_root_in may be empty where state_root has already fallen back to the root
// folder.
MainWindow::MainWindow(const QString& root_dir_in, DiagnosticsManager& diagnostics_in, const QString& state_root_in,
                       MainWindowOptions options_in)
    : i18n::QMainWindow(nullptr), WindowServices(root_dir_in, diagnostics_in, state_root_in, std::move(options_in)) {
    register_usage_event_type();
    settings = std::make_unique<AppSettings>(state_root, *options.clock);
    // Before any widget exists, so that every text of the build is shown in this language at once.
    i18n::initialize(root_dir);
    // The language in force is kept in a local, because the shell whose state stores it is made
    // further down.
    const QString ui_language = i18n::set_language(setting_text_or(settings->get(QStringLiteral("ui_language"), "ru"),
                                                                   QStringLiteral("ru")));
    // English is the language most often switched to: its table is made ready once the window is up.
    QTimer::singleShot(0, this, guard_slot([] { i18n::prepare_language(QStringLiteral("en")); }));
    workspace_profiles = std::make_unique<WorkspaceProfileStore>(state_root, *options.clock, options.folder_remover);
    const QString last_profile_id = workspace_profiles->last_profile_id();
    // The merge comes before the controllers and widgets so that they are built on the profile's
    // values. A failed save is just kept here, since there is no log view to show it in yet.
    const std::exception_ptr merge_unsaved = merge_active_profile_settings(last_profile_id);
    openai_secret_store = std::make_unique<OpenAISecretStore>(state_root);
    gemini_secret_store = std::make_unique<GeminiSecretStore>(state_root);
    anthropic_secret_store = std::make_unique<AnthropicSecretStore>(state_root);
    anthropic_model_catalog = std::make_unique<anthropic::AnthropicModelCatalog>(state_root, options.clock);
    automation_state_store = std::make_unique<AutomationStateStore>(state_root);
    video_batch_store = std::make_unique<VideoBatchStore>(state_root);
    srt_source_store = std::make_unique<SrtSourceStore>(state_root, *options.clock);
    translation_dictionary = std::make_unique<TranslationDictionaryStore>(state_root);

    make_controllers();
    // These states live inside the controllers, so they can be filled no earlier than this. The
    // profile id must be in place before seed_active_profile, which reads it from the session
    // rather than taking it as an argument.
    session->own_state().active_workspace_profile_id = last_profile_id;
    shell->own_state().ui_language = ui_language;
    setWindowTitle(_app_window_title());
    _build_ui();
    guard_wheel_in_scrolled_panels(this);
    i18n::retranslate_tree(this);
    const std::exception_ptr seed_unsaved = seed_active_profile();
    post([this] { shell->_restore_layout_state(); });
    routing->_refresh_translation_action_buttons();
    // With the window as context object, Qt queues an emission from another thread to the window's
    // own thread, so a background job can emit this signal where calling log directly would touch
    // widgets from the wrong thread.
    connect(this, &MainWindow::background_log, this, guard_slot([this](const QString& message) { log(message); }));
    _set_browser_status(QStringLiteral("не запущен"), false);
    session->_set_browser_toggle_state(false);
    log(QStringLiteral("Программа запущена. Browser-only ветка {version}. YouTube Data API отсутствует."),
        {{QStringLiteral("version"), QString::fromUtf8(APP_VERSION)}});
    log(QStringLiteral("Диагностический архив: {path}"), {{QStringLiteral("path"), diagnostics.report_path}});
    // The settings that could not be saved are in force for the session; the user learns of a full
    // disk (unless a store told of it while the window was built).
    tell_disk_full_once(*this, merge_unsaved);
    // Both saves may have met the same full disk; the call above has then set the told mark, and
    // this one opens no second box.
    tell_disk_full_once(*this, seed_unsaved);
    shell->_tell_if_language_table_unreadable();

    shell->start_refreshes();
    _raw_log_heartbeat_timer = new QTimer(this);
    // 300000 ms is five minutes.
    _raw_log_heartbeat_timer->setInterval(300000);
    connect(_raw_log_heartbeat_timer, &QTimer::timeout, this, guard_slot([this] { _write_raw_log_heartbeat(); }));
    _raw_log_heartbeat_timer->start();
}

WindowServices::WindowServices(const QString& root_dir_in, DiagnosticsManager& diagnostics_in, const QString& state_root_in,
                               MainWindowOptions options_in)
    : root_dir(root_dir_in),
      state_root(state_root_in.isEmpty() ? root_dir_in : state_root_in),
      diagnostics(diagnostics_in),
      options(std::move(options_in)) {}

// Defined here and not in the header because deleting the stores needs their complete types, which
// this file includes.
WindowServices::~WindowServices() = default;

// Left to Qt, the central widget would be deleted in the base class destructor, after the members
// holding the controllers are gone, and its handlers could then reach freed objects. Hence the
// explicit order: forget the pointers, delete the tree, release the jobs, and deal with the
// browser worker last.
MainWindow::~MainWindow() {
    // The widget tree goes first, while the controllers and stores its handlers might reach still
    // exist; the attribute pointers are cleared so that nothing reaches a widget being destroyed.
    if (session) session->forget_widgets();
    if (shell) shell->forget_widgets();
    if (routing) routing->forget_widgets();
    if (keys) keys->forget_widgets();
    if (scan) scan->forget_widgets();
    if (run) run->forget_widgets();
    if (dictionary) dictionary->forget_widgets();
    attribute_widgets_.clear();
    // takeCentralWidget hands ownership back to the caller, so the tree has to be deleted here.
    delete takeCentralWidget();
    release_unfinished_workers();
    if (browser::BrowserWorkerInterface* worker = session ? session->own_state().browser_worker : nullptr) {
        // Cleared before the delete, so that code running meanwhile finds no worker in the
        // session's state.
        session->own_state().browser_worker = nullptr;
        // Qt aborts the process when a running thread is destroyed: one still running after the close
        // wait is left to end with the process (it deletes itself should its thread still finish).
        if (!worker->isRunning()) delete worker;
    }
}

// The profile's values are laid over the defaults, not over the current settings, so a key the
// profile lacks returns to its default instead of keeping a value from elsewhere. With defaults
// a=1, b=2 and a profile holding b=5, the store receives a=1, b=5.
std::exception_ptr MainWindow::merge_active_profile_settings(const QString& profile_id) {
    const WorkspaceProfile profile = workspace_profiles->profile(profile_id);
    // A profile without settings changes nothing here; seed_active_profile fills it later from the
    // settings in force.
    if (!profile.settings.is_object() || profile.settings.empty()) return nullptr;
    Json merged = PROFILE_SETTING_DEFAULTS;
    for (auto it = profile.settings.begin(); it != profile.settings.end(); ++it) merged[it.key()] = it.value();
    try {
        settings->update_many(merged);
    } catch (const FileOpError& error) {
        // The merged values are in force for this session; only the file keeps its old content.
        VLOG_ERROR(ui_logger(), "WORKSPACE PROFILE MERGE SAVE FAILED | profile_id=%s | error=%s",
                   profile_id, error.what());
        // The pointer keeps the error alive after this handler ends, which lets the constructor
        // report it much later. Errors of other types are not caught and end the construction.
        return std::current_exception();
    }
    return nullptr;
}

// The counterpart of merge_active_profile_settings: it writes a snapshot of the current settings
// into a profile that has none and leaves a filled profile untouched. The next start then finds
// values to merge.
std::exception_ptr MainWindow::seed_active_profile() {
    const QString& active_id = session->own_state().active_workspace_profile_id;
    const WorkspaceProfile profile = workspace_profiles->profile(active_id);
    if (profile.settings.is_object() && !profile.settings.empty()) return nullptr;
    try {
        workspace_profiles->update_settings(active_id,
                                            WorkspaceProfileStore::snapshot_settings(*settings));
    } catch (const FileOpError& error) {
        // A profile file that could not be read is kept as it is; the session runs on the settings.
        VLOG_ERROR(ui_logger(), "WORKSPACE PROFILE SEED SAVE FAILED | profile_id=%s | error=%s",
                   active_id, error.what());
        return std::current_exception();
    }
    return nullptr;
}

// Each controller receives a window that is still being filled: while the session controller is
// constructed, scan, run, routing, keys and dictionary are null. A constructor must therefore not
// reach for a controller made after it. Wiring waits until the end because connect needs all the
// senders to exist.
void MainWindow::make_controllers() {
    const ControllerFactories& make = options.controllers;
    shell = std::make_unique<WindowShell>(*this);
    session = make.session ? make.session(*this) : std::make_unique<SessionController>(*this);
    scan = make.scan ? make.scan(*this) : std::make_unique<ScanController>(*this);
    // The built-in run controller is a BatchController, held through the RunController type.
    run = make.run ? make.run(*this) : std::make_unique<BatchController>(*this);
    routing = make.routing ? make.routing(*this) : std::make_unique<RoutingController>(*this);
    keys = make.keys ? make.keys(*this) : std::make_unique<KeysController>(*this);
    dictionary = make.dictionary ? make.dictionary(*this) : std::make_unique<DictionaryController>(*this);
    wire_areas();
}

void MainWindow::wire_areas() {
    wire_dictionary();
    // The active profile's settings are back in the store: the controls show them (the route and
    // model combos, then the phase and test checks, each with its signals blocked), then the
    // dictionary follows the profile.
    connect(session.get(), &SessionController::workspace_profile_settings_applied, this, [this] {
        run->show_stored_profile_and_route();
        routing->show_stored_routes();
        keys->_populate_anthropic_model_combos();
        run->show_stored_phase_choice();
        routing->show_stored_test_choices();
        scan->_apply_excluded_languages_visibility();
        scan->refresh_language_selection_summary();
    });
    // Qt calls the slots of one signal in the order they were connected, so this connection has to
    // stay below the previous one for the dictionary to follow after the controls.
    connect(session.get(), &SessionController::workspace_profile_settings_applied, this,
            [this] { dictionary->follow_workspace_profile(); });
    connect(session.get(), &SessionController::batch_selection_changed, this,
            [this] { dictionary->_refresh_dictionary_ai_button_state(); });
    connect(shell.get(), &WindowShell::workspace_tab_changed, this,
            guard_slot([this](int index) { run->workspace_tab_shown(index); }));
    connect(this, &MainWindow::interface_language_applied, this, [this] {
        dictionary->_refresh_dictionary_summary();
        dictionary->_refresh_style_guide_summary();
    });
    wire_shell();
    wire_scan();
    wire_channel();
    wire_run();
    wire_routing();
    wire_keys();
}

// The context is a local that the builders fill and read in turn: a page such as video_tab must
// have been put there before add_tab_page takes it, so calls can't be reordered freely. Pages are
// added in the order their labels are numbered.
void MainWindow::_build_ui() {
    BuildContext context;
    // These two callbacks let a panel of one area embed the dictionary's cards or the key rows
    // without knowing the controller that builds them. They are set before the first builder runs.
    context.build_extras_cards = [this](QFrame* extras, QVBoxLayout* layout) { dictionary->build_cards(extras, layout); };
    context.build_key_rows = [this](QGridLayout* grid, QFrame* content) { keys->_build_key_rows(grid, content); };
    resize(1260, 880);
    setMinimumSize(960, 680);
    shell->build_header(context);
    session->build_connection_panel(context);
    shell->place_connection_section(context);
    session->build_video_tab(context);
    run->build_video_queue_panel(context);
    add_tab_page(context.video_tab, QStringLiteral("1  Видео"));
    run->build_run_settings_panel(context);
    run->build_run_controls_panel(context);
    scan->build_language_table_panel(context);
    run->place_translation_panes(context);
    // The index returned for the new tab goes straight to the run controller.
    run->translation_tab_placed(add_tab_page(context.translation_tab, QStringLiteral("2  Перевод")));
    routing->build_provider_settings_panel(context);
    routing->build_claude_bridge_panel(context);
    add_tab_page(context.settings_tab, QStringLiteral("3  Настройки"));
    shell->build_help_and_footer(context);
    // The window takes ownership of the tree here, so the widgets outlive the context; the
    // destructor takes this same widget back.
    setCentralWidget(context.window_shell);
    // A store that could not save its file while it was opened works on what it read and tries
    // again at its next save. The user learns of a full disk as soon as the log view exists, before
    // the build's own saves meet it.
    tell_disk_full_once(*this, workspace_profiles->unsaved_at_open());
    tell_disk_full_once(*this, translation_dictionary->unsaved_at_open());
    shell->finish_build();
}

// The caller gets a worker without a parent and has to see to its end. A factory from the options
// is given the folder alone; the program's handlers go just to the built-in worker.
browser::BrowserWorkerInterface* MainWindow::make_browser_worker(const QString& profile_dir) const {
    if (options.browser_workers) return options.browser_workers(profile_dir);
    browser::BrowserWorkerOptions worker_options;
    worker_options.handlers = program_worker_handlers();
    return new browser::BrowserWorker(profile_dir, std::move(worker_options));
}

// Registering a name again replaces the earlier widget in the lookup, though that widget keeps its
// property.
void MainWindow::register_attribute(QWidget* widget, const char* name) {
    widget->setProperty(ATTRIBUTE_PROPERTY, QString::fromLatin1(name));
    attribute_widgets_.insert(QString::fromLatin1(name), widget);
}

// Gives null both for an unknown name and for a widget that has since been deleted, since the
// table holds QPointers.
QWidget* MainWindow::attribute_widget(const QString& name) const { return attribute_widgets_.value(name).data(); }

// The adjustments are posted rather than made inside the resize event, and the section heights and
// splitter sizes are requested once those parts have been built.
void MainWindow::resizeEvent(QResizeEvent* event) {
    run_guarded([&] {
        i18n::QMainWindow::resizeEvent(event);
        post([this] { _fit_easy_profile_explanation_height(); });
        if (session && session->connection_section_built()) post([this] { _refresh_compact_section_heights(); });
        if (run->translation_splitter_built()) post([this] { _normalize_localization_splitter_sizes(); });
    });
}

// Accepting stands outside the guarded call, so a failure in the sequence can't keep the window
// open.
void MainWindow::closeEvent(QCloseEvent* event) {
    run_guarded([this] { run_close_sequence(); });
    event->accept();
}

// Each step has its own try block, so a profile that can't be saved still lets the run checkpoint,
// the worker stop and the final report take place. With the default options the two waits allow
// 8000 ms and 3000 ms, about 11 seconds together.
void MainWindow::run_close_sequence() {
    Logger& log = ui_logger();
    VLOG_INFO(log, "MAIN WINDOW CLOSE REQUEST");
    // These flags are set before the worker is stopped, so whatever reacts to its end already
    // reads that the application is closing.
    session->own_state()._application_closing = true;
    session->own_state()._browser_auto_recovery_suppressed = true;
    session->own_state()._youtube_connect_flow_active = false;
    session->own_state()._youtube_connect_background_recovery = false;
    try {
        session->_save_active_workspace_profile();
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Error, exception_text(std::current_exception()), "FINAL WORKSPACE PROFILE SAVE FAILED");
    }
    try {
        run->_window_closing();
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Error, exception_text(std::current_exception()), "RUN CLOSE CHECKPOINT FAILED");
    }
    try {
        if (browser::BrowserWorkerInterface* worker = session->own_state().browser_worker; worker && worker->isRunning()) {
            // A thread that does not end in time leaves its browser to the window to end.
            worker->stop_with_browser(QDeadlineTimer(options.worker_stop_wait_ms));
        }
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Error, exception_text(std::current_exception()), "BROWSER WORKER STOP FAILED");
    }
    try {
        // Running out of time is no error here: jobs still at work are left to
        // release_unfinished_workers in the destructor. A wait of -1 would have no limit.
        thread_pool->waitForDone(options.thread_pool_wait_ms);
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Debug, exception_text(std::current_exception()), "THREAD POOL WAIT FAILED");
    }
    try {
        diagnostics.create_report(QStringLiteral("Завершение программы"));
    } catch (...) {
        VLOG_EXCEPTION(log, LogLevel::Debug, exception_text(std::current_exception()), "FINAL REPORT FAILED");
    }
}

}  // namespace vorlenta
