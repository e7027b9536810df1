#include "gui/main_window/shell/busy_display.h"

#include <algorithm>
#include <cmath>

#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"

namespace vorlenta {

QString format_elapsed(double seconds) {
    const long long total = std::max(0LL, std::isfinite(seconds) ? static_cast<long long>(seconds) : 0LL);
    const long long secs = total % 60;
    const long long minutes_total = total / 60;
    const long long hours = minutes_total / 60;
    const long long minutes = minutes_total % 60;
    const auto two = [](long long value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (hours > 0) return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
    return two(minutes) + QLatin1Char(':') + two(secs);
}

QString status_html(const QString& text, std::optional<bool> ok) {
    const char* colour = !ok ? "#a16207" : *ok ? "#147a2d" : "#a12525";
    return QStringLiteral("<span style=\"font-weight:700;color:%1\">%2</span>")
        .arg(QString::fromLatin1(colour), text.toHtmlEscaped());
}

QString busy_markup(const QString& frame, const QString& message, const QString& detail) {
    return QStringLiteral("<b>") + frame + QLatin1Char(' ') + message.toHtmlEscaped() +
           QStringLiteral("</b><br><span style='font-weight:600;color:#355a8a'>") + detail.toHtmlEscaped() +
           QStringLiteral("</span>");
}

QString busy_text(const QString& value, const char* default_source) {
    return strip(value.isEmpty() ? QString::fromUtf8(default_source) : value);
}

QString run_headline_template(bool stop_pending, bool paused) {
    if (stop_pending) return QStringLiteral("■ ОСТАНАВЛИВАЮ — НОВЫЕ ЗАПРОСЫ НЕ ЗАПУСКАЮТСЯ • {elapsed}");
    if (paused) return QStringLiteral("Ⅱ ПЕРЕВОД НА ПАУЗЕ • {elapsed}");
    return QStringLiteral("{frame} ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ • {elapsed}");
}

QString run_frame_title(bool stop_pending, bool paused) {
    if (stop_pending) return QStringLiteral("ОСТАНАВЛИВАЮ — НОВЫЕ ЗАПРОСЫ НЕ ЗАПУСКАЮТСЯ");
    if (paused) return QStringLiteral("ПЕРЕВОД НА ПАУЗЕ");
    return QStringLiteral("ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ");
}

std::optional<const char*> silence_hint(double silence, bool paused) {
    if (paused) return std::nullopt;
    if (silence >= SILENCE_LONG_SECONDS) return SILENCE_LONG_HINT;
    if (silence >= SILENCE_SHORT_SECONDS) return SILENCE_SHORT_HINT;
    return std::nullopt;
}

QString activity_markup(const QString& headline, const QString& note) {
    return QStringLiteral("<b>") + headline.toHtmlEscaped() + QStringLiteral("</b><br><span style='color:#355a4a'>") +
           note.toHtmlEscaped() + QStringLiteral("</span>");
}

// ----- Window methods -----

namespace {

// Sets a boolean style property; re-polishes only when it changed. True when it changed.
bool set_style_flag(QWidget* widget, const char* name, bool value) {
    if (!widget || widget->property(name).toBool() == value) return false;
    widget->setProperty(name, value);
    MainWindow::_repolish_easy_widget(widget);
    return true;
}

// A computed text shown as it is; remembered as the label's source, so a language switch before the
// next recomputation does not bring back an older text.
void show_computed(::QLabel* label, const QString& text) {
    if (!label) return;
    label->setText(text);
    i18n::_remember(label, i18n::KEY_TEXT, text);
}

void apply_footer_progress(::QProgressBar* bar, int total_steps, const ::QProgressBar* run_bar) {
    if (!bar) return;
    const int done = run_bar ? run_bar->value() : 0;
    if (total_steps > 0 && done > 0) {
        bar->setRange(0, std::max(total_steps, 1));
        bar->setValue(std::min(done, total_steps));
    } else {
        bar->setRange(0, 0);
    }
}

}  // namespace

void MainWindow::_show_busy(const QString& message, const QString& detail, const QString& scope) {
    state.ui_busy = true;
    state._busy_scope = strip(scope.isEmpty() ? QStringLiteral("operation") : scope);
    state._busy_message = busy_text(message, BUSY_DEFAULT_MESSAGE);
    state._busy_message_template.clear();
    state._busy_message_values.clear();
    state._busy_detail = busy_text(detail, BUSY_DEFAULT_DETAIL);
    state._busy_frame_index = 0;
    if (ui.busy_group) {
        ui.busy_group->show();
        ui.busy_group->raise();
        ui.busy_group->update();
    }
    for (QWidget* group : {static_cast<QWidget*>(ui.video_activity_group), static_cast<QWidget*>(ui.localization_activity_group)}) {
        if (!group) continue;
        group->show();
        group->update();
    }
    if (ui._busy_timer && !ui._busy_timer->isActive()) ui._busy_timer->start();
    _advance_busy_animation();
    routing->_refresh_translation_action_buttons();
}

void MainWindow::_show_busy(const QString& message_template, const QVariantHash& values, const QString& detail,
                            const QString& scope) {
    _show_busy(i18n::trf_for(message_template, values, QString::fromLatin1(i18n::SOURCE_LANGUAGE)), detail, scope);
    state._busy_message_template = message_template;
    state._busy_message_values = values;
    state._busy_frame_index = 0;
    _advance_busy_animation();
}

void MainWindow::_advance_busy_animation() {
    const QString frame = SPINNER_FRAMES[state._busy_frame_index % SPINNER_FRAMES.size()];
    ++state._busy_frame_index;
    const QString message = state._busy_message_template.isEmpty()
                                ? i18n::tr(state._busy_message)
                                : i18n::trf(state._busy_message_template, state._busy_message_values);
    const QString markup = busy_markup(frame, message, i18n::tr(state._busy_detail));
    for (i18n::QLabel* label : {ui.busy_label, ui.video_activity_label, ui.localization_activity_label}) {
        show_computed(label, markup);
    }
}

void MainWindow::_hide_busy() {
    state.ui_busy = false;
    state._busy_scope.clear();
    if (ui._busy_timer && ui._busy_timer->isActive()) ui._busy_timer->stop();
    if (ui.busy_group) ui.busy_group->hide();
    if (ui.video_activity_group) ui.video_activity_group->hide();
    if (ui.localization_activity_group) {
        ui.localization_activity_group->setVisible(state.automation_running || state.video_batch_running);
    }
    _refresh_workflow_activity_ui();
    routing->_refresh_translation_action_buttons();
}

QString MainWindow::_format_elapsed(double seconds) { return format_elapsed(seconds); }

void MainWindow::_set_easy_footer_running_state(bool running) {
    if (!ui.easy_footer) return;
    set_style_flag(ui.easy_footer, "running", running);
    for (QWidget* widget : {static_cast<QWidget*>(ui.easy_footer_activity_label), static_cast<QWidget*>(ui.easy_footer_progress),
                            static_cast<QWidget*>(ui.easy_footer_pause_button), static_cast<QWidget*>(ui.easy_footer_stop_button)}) {
        if (widget) widget->setVisible(running);
    }
    if (running && ui.easy_footer_action_button) ui.easy_footer_action_button->hide();
    const bool stop_pending = state._workflow_stop_requested;
    if (ui.easy_footer_pause_button) {
        ui.easy_footer_pause_button->setEnabled(running && state.automation_running && !stop_pending);
    }
    if (ui.easy_footer_stop_button) {
        ui.easy_footer_stop_button->setEnabled(running && (state.automation_running || state.video_batch_running) &&
                                               !stop_pending);
    }
    if (!running) {
        if (ui.easy_footer_pause_button) {
            ui.easy_footer_pause_button->setText(QStringLiteral("Пауза"));
            set_style_flag(ui.easy_footer_pause_button, "paused", false);
        }
        if (ui.easy_footer_stop_button) {
            ui.easy_footer_stop_button->setText(QStringLiteral("Остановить"));
            set_style_flag(ui.easy_footer_stop_button, "stopPending", false);
        }
    }
}

void MainWindow::_refresh_workflow_activity_ui() {
    if (!ui.easy_footer) return;
    const bool running = state.automation_running || state.video_batch_running;
    if (!running) {
        state._workflow_paused_at.reset();
        _set_easy_footer_running_state(false);
        if (ui.localization_activity_group) {
            ui.localization_activity_group->setTitle(run_frame_title(false, false));
            if (!state.ui_busy) ui.localization_activity_group->hide();
        }
        // The run's headline goes with the run: the footer shows the next step at once.
        if (state._workflow_footer_shows_run) {
            state._workflow_footer_shows_run = false;
            _refresh_easy_guidance();
        }
        return;
    }
    _set_easy_footer_running_state(true);
    const double now = clock().monotonic();
    double started = now;
    if (state.video_batch_running && state._video_batch_started_at != 0.0) {
        started = state._video_batch_started_at;
    } else if (state._workflow_started_at != 0.0) {
        started = state._workflow_started_at;
    }
    // The clock is held while the run is paused: a pause counts from the first refresh that sees it.
    if (state.automation_paused && !state._workflow_paused_at) state._workflow_paused_at = now;
    if (!state.automation_paused && state._workflow_paused_at) {
        state._workflow_paused_seconds += now - *state._workflow_paused_at;
        state._workflow_paused_at.reset();
    }
    const double shown_now = state._workflow_paused_at.value_or(now);
    const QString elapsed = format_elapsed(shown_now - started - state._workflow_paused_seconds);
    const QString frame = SPINNER_FRAMES[state._workflow_activity_frame % SPINNER_FRAMES.size()];
    ++state._workflow_activity_frame;
    const bool stop_pending = state._workflow_stop_requested;
    const QString headline_template = run_headline_template(stop_pending, state.automation_paused);
    const QVariantHash headline_values{{QStringLiteral("frame"), frame}, {QStringLiteral("elapsed"), elapsed}};
    if (ui.easy_footer_title_label) {
        i18n::set_formatted_text(ui.easy_footer_title_label, headline_template, headline_values);
        state._workflow_footer_shows_run = true;
    }

    if (ui.easy_footer_pause_button) {
        ui.easy_footer_pause_button->setText(state.automation_paused ? QStringLiteral("▶ Продолжить")
                                                                     : QStringLiteral("Ⅱ Пауза"));
        set_style_flag(ui.easy_footer_pause_button, "paused", state.automation_paused && !stop_pending);
    }
    if (ui.easy_footer_stop_button) {
        ui.easy_footer_stop_button->setText(stop_pending ? QStringLiteral("■ Останавливаю…") : QStringLiteral("■ Остановить"));
        set_style_flag(ui.easy_footer_stop_button, "stopPending", stop_pending);
    }

    QString note = strip(state._workflow_activity_note);
    QString shown;
    if (note.isEmpty() && ui.current_stage_label) {
        // The stage line is already in the interface language.
        shown = strip(ui.current_stage_label->text());
    } else {
        shown = i18n::tr(note);
    }
    const double silence = std::max(0.0, now - (state._last_progress_at != 0.0 ? state._last_progress_at : started));
    if (const auto hint = silence_hint(silence, state.automation_paused)) {
        const QString hint_text = i18n::tr(QString::fromUtf8(*hint));
        if (!shown.contains(hint_text)) shown = strip(shown + QLatin1Char(' ') + hint_text);
    }
    if (shown.isEmpty()) shown = i18n::tr(QString::fromUtf8(ACTIVITY_DEFAULT_NOTE));
    show_computed(ui.easy_footer_activity_label, shown);
    apply_footer_progress(ui.easy_footer_progress, state._workflow_total_steps, ui.progress_bar);

    if (ui.localization_activity_group) {
        ui.localization_activity_group->show();
        ui.localization_activity_group->setTitle(run_frame_title(stop_pending, state.automation_paused));
        show_computed(ui.localization_activity_label,
                      activity_markup(i18n::trf(headline_template, headline_values), shown));
        apply_footer_progress(ui.localization_activity_progress, state._workflow_total_steps, ui.progress_bar);
    }
}

void MainWindow::_fit_easy_profile_explanation_height() {
    if (!ui.easy_profile_explanation_label) return;
    ui.easy_profile_explanation_label->setMinimumHeight(20);
    ui.easy_profile_explanation_label->setMaximumHeight(24);
    ui.easy_profile_explanation_label->updateGeometry();
}

void MainWindow::_set_browser_status(const QString& text, std::optional<bool> ok) {
    // The status is a value of the markup, translated as a whole now and after every language switch
    // (a short status is no fragment that a lookup of the whole markup would find).
    if (ui.browser_status) {
        i18n::set_formatted_text(ui.browser_status, _status_html(QStringLiteral("{status}"), ok),
                                 {{QStringLiteral("status"), i18n::phrase(text, {})}});
    }
}

QString MainWindow::_status_html(const QString& text, std::optional<bool> ok) { return status_html(text, ok); }

}  // namespace vorlenta
