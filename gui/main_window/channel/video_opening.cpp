// Opening a video, step 1: the window forgets the previously opened video, shows everywhere that the
// new one is loading, brings the translation tab to the front and queues `open_video`. The worker's
// replies (details, page ready, then the scanned rows) are taken up by the scan controller.

#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/scan/scan_controller.h"

namespace vorlenta {

void forget_video_scan(MainWindowState& state) {
    state.current_video_description.clear();
    state.current_source_language.clear();
    state.translation_rows = Json::array();
    state._pending_caption_targets = Json::array();
    state._pending_metadata_targets = Json::array();
    state._pending_metadata_deferred_targets = Json::array();
    state._translation_scan_safe = false;
}

std::optional<VideoItem> SessionController::_selected_video() const {
    const i18n::QTableWidget* table = window.ui.video_table;
    if (!table) return std::nullopt;
    const int row = table->currentRow();
    if (row < 0 || row >= static_cast<int>(window.state.videos.size())) return std::nullopt;
    return window.state.videos[static_cast<std::size_t>(row)];
}

void SessionController::open_selected_video() {
    if (window.state.automation_running || window.state.video_batch_running) return;
    const std::optional<VideoItem> video = _selected_video();
    if (!video) {
        i18n::QMessageBox::warning(&window, QStringLiteral("Видео"), QStringLiteral("Сначала выберите видео в таблице."));
        return;
    }
    _open_video_item(*video);
}

void SessionController::_open_video_item(const VideoItem& video, bool batch) {
    MainWindowState& state = window.state;
    MainWindowWidgets& ui = window.ui;
    state.current_video_id = video.video_id;
    state.current_video_title = video.title;
    forget_video_scan(state);
    state.scan_loading = true;

    if (ui.open_video_button) ui.open_video_button->setEnabled(false);
    if (ui.start_button) ui.start_button->setEnabled(false);
    if (ui.open_video_button) ui.open_video_button->setText(QStringLiteral("ДОЖДИТЕСЬ ЗАГРУЗКИ ДАННЫХ…"));

    // The title and the id are the user's own: only the template is looked up.
    const QString line_template = QStringLiteral("Видео: {title} ({video_id})");
    const QVariantHash line_values{{QStringLiteral("title"), video.title}, {QStringLiteral("video_id"), video.video_id}};
    if (ui.selected_video_label) {
        i18n::set_formatted_text(ui.selected_video_label, line_template, line_values);
        i18n::set_formatted_tool_tip(ui.selected_video_label, line_template, line_values);
    }
    window.scan->_refresh_srt_source_status();
    if (ui.original_title_label) ui.original_title_label->setText(QStringLiteral("Оригинальное название: загружается…"));

    const QString position = QString::number(state._video_batch_index + 1) + QLatin1Char('/') +
                             QString::number(state._video_batch_queue.size());
    if (ui.summary_label && batch) {
        i18n::set_formatted_text(
            ui.summary_label,
            QStringLiteral("Очередь видео {place}: загружаю сведения и таблицу языков YouTube Studio…"),
            {{QStringLiteral("place"), position}});
    } else if (ui.summary_label) {
        ui.summary_label->setText(QStringLiteral("Загружаю сведения и таблицу языков YouTube Studio…"));
    }
    window._show_busy(batch ? QStringLiteral("Очередь видео {place} — загружаю данные, шаг 1 из 2…")
                            : QStringLiteral("Загружаю данные выбранного видео — шаг 1 из 2…"),
                      {{QStringLiteral("place"), position}},
                      QStringLiteral("Читаю оригинальные название и описание. Ничего нажимать не нужно."),
                      QStringLiteral("video-data"));

    state._language_table_mode = QStringLiteral("video");
    if (ui.languages_table) ui.languages_table->setRowCount(0);
    if (ui.languages_count_label) ui.languages_count_label->setText(QStringLiteral("Список языков: загружаю данные YouTube Studio…"));
    if (ui.tabs) ui.tabs->setCurrentIndex(1);

    _ensure_browser_worker();
    const QVariantHash open_values{{QStringLiteral("video_id"), video.video_id}, {QStringLiteral("position"), position}};
    window.log(batch ? QStringLiteral("Открываю сведения видео {video_id} и жду полной загрузки Studio. Очередь {position}.")
                     : QStringLiteral("Открываю сведения видео {video_id} и жду полной загрузки Studio."),
               open_values);
    state.browser_worker->submit(QStringLiteral("open_video"), Json(to_utf8(video.video_id)));
}

}  // namespace vorlenta
