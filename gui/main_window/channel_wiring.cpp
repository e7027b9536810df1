// What the channel session asks of and tells the other areas of the window: the browser worker's
// signals that the scan, the run, the keys and the dictionary follow; the run's, scan's and shell's
// state it reads; the route, scan and run displays it refreshes while a video opens, the selection
// changes or a profile's settings come back. Beside the window, which knows every area, so that the
// channel folder includes none of them.

#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>

#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include "core/browser/browser_worker_interface.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/gemini/gemini_translation_wire.h"
#include "core/settings/settings.h"
#include "gui/dialogs/widget_helpers.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/channel/browser_session.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/channel/workspace_profile_panel.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/shell/jobs_and_support.h"

namespace vorlenta {

namespace {

using browser::BrowserWorkerInterface;

// The worker's signals that other areas than the channel follow, in the order of the worker's
// signal table, after the channel's own.
void connect_worker_to_areas(MainWindow& window, BrowserWorkerInterface* worker) {
    using W = BrowserWorkerInterface;
    MainWindow* w = &window;
    const auto current = [&window, worker](const char* signal, auto body) {
        return current_worker_slot(window, worker, signal, std::move(body));
    };
    QObject::connect(worker, &W::video_details_loaded, w,
                     current("video_details_loaded", [w](const Json& details) { w->scan->_video_details_loaded(details); }));
    QObject::connect(worker, &W::video_page_ready, w,
                     current("video_page_ready", [w](const QString& video_id) { w->scan->_video_page_ready(video_id); }));
    QObject::connect(worker, &W::translation_rows_loaded, w,
                     current("translation_rows_loaded", [w](const Json& rows, const QString& video_id) {
                         w->scan->_translation_rows_loaded(rows, video_id);
                     }));
    QObject::connect(worker, &W::srt_downloaded, w,
                     current("srt_downloaded", [w](const Json& result) { w->scan->_browser_srt_downloaded(result); }));
    QObject::connect(worker, &W::srt_uploaded, w,
                     current("srt_uploaded", [w](const Json& result) { w->scan->_browser_srt_uploaded(result); }));
    QObject::connect(worker, &W::dictionary_source_progress, w, current("dictionary_source_progress", [w](const Json& record) {
                         w->dictionary->_dictionary_source_progress(record);
                     }));
    QObject::connect(worker, &W::dictionary_sources_collected, w,
                     current("dictionary_sources_collected",
                             [w](const Json& result) { w->dictionary->_dictionary_sources_collected(result); }));
    QObject::connect(worker, &W::openai_usage, w,
                     guard_slot([w](const Json& usage) { w->keys->_record_openai_usage(usage); }));
    QObject::connect(worker, &W::automation_progress, w,
                     current("automation_progress", [w](const Json& record) { w->run->_automation_progress(record); }));
    QObject::connect(worker, &W::automation_finished, w,
                     current("automation_finished", [w](const Json& result) { w->run->_automation_finished(result); }));
    // After every signal the thread emitted: a run it left without an answer ends.
    QObject::connect(worker, &QThread::finished, w, current("finished", [w](auto&&...) { w->run->_worker_thread_ended(); }));
}

void show_video_loading(MainWindow& window, const VideoItem& video, bool batch, const QString& place) {
    MainWindowWidgets& ui = window.ui;
    if (ui.start_button) ui.start_button->setEnabled(false);
    // The title and the id are the user's own: only the template is looked up.
    const QString line_template = QStringLiteral("Видео: {title} ({video_id})");
    const QVariantHash line_values{{QStringLiteral("title"), video.title}, {QStringLiteral("video_id"), video.video_id}};
    if (ui.selected_video_label) {
        i18n::set_formatted_text(ui.selected_video_label, line_template, line_values);
        i18n::set_formatted_tool_tip(ui.selected_video_label, line_template, line_values);
    }
    window.scan->_refresh_srt_source_status();
    if (ui.original_title_label) ui.original_title_label->setText(QStringLiteral("Оригинальное название: загружается…"));
    if (ui.summary_label && batch) {
        i18n::set_formatted_text(
            ui.summary_label,
            QStringLiteral("Очередь видео {place}: загружаю сведения и таблицу языков YouTube Studio…"),
            {{QStringLiteral("place"), place}});
    } else if (ui.summary_label) {
        ui.summary_label->setText(QStringLiteral("Загружаю сведения и таблицу языков YouTube Studio…"));
    }
}

void clear_video_display(MainWindow& window) {
    MainWindowWidgets& ui = window.ui;
    if (window.scan->empty_language_table()) {
        if (ui.selected_video_label) ui.selected_video_label->setText(QStringLiteral("Видео не выбрано"));
        if (ui.original_title_label) ui.original_title_label->setText(QStringLiteral("Оригинальное название: —"));
        if (ui.summary_label) {
            ui.summary_label->setText(QStringLiteral("Подключите выбранный профиль канала и загрузите сведения видео."));
        }
    }
    if (ui.srt_source_status_label) {
        ui.srt_source_status_label->setText(QStringLiteral("Сначала выберите и загрузите сведения видео."));
    }
}

// The route and model combos as the settings store holds them now, each with its signals blocked.
void apply_profile_combos(MainWindow& window) {
    using anthropic::ANTHROPIC_PROVIDER_ID;
    using anthropic::normalize_provider_id;
    using gemini::GEMINI_DEFAULT_MODEL;
    AppSettings& settings = *window.settings;
    const auto text = [&settings](const char* key, const char* fallback) {
        return setting_text_or(settings.get(QString::fromLatin1(key), fallback), QString::fromUtf8(fallback));
    };
    MainWindowWidgets& ui = window.ui;
    const std::array<std::pair<QComboBox*, QString>, 14> combos{{
        {ui.openai_profile_combo, translation_profile_combo_value(setting_text(settings.get(QStringLiteral("translation_profile"), "free")))},
        {ui.title_provider_combo, normalize_provider_id(text("title_translation_provider", "google"), QStringLiteral("google"))},
        {ui.description_provider_combo,
         normalize_provider_id(text("description_translation_provider", "google"), QStringLiteral("google"))},
        {ui.subtitle_provider_combo,
         normalize_provider_id(text("subtitle_translation_provider", "youtube_studio"), QStringLiteral("youtube_studio"))},
        {ui.openai_title_model_combo, text("openai_title_model", "gpt-5.4-mini")},
        {ui.openai_description_model_combo, text("openai_description_model", "gpt-5.4-nano")},
        {ui.openai_subtitle_model_combo, text("openai_subtitle_model", "gpt-5.4-nano")},
        {ui.gemini_model_combo, setting_text_or(settings.get(QStringLiteral("gemini_model"), to_utf8(GEMINI_DEFAULT_MODEL)),
                                                GEMINI_DEFAULT_MODEL)},
        {ui.smart_premium_model_combo, text("smart_premium_model", "gpt-5.4-mini")},
        {ui.smart_reach_model_combo, text("smart_reach_model", "gpt-5.4-nano")},
        {ui.smart_fallback_model_combo, text("smart_google_fallback_model", "gpt-5.4-nano")},
        {ui.english_bridge_combo, text("english_bridge_mode", "auto")},
        {ui.english_bridge_model_combo, text("english_bridge_model", "gpt-5.4-mini")},
        {ui.smart_ai_provider_combo,
         normalize_provider_id(text("smart_ai_provider", "openai"), QStringLiteral("openai")) == ANTHROPIC_PROVIDER_ID
             ? ANTHROPIC_PROVIDER_ID
             : QStringLiteral("openai")},
    }};
    std::vector<std::optional<QSignalBlocker>> blockers(combos.size());
    for (std::size_t i = 0; i < combos.size(); ++i) {
        if (combos[i].first) blockers[i].emplace(combos[i].first);
    }
    for (const auto& [combo, value] : combos) {
        if (combo) RoutingController::_set_combo_data(combo, value);
    }
    window.keys->_populate_anthropic_model_combos();
}

void apply_profile_settings_to_controls(MainWindow& window) {
    apply_profile_combos(window);
    AppSettings& settings = *window.settings;
    MainWindowWidgets& ui = window.ui;
    const std::array<std::tuple<QCheckBox*, const char*, bool>, 4> checks{{
        {ui.metadata_check, "translate_metadata", true},
        {ui.captions_check, "translate_captions", true},
        {ui.safe_single_test_check, "safe_single_language_test", false},
        {ui.show_excluded_languages_check, "show_excluded_languages", false},
    }};
    for (const auto& [check, key, fallback] : checks) {
        if (!check) continue;
        const QSignalBlocker blocker(check);
        check->setChecked(json_truth(settings.get(QString::fromLatin1(key), fallback)));
    }
    window.scan->_apply_excluded_languages_visibility();
    window.routing->_refresh_language_selection_summary();
}

// A run of one video that the closed browser left: its fields reset and its controls back to idle.
void end_run_after_browser_closed(MainWindow& window) {
    using widgets::set_enabled;
    MainWindowWidgets& ui = window.ui;
    set_enabled(ui.start_button, false);
    if (!window.state.automation_running) return;
    window.run->_reset_run_fields();
    set_enabled(ui.metadata_check, true);
    set_enabled(ui.captions_check, true);
    set_enabled(ui.safe_single_test_check, true);
    set_enabled(ui.pause_button, false);
    set_enabled(ui.stop_button, false);
}

VideoQueueWidgets video_queue_widgets(const MainWindowWidgets& ui) {
    VideoQueueWidgets queue;
    queue.selection_label = ui.video_selection_label;
    queue.start_batch_button = ui.start_video_batch_button;
    queue.stop_batch_button = ui.stop_video_batch_button;
    queue.resume_batch_button = ui.resume_video_batch_button;
    queue.review_settings_button = ui.review_settings_button;
    queue.group = ui.video_queue_group;
    queue.table = ui.video_queue_table;
    queue.up_button = ui.video_queue_up_button;
    queue.down_button = ui.video_queue_down_button;
    queue.remove_button = ui.video_queue_remove_button;
    return queue;
}

void fill_questions(MainWindow& w, ChannelNeeds& needs) {
    needs.automation_running = [&w] { return w.state.automation_running; };
    needs.video_batch_running = [&w] { return w.state.video_batch_running; };
    needs.scan_loading = [&w] { return w.scan->scan_loading(); };
    needs.busy_scope = [&w]() -> std::optional<QString> {
        if (!w.state.ui_busy) return std::nullopt;
        return w.state._busy_scope;
    };
    needs.batch_queue_place = [&w] {
        return QString::number(w.state._video_batch_index + 1) + QLatin1Char('/') +
               QString::number(w.state._video_batch_queue.size());
    };
    needs.run_phase_chosen = [&w] {
        return (w.ui.metadata_check && w.ui.metadata_check->isChecked()) ||
               (w.ui.captions_check && w.ui.captions_check->isChecked());
    };
    needs.missing_provider_keys = [&w] { return w.keys->_missing_required_provider_keys(); };
    needs.video_queue_widgets = [&w] { return video_queue_widgets(w.ui); };
}

void fill_commands(MainWindow& w, ChannelNeeds& needs) {
    needs.forget_video_scan = [&w] { w.scan->forget_video_scan(); };
    needs.begin_video_scan = [&w] { w.scan->set_scan_loading(true); };
    needs.forget_srt_operations = [&w] { w.scan->forget_srt_operation(); };
    needs.show_video_loading = [&w](const VideoItem& video, bool batch, const QString& place) {
        show_video_loading(w, video, batch, place);
    };
    needs.show_language_table_loading = [&w] { w.scan->show_language_table_loading(); };
    needs.clear_video_display = [&w] { clear_video_display(w); };
    needs.apply_profile_settings_to_controls = [&w] { apply_profile_settings_to_controls(w); };
    needs.sync_language_table_to_selection = [&w](int count) { w.routing->_sync_language_table_mode(count); };
    needs.refresh_language_selection_summary = [&w] { w.routing->_refresh_language_selection_summary(); };
    needs.refresh_translation_provider_ui = [&w] { w.routing->_refresh_translation_provider_ui(); };
    needs.refresh_translation_actions = [&w] { w.routing->_refresh_translation_action_buttons(); };
    needs.end_running_operation = [&w](const QString& note) { end_running_operation(w, note); };
    needs.place_connection_section = [&w](QWidget* section) {
        if (w.ui.main_splitter) w.ui.main_splitter->addWidget(section);
    };
    needs.bring_into_view = [&w](QWidget* widget) {
        if (w.ui.main_scroll) w.ui.main_scroll->ensureWidgetVisible(widget, 20, 80);
    };
}

}  // namespace

void MainWindow::wire_channel() {
    SessionController* channel = session.get();
    fill_questions(*this, channel->needs);
    fill_commands(*this, channel->needs);
    connect(channel, &SessionController::browser_worker_started, this,
            [this](BrowserWorkerInterface* worker) { connect_worker_to_areas(*this, worker); });
    connect(channel, &SessionController::browser_worker_error, this,
            [this](const QString& message) { dictionary->_browser_error(message); });
    connect(channel, &SessionController::studio_connected, this, [this] { routing->_refresh_translation_provider_ui(); });
    connect(channel, &SessionController::browser_closed_unconnected, this, [this] { end_run_after_browser_closed(*this); });
}

}  // namespace vorlenta
