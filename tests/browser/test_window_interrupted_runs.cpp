// Runs the window does not finish as planned, end to end: the program's real main window in
// tests/helpers/window_runner on a temporary state root, its real browser worker on Debian's chromium
// against the Studio fixture site, and the fake model server in this process. A queue cut off by the
// window's close, a stop whose answer is held up by a page that does not load, a stop just after a
// publication, and the service browser of a killed program that the next program attaches to.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include "core/base/disk_full.h"
#include "core/browser/browser_worker.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "tests/support/full_file_system.h"
#include "tests/support/json_lines_process.h"
#include "tests/support/latch.h"
#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/temp_state_root.h"
#include "tests/support/window_channel_rig.h"
#include "tests/support/window_runner_process.h"

namespace vorlenta::testing {
namespace {

QString video(int place) { return WindowChannelRig::video(place); }

class WindowInterruptedRuns : public ::testing::Test {
protected:
    // A page held by a test goes on before the site stops.
    ~WindowInterruptedRuns() override { release_.open(); }

    void expect_published_once(const QString& id) {
        for (const QString& code : WindowChannelRig::TARGETS) {
            SCOPED_TRACE((id + QLatin1Char(' ') + code).toStdString());
            EXPECT_EQ(caption_publish_count(rig_.site.server(), id, code), 1);
            EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, code), 1);
        }
    }

    // The window started, Studio connected, the video opened and its run started (its confirmation
    // answered yes); false when the window did not get that far.
    bool start_video_run(WindowRunnerProcess& window, const QString& id) {
        if (!window.start(rig_.settings()) || !rig_.connect(window) || !rig_.open_video(window, id)) return false;
        window.command(QStringLiteral("click start_button"));
        window.command(QStringLiteral("answer Yes"));
        return true;
    }

    // `act` runs on the server's thread when Studio receives the video's first title and
    // description; `count` counts them all.
    void at_first_metadata_publication(const QString& id, std::atomic<int>& count, std::function<void()> act) {
        on_caption_metadata_published(rig_.site.server(), [&count, id, act = std::move(act)](const QString& v, const QString&) {
            if (v == id && count.fetch_add(1) == 0) act();
        });
    }

    // The video's run with `act` at Studio's first title and description, up to its summary box;
    // none when the box did not come.
    std::optional<ShownWindowBox> run_to_summary(WindowRunnerProcess& window, const QString& id, std::atomic<int>& count,
                                                 std::function<void()> act) {
        at_first_metadata_publication(id, count, std::move(act));
        const bool shown = start_video_run(window, id) && window.wait_for_boxes(2, 240000);
        on_caption_metadata_published(rig_.site.server(), {});
        if (!shown) return std::nullopt;
        return window.boxes()[1];
    }

    QString profile() const { return QDir(rig_.state_root).filePath(QStringLiteral("data/browser_profile")); }

    // Whether the guide, which follows the window's state on its own timer, comes to show `title`.
    static bool guide_comes_to(WindowRunnerProcess& window, const QString& title) {
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired();) {
            if (window.widget(QStringLiteral("guide_title_label"))["text"] == title.toStdString()) return true;
        }
        return false;
    }

    Latch release_;
    WindowChannelRig rig_;
};

// The window closed (no Stop) right after Studio recorded video 2's first publication: the stored
// queue resumes at video 2 and names the close; the next program redoes only what video 2 still
// lacked, publishes nothing twice and reports 3 of 3 with the close as the cause of the resume.
TEST_F(WindowInterruptedRuns, AQueueCutOffByTheWindowsCloseResumesFromThatVideo) {
    rig_.prepare_channel();
    WindowRunnerProcess first;
    std::atomic<int> second_video{0};
    rig_.on_published([&](const QString& v) {
        if (v == video(2)) ++second_video;
    });
    ASSERT_TRUE(first.start(rig_.settings())) << first.transcript();
    ASSERT_TRUE(rig_.connect(first)) << first.transcript();
    ASSERT_TRUE(rig_.start_queue(first));
    ASSERT_TRUE(first.wait_until([&](const std::vector<Json>&) { return second_video.load() >= 1; }, 480000)) << first.transcript();
    ASSERT_TRUE(first.quit()) << first.transcript();
    rig_.on_published({});
    const int published_before_close = rig_.publications(video(2));
    ASSERT_GE(published_before_close, 1);

    EXPECT_EQ(first.boxes().size(), 1u) << "only the confirmation: " << first.transcript();
    EXPECT_TRUE(first.log_lines().contains(
        QStringLiteral("VIDEO BATCH INTERRUPTED BY WINDOW CLOSE | video_id=%1 | next_index=1").arg(video(2))))
        << first.transcript();
    EXPECT_TRUE(first.log_lines().filter(QStringLiteral("Общий процесс остановлен пользователем.")).isEmpty()) << first.transcript();
    const Json checkpoint = rig_.stored_queue();
    EXPECT_EQ(checkpoint["active"], true) << dump_json(checkpoint);
    EXPECT_EQ(checkpoint["next_index"], 1);
    ASSERT_EQ(checkpoint["results"].size(), 1u) << dump_json(checkpoint);
    EXPECT_EQ(checkpoint["results"][0]["video_id"], video(1).toStdString());
    EXPECT_EQ(checkpoint["interrupted"], (Json{{"cause", "window_closed"}, {"video_id", video(2).toStdString()}}));

    WindowRunnerProcess second;
    ASSERT_TRUE(second.start(rig_.settings())) << second.transcript();
    ASSERT_TRUE(rig_.connect(second)) << second.transcript();
    EXPECT_EQ(second.widget(QStringLiteral("resume_video_batch_button"))["text"], "Продолжить очередь (2/3)") << second.transcript();
    second.command(QStringLiteral("click resume_video_batch_button"));
    second.command(QStringLiteral("answer Yes"));
    ASSERT_TRUE(second.wait_for_boxes(2, 480000)) << second.transcript();
    const std::vector<ShownWindowBox> boxes = second.boxes();
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("Продолжить с видео 2 из 3?"))) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[1].text, QStringLiteral("Очередь завершена. Обработано 3 из 3.")) << boxes[1].detailed.toStdString();
    const QString& report_text = boxes[1].detailed;
    EXPECT_EQ(report_text.count(QStringLiteral("Прервано закрытием окна; продолжено с этого видео после перезапуска.")), 1)
        << report_text.toStdString();
    EXPECT_FALSE(report_text.contains(QStringLiteral("Остановлено"))) << report_text.toStdString();
    EXPECT_FALSE(report_text.contains(QStringLiteral("ошибок 1"))) << report_text.toStdString();
    second.command(QStringLiteral("answer Ok"));
    EXPECT_TRUE(second.quit()) << second.transcript();

    for (int place = 1; place <= 3; ++place) expect_published_once(video(place));
    const Json report = rig_.last_report();
    ASSERT_EQ(report["results"].size(), 3u) << dump_json(report);
    const Json& resumed = report["results"][1];
    EXPECT_EQ(resumed["video_id"], video(2).toStdString());
    EXPECT_EQ(resumed["resumed_after_close"], true) << dump_json(resumed);
    EXPECT_EQ(resumed["cancelled"], false);
    // What video 2 had published before the close is counted once, beside what was redone: as there,
    // or as done where the close came before its confirmation and its row shows what the run sent.
    const int already = static_cast<int>(resumed["metadata"]["already"].size() + resumed["captions"]["already"].size());
    const int done = static_cast<int>(resumed["metadata"]["done"].size() + resumed["captions"]["done"].size());
    EXPECT_LE(already, published_before_close) << dump_json(resumed);
    EXPECT_EQ(already + done, 4) << dump_json(resumed);
    EXPECT_FALSE(rig_.stored_queue().contains("interrupted"));
    EXPECT_EQ(rig_.stored_queue()["active"], false);
}

// Stop pressed while the run waits for a translations page that the site holds back: no answer can
// come until the page loads, so the window ends the run itself after its wait, says why, and drops
// the worker's late answer once the page is let through.
TEST_F(WindowInterruptedRuns, AStopWithoutAnAnswerEndsTheRunAfterItsWait) {
    rig_.prepare_channel();
    const QString id = video(1);
    WindowRunnerProcess window;
    ASSERT_TRUE(window.start(rig_.settings())) << window.transcript();
    ASSERT_TRUE(rig_.connect(window)) << window.transcript();
    ASSERT_TRUE(rig_.open_video(window, id)) << window.transcript();
    std::atomic<bool> held{false};
    on_caption_page_serving(rig_.site.server(), id, [&](int) {
        if (held.exchange(true)) return;
        release_.wait();
    });

    window.command(QStringLiteral("click start_button"));
    window.command(QStringLiteral("answer Yes"));
    ASSERT_TRUE(window.wait_until([&](const std::vector<Json>&) { return held.load(); }, 240000)) << window.transcript();
    ASSERT_TRUE(window.round_trip(QStringLiteral("click stop_button"))) << window.transcript();
    EXPECT_EQ(window.widget(QStringLiteral("stop_button"))["text"], "■ Останавливаю…") << window.transcript();
    ASSERT_TRUE(window.wait_for_log(QStringLiteral("Остановка: обработчик не ответил за 30 секунд, запуск завершён без его ответа."), 1,
                                    100000))
        << window.transcript();
    ASSERT_TRUE(window.wait_for_boxes(2, 60000)) << window.transcript();
    EXPECT_TRUE(window.boxes()[1].text.startsWith(QStringLiteral("Общий процесс остановлен пользователем."))) << window.transcript();
    window.command(QStringLiteral("answer Ok"));
    // Both languages are left: the guide says so rather than calling the video done.
    EXPECT_TRUE(guide_comes_to(window, QStringLiteral("Перевод остановлен — осталось языков: 2")))
        << window.widget(QStringLiteral("guide_title_label")).dump() << window.transcript();
    const Json stop = window.widget(QStringLiteral("stop_button"));
    EXPECT_EQ(stop["text"], "Остановить");
    EXPECT_EQ(stop["enabled"], false);
    EXPECT_TRUE(window.wait_for_status(QStringLiteral("current_stage_label"),
                                       QStringLiteral("Остановлено пользователем. Можно сразу продолжить оставшиеся переводы."), 30000))
        << window.transcript();

    release_.open();
    EXPECT_TRUE(window.wait_for_log(QStringLiteral("AUTOMATION RESULT IGNORED | reason=no_active_run"), 1, 180000))
        << window.transcript();
    EXPECT_EQ(window.boxes().size(), 2u) << window.transcript();
    EXPECT_TRUE(window.quit()) << window.transcript();
    on_caption_page_serving(rig_.site.server(), id, {});
    EXPECT_EQ(rig_.publications(id), 0);
}

// A program killed while connected leaves its service Chromium on the profile; the next program
// attaches to it and, at its own clean close, ends it as it ends one it started.
TEST_F(WindowInterruptedRuns, ABrowserReattachedAfterAKilledProgramEndsAtTheClose) {
    rig_.site.server().set_state(QStringLiteral("content"), QStringLiteral("dict"));
    WindowRunnerProcess first;
    ASSERT_TRUE(first.start(rig_.settings())) << first.transcript();
    ASSERT_TRUE(rig_.connect(first, 5)) << first.transcript();
    first.kill_now();
    ASSERT_FALSE(first.wait_until([](const std::vector<Json>&) { return false; }, 60000));
    ASSERT_TRUE(first.exited());
    ASSERT_GT(processes_naming(rig_.state_root), 0) << "the killed program's browser runs on";

    WindowRunnerProcess second;
    ASSERT_TRUE(second.start(rig_.settings())) << second.transcript();
    ASSERT_TRUE(rig_.connect(second, 5)) << second.transcript();
    EXPECT_TRUE(second.log_lines().contains(QStringLiteral("Найден уже запущенный служебный браузер — подключаюсь к нему без перезапуска.")))
        << second.transcript();
    ASSERT_TRUE(second.quit()) << second.transcript();
    EXPECT_TRUE(wait_until_no_process_names(rig_.state_root, 30000)) << processes_naming(rig_.state_root) << " left";
}

// The service Chromium killed right after Studio records the first title and description of a
// one-video run: once the browser is back that language's row is read again and shows it published,
// so it counts as published (and is published once); the other language fails with the product's
// browser-gone text, no later phase or retry runs, and the run ends with its summary box, which
// says the browser was lost.
TEST_F(WindowInterruptedRuns, AChromiumKilledWhileALanguagePublishesEndsTheRunWithItsSummary) {
    rig_.prepare_channel();
    const QString id = video(1);
    std::atomic<int> metadata_published{0};
    WindowRunnerProcess window;
    const std::optional<ShownWindowBox> shown =
        run_to_summary(window, id, metadata_published, [profile = profile()] { kill_processes_naming(profile); });
    ASSERT_TRUE(shown) << window.transcript();
    const ShownWindowBox& summary = *shown;
    EXPECT_EQ(summary.title, QStringLiteral("Локализация"));
    EXPECT_EQ(summary.icon, QStringLiteral("warning"));
    // The box says the browser was lost, in place of the line of a run that ended, counts the
    // language the run never began as not started, not as an error, and names the phase that never ran.
    EXPECT_EQ(summary.text, QStringLiteral("Общий процесс прерван: служебный браузер закрыт или неожиданно остановился.\n"
                                           "Заголовки и описания: опубликовано 1, уже было 0, недоступно 0, не начато (запуск "
                                           "прерван) 1, ошибок 0.\n"
                                           "Не запущены этапы: Субтитры."))
        << window.transcript();
    window.command(QStringLiteral("answer Ok"));
    ASSERT_TRUE(window.wait_for_log(QStringLiteral("Сканирование завершено: total="), 2)) << window.transcript();
    EXPECT_TRUE(window.quit()) << window.transcript();

    EXPECT_EQ(metadata_published.load(), 1);
    EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, QStringLiteral("de")), 1);
    EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, QStringLiteral("fr")), 0);
    for (const QString& code : WindowChannelRig::TARGETS) EXPECT_EQ(caption_publish_count(rig_.site.server(), id, code), 0) << code.toStdString();
}

// The user closes the service Chromium the moment Studio receives the first title and description
// of a one-video run. The run does not bring the browser back; that language, whose publication was
// clicked and whose row could not be read, is filed as not confirmed (no error) with the words that
// say so, the other as not reached; no later phase runs and the run ends with its summary. The window
// then brings the browser back in the background and reads that language's row once: it shows what
// the run sent, so the record, the table and the summary box, still open, count it published. The
// saved progress files the other language as not reached, so a window started again on it shows that
// language not started rather than failed.
TEST_F(WindowInterruptedRuns, ABrowserTheUserClosesWhileALanguagePublishesIsReadOnceItIsBack) {
    rig_.prepare_channel();
    const QString id = video(1);
    // The open page shows a publication only long after it: the close always comes first.
    const Json rows = Json::array({Json{{"code", "en"}, {"name", "Английский"}, {"original", true}, {"cell", "published"}},
                                   Json{{"code", "de"}, {"name", "Немецкий"}}, Json{{"code", "fr"}, {"name", "Французский"}}});
    set_caption_spec(rig_.site.server(), id, Json{{"rows", rows}, {"metadata", true}, {"lang", "ru"}, {"metadataMs", 120000}});
    std::atomic<int> metadata_published{0};
    WindowRunnerProcess window;
    const std::optional<ShownWindowBox> shown =
        run_to_summary(window, id, metadata_published, [profile = profile()] { close_browser_naming(profile); });
    ASSERT_TRUE(shown) << window.transcript();
    EXPECT_EQ(shown->title, QStringLiteral("Локализация"));
    // The summary as the run ended, before the read.
    EXPECT_TRUE(window.log_lines().contains(QStringLiteral(
        "Общий процесс прерван: служебный браузер закрыт или неожиданно остановился. | Заголовки и описания: опубликовано 0, "
        "уже было 0, недоступно 0, не подтверждено Studio 1 (браузер закрыт до подтверждения), не начато (запуск прерван) 1, "
        "ошибок 0. | Не запущены этапы: Субтитры.")))
        << window.transcript();
    EXPECT_FALSE(window.log_lines().filter(QStringLiteral("(de): unconfirmed. ") + browser::BROWSER_GONE_UNCONFIRMED_TEXT).isEmpty())
        << window.transcript();
    const QString corrected = QStringLiteral("Общий процесс прерван: служебный браузер закрыт или неожиданно остановился.\n"
                                             "Заголовки и описания: опубликовано 1, уже было 0, недоступно 0, не начато (запуск "
                                             "прерван) 1, ошибок 0.\nНе запущены этапы: Субтитры.");
    ASSERT_TRUE(window.wait_until([&](const std::vector<Json>&) { return window.last_box_text() == corrected; }, 180000))
        << window.last_box_text().toStdString() << window.transcript();
    const QStringList log = window.log_lines();
    const auto first_line = [&log](const QString& start) {
        const auto found = std::find_if(log.begin(), log.end(), [&start](const QString& line) { return line.startsWith(start); });
        return found == log.end() ? -1 : static_cast<int>(found - log.begin());
    };
    const int relaunch = first_line(QStringLiteral("Служебный Chrome закрыт пользователем. Восстанавливаю его в фоне"));
    EXPECT_GE(relaunch, 0) << window.transcript();
    EXPECT_LT(relaunch, first_line(QStringLiteral("Служебный браузер снова доступен: проверяю в Studio языки"))) << window.transcript();
    EXPECT_EQ(log.filter(QStringLiteral("(de) прочитана после возврата браузера: Studio подтвердила публикацию.")).size(), 1)
        << window.transcript();
    // Under the box the guide names what is left of the run: German's subtitles and all of French,
    // which the run never began and which is counted apart.
    EXPECT_TRUE(guide_comes_to(window, QStringLiteral("Перевод прерван: служебный браузер закрыт или остановился — осталось языков: 2, "
                                                      "из них не начато (запуск прерван) 1")))
        << window.widget(QStringLiteral("guide_title_label")).dump() << window.transcript();
    // The table follows the read while the box is open, before any rescan.
    const Json de = window.cells(QStringLiteral("de"));
    const Json fr = window.cells(QStringLiteral("fr"));
    EXPECT_TRUE(QString::fromStdString(de.value("metadata", std::string())).endsWith(QStringLiteral("✓"))) << de.dump();
    // French, which the run never began, is not started rather than failed.
    EXPECT_EQ(QString::fromStdString(fr.value("metadata", std::string())), QStringLiteral("Не начат")) << fr.dump();
    window.command(QStringLiteral("answer Ok"));
    ASSERT_TRUE(window.wait_for_log(QStringLiteral("Сканирование завершено: total="), 2)) << window.transcript();
    EXPECT_TRUE(window.quit()) << window.transcript();

    const Json state =
        parse_json_utf8(read_bytes(QDir(rig_.state_root).filePath(QStringLiteral("data/automation_state.json"))).toStdString());
    EXPECT_EQ(state["metadata_done"], Json::array({"de"})) << dump_json(state);
    EXPECT_EQ(state["metadata_failed"], (Json{{"fr", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}})) << dump_json(state);
    EXPECT_EQ(state["generated_localizations"]["de"]["status"], "published");

    WindowRunnerProcess restarted;
    ASSERT_TRUE(restarted.start(rig_.settings())) << restarted.transcript();
    ASSERT_TRUE(rig_.connect(restarted)) << restarted.transcript();
    ASSERT_TRUE(rig_.open_video(restarted, id)) << restarted.transcript();
    const Json fr_again = restarted.cells(QStringLiteral("fr"));
    EXPECT_EQ(QString::fromStdString(fr_again.value("metadata", std::string())), QStringLiteral("Не начат")) << fr_again.dump();
    EXPECT_TRUE(restarted.quit()) << restarted.transcript();
    EXPECT_EQ(metadata_published.load(), 1);
    EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, QStringLiteral("de")), 1);
    EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, QStringLiteral("fr")), 0);
    for (const QString& code : WindowChannelRig::TARGETS) EXPECT_EQ(caption_publish_count(rig_.site.server(), id, code), 0) << code.toStdString();
}

// Stop pressed the moment Studio receives the first title and description of a one-video run, with
// a page that shows them only 20 s later: the row read at the stop shows nothing yet, so that
// language is filed as not confirmed, neither stopped nor an error, and the summary box says so.
// The browser being there, the window reads that row once the run has ended: it shows what the run
// sent, so the record, the table and the box, still open, count it published, and nothing is
// published twice.
TEST_F(WindowInterruptedRuns, AStopJustAfterAPublicationFilesTheLanguageAsItsRowThenShows) {
    rig_.prepare_channel();
    const QString id = video(1);
    const Json rows = Json::array({Json{{"code", "en"}, {"name", "Английский"}, {"original", true}, {"cell", "published"}},
                                   Json{{"code", "de"}, {"name", "Немецкий"}}, Json{{"code", "fr"}, {"name", "Французский"}}});
    set_caption_spec(rig_.site.server(), id, Json{{"rows", rows}, {"metadata", true}, {"lang", "ru"}, {"metadataMs", 20000}});
    std::atomic<int> metadata_published{0};
    at_first_metadata_publication(id, metadata_published, [] {});
    WindowRunnerProcess window;
    ASSERT_TRUE(start_video_run(window, id)) << window.transcript();
    ASSERT_TRUE(window.wait_until([&](const std::vector<Json>&) { return metadata_published.load() > 0; }, 240000))
        << window.transcript();
    window.command(QStringLiteral("click stop_button"));
    ASSERT_TRUE(window.wait_for_boxes(2, 120000)) << window.transcript();
    on_caption_metadata_published(rig_.site.server(), {});
    // The summary as the run ended, before the read.
    EXPECT_TRUE(window.log_lines().contains(QStringLiteral(
        "Общий процесс остановлен пользователем. | Заголовки и описания: опубликовано 0, уже было 0, недоступно 0, "
        "не подтверждено Studio 1 (запуск остановлен до подтверждения), ошибок 0. | Не запущены этапы: Субтитры.")))
        << window.transcript();
    EXPECT_FALSE(window.log_lines().filter(QStringLiteral("(de): unconfirmed. ") + STOP_UNCONFIRMED_TEXT).isEmpty())
        << window.transcript();
    const QString corrected = QStringLiteral("Общий процесс остановлен пользователем.\n"
                                             "Заголовки и описания: опубликовано 1, уже было 0, недоступно 0, ошибок 0.\n"
                                             "Не запущены этапы: Субтитры.");
    ASSERT_TRUE(window.wait_until([&](const std::vector<Json>&) { return window.last_box_text() == corrected; }, 120000))
        << window.last_box_text().toStdString() << window.transcript();
    const QStringList log = window.log_lines();
    EXPECT_EQ(log.filter(QStringLiteral("Запуск остановлен: проверяю в Studio языки")).size(), 1) << window.transcript();
    EXPECT_EQ(log.filter(QStringLiteral("(de) прочитана после остановки: Studio подтвердила публикацию.")).size(), 1)
        << window.transcript();
    // The table follows the read while the box is open.
    const Json de = window.cells(QStringLiteral("de"));
    EXPECT_TRUE(QString::fromStdString(de.value("metadata", std::string())).endsWith(QStringLiteral("✓"))) << de.dump();
    window.command(QStringLiteral("answer Ok"));
    EXPECT_TRUE(window.quit()) << window.transcript();

    const Json state =
        parse_json_utf8(read_bytes(QDir(rig_.state_root).filePath(QStringLiteral("data/automation_state.json"))).toStdString());
    EXPECT_EQ(state["metadata_done"], Json::array({"de"})) << dump_json(state);
    EXPECT_FALSE(state["metadata_failed"].contains("de")) << dump_json(state);
    EXPECT_EQ(state["generated_localizations"]["de"]["status"], "published");
    EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, QStringLiteral("de")), 1);
    EXPECT_EQ(caption_metadata_publish_count(rig_.site.server(), id, QStringLiteral("fr")), 0);
}

// The data folder's disk fills up once Studio has received the first title and description of a
// one-video run. The run ends like one cut short: its summary box, whose first line names the full
// disk in the user's words, counts that language published and the other as not done, no later
// phase runs, the rescan follows, and the guide asks for space before anything else rather than
// calling the work ready.
TEST_F(WindowInterruptedRuns, ADiskThatFillsUpMidRunEndsTheRunWithItsSummaryAndTheGuideAsksForSpace) {
    const QString data = QDir(rig_.state_root).filePath(QStringLiteral("data"));
    FullFileSystem disk(data);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the worker's run tests cover a full disk";
    rig_.prepare_channel();
    const QString id = video(1);
    std::atomic<int> metadata_published{0};
    at_first_metadata_publication(id, metadata_published, [&disk] { disk.fill(); });
    WindowRunnerProcess window;
    ASSERT_TRUE(start_video_run(window, id)) << window.transcript();
    const auto summary_box = [](const std::vector<Json>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const Json& line) {
            return line.value("event", std::string()) == "box" && line.value("title", std::string()) == "Локализация";
        });
    };
    ASSERT_TRUE(window.wait_until(summary_box, 240000)) << window.transcript();
    on_caption_metadata_published(rig_.site.server(), {});
    QString text;
    for (const ShownWindowBox& box : window.boxes())
        if (box.title == QStringLiteral("Локализация")) text = box.text;
    EXPECT_EQ(text, disk_full_text(QDir(data).filePath(QStringLiteral("automation_state.json"))) +
                        QStringLiteral("\nЗаголовки и описания: опубликовано 1, уже было 0, недоступно 0, не начато (запуск "
                                       "прерван) 1, ошибок 0.\nНе запущены этапы: Субтитры."))
        << window.transcript();
    window.command(QStringLiteral("answer Ok"));
    ASSERT_TRUE(window.wait_for_log(QStringLiteral("Сканирование завершено: total="), 2)) << window.transcript();
    // The summary has told the full disk: the rescan's own failed save tells it no second time.
    for (const ShownWindowBox& box : window.boxes()) EXPECT_NE(box.title, QStringLiteral("Диск заполнен")) << box.text.toStdString();
    // The guide follows the window's state on its own timer.
    bool asks_for_space = false;
    for (QDeadlineTimer deadline(60000); !asks_for_space && !deadline.hasExpired();)
        asks_for_space = window.widget(QStringLiteral("guide_title_label"))["text"] == "Сначала освободите место на диске";
    EXPECT_TRUE(asks_for_space) << window.widget(QStringLiteral("guide_title_label")).dump() << window.transcript();
    EXPECT_TRUE(window.quit()) << window.transcript();

    EXPECT_EQ(metadata_published.load(), 1);
    for (const QString& code : WindowChannelRig::TARGETS) EXPECT_EQ(caption_publish_count(rig_.site.server(), id, code), 0) << code.toStdString();
}

// A queue of three whose first video's disk fills up once Studio has its first title and
// description: no second video opens; the report box opens with the full disk, and the report with
// it gives that video its cut-short status; the guide asks for space. Once there is room again, the
// next program resumes the stored queue at that video and runs the three without publishing
// anything twice.
TEST_F(WindowInterruptedRuns, ADiskThatFillsUpInAQueuesFirstVideoEndsTheQueueAndTheNextStartResumesThere) {
    const QString data = QDir(rig_.state_root).filePath(QStringLiteral("data"));
    FullFileSystem disk(data);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the queue's window tests cover a full disk";
    rig_.prepare_channel();
    std::atomic<int> metadata_published{0};
    at_first_metadata_publication(video(1), metadata_published, [&disk] { disk.fill(); });
    WindowRunnerProcess first;
    ASSERT_TRUE(first.start(rig_.settings())) << first.transcript();
    ASSERT_TRUE(rig_.connect(first)) << first.transcript();
    ASSERT_TRUE(rig_.start_queue(first));
    ASSERT_TRUE(first.wait_for_boxes(2, 240000)) << first.transcript();
    on_caption_metadata_published(rig_.site.server(), {});
    const ShownWindowBox report = first.boxes()[1];
    const QString full = disk_full_text(QDir(data).filePath(QStringLiteral("automation_state.json")));
    EXPECT_EQ(report.title, QStringLiteral("Отчёт по очереди видео"));
    EXPECT_EQ(report.text, full + QStringLiteral("\nОчередь прервана. Обработано 0 из 3, прервано на видео 1.")) << first.transcript();
    EXPECT_TRUE(report.detailed.startsWith(full + QStringLiteral("\nОчередь видео прервана. Обработано: 0 из 3, прервано на видео 1.\n")))
        << report.detailed.toStdString();
    EXPECT_EQ(report.detailed.count(QStringLiteral("Статус: Прервано: диск заполнен")), 1) << report.detailed.toStdString();
    EXPECT_FALSE(report.detailed.contains(QStringLiteral("Статус: Готово"))) << report.detailed.toStdString();
    first.command(QStringLiteral("answer Ok"));
    EXPECT_TRUE(first.log_lines().filter(QStringLiteral("VIDEO BATCH VIDEO START | 2/3")).isEmpty()) << first.transcript();
    bool asks_for_space = false;
    for (QDeadlineTimer deadline(60000); !asks_for_space && !deadline.hasExpired();)
        asks_for_space = first.widget(QStringLiteral("guide_title_label"))["text"] == "Сначала освободите место на диске";
    EXPECT_TRUE(asks_for_space) << first.widget(QStringLiteral("guide_title_label")).dump() << first.transcript();
    EXPECT_TRUE(first.quit()) << first.transcript();
    EXPECT_EQ(rig_.publications(video(2)) + rig_.publications(video(3)), 0);
    EXPECT_EQ(metadata_published.load(), 1);

    ASSERT_TRUE(disk.resize(QStringLiteral("64m")));
    WindowRunnerProcess second;
    ASSERT_TRUE(second.start(rig_.settings())) << second.transcript();
    ASSERT_TRUE(rig_.connect(second)) << second.transcript();
    EXPECT_EQ(second.widget(QStringLiteral("resume_video_batch_button"))["text"], "Продолжить очередь (1/3)") << second.transcript();
    second.command(QStringLiteral("click resume_video_batch_button"));
    second.command(QStringLiteral("answer Yes"));
    ASSERT_TRUE(second.wait_for_boxes(2, 480000)) << second.transcript();
    EXPECT_EQ(second.boxes()[1].text, QStringLiteral("Очередь завершена. Обработано 3 из 3.")) << second.boxes()[1].detailed.toStdString();
    second.command(QStringLiteral("answer Ok"));
    EXPECT_TRUE(second.quit()) << second.transcript();
    for (int place = 1; place <= 3; ++place) expect_published_once(video(place));
}

}  // namespace
}  // namespace vorlenta::testing
