// The window's runs end to end: the program's real main window in tests/helpers/window_runner on a
// temporary state root, its real browser worker on Debian's chromium against the Studio fixture
// site, and the fake model server in this process, both recording every publication and request.
// The user's part goes in as command lines (connect, select videos, click, answer the boxes).

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <utility>

#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/window_channel_rig.h"
#include "tests/support/window_runner_process.h"
#include "tests/support/json_lines_process.h"

namespace vorlenta::testing {
namespace {

QString video(int place) { return WindowChannelRig::video(place); }

class WindowRunsEndToEnd : public ::testing::Test {
protected:
    // Each language of the video published once on both sides.
    void expect_published_once(const QString& id) {
        for (const QString& code : WindowChannelRig::TARGETS) {
            SCOPED_TRACE((id + QLatin1Char(' ') + code).toStdString());
            EXPECT_EQ(caption_publish_count(rig_.site.server(), id, code), 1);
            EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, code), 1);
            EXPECT_FALSE(caption_metadata_title(rig_.site.server(), id, code).isEmpty());
        }
    }

    WindowChannelRig rig_;
};

TEST_F(WindowRunsEndToEnd, TheWindowAnswersItsCommandsAndConnectsStudio) {
    rig_.site.server().set_state(QStringLiteral("content"), QStringLiteral("dict"));
    WindowRunnerProcess window;
    ASSERT_TRUE(window.start(rig_.settings())) << window.transcript();
    const Json start = window.widget(QStringLiteral("start_button"));
    ASSERT_TRUE(start.is_object()) << window.transcript();
    EXPECT_FALSE(start["text"].get<std::string>().empty());
    EXPECT_TRUE(window.round_trip(QStringLiteral("click no_such_button")));
    ASSERT_FALSE(window.events("error").empty());
    EXPECT_EQ(window.events("error").back()["text"], "no button no_such_button");

    ASSERT_TRUE(rig_.connect(window, 5)) << window.transcript();
    EXPECT_EQ(window.status(QStringLiteral("browser_status")), QStringLiteral("авторизован"));
    ASSERT_TRUE(window.round_trip(QStringLiteral("select fixv000002 fixv000004")));
    const Json next = window.widget(QStringLiteral("review_settings_button"));
    EXPECT_EQ(next["enabled"], true) << window.transcript();
    EXPECT_EQ(next["text"], "Далее: настроить перевод");
    EXPECT_EQ(window.widget(QStringLiteral("video_queue_group"))["hidden"], false);
    EXPECT_TRUE(window.quit()) << window.transcript();
    EXPECT_TRUE(window.exited());
}

// The milliseconds of the first log line holding `fragment` after line `from`, and its index.
std::pair<qint64, int> log_time(const WindowRunnerProcess& window, const QString& fragment, int from = 0) {
    const std::vector<Json> lines = window.events("log");
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (from_utf8(lines[i].value("text", std::string())).contains(fragment)) return {lines[i].value("ms", qint64{0}), i};
    return {-1, -1};
}

// One video, both sides; Studio keeps the French texts from its table through the first pass: the
// confirmation, the phases 400 ms apart, the final retry that publishes them, the summary, the rescan.
TEST_F(WindowRunsEndToEnd, OneVideoBothPhasesWithTheFinalRetry) {
    rig_.prepare_channel();
    const QString id = video(1);
    withhold_caption_metadata_until_captions(rig_.site.server(), id, QStringLiteral("fr"));
    WindowRunnerProcess window;
    // French's withheld publication is given up after a short hold, as Studio's dropped one would be.
    WindowRunnerSettings settings = rig_.settings();
    settings.metadata_publish_hold_seconds = 25.0;
    ASSERT_TRUE(window.start(settings)) << window.transcript();
    ASSERT_TRUE(rig_.connect(window)) << window.transcript();
    ASSERT_TRUE(rig_.open_video(window, id)) << window.transcript();

    window.command(QStringLiteral("click start_button"));
    window.command(QStringLiteral("answer Yes"));
    ASSERT_TRUE(window.wait_for_boxes(2, 360000)) << window.transcript();
    const std::vector<ShownWindowBox> boxes = window.boxes();
    EXPECT_EQ(boxes[0].title, QStringLiteral("Запустить полную локализацию"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Программа выполнит выбранные этапы последовательно в одном запуске:\n\n"
                                                         "• Заголовки и описания: 2 языка\n\n• Субтитры: 2 языка\n\n")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("\n\nПосле заголовков и описаний программа сама перейдёт к субтитрам")));
    window.command(QStringLiteral("answer Ok"));
    ASSERT_TRUE(window.wait_for_log(QStringLiteral("Сканирование завершено: total="), 2)) << window.transcript();

    // Titles, subtitles, then the retry of the French titles, each 400 ms after the phase before.
    const QStringList log = window.log_lines();
    EXPECT_EQ(log.filter(QStringLiteral("Единая очередь: этап ")),
              (QStringList{QStringLiteral("Единая очередь: этап 1/2 — Заголовки и описания, языков: 2."),
                           QStringLiteral("Единая очередь: этап 2/2 — Субтитры, языков: 2."),
                           QStringLiteral("Единая очередь: этап 3/3 — Заголовки и описания — финальная повторная попытка, языков: 1.")}))
        << window.transcript();
    EXPECT_EQ(log.filter(QStringLiteral("FINAL RECONCILIATION START | Заголовки и описания — финальная повторная попытка: 1.")).size(), 1);
    int from = 0;
    for (int phase = 2; phase <= 3; ++phase) {
        const auto [ended, end_index] = log_time(window, QStringLiteral("Этап завершён. Без участия пользователя запускаю следующий"), from);
        const auto [sent, sent_index] = log_time(window, QStringLiteral("Единая очередь: этап %1/").arg(phase), end_index);
        ASSERT_GE(end_index, 0) << phase;
        ASSERT_GT(sent_index, end_index) << phase;
        EXPECT_GE(sent - ended, 390) << phase;
        from = sent_index;
    }

    // The summary after the reset, then the rescan of the video.
    const ShownWindowBox& summary = boxes[1];
    EXPECT_EQ(summary.icon, QStringLiteral("information")) << summary.text.toStdString();
    EXPECT_TRUE(summary.text.startsWith(QStringLiteral("Общий процесс локализации завершён.\n"))) << summary.text.toStdString();
    EXPECT_TRUE(summary.text.contains(QStringLiteral("\nФинальная повторная попытка метаданных: обработан 1 незакрытый язык.")))
        << summary.text.toStdString();
    const QString scanned = QStringLiteral("Сканирование завершено: total=");
    const auto [rescanned, rescan_index] = log_time(window, scanned, log_time(window, scanned).second + 1);
    ASSERT_GE(rescan_index, 0);
    EXPECT_GT(rescanned, window.events("box")[1].value("ms", qint64{0})) << "the rescan follows the summary";
    expect_published_once(id);
    EXPECT_GE(caption_metadata_withheld_count(rig_.site.server(), id, QStringLiteral("fr")), 1);
    // The final retry publishes the French texts the first pass translated and saved: no text is
    // asked of the provider a second time.
    std::map<std::pair<QString, QString>, int> asked;
    for (const ModelRequest& request : rig_.model.requests_of(ModelRequest::Kind::FreeGoogle))
        ++asked[{request.http.query_value(QStringLiteral("tl")), request.http.form_value(QStringLiteral("q"))}];
    EXPECT_FALSE(asked.empty());
    for (const auto& [text, times] : asked) EXPECT_EQ(times, 1) << text.first.toStdString() << ": " << text.second.toStdString();
    EXPECT_TRUE(window.quit()) << window.transcript();
}

// A queue of three, the program killed right after the fixture records video 2's second
// publication, then started again on the same state root: the resume offers video 2 of 3, the queue
// completes, nothing is published twice and video 2's saved texts need no new request.
TEST_F(WindowRunsEndToEnd, AKilledQueueResumesAtItsVideo) {
    rig_.prepare_channel();
    WindowRunnerProcess first;
    std::atomic<int> second_video{0};
    rig_.on_published([&](const QString& v) {
        if (v == video(2) && ++second_video == 2) first.kill_now();
    });
    ASSERT_TRUE(first.start(rig_.settings())) << first.transcript();
    ASSERT_TRUE(rig_.connect(first)) << first.transcript();
    ASSERT_TRUE(rig_.start_queue(first));
    EXPECT_FALSE(first.wait_until([](const std::vector<Json>&) { return false; }, 480000)) << "killed";
    ASSERT_TRUE(first.exited()) << first.transcript();
    rig_.on_published({});
    kill_processes_naming(rig_.state_root);
    ASSERT_EQ(second_video.load(), 2);
    EXPECT_EQ(first.boxes().size(), 1u) << "only the confirmation";
    const Json checkpoint = rig_.stored_queue();
    EXPECT_EQ(checkpoint["active"], true);
    EXPECT_EQ(checkpoint["next_index"], 1);
    const std::size_t requests_before = rig_.model.requests().size();
    EXPECT_GT(rig_.requests_naming(video(2)), 0) << "video 2's texts were translated before the kill";

    WindowRunnerProcess second;
    ASSERT_TRUE(second.start(rig_.settings())) << second.transcript();
    ASSERT_TRUE(rig_.connect(second)) << second.transcript();
    const Json resume = second.widget(QStringLiteral("resume_video_batch_button"));
    EXPECT_EQ(resume["text"], "Продолжить очередь (2/3)") << second.transcript();
    EXPECT_EQ(resume["hidden"], false);
    second.command(QStringLiteral("click resume_video_batch_button"));
    second.command(QStringLiteral("answer Yes"));
    ASSERT_TRUE(second.wait_for_boxes(2, 480000)) << second.transcript();
    const std::vector<ShownWindowBox> boxes = second.boxes();
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("Продолжить с видео 2 из 3?"))) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[1].title, QStringLiteral("Отчёт по очереди видео"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Очередь завершена. Обработано 3 из 3.")) << boxes[1].detailed.toStdString();
    EXPECT_TRUE(boxes[1].detailed.contains(QStringLiteral("Обработано: 3 из 3."))) << boxes[1].detailed.toStdString();
    second.command(QStringLiteral("answer Ok"));
    EXPECT_TRUE(second.quit()) << second.transcript();

    for (int place = 1; place <= 3; ++place) expect_published_once(video(place));
    EXPECT_EQ(rig_.requests_naming(video(2), requests_before), 0) << "the saved texts of video 2";
    const Json report = rig_.last_report();
    int video2_results = 0;
    for (const Json& result : report["results"]) video2_results += result.value("video_id", std::string()) == video(2).toStdString();
    EXPECT_EQ(video2_results, 1) << dump_json(report);
    EXPECT_EQ(rig_.stored_queue()["active"], false);
}

// A stop from the footer while video 2's run publishes: video 2 is recorded stopped, video 3 is
// never opened, nothing is published after the step under way, and the stored queue is inactive.
TEST_F(WindowRunsEndToEnd, AStopFromTheFooterEndsTheQueueDuringVideoTwo) {
    rig_.prepare_channel();
    WindowRunnerProcess window;
    std::atomic<int> second_video{0};
    std::atomic<int> after_stop{0};
    std::atomic<bool> stopped{false};
    rig_.on_published([&](const QString& v) {
        if (v == video(2)) ++second_video;
        if (stopped) ++after_stop;
    });
    ASSERT_TRUE(window.start(rig_.settings())) << window.transcript();
    ASSERT_TRUE(rig_.connect(window)) << window.transcript();
    ASSERT_TRUE(rig_.start_queue(window));
    ASSERT_TRUE(window.wait_until([&](const std::vector<Json>&) { return second_video.load() >= 1; }, 480000)) << window.transcript();
    window.command(QStringLiteral("click easy_footer_stop_button"));
    stopped = true;
    ASSERT_TRUE(window.wait_for_boxes(2, 240000)) << window.transcript();
    const ShownWindowBox report_box = window.boxes()[1];
    EXPECT_EQ(report_box.icon, QStringLiteral("warning"));
    EXPECT_TRUE(report_box.text.startsWith(QStringLiteral("Очередь остановлена. Обработано 1 из 3"))) << report_box.text.toStdString();
    window.command(QStringLiteral("answer Ok"));
    ASSERT_TRUE(window.round_trip(QStringLiteral("echo reported")));
    EXPECT_EQ(window.widget(QStringLiteral("resume_video_batch_button"))["hidden"], true) << window.transcript();
    EXPECT_TRUE(window.quit()) << window.transcript();

    EXPECT_LE(after_stop.load(), 1) << "only the step under way";
    EXPECT_TRUE(rig_.site.requests(QStringLiteral("/video/%1/edit").arg(video(3))).empty());
    EXPECT_TRUE(rig_.site.requests(QStringLiteral("/video/%1/translations").arg(video(3))).empty());
    expect_published_once(video(1));
    const Json report = rig_.last_report();
    ASSERT_EQ(report["results"].size(), 2u) << dump_json(report);
    EXPECT_EQ(report["results"][1]["video_id"], video(2).toStdString());
    EXPECT_EQ(report["results"][1]["cancelled"], true) << dump_json(report);
    EXPECT_EQ(report["cancelled"], true);
    EXPECT_EQ(rig_.stored_queue()["active"], false);
}

}  // namespace
}  // namespace vorlenta::testing
