// Opening a video, step 1: the window forgets the previously opened video, shows everywhere that the
// new one is loading, brings the translation tab to the front and queues `open_video`. The worker's
// replies (details, page ready, then the scanned rows) are taken up by the scan controller.

#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

// The current row is the one with keyboard focus, which with several rows selected need not be the
// first of the queue. It indexes `state_.videos` directly, so table rows and list must run in the
// same order. No table, no current row (-1) or a row past the list gives nullopt; otherwise the
// caller gets a copy.
std::optional<VideoItem> SessionController::_selected_video() const {
    const i18n::QTableWidget* table = widgets_.video_table;
    if (!table) return std::nullopt;
    const int row = table->currentRow();
    if (row < 0 || row >= static_cast<int>(state_.videos.size())) return std::nullopt;
    return state_.videos[static_cast<std::size_t>(row)];
}

// A double click on the table lands here too, so the checks for running work stand here and not
// only in the button's enabled state.
void SessionController::open_selected_video() {
    if (automation_running() || video_batch_running()) return;
    const std::optional<VideoItem> video = _selected_video();
    if (!video) {
        i18n::QMessageBox::warning(services.window_widget(), QStringLiteral("Видео"), QStringLiteral("Сначала выберите видео в таблице."));
        return;
    }
    _open_video_item(*video);
}

// Takes the head of the stored queue order, not the current row; with nothing chosen it returns
// without a message.
void SessionController::open_first_chosen_video() {
    const std::vector<VideoItem> videos = _selected_videos_for_batch();
    if (!videos.empty()) _open_video_item(videos.front());
}

void SessionController::_open_video_item(const VideoItem& video, bool batch) {
    State& state = state_;
    state.current_video_id = video.video_id;
    state.current_video_title = video.title;
    run_need(needs.forget_video_scan);
    run_need(needs.begin_video_scan);

    const QString position = ask(needs.batch_queue_place);
    if (widgets_.open_video_button) widgets_.open_video_button->setEnabled(false);
    if (widgets_.open_video_button) widgets_.open_video_button->setText(QStringLiteral("ДОЖДИТЕСЬ ЗАГРУЗКИ ДАННЫХ…"));
    run_need(needs.show_video_loading, video, batch, position);
    services._show_busy(batch ? QStringLiteral("Очередь видео {place} — загружаю данные, шаг 1 из 2…")
                              : QStringLiteral("Загружаю данные выбранного видео — шаг 1 из 2…"),
                        {{QStringLiteral("place"), position}},
                        QStringLiteral("Читаю оригинальные название и описание. Ничего нажимать не нужно."),
                        QStringLiteral("video-data"));

    run_need(needs.show_language_table_loading);
    services.show_tab_page(1);

    // Must precede the submit below, which dereferences `browser_worker`. The request goes last,
    // when the state and the loading texts already belong to this video.
    _ensure_browser_worker();
    const QVariantHash open_values{{QStringLiteral("video_id"), video.video_id}, {QStringLiteral("position"), position}};
    services.log(batch ? QStringLiteral("Открываю сведения видео {video_id} и жду полной загрузки Studio. Очередь {position}.")
                       : QStringLiteral("Открываю сведения видео {video_id} и жду полной загрузки Studio."),
                 open_values);
    // The request carries the ID alone, as a JSON string; the title stays in `state_`.
    state.browser_worker->submit(QStringLiteral("open_video"), Json(to_utf8(video.video_id)));
}

}  // namespace vorlenta
