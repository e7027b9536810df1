// The figures a queue shows agree with one another and with Studio: a video with nothing left to do
// counts the chosen languages Studio holds as already there, and the bar of a stopped queue counts
// the videos its status line and report count. On the real window with a scripted worker.

#include <gtest/gtest.h>

#include "core/base/state_files.h"
#include "gui/main_window/batch_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(BatchCounts, AVideoWithNothingToDoCountsWhatStudioHolds) {
    BatchFixture local;
    MainWindow& w = local.build_batch();
    local.studio->rows = {{"v1", rows_done()}};
    const auto box = answer_box();
    local.begin(1);
    local.wait_ms(200);
    local.wait_ms(350);
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->text, "Очередь завершена. Обработано 1 из 1.");
    const QStringList report = box->detailed.split('\n');
    EXPECT_TRUE(report.contains("   Статус: Уже готово")) << box->detailed.toStdString();
    EXPECT_TRUE(report.contains("   Заголовки/описания: опубликовано 0, уже было 1, недоступно 0, ошибок 0."))
        << box->detailed.toStdString();
    EXPECT_TRUE(report.contains("   Субтитры: создано 0, уже было 1, недоступно 0, ошибок 0.")) << box->detailed.toStdString();
    const Json record = parse_json_utf8(read_bytes(w.video_batch_store->report_json_path).toStdString());
    ASSERT_EQ(record["results"].size(), 1u);
    EXPECT_EQ(record["results"][0]["metadata"], (Json{{"already", {"de"}}}));
    EXPECT_EQ(record["results"][0]["captions"], (Json{{"already", {"de"}}}));
}

// Video 1 done, video 2 stopped in its run: the bar, the status line, the box and the report all
// count one video of three.
TEST(BatchCounts, AStoppedQueueCountsTheSameVideosEverywhere) {
    BatchFixture local;
    MainWindow& w = local.build_batch();
    local.begin(3);
    local.wait_ms(200);
    local.finish_run(false);
    local.wait_ms(350);
    ASSERT_EQ(w.session->own_state().current_video_id, "v2");
    ASSERT_EQ(local.start->starts, (QStringList{"v1", "v2"}));
    local.queue().stop_video_batch();
    const auto box = answer_box();
    local.finish_run(true);
    local.wait_ms(100);
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->text, "Очередь остановлена. Обработано 1 из 3.");
    EXPECT_TRUE(box->detailed.startsWith("Очередь видео остановлена пользователем. Обработано: 1 из 3.")) << box->detailed.toStdString();
    EXPECT_TRUE(local.status_line().startsWith("Очередь остановлена. Обработано 1 из 3.")) << local.status_line().toStdString();
    EXPECT_EQ(local.progress_format(), "Очередь видео: 1 / 3 — остановлена");
    EXPECT_EQ(window_widget<i18n::QProgressBar>(w, "video_batch_progress")->value(), 1);
}

}  // namespace
