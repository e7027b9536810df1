// Opening a video: the state of the previous video forgotten, the loading shown everywhere, the
// translation tab in front and `open_video` queued with the bare id; the batch texts; the refusals.
// And what a service browser that closes or asks for a sign-in does to a run or batch waiting on it.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "core/runs/video_batch.h"
#include "gui/main_window/session_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

struct VideoOpeningTest : SessionWindowTest {
    void SetUp() override {
        // The base set-up comes first because the lines after it use the window. Row n then holds
        // the id "idn" and the title "Ролик n", but the number n + 1.
        SessionWindowTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            window->session->own_state().videos.push_back({i + 1, QStringLiteral("id%1").arg(i), QStringLiteral("Ролик %1").arg(i), {}, {}});
        }
        window->session->_render_video_table(false);
    }
    // The commands of the current worker after its open_profile.
    QStringList video_commands() const { return fixture.worker()->commands().filter(QStringLiteral("video")); }
};

TEST_F(VideoOpeningTest, OpeningForgetsThePreviousVideoAndQueuesTheBareId) {
    SessionController::State& state = window->session->own_state();
    ScanController::State& scan_state = window->scan->own_state();
    // Everything an earlier video could have left behind gets a value that differs from the reset
    // one, in the scan state as well as in the table and the start button, so a reset that is
    // skipped shows up below.
    scan_state.current_video_description = QStringLiteral("old");
    scan_state.current_source_language = QStringLiteral("en");
    scan_state.translation_rows = Json::array({{{"code", "de"}}});
    scan_state._pending_caption_targets = Json::array({{{"code", "de"}}});
    scan_state._pending_metadata_targets = Json::array({{{"code", "fr"}}});
    scan_state._pending_metadata_deferred_targets = Json::array({{{"code", "it"}}});
    scan_state._translation_scan_safe = true;
    scan_state._language_table_mode = QStringLiteral("queue");
    window_widget<i18n::QTableWidget>(*window, "languages_table")->setRowCount(3);
    window_widget<i18n::QPushButton>(*window, "start_button")->setEnabled(true);

    window->session->_open_video_item(window->session->own_state().videos[2]);
    EXPECT_EQ(state.current_video_id, QStringLiteral("id2"));
    EXPECT_EQ(state.current_video_title, QStringLiteral("Ролик 2"));
    EXPECT_TRUE(scan_state.current_video_description.isEmpty());
    EXPECT_TRUE(scan_state.current_source_language.isEmpty());
    // The lists must be empty arrays; a null value would not compare equal to Json::array().
    for (const Json* list : {&scan_state.translation_rows, &scan_state._pending_caption_targets, &scan_state._pending_metadata_targets,
                             &scan_state._pending_metadata_deferred_targets}) {
        EXPECT_EQ(*list, Json::array());
    }
    EXPECT_FALSE(scan_state._translation_scan_safe);
    // From here until the data arrives the loading flag is on, and neither opening another video
    // nor starting a run is offered.
    EXPECT_TRUE(scan_state.scan_loading);
    EXPECT_FALSE(window->session->widgets().open_video_button->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "start_button")->isEnabled());
    EXPECT_EQ(window->session->widgets().open_video_button->text(), QStringLiteral("ДОЖДИТЕСЬ ЗАГРУЗКИ ДАННЫХ…"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->text(), QStringLiteral("Видео: Ролик 2 (id2)"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->toolTip(), QStringLiteral("Видео: Ролик 2 (id2)"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "original_title_label")->text(), QStringLiteral("Оригинальное название: загружается…"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "summary_label")->text(), QStringLiteral("Загружаю сведения и таблицу языков YouTube Studio…"));
    // The source SRT line speaks of the video being opened (none stored for it).
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "srt_source_status_label")->text(),
              QStringLiteral("Локальный SRT не назначен. Для OpenAI программа автоматически скачает исходную "
                             "дорожку из YouTube Studio; либо импортируйте любой .srt с компьютера."));
    // The table was in queue mode with three rows. Opening a video switches it back to video mode
    // and empties it, so no language of the previous video stays visible.
    EXPECT_EQ(scan_state._language_table_mode, QStringLiteral("video"));
    EXPECT_EQ(window_widget<i18n::QTableWidget>(*window, "languages_table")->rowCount(), 0);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "languages_count_label")->text(), QStringLiteral("Список языков: загружаю данные YouTube Studio…"));
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 1);
    // A new worker's connection display covers the video one until Studio is ready.
    EXPECT_EQ(window->shell->own_state()._busy_scope, QStringLiteral("connection"));
    EXPECT_TRUE(fixture.log_lines().contains(QStringLiteral("Открываю сведения видео id2 и жду полной загрузки Studio.")));
    ASSERT_NE(fixture.worker(), nullptr);
    EXPECT_EQ(fixture.worker()->calls().back().command, QStringLiteral("open_video"));
    // The payload is the id itself as a JSON string, not an object with named fields as in the
    // list requests.
    EXPECT_EQ(fixture.worker()->calls().back().payload, Json("id2"));

    // With a running worker the video display stays; the same video again reloads it all.
    fixture.worker()->running_answer = true;
    // The flag is cleared by hand because no data was delivered. Otherwise the check after the
    // second open would pass on the value left by the first.
    scan_state.scan_loading = false;
    window->session->_open_video_item(window->session->own_state().videos[2]);
    EXPECT_TRUE(scan_state.scan_loading);
    EXPECT_EQ(window->shell->own_state()._busy_scope, QStringLiteral("video-data"));
    EXPECT_EQ(window->shell->own_state()._busy_message, QStringLiteral("Загружаю данные выбранного видео — шаг 1 из 2…"));
    EXPECT_EQ(window->shell->own_state()._busy_detail, QStringLiteral("Читаю оригинальные название и описание. Ничего нажимать не нужно."));
    // The helper reads the current worker alone, so two entries also show that the second open
    // went to the same running worker and that the repeated id was not skipped.
    EXPECT_EQ(video_commands(), (QStringList{"open_video", "open_video"}));
}

TEST_F(VideoOpeningTest, TheBatchFlagShowsThePositionInTheQueue) {
    // The position shown is the batch index plus one over the queue length, so index 0 of three
    // gives 1/3. The video opened is the second in the list, which shows that the text does not
    // come from its place there.
    window->run->own_state()._video_batch_index = 0;
    window->run->own_state()._video_batch_queue = {window->session->own_state().videos[0], window->session->own_state().videos[1], window->session->own_state().videos[2]};
    // A worker that is already running keeps the connection display away, so the busy message
    // checked below is that of the video.
    window->session->_ensure_browser_worker();
    fixture.worker()->running_answer = true;
    window->session->_open_video_item(window->session->own_state().videos[1], true);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "summary_label")->text(),
              QStringLiteral("Очередь видео 1/3: загружаю сведения и таблицу языков YouTube Studio…"));
    EXPECT_EQ(window->shell->own_state()._busy_message, QStringLiteral("Очередь видео 1/3 — загружаю данные, шаг 1 из 2…"));
    EXPECT_TRUE(fixture.log_lines().contains(
        QStringLiteral("Открываю сведения видео id1 и жду полной загрузки Studio. Очередь 1/3.")));
    EXPECT_EQ(fixture.worker()->calls().back().payload, Json("id1"));
}

TEST_F(VideoOpeningTest, TheButtonAndADoubleClickOpenTheCurrentRowOnly) {
    // Real mouse events are sent further down, so the window must be shown and tall enough for the
    // last row to be reachable.
    window->resize(1400, 1400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->session->own_state().current_video_id = QStringLiteral("kept");

    // No current row: a warning, nothing else.
    QString warning;
    // Arranged before the call, since the warning is modal. The text is copied while the box still
    // exists.
    answer_next_modal<QMessageBox>([&warning](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    window->session->open_selected_video();
    EXPECT_EQ(warning, QStringLiteral("Сначала выберите видео в таблице."));
    EXPECT_EQ(window->session->own_state().current_video_id, QStringLiteral("kept"));
    // No worker was created, so the refusal comes before a browser is started.
    EXPECT_TRUE(fixture.workers.empty());

    // A double click on a cell opens that cell's row (a real one begins with a click).
    i18n::QTableWidget* table = window->session->widgets().video_table;
    table->scrollTo(table->model()->index(3, 2));
    const QRect cell = table->visualRect(table->model()->index(3, 2));
    // A click outside the viewport would not reach the cell. The check separates a layout problem
    // from a double click that does nothing, and prints the geometry if it fails.
    ASSERT_TRUE(table->isVisible() && table->viewport()->rect().contains(cell.center()))
        << table->isVisible() << " " << cell.x() << "," << cell.y() << " " << table->viewport()->height();
    // Counts the table's own signal, so a failure below can be traced to either the mouse events
    // or the opening.
    int doubles = 0;
    QObject::connect(table, &QTableWidget::doubleClicked, [&doubles] { ++doubles; });
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(doubles, 1) << table->currentRow();
    EXPECT_EQ(window->session->own_state().current_video_id, QStringLiteral("id3"));
    ASSERT_NE(fixture.worker(), nullptr);
    // One command for a click and a double click together: the single click selects the row
    // without opening it.
    EXPECT_EQ(video_commands(), QStringList{"open_video"});

    // During a run or a batch neither opens anything, and no box shows.
    for (bool* flag : {&window->run->own_state().automation_running, &window->run->own_state().video_batch_running}) {
        *flag = true;
        // The open above left the button disabled, and a disabled button ignores clicks. Enabling
        // it by hand lets the click through, so the refusal has to come from the running flag.
        window->session->widgets().open_video_button->setEnabled(true);
        // Row 1 is made current, so an open that slipped through would change the id from id3 to
        // id1.
        table->setCurrentCell(1, 0);
        QTest::mouseClick(window->session->widgets().open_video_button, Qt::LeftButton);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(table->model()->index(1, 1)).center());
        EXPECT_EQ(window->session->own_state().current_video_id, QStringLiteral("id3"));
        *flag = false;
    }
    EXPECT_EQ(video_commands(), QStringList{"open_video"});

    // The current row beyond the loaded videos is no video.
    table->setRowCount(6);
    // The table now has six rows for four videos, so row 5 is a valid current row without a list
    // entry. The lookup has to give no value instead of reading past the end.
    table->setCurrentCell(5, 0);
    EXPECT_FALSE(window->session->_selected_video().has_value());
}

// A batch waiting on its open command when the service browser closes, or when Studio asks for a
// sign-in, ends as a worker error ends it, checkpointed, without an error box; the connection flow
// goes on.
TEST_F(VideoOpeningTest, ABrowserThatGoesAwayEndsTheWaitingBatchForResume) {
    const QString line =
        QStringLiteral("Служебный браузер прервал текущую операцию. Запуск остановлен; сохранённый прогресс не потерян.");
    // Both signals run in one window, and the second pass starts from what the first left behind.
    // The flags, the queue and the stored batch are therefore set again each time.
    for (const char* signal : {"browser_closed", "login_required"}) {
        SCOPED_TRACE(signal);
        SessionController::State& state = window->session->own_state();
        ScanController::State& scan_state = window->scan->own_state();
        const Json queued = Json::array({"id0", "id1", "id2"});
        // The stored batch and the running one are set up separately: the store holds the ids for
        // a later resume, the run state holds the videos. Both describe the same queue of three.
        window->video_batch_store->start(queued, state.active_workspace_profile_id);
        window->run->own_state().video_batch_running = true;
        state.browser_authorized = true;
        window->run->own_state()._video_batch_index = 1;
        window->run->own_state()._video_batch_queue = {window->session->own_state().videos[0], window->session->own_state().videos[1], window->session->own_state().videos[2]};
        window->session->_open_video_item(window->session->own_state().videos[1], true);
        // Set after the open, when there is sure to be a worker to set it on.
        fixture.worker()->running_answer = true;
        if (QString::fromUtf8(signal) == QStringLiteral("browser_closed")) {
            fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::browser_closed);
        } else {
            fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::login_required);
        }
        fixture.deliver();
        EXPECT_FALSE(window->run->own_state().video_batch_running);
        EXPECT_FALSE(scan_state.scan_loading);
        // The batch was waiting on index 1, and the checkpoint stays there, so a resume begins
        // with the interrupted video again and does not skip it. The default -1 makes a lost batch
        // fail the check.
        EXPECT_EQ(window->video_batch_store->active().value("next_index", -1), 1);
        EXPECT_TRUE(fixture.log_lines().contains(line));
        EXPECT_TRUE(window->session->widgets().open_video_button->isEnabled());
        if (QString::fromUtf8(signal) == QStringLiteral("browser_closed")) {
            // The background check of the saved login follows.
            EXPECT_TRUE(window->session->own_state()._youtube_connect_flow_active);
            EXPECT_TRUE(window->session->own_state()._youtube_connect_background_recovery);
            // The profile is opened from a timer, so the test moves the fixture's timers by 350
            // rather than waiting. Studio then reports ready, which completes the recovery before
            // the second pass.
            fixture.timers->advance(350);
            EXPECT_EQ(fixture.worker()->commands().back(), QStringLiteral("open_profile"));
            fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::studio_ready);
            fixture.deliver();
        } else {
            EXPECT_TRUE(window->session->own_state().browser_login_pending);
        }
        // The window may still be busy with the connection at this point. What must be gone is the
        // display for loading the video.
        EXPECT_FALSE(window->shell->own_state().ui_busy && window->shell->own_state()._busy_scope == QStringLiteral("video-data"));
    }
}

TEST_F(VideoOpeningTest, ARunWaitingOnItsPhaseEndsWhenTheBrowserCloses) {
    // No video is opened here: the run is put directly into its first phase, index 0, with a
    // running worker and a login, as if it were waiting for the browser.
    window->session->_ensure_browser_worker();
    fixture.worker()->running_answer = true;
    window->session->own_state().browser_authorized = true;
    window->run->own_state().automation_running = true;
    window->run->own_state()._workflow_phase_index = 0;
    window_widget<i18n::QPushButton>(*window, "stop_button")->setEnabled(true);
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::browser_closed);
    fixture.deliver();
    EXPECT_FALSE(window->run->own_state().automation_running);
    // -1 stands for no phase, as 0 is already the first one. The stop button goes off along with
    // it, while the connection flow starts on its own.
    EXPECT_EQ(window->run->own_state()._workflow_phase_index, -1);
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "stop_button")->isEnabled());
    EXPECT_TRUE(window->session->own_state()._youtube_connect_flow_active);

    // A plain open of one video that meets the sign-in keeps its loading state, as before.
    window->session->_open_video_item(window->session->own_state().videos[0]);
    // Neither a run nor a batch is active any more, so the sign-in has nothing to end, and the
    // loading flag set by the open stays on.
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::login_required);
    fixture.deliver();
    EXPECT_TRUE(window->scan->own_state().scan_loading);
}

}  // namespace
