/*
 * Runs the channel session's side of the service browser, from starting the worker through the
 * YouTube Studio sign-in check to recovery after a close. A connection attempt goes from
 * `open_browser_profile` through `_submit_youtube_connection_check` to the worker, and the answer
 * returns as a signal that lands in `_browser_login_required`, `_browser_studio_ready` or
 * `_browser_closed`. Those slots and the delayed retries share the flags in `state_`: whether a
 * flow is active, whether a login is pending, whether a retry is already scheduled and how many
 * were used. Timers set their flag before they are queued and test the flow again when they fire,
 * because a signal may have ended it in between.
 */
#include "gui/main_window/channel/browser_session.h"

#include <QMessageBox>
#include <QPointer>

#include "core/browser/browser_worker_interface.h"
#include "core/settings/workspace_profiles.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/window_services.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/dialogs/widget_helpers.h"

namespace vorlenta {

using browser::BrowserWorkerInterface;

bool from_current_browser_worker(const SessionController& session, const QPointer<BrowserWorkerInterface>& sender,
                                 const char* signal) {
    // The null test is needed as well as the comparison. After a profile change `browser_worker`
    // is none, and once the old worker is deleted `sender` is null too, so the two would compare
    // equal and a late signal would pass.
    if (!sender || session.own_state().browser_worker != sender) {
        VLOG_DEBUG(ui_logger(), "BROWSER SIGNAL FROM A RELEASED WORKER DROPPED | signal=%s", signal);
        return false;
    }
    return true;
}

void connect_browser_worker(SessionController& session, WindowServices& services, BrowserWorkerInterface* worker) {
    using W = BrowserWorkerInterface;
    QWidget* w = services.window_widget();
    SessionController* s = &session;
    WindowServices* f = &services;
    // Binds the session and worker once, so each connection below names just its signal and body.
    // The lambda itself lives until this function returns; the slots it makes keep a reference to
    // the session, which must outlive them.
    const auto current = [&session, worker](const char* signal, auto body) {
        return current_worker_slot(session, worker, signal, std::move(body));
    };
    QObject::connect(worker, &W::log, w, guard_slot([f](const QString& text) { f->log(text); }));
    // The window handles the error text first, and then listeners of `browser_worker_error` hear
    // of it, so they find whatever `_browser_error` has already changed.
    QObject::connect(worker, &W::error, w, current("error", [s, f](const QString& text) {
                         f->_browser_error(text);
                         emit s->browser_worker_error(text);
                     }));
    QObject::connect(worker, &W::diagnostic_created, w,
                     guard_slot([f](const QString& path) { f->_browser_diagnostic_created(path); }));
    QObject::connect(worker, &W::ready, w, current("ready", [s] { s->_browser_process_ready(); }));
    QObject::connect(worker, &W::login_required, w,
                     current("login_required", [s] { s->_browser_login_required(); }));
    QObject::connect(worker, &W::studio_ready, w, current("studio_ready", [s] { s->_browser_studio_ready(); }));
    QObject::connect(worker, &W::browser_closed, w, current("browser_closed", [s] { s->_browser_closed(); }));
    QObject::connect(worker, &W::videos_loaded, w,
                     current("videos_loaded", [s](const Json& videos, const QString& channel_id, bool complete) {
                         s->_browser_videos_loaded(videos, channel_id, complete);
                     }));
}

// Use this when a worker must exist: it starts one if needed. `submit_to_browser` below never
// starts one.
browser::BrowserWorkerInterface* SessionController::started_browser_worker() {
    _ensure_browser_worker();
    return state_.browser_worker.data();
}

// With no current worker the command is dropped silently, so a caller that needs it carried out
// has to call `started_browser_worker` first.
void SessionController::submit_to_browser(const QString& command, const Json& payload) {
    if (state_.browser_worker) state_.browser_worker->submit(command, payload);
}

void SessionController::_ensure_browser_worker() {
    BrowserWorkerInterface* existing = state_.browser_worker;
    // A running worker is kept without comparing its folder with the active profile, so a profile
    // change has to let the old worker go before this is called. A worker whose thread has stopped
    // is replaced by a new one.
    if (existing && existing->isRunning()) return;
    const QString folder = services.workspace_profiles->browser_profile_dir(state_.active_workspace_profile_id);
    BrowserWorkerInterface* worker = ask(needs.new_browser_worker, folder);
    // Stored before anything is connected, since the slots compare the sender with this pointer
    // and would drop every signal of a worker not yet recorded here.
    state_.browser_worker = worker;
    connect_browser_worker(*this, services, worker);
    // Announced before `start()`, so that the listeners' own connections are in place before the
    // thread can emit anything.
    emit browser_worker_started(worker);
    // Not a child of the window: a thread still running when the window goes must not be destroyed.
    // The worker goes once its thread has finished, after every signal it emitted has been delivered
    // (its own `finished` to the window first: connected before).
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    services._set_browser_status(QStringLiteral("запуск…"), std::nullopt);
    // The scope "connection" is what `_browser_studio_ready` looks for when it decides whether the
    // busy frame is its own to hide.
    services._show_busy(QStringLiteral("Запускаю служебный браузер и подключаю профиль…"),
                        QStringLiteral("Пожалуйста, подождите. Закрывать программу или служебный браузер сейчас не нужно."),
                        QStringLiteral("connection"));
    services.log(QStringLiteral("Запускаю отдельный профиль служебного браузера: {folder}"), {{QStringLiteral("folder"), folder}});
    worker->start();
}

// Means that the thread is up, not that YouTube is connected: authorization is set later, by
// `_browser_studio_ready`.
void SessionController::_browser_process_ready() {
    if (widgets_.show_browser_button) widgets_.show_browser_button->setEnabled(true);
    services.log(QStringLiteral("Браузерный поток готов."));
}

}  // namespace vorlenta

// ----- Connection to YouTube Studio -----

namespace vorlenta {

namespace {

void queue_section_heights(WindowServices& services) {
    // The posted lambda keeps a reference to the services, so they must still exist when it runs.
    services.post([&services] { services._refresh_compact_section_heights(); });
}

void show_connection_header(CollapsibleSection* section, bool connected) {
    if (!section) return;
    section->header_button->setText(connected ? QStringLiteral("✓ 1. YouTube подключён")
                                              : QStringLiteral("1. Подключите YouTube"));
    // Connected means folded, not connected means open. With `connected` true an expanded section
    // is collapsed and a collapsed one is left alone; with false it is the reverse.
    if (section->isExpanded() == connected) section->setExpanded(!connected);
}

using widgets::set_enabled;

}  // namespace

// Records the state and sets the caption, which names the next action rather than the current one:
// a visible window gives «Скрыть браузер». It does not move the window itself.
void SessionController::_set_browser_toggle_state(bool visible) {
    state_.browser_window_visible = visible;
    if (widgets_.show_browser_button) {
        widgets_.show_browser_button->setText(visible ? QStringLiteral("Скрыть браузер")
                                                       : QStringLiteral("Показать браузер"));
    }
}

void SessionController::open_browser_profile() {
    // A second click during a check would reset the retry count and submit another `open_profile`.
    // While a login is pending the click is let through and starts the count again from zero.
    if (state_._youtube_connect_flow_active && !state_.browser_login_pending) {
        services.log(QStringLiteral("Проверка YouTube уже выполняется автоматически; повторный клик не требуется."));
        return;
    }
    // The flow flag has to be set before the call below, which returns at once without it.
    state_._youtube_connect_flow_active = true;
    state_._youtube_connect_background_recovery = false;
    state_._youtube_connect_retry_count = 0;
    state_._youtube_connect_retry_scheduled = false;
    _submit_youtube_connection_check();
}

// Shared by the user's click, the retry after a close and the background recovery. They differ in
// the flags they set beforehand, and the retry count and pending login choose the status text
// here.
void SessionController::_submit_youtube_connection_check() {
    State& state = state_;
    if (!state_._youtube_connect_flow_active) return;
    _ensure_browser_worker();
    _set_browser_toggle_state(false);
    if (widgets_.next_action_label) widgets_.next_action_label->hide();
    // A count above zero means the browser closed during this flow. If a sign-in was under way its
    // window is being restored; otherwise the saved login is being checked again. At zero it is an
    // ordinary first check.
    if (state_._youtube_connect_retry_count > 0 && state_.browser_login_pending) {
        services._set_browser_status(QStringLiteral("восстанавливаю окно входа…"), std::nullopt);
        _update_workspace_profile_status(QStringLiteral("восстанавливаю служебный браузер и продолжаю вход автоматически"));
    } else if (state_._youtube_connect_retry_count > 0) {
        services._set_browser_status(QStringLiteral("восстанавливаю сохранённый вход…"), std::nullopt);
        _update_workspace_profile_status(QStringLiteral("восстанавливаю сохранённый вход YouTube"));
    } else {
        services._set_browser_status(QStringLiteral("проверяю вход…"), std::nullopt);
    }
    if (widgets_.connect_button) widgets_.connect_button->setText(QStringLiteral("Проверяю…"));
    queue_section_heights(services);
    services._show_busy(QStringLiteral("Подключаюсь к YouTube Studio…"),
                        QStringLiteral("Программа сама восстановит служебный браузер и проверит сохранённый вход. "
                                       "Действий от пользователя пока не требуется."),
                        QStringLiteral("connection"));
    // The command may be submitted right after `start()`, before `ready` has arrived. The check
    // asks for a hidden window, in step with the toggle state set above, and carries the attempt
    // number, 0 for the first try and 1 after one close.
    state.browser_worker->submit(QStringLiteral("open_profile"),
                                 Json{{"show", false}, {"_ui_connection_attempt", state_._youtube_connect_retry_count}});
}

// Restores a browser that closed after Studio was connected. `browser_authorized` is left true, so
// a successful recovery is not a first connection in `_browser_studio_ready`: the user's tab is
// not switched and the video list is not loaded again.
void SessionController::_schedule_saved_login_auto_recovery() {
    State& state = state_;
    if (state._application_closing || state_._browser_auto_recovery_suppressed || !state.browser_worker) return;
    if (state_._youtube_connect_flow_active) return;
    state_._youtube_connect_flow_active = true;
    state_._youtube_connect_background_recovery = true;
    state_._youtube_connect_retry_count = 0;
    // Marks the 350 ms timer below as the pending retry. If another close arrives meanwhile,
    // `_browser_closed` raises the count to 1 but queues no second timer, and this one submits the
    // check.
    state_._youtube_connect_retry_scheduled = true;
    state_.browser_window_visible = false;
    _set_browser_toggle_state(false);
    set_enabled(widgets_.show_browser_button, false);
    services._set_browser_status(QStringLiteral("авторизован"), true);
    _update_workspace_profile_status(QStringLiteral("проверяю сохранённый вход YouTube в фоне"));
    if (widgets_.connect_button) {
        widgets_.connect_button->setText(QStringLiteral("Studio подключена"));
        widgets_.connect_button->setEnabled(false);
    }
    show_connection_header(widgets_.connection_section, true);
    services.log(_browser_closed_by_user()
                     ? QStringLiteral("Служебный Chrome закрыт пользователем. Восстанавливаю его в фоне и проверяю сохранённую "
                                      "авторизацию автоматически — повторный клик не требуется.")
                     : QStringLiteral("Служебный Chrome неожиданно остановился. Восстанавливаю его в фоне и проверяю "
                                      "сохранённую авторизацию автоматически — повторный клик не требуется."));
    services.after(350, [this] { _run_saved_login_auto_recovery(); });
}

// The conditions are tested again because 350 ms have passed: a login request clears the
// background flag, a ready Studio ends the flow, and the program may have begun to close.
void SessionController::_run_saved_login_auto_recovery() {
    State& state = state_;
    state_._youtube_connect_retry_scheduled = false;
    if (state_._youtube_connect_flow_active && state_._youtube_connect_background_recovery && !state._application_closing &&
        !state_._browser_auto_recovery_suppressed) {
        _submit_youtube_connection_check();
    }
}

void SessionController::_retry_youtube_connection_after_close() {
    // Cleared before the early return, so that a later close can schedule a retry even when this
    // one finds the flow already ended.
    state_._youtube_connect_retry_scheduled = false;
    if (!state_._youtube_connect_flow_active) return;
    services.log(QStringLiteral("Служебный браузер закрылся во время восстановления. Повторяю проверку "
                                "автоматически ({attempt}/{attempts})."),
                 {{QStringLiteral("attempt"), state_._youtube_connect_retry_count},
                  {QStringLiteral("attempts"), state_._youtube_connect_max_auto_retries}});
    _submit_youtube_connection_check();
}

// Asks the current worker, so it must be called before `_ensure_browser_worker` puts a new one in
// its place. With no worker the answer is false, and the log then speaks of an unexpected stop.
bool SessionController::_browser_closed_by_user() const {
    const BrowserWorkerInterface* worker = state_.browser_worker;
    return worker && worker->last_close_cause() == browser::BrowserCloseCause::ClosedByUser;
}

// A video batch depends on the browser only while the scan is loading. A batch that has got past
// the scan is therefore not ended by a closed browser or a login request.
bool SessionController::_operation_waits_on_browser() const {
    return automation_running() || (video_batch_running() && scan_loading());
}

void SessionController::_end_operation_interrupted_by_browser() {
    const QString line =
        QStringLiteral("Служебный браузер прервал текущую операцию. Запуск остановлен; сохранённый прогресс не потерян.");
    services._hide_busy();
    services.log(line, LogLevel::Warning);
    run_need(needs.end_running_operation, line);
}

// The flow stays active while the user signs in, so a browser closed at this stage goes to the
// retry branch of `_browser_closed`, which sees the pending login and restores the sign-in window.
void SessionController::_browser_login_required() {
    State& state = state_;
    if (_operation_waits_on_browser()) _end_operation_interrupted_by_browser();
    services._hide_busy();
    state.browser_authorized = false;
    state_.browser_login_pending = true;
    // Dropping the background flag also disarms a recovery timer still waiting:
    // `_run_saved_login_auto_recovery` then submits nothing.
    state_._youtube_connect_background_recovery = false;
    state_._youtube_connect_retry_scheduled = false;
    set_enabled(widgets_.connect_button, false);
    services._set_browser_status(QStringLiteral("войдите в Google в открытом служебном браузере"), std::nullopt);
    _set_browser_toggle_state(true);
    _update_workspace_profile_status(QStringLiteral("ожидается вход в Google; продолжение автоматическое"));
    if (widgets_.connect_button) widgets_.connect_button->setText(QStringLiteral("Проверяю…"));
    queue_section_heights(services);
}

void SessionController::_browser_studio_ready() {
    State& state = state_;
    const std::optional<QString> scope = busy_scope();
    // A busy frame with another scope belongs to a different operation and stays up. A missing
    // scope is treated like the connection's own.
    if (!scope || *scope == QStringLiteral("connection")) services._hide_busy();
    // Read before the flag is set on the next line. It is true for a fresh login and also after a
    // retry, since the retry branch of `_browser_closed` clears the authorization.
    const bool first_connection = !state.browser_authorized;
    state.browser_authorized = true;
    state_.browser_login_pending = false;
    state_._youtube_connect_flow_active = false;
    state_._youtube_connect_background_recovery = false;
    state_._youtube_connect_retry_scheduled = false;
    state_._youtube_connect_retry_count = 0;
    set_enabled(widgets_.connect_button, true);
    services._set_browser_status(QStringLiteral("авторизован"), true);
    _remember_login_seen();
    _update_workspace_profile_status(QStringLiteral("YouTube Studio подключена"));
    if (widgets_.connect_button) widgets_.connect_button->setText(QStringLiteral("Studio подключена"));
    set_enabled(widgets_.load_videos_button, true);
    show_connection_header(widgets_.connection_section, true);
    if (first_connection) services.show_tab_page(0);
    queue_section_heights(services);
    _set_browser_toggle_state(false);
    set_enabled(widgets_.show_browser_button, true);
    // Emitted after the flags and buttons are set, so listeners see a connected session.
    emit studio_connected();
    _refresh_video_batch_buttons();
    // Videos load by themselves only on a first connection with an empty list; a list already
    // shown is kept. The closing flag is tested when the timer fires, since the program may start
    // to close within those 250 ms.
    if (first_connection && state_.videos.empty())
        services.after(250, [this] { if (!state_._application_closing) load_videos_browser(); });
}

// Nothing may escape from here: `_browser_studio_ready` calls it midway, and an exception would
// leave the load button, the section header and the `studio_connected` signal behind.
void SessionController::_remember_login_seen() {
    try {
        services.workspace_profiles->mark_login_seen(state_.active_workspace_profile_id);
    } catch (...) {
        // The line still says so for this session; the next connection tries to record it again.
        VLOG_EXCEPTION(ui_logger(), LogLevel::Warning, exception_text(std::current_exception()),
                       "WORKSPACE PROFILE LOGIN MARK NOT SAVED | profile=%s", state_.active_workspace_profile_id);
    }
}

bool SessionController::_login_saved(const WorkspaceProfile& profile) const {
    // A browser folder alone proves nothing: a browser that only reached the sign-in page writes one
    // as well.
    return state_.browser_authorized || !profile.login_seen_at.isEmpty();
}

// A profile that cannot be found counts as having no saved login. Other exceptions go on to the
// caller.
bool SessionController::_active_login_saved() const {
    try {
        return _login_saved(services.workspace_profiles->profile(state_.active_workspace_profile_id));
    } catch (const ProfileLookupError&) {
        return false;
    }
}

// A close has three outcomes, tried in order: retry within the active flow, background recovery of
// a connected session, or a full reset to the unconnected state. An operation that needs the
// browser is ended before any of them.
void SessionController::_browser_closed() {
    State& state = state_;
    if (_operation_waits_on_browser()) _end_operation_interrupted_by_browser();
    const bool was_connected = state.browser_authorized;
    // With a limit of 2, closes at counts 0 and 1 are retried and the third, at count 2, falls
    // through. The first retry clears the authorization, so that third close does not enter the
    // recovery branch below but reaches the reset.
    if (state_._youtube_connect_flow_active && state_._youtube_connect_retry_count < state_._youtube_connect_max_auto_retries) {
        state.browser_authorized = false;
        state_.browser_window_visible = false;
        _set_browser_toggle_state(false);
        set_enabled(widgets_.show_browser_button, false);
        ++state_._youtube_connect_retry_count;
        if (state_.browser_login_pending) {
            services._set_browser_status(QStringLiteral("восстанавливаю окно входа…"), std::nullopt);
            _update_workspace_profile_status(QStringLiteral("восстанавливаю служебный браузер и продолжаю вход автоматически"));
        } else {
            services._set_browser_status(QStringLiteral("восстанавливаю сохранённый вход…"), std::nullopt);
            _update_workspace_profile_status(QStringLiteral("восстанавливаю сохранённый вход YouTube"));
        }
        if (widgets_.connect_button) {
            widgets_.connect_button->setText(QStringLiteral("Проверяю…"));
            widgets_.connect_button->setEnabled(false);
        }
        queue_section_heights(services);
        // One timer at a time: several closes within 450 ms raise the count but lead to a single
        // new check.
        if (!state_._youtube_connect_retry_scheduled) {
            state_._youtube_connect_retry_scheduled = true;
            services.after(450, [this] { _retry_youtube_connection_after_close(); });
        }
        return;
    }
    if (was_connected && !state._application_closing && !state_._browser_auto_recovery_suppressed && state.browser_worker) {
        _schedule_saved_login_auto_recovery();
        return;
    }
    services._hide_busy();
    // Cleared before `_active_login_saved` is asked below, so that answer rests on the profile's
    // recorded login and not on the session that has just ended.
    state.browser_authorized = false;
    state_.browser_login_pending = false;
    state_._youtube_connect_flow_active = false;
    state_._youtube_connect_background_recovery = false;
    state_._youtube_connect_retry_scheduled = false;
    set_enabled(widgets_.connect_button, true);
    _set_browser_toggle_state(false);
    set_enabled(widgets_.show_browser_button, false);
    services._set_browser_status(QStringLiteral("служебный браузер закрыт"), false);
    _update_workspace_profile_status(_active_login_saved() ? QStringLiteral("служебный браузер закрыт; вход сохранён в профиле")
                                                           : QStringLiteral("служебный браузер закрыт"));
    if (widgets_.connect_button) widgets_.connect_button->setText(QStringLiteral("Подключить YouTube"));
    show_connection_header(widgets_.connection_section, false);
    set_enabled(widgets_.load_videos_button, false);
    set_enabled(widgets_.load_more_videos_button, false);
    set_enabled(widgets_.load_all_videos_button, false);
    _refresh_video_batch_buttons();
    // Sent on this path alone; a close that leads to a retry or a recovery returns earlier and is
    // not announced as unconnected.
    emit browser_closed_unconnected();
    services.log(_browser_closed_by_user()
                     ? QStringLiteral("Служебный Chrome закрыт до подтверждённой авторизации. Для продолжения требуется "
                                      "подключение YouTube.")
                     : QStringLiteral("Служебный Chrome неожиданно остановился до подтверждённой авторизации. Для "
                                      "продолжения требуется подключение YouTube."));
}

void SessionController::_browser_start_failed(const QString& reason) {
    State& state = state_;
    state.browser_authorized = false;
    state_.browser_login_pending = false;
    _set_browser_toggle_state(false);
    set_enabled(widgets_.show_browser_button, false);
    services._set_browser_status(QStringLiteral("служебный браузер не запустился"), false);
    if (widgets_.connect_button) widgets_.connect_button->setText(QStringLiteral("Подключить YouTube"));
    show_connection_header(widgets_.connection_section, false);
    set_enabled(widgets_.load_videos_button, false);
    if (widgets_.next_action_label) {
        // The worker's own text, on its first line (a driver's call log follows on the others).
        const QString first_line = reason.section(QLatin1Char('\n'), 0, 0).trimmed();
        const QString advice = QStringLiteral(
            "Что сделать: проверьте, что Google Chrome или Chromium установлен и открывается, закройте его окна с этим "
            "профилем и нажмите «Подключить YouTube» ещё раз. Подробности — в журнале и в отчёте диагностики.");
        if (first_line.isEmpty()) {
            widgets_.next_action_label->setText(advice);
        } else {
            i18n::set_formatted_text(widgets_.next_action_label, QStringLiteral("Причина: {reason}\n{advice}"),
                                     {{QStringLiteral("reason"), first_line}, {QStringLiteral("advice"), i18n::phrase(advice, {})}});
        }
        // The label is built hidden, and the next `_submit_youtube_connection_check` hides it
        // again, so the cause stays up until another attempt.
        widgets_.next_action_label->show();
    }
    _update_workspace_profile_status(QStringLiteral("служебный браузер не запустился"));
    queue_section_heights(services);
}

void SessionController::_studio_unreachable(const QString& detail) {
    const QString advice = QStringLiteral(
        "Не удалось связаться с YouTube Studio. Проверьте подключение к интернету и нажмите «Подключить YouTube» ещё "
        "раз.");
    state_.browser_authorized = false;
    state_.browser_login_pending = false;
    services._set_browser_status(QStringLiteral("нет связи с YouTube Studio"), false);
    if (widgets_.connect_button) {
        widgets_.connect_button->setText(QStringLiteral("Подключить YouTube"));
        widgets_.connect_button->setEnabled(true);
    }
    show_connection_header(widgets_.connection_section, false);
    set_enabled(widgets_.load_videos_button, false);
    _update_workspace_profile_status(QStringLiteral("нет связи с YouTube Studio"));
    queue_section_heights(services);
    services.log(QStringLiteral("YouTube Studio не открылась: {error}"), {{QStringLiteral("error"), detail}}, LogLevel::Error);
    // The flags, buttons and status are settled before the running operation is ended, and the
    // message box comes last, so nothing here waits for the user to dismiss it.
    run_need(needs.end_running_operation, advice);
    i18n::QMessageBox::warning(services.window_widget(), QStringLiteral("YouTube Studio"), advice);
}

void SessionController::toggle_browser_profile() {
    const bool wanted = !state_.browser_window_visible;
    // May start a worker, so a click after the browser thread has stopped brings up a new one
    // instead of using the finished one.
    _ensure_browser_worker();
    browser::BrowserWorkerInterface* worker = state_.browser_worker;
    // The quick way, without a queued command. If it fails, a request to show falls back to
    // `open_profile`, with the caption changed at once; a request to hide only warns and leaves
    // the recorded state as it was.
    if (worker->set_browser_window_visible_immediately(wanted)) {
        _set_browser_toggle_state(wanted);
        services.log(wanted ? QStringLiteral("Служебный браузер показан.")
                            : QStringLiteral("Служебный браузер скрыт за пределы экрана."));
        return;
    }
    if (wanted) {
        worker->submit(QStringLiteral("open_profile"), Json{{"show", true}});
        _set_browser_toggle_state(true);
        return;
    }
    i18n::QMessageBox::warning(services.window_widget(), QStringLiteral("Браузер"), QStringLiteral("Окно служебного браузера пока не найдено."));
}

}  // namespace vorlenta
