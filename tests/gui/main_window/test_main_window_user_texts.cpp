// The user's own texts in a window that does not speak Russian: a video title (and its id) made of
// words the locale tables know is shown exactly as written in the labels of the opened video, the
// queue lines, the run's progress, the log and the queue's report, also after a language switch;
// only the window's own words around it change language. The session log keeps the Russian line.

#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "support/log_capture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Words of the title that the phrase tables translate ("Браузер", "через"), and a folder name that
// they translate too.
const QString kTitle = QStringLiteral("Как настроить Браузер через прокси");
const QString kSnapshot = QStringLiteral("/tmp/Браузер/снимок.png");

struct UserTextsTest : ::testing::Test {
    BatchFixture fixture;
    MainWindow* window = nullptr;
    void SetUp() override {
        fixture.write_settings({{"ui_language", "en"}});
        window = &fixture.build_batch();
    }
    void TearDown() override { i18n::set_language("ru"); }

    void select_language(const QString& code) const {
        window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(code));
        settle();
    }
    bool logged(const QString& line) const { return fixture.log_lines().contains(line); }
};

TEST_F(UserTextsTest, ATitleOfKnownWordsStaysAsWrittenEverywhereAndAfterASwitch) {
    ASSERT_EQ(window->shell->own_state().ui_language, QStringLiteral("en"));
    // The lookup would change the title: the test shows something.
    ASSERT_NE(i18n::tr(kTitle), kTitle);
    ASSERT_NE(i18n::tr(kSnapshot), kSnapshot);
    LogCapture log;

    fixture.studio->titles = {{"v1", kTitle}};
    fixture.studio->rows = {{"v1", rows_with_work()}};
    fixture.begin(1, kTitle);

    // The queue's line for the video and the opened video's labels.
    fixture.timers->advance(BatchController::FIRST_VIDEO_DELAY_MS);
    EXPECT_EQ(fixture.status_line(), "Video 1/1: " + kTitle + " — loading Studio data…");
    EXPECT_TRUE(logged("VIDEO BATCH VIDEO START | 1/1 | video_id=v1 | title=" + kTitle));
    EXPECT_EQ(log->with_prefix("UI | VIDEO BATCH VIDEO START | 1/1 | video_id=v1 | title=" + kTitle).size(), 1);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->text(), "Video: " + kTitle + " (v1)");
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->toolTip(), "Video: " + kTitle + " (v1)");
    EXPECT_TRUE(logged("Opening the details of video v1 and waiting for Studio to load completely. Queue 1/1."));

    // The page's title, and the queue's line once the run starts.
    fixture.pump();
    ASSERT_EQ(fixture.start->starts, QStringList{"v1"});
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "original_title_label")->text(), "Original title: " + kTitle);
    EXPECT_EQ(fixture.status_line(), "Video 1/1: " + kTitle + " — starting localization…");

    // The run's progress: the title in the queue's line, the worker's message as it wrote it.
    window->run->own_state()._workflow_phases.clear();
    window->run->_automation_progress(Json{{"phase", "metadata"}, {"current", 1}, {"total", 2}, {"name", "German"},
                                           {"code", "de"}, {"status", "done"}, {"message", to_utf8(kTitle)}});
    EXPECT_TRUE(fixture.status_line().startsWith("Video 1/1: " + kTitle + ". ")) << fixture.status_line().toStdString();
    EXPECT_TRUE(logged("Auto-translate [Titles and descriptions] 1/2 German (de): done. " + kTitle));

    // A path the window names.
    window->_browser_diagnostic_created(kSnapshot);
    EXPECT_TRUE(logged("Browser error snapshot: " + kSnapshot));
    EXPECT_EQ(log->with_prefix("UI | Снимок браузерной ошибки: " + kSnapshot).size(), 1);

    // Another language: the window's words change, the title does not.
    select_language(QStringLiteral("de"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->text(), "Video: " + kTitle + " (v1)");
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->toolTip(), "Video: " + kTitle + " (v1)");
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "original_title_label")->text(), "Originaltitel: " + kTitle);
    EXPECT_TRUE(fixture.status_line().startsWith("Video 1/1: " + kTitle + ". ")) << fixture.status_line().toStdString();
    select_language(QStringLiteral("en"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "original_title_label")->text(), "Original title: " + kTitle);

    // The end of the queue: its report in the log and in the box names the title as written.
    auto box = answer_box();
    fixture.finish_run(false);
    fixture.wait_ms(BatchController::NEXT_VIDEO_DELAY_MS);
    ASSERT_TRUE(box->shown);
    EXPECT_TRUE(box->detailed.contains("\n1. " + kTitle + "\n")) << box->detailed.toStdString();
    EXPECT_TRUE(box->detailed.startsWith("The video queue ")) << box->detailed.toStdString();
    const QStringList report_lines = fixture.log_lines().filter(" | 1. " + kTitle + " | ");
    EXPECT_EQ(report_lines.size(), 1) << fixture.log_lines().join('\n').toStdString();
}

// The queue's line while the final state of a video is checked reads in the interface language, and
// changes with it.
TEST_F(UserTextsTest, TheFinalCheckLineOfTheQueueReadsInTheInterfaceLanguage) {
    fixture.studio->titles = {{"v1", kTitle}};
    fixture.studio->rows = {{"v1", rows_with_work()}};
    fixture.begin(1, kTitle);
    fixture.timers->advance(BatchController::FIRST_VIDEO_DELAY_MS);
    fixture.pump();
    ASSERT_EQ(fixture.start->starts, QStringList{"v1"});
    fixture.studio->answer_scans = false;
    fixture.finish_run(false);
    EXPECT_EQ(fixture.status_line(), QStringLiteral("Video 1/1: checking the final Studio state…"));
    select_language(QStringLiteral("ja"));
    EXPECT_EQ(fixture.status_line(), QStringLiteral("動画 1/1: Studio の最終状態を確認しています…"));
}

// The start question lists the queue's titles as written.
TEST_F(UserTextsTest, TheQueueStartQuestionListsTheTitlesAsWritten) {
    fixture.load_videos(2);
    window->session->own_state().videos[1].title = kTitle;
    window->session->own_state()._video_selection_order = {QStringLiteral("v1"), QStringLiteral("v2")};
    window->settings->set("target_language_selection", Json{{"mode", "only"}, {"codes", {"de"}}});
    auto box = answer_box(QMessageBox::No);
    fixture.queue().start_video_batch();
    ASSERT_TRUE(box->shown);
    EXPECT_TRUE(box->text.startsWith("Videos selected: 2.\n\n1. Видео 1\n2. " + kTitle + "\n\nVideos will be processed"))
        << box->text.toStdString();
    EXPECT_FALSE(window->run->own_state().video_batch_running);
}

}  // namespace
