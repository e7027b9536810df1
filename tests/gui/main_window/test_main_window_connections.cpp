// What one area of the window announces reaches the areas that follow it: each case drives the window
// as a user or the browser would and checks what the user then sees in another area's widgets.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "gui/dialogs/language_selection_dialog.h"
#include "gui/main_window/batch_fixture.h"
#include "gui/main_window/run_fixture.h"
#include "gui/main_window/session_fixture.h"
#include "support/log_capture.h"
#include "support/qt_app.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// The real areas a case asks for beside the real session controller: with the routing its provider
// panel decides the run controls' states, with the scan its language table shows the rules.
enum class RealAreas { session, routing, routing_and_scan };

// The window with the real session controller and the areas asked for.
struct ConnectedWindow {
    SessionFixture fixture;
    MainWindow* window = nullptr;

    explicit ConnectedWindow(RealAreas real = RealAreas::session, const Json& settings = Json::object()) {
        if (!settings.empty()) fixture.write_settings(settings);
        MainWindowOptions options = fixture.session_options();
        if (real != RealAreas::session) options.controllers.routing = {};
        if (real == RealAreas::routing_and_scan) options.controllers.scan = {};
        window = &fixture.build(std::move(options));
        settle();
    }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        T* found = window_widget<T>(*window, QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void signal(void (W::*sig)()) {
        fixture.worker()->emit_signal(sig);
        fixture.deliver();
    }
    // The connection check that the user starts and Studio answers.
    void connect_studio() {
        window->session->open_browser_profile();
        signal(&W::studio_ready);
    }
};

// Once Studio answers, the open video's subtitle can be taken from Studio: the provider panel is
// redone with the connection in force.
TEST(WindowConnections, AStudioThatConnectsOffersTheOpenVideosSubtitleDownload) {
    ConnectedWindow w(RealAreas::routing, Json{{"translation_profile", "custom"}, {"subtitle_translation_provider", "openai"}});
    w.window->session->own_state().current_video_id = QStringLiteral("vid001");
    auto* download = w.widget<QPushButton>("download_srt_button");
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(download->isEnabled());

    w.connect_studio();

    ASSERT_TRUE(w.window->session->own_state().browser_authorized);
    EXPECT_TRUE(download->isEnabled());
}

// A browser that goes before Studio answered leaves nothing to start, and the test-mode box that a
// run locked is free again.
TEST(WindowConnections, ABrowserClosedBeforeTheConnectionLocksTheStartAndFreesTheTestMode) {
    ConnectedWindow w;
    w.fixture.routing->start_enabled = true;
    w.window->session->own_state()._browser_auto_recovery_suppressed = true;
    w.connect_studio();
    auto* start = w.widget<QPushButton>("start_button");
    auto* single_test = w.widget<QCheckBox>("safe_single_test_check");
    ASSERT_TRUE(start && single_test);
    start->setEnabled(true);
    // A run that the check was for: its test-mode box is locked.
    w.window->run->own_state().automation_running = true;
    single_test->setEnabled(false);

    w.signal(&W::browser_closed);

    ASSERT_FALSE(w.window->session->own_state().browser_authorized);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(single_test->isEnabled());
}

// Videos chosen in the channel's list are what the dictionary's assistant offers to read.
TEST(WindowConnections, TheDictionaryAssistantCountsTheVideosChosenInTheList) {
    ConnectedWindow w;
    auto* table = w.widget<QTableWidget>("video_table");
    auto* assistant = w.widget<QPushButton>("dictionary_ai_button");
    ASSERT_TRUE(table && assistant);
    for (int i = 1; i <= 3; ++i) {
        w.window->session->own_state().videos.push_back(
            VideoItem{i, QStringLiteral("vid%1").arg(i), QStringLiteral("Ролик %1").arg(i), {}, {}});
    }
    w.window->session->_render_video_table(false);
    const QString alone = assistant->text();

    table->selectionModel()->select(table->model()->index(0, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(2, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    settle();

    EXPECT_EQ(assistant->text(), QStringLiteral("✨ Подобрать словарь с ИИ (2 видео)")) << alone.toStdString();
    table->clearSelection();
    settle();
    EXPECT_EQ(assistant->text(), alone);
}

// A section of the routing's settings that the user folds or unfolds is kept folded or unfolded for
// the next start.
TEST(WindowConnections, TheAdvancedAISectionKeepsItsFoldForTheNextStart) {
    ConnectedWindow w(RealAreas::session, Json{{"section_translator_expanded", true}});
    auto* section = w.widget<CollapsibleSection>("translator_section");
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(section->isExpanded());
    for (const bool shown : {false, true}) {
        section->header_button->click();
        ASSERT_EQ(section->isExpanded(), shown);
        EXPECT_EQ(w.fixture.read_settings().value("section_translator_expanded", Json()), Json(shown));
    }
}

// The translation tab fits its two panes whenever it shows: a controls pane stretched while the tab
// was hidden is brought back to what it holds.
TEST(WindowConnections, TheTranslationTabFitsItsPanesWhenItShows) {
    ConnectedWindow w;
    w.window->resize(1400, 1000);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    auto* tabs = w.widget<QTabWidget>("tabs");
    auto* splitter = w.widget<QSplitter>("localization_splitter");
    ASSERT_TRUE(tabs && splitter);
    const int translation = tabs->indexOf(splitter->parentWidget());
    ASSERT_GT(translation, 0);
    tabs->setCurrentIndex(translation);
    ASSERT_TRUE(process_events_until([&] { return splitter->sizes().value(0) > 0; }));
    settle();
    const int fitted = splitter->sizes().value(0);
    tabs->setCurrentIndex(0);
    settle();
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    splitter->setSizes({total - 100, 100});
    ASSERT_GT(splitter->sizes().value(0), fitted + 100);

    tabs->setCurrentIndex(translation);

    EXPECT_TRUE(process_events_until([&] { return splitter->sizes().value(0) == fitted; }))
        << splitter->sizes().value(0) << " of " << fitted;
}

// The language table's row of `code`: the row one of whose cells reads it; -1 when none does.
int table_row_of(const QTableWidget& table, const QString& code) {
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            if (table.item(row, column) && table.item(row, column)->text() == code) return row;
        }
    }
    return -1;
}

// The table's presets button opens the routing's language choice, and what is chosen there shows
// in the table's ticks at once.
TEST(WindowConnections, TheLanguageTablesPresetsOpenTheChoiceWhoseRuleTheTableThenShows) {
    ConnectedWindow w(RealAreas::routing_and_scan);
    MainWindow& window = *w.window;
    window.scan->sync_language_table_mode(2);
    auto* table = window_widget<QTableWidget>(window, "languages_table");
    ASSERT_NE(table, nullptr);
    const int de = table_row_of(*table, QStringLiteral("de"));
    ASSERT_GE(de, 0);
    for (int column : {3, 4}) ASSERT_EQ(table->item(de, column)->checkState(), Qt::Checked) << column;

    bool opened = false;
    answer_next_modal<LanguageSelectionDialog>([&opened](LanguageSelectionDialog* dialog) {
        opened = true;
        for (int i = 0; i < dialog->list_widget->count(); ++i) {
            QListWidgetItem* item = dialog->list_widget->item(i);
            if (item->text().endsWith(QStringLiteral("\u00B7  de"))) item->setCheckState(Qt::Unchecked);
        }
        dialog->accept();
    });
    window_widget<QPushButton>(window, "language_table_presets")->click();

    ASSERT_TRUE(opened);
    for (int column : {3, 4}) EXPECT_EQ(table->item(de, column)->checkState(), Qt::Unchecked) << column;
    const int fr = table_row_of(*table, QStringLiteral("fr"));
    ASSERT_GE(fr, 0);
    EXPECT_EQ(table->item(fr, 4)->checkState(), Qt::Checked);
}

// While a run goes the channel's video choice and the test-mode box are locked; when it ends they
// are free again.
struct RunConnectionsTest : RunWindowTest {};

TEST_F(RunConnectionsTest, ARunLocksTheVideoChoiceAndTheTestModeUntilItEnds) {
    window->session->own_state().browser_authorized = true;
    window->session->own_state().videos.push_back(VideoItem{1, QStringLiteral("V"), QStringLiteral("Title"), {}, {}});
    auto* load = window_widget<QPushButton>(*window, "load_videos_button");
    auto* open = window_widget<QPushButton>(*window, "open_video_button");
    auto* single_test = window_widget<QCheckBox>(*window, "safe_single_test_check");
    ASSERT_TRUE(load && open && single_test);
    for (QWidget* widget : std::initializer_list<QWidget*>{load, open, single_test}) widget->setEnabled(true);

    ASSERT_TRUE(window->run->start_selected_automation(false));
    for (QWidget* widget : std::initializer_list<QWidget*>{load, open, single_test}) {
        EXPECT_FALSE(widget->isEnabled()) << widget->property(ATTRIBUTE_PROPERTY).toString().toStdString();
    }

    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}});
    fixture.timers->advance(400);
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(false);
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    fixture.answer_box();
    fixture.finished(Json{{"phase", "subtitles"}, {"done", {"de", "fr"}}});
    ASSERT_FALSE(window->run->automation_running());
    for (QWidget* widget : std::initializer_list<QWidget*>{load, open, single_test}) {
        EXPECT_TRUE(widget->isEnabled()) << widget->property(ATTRIBUTE_PROPERTY).toString().toStdString();
    }
}

// The service browser closing before the connection ends a run of one video it left going, and the
// test-mode box is free again; with no run the box stays as it is.
TEST_F(RunConnectionsTest, ABrowserClosedBeforeTheConnectionFreesTheTestModeOfTheRunItEnds) {
    auto* single_test = window_widget<QCheckBox>(*window, "safe_single_test_check");
    ASSERT_TRUE(single_test);
    single_test->setEnabled(false);
    emit window->session->browser_closed_unconnected();
    EXPECT_FALSE(single_test->isEnabled());
    run_state().automation_running = true;
    emit window->session->browser_closed_unconnected();
    EXPECT_FALSE(window->run->automation_running());
    EXPECT_TRUE(single_test->isEnabled());
}

// A finished queue lets go of the videos chosen for it: the list shows none chosen and the queue's
// preview is empty.
TEST(WindowConnections, AFinishedQueueClearsTheChosenVideos) {
    BatchFixture fixture;
    MainWindow& window = fixture.build_batch();
    fixture.studio->rows = {{"v1", rows_done()}, {"v2", rows_done()}};
    fixture.load_videos(2);
    auto* table = window_widget<QTableWidget>(window, "video_table");
    auto* preview = window_widget<QTableWidget>(window, "video_queue_table");
    ASSERT_TRUE(table && preview);
    for (int row : {0, 1}) {
        table->selectionModel()->select(table->model()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    settle();
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 2);
    ASSERT_EQ(preview->rowCount(), 2);
    const std::vector<VideoItem> chosen = window.session->own_state().videos;
    window.video_batch_store->start(batch::video_records(chosen), {}, Json::object());
    fixture.queue()._begin_video_batch(chosen, Json::array(), 0, false);

    const auto report = answer_box();
    for (int step = 0; step < 10 && window.run->video_batch_running(); ++step) fixture.wait_ms(400);
    ASSERT_FALSE(window.run->video_batch_running());
    ASSERT_TRUE(report->shown);

    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(preview->rowCount(), 0);
}

// The session's heartbeat reaches the raw log on the window's own timer.
TEST(WindowConnections, TheHeartbeatTimerWritesTheSessionHeartbeat) {
    ConnectedWindow w;
    QTimer* heartbeat = nullptr;
    for (QTimer* timer : w.window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 300000) heartbeat = timer;
    }
    ASSERT_NE(heartbeat, nullptr);
    ASSERT_TRUE(heartbeat->isActive());
    LogCapture log;
    heartbeat->setInterval(0);
    ASSERT_TRUE(process_events_until([&] { return !log->with_prefix(QStringLiteral("SESSION HEARTBEAT")).isEmpty(); }));
    heartbeat->stop();
    EXPECT_EQ(log->with_prefix(QStringLiteral("SESSION HEARTBEAT")).front(),
              QStringLiteral("SESSION HEARTBEAT | state=idle | video_id=none | workflow_phase=0/0 | report_zip_untouched=true"));
}

}  // namespace
