// Both watchdogs against real hung calls: a navigation to a Studio root that never answers is broken
// by the connection watchdog and open_profile is tried again, also when another tab is closed
// meanwhile, which does not bring the restart forward; a caption step that hangs is broken by the
// stall watchdog and the run resumes; a browser closed under open_profile again and again is retried
// twice, then announced.

#include <QThread>

#include <gtest/gtest.h>

#include "core/base/windows_native.h"
#include "core/net/http_client.h"
#include "tests/support/browser_worker_rig.h"
#include "tests/support/scripted_handlers.h"

namespace vorlenta::testing {
namespace {

using browser::BrowserWorker;

// Waits until the hung Studio root has been asked for `count` times.
bool wait_for_hung_root(WorkerRig& rig, std::size_t count) {
    return rig.wait_until([&] { return rig.site().requests(QStringLiteral("/")).size() >= count; });
}

TEST(BrowserWorkerWatchdogs, TheConnectionWatchdogBreaksAHungOpenProfile) {
    WorkerRig rig;
    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1);
    rig.site().set_studio_root_hangs(true);
    worker.submit(QStringLiteral("open_profile"), Json{{"show", false}});
    ASSERT_TRUE(wait_for_hung_root(rig, 1));
    rig.site().set_studio_root_hangs(false);  // the retry finds Studio answering
    rig.clock.jump(45.0);
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("CONNECTION WATCHDOG TRIGGERED | command=open_profile | action=restart-owned-chrome")));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 1, 60000));
    const QStringList recoveries = rig.log->with_prefix(QStringLiteral("OPEN PROFILE "));
    ASSERT_EQ(recoveries.size(), 1);
    EXPECT_TRUE(recoveries[0] == QStringLiteral("OPEN PROFILE CLOSED RECOVERY | attempt=1 | watchdog=True") ||
                recoveries[0].startsWith(QStringLiteral("OPEN PROFILE WATCHDOG RECOVERY | attempt=1 | error=")))
        << recoveries[0].toStdString();
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("COMMAND START | command=open_profile | payload={\"show\": false, \"_closed_recovery_attempt\": 1}"))
                  .size(),
              1);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("browser_closed")), 0);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 1);
}

// A tab closed while open_profile hangs, after the first seconds of the command, that is not the page
// the command works on (here the first tab, still on about:blank): the connection watchdog is not
// hurried into restarting Chrome, and its own deadline still breaks the hung call.
TEST(BrowserWorkerWatchdogs, AnotherTabClosedLeavesTheConnectionWatchdogAlone) {
    WorkerRig rig;
    BrowserWorker& worker = rig.start();
    worker.submit(QStringLiteral("open_gemini_api_keys"));  // a second tab, which becomes current
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_gemini_api_keys")));
    const int port = worker.shared->port().value_or(0);
    ASSERT_GT(port, 0);
    rig.site().set_studio_root_hangs(true);
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(wait_for_hung_root(rig, 1));
    rig.clock.jump(3.5);  // past the 3 s in which closes belong to the rebuilt session
    HttpClient http;
    HttpRequest list;
    list.url = QStringLiteral("http://127.0.0.1:%1/json/list").arg(port);
    const Json pages = parse_json_utf8(http.send(list).body.toStdString());
    QString blank;
    for (const Json& page : pages)
        if (page.value("type", "") == "page" && page.value("url", "") == "about:blank") blank = from_utf8(page.value("id", ""));
    ASSERT_FALSE(blank.isEmpty()) << pages.dump();
    HttpRequest close;
    close.url = QStringLiteral("http://127.0.0.1:%1/json/close/%2").arg(port).arg(blank);
    http.send(close);
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("SERVICE BROWSER PAGE CLOSED | not the page of the command; watchdog ignored")));
    // The deadline that each tick of the watchdog compares with the clock still lies ahead, where
    // open_profile set it: no tick breaks the hung call until the clock gets there.
    {
        std::lock_guard lock(worker.shared->connection_lock);
        EXPECT_GT(worker.shared->connection_deadline, rig.clock.monotonic());
    }
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("SERVICE BROWSER PAGE CLOSED | open-profile watchdog accelerated")).isEmpty());
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("CONNECTION WATCHDOG TRIGGERED")).isEmpty());
    EXPECT_EQ(rig.site().requests(QStringLiteral("/")).size(), 1u) << "the navigation still hangs";

    rig.site().set_studio_root_hangs(false);
    rig.clock.jump(45.0);
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("CONNECTION WATCHDOG TRIGGERED | command=open_profile")));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 1, 60000));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);
}

TEST(BrowserWorkerWatchdogs, TheStallWatchdogBreaksAHungCaptionStepAndTheRunResumes) {
    WorkerRig rig;
    auto runs = std::make_shared<ScriptedRuns>();
    rig.options.handlers.captions = runs;
    std::atomic<int> attempts{0};
    runs->set_hook(QStringLiteral("auto_translate_missing_captions"), [&attempts](BrowserWorker& worker, const browser::PagePtr& page,
                                                                                   const Json& payload) {
        if (++attempts > 1) {
            ASSERT_EQ(payload.value(browser::WATCHDOG_RESUME_KEY, false), true);
            worker._emit_automation_progress(QStringLiteral("subtitles"), 1, 1, QStringLiteral("de"), QStringLiteral("Deutsch"),
                                            QStringLiteral("done"));
            return;
        }
        worker._begin_automation_run();
        worker._arm_caption_watchdog(QStringLiteral("de"), QStringLiteral("Deutsch"));
        hang_in_page(page, 600000);  // Studio's auto-translation never ends
    });
    BrowserWorker& worker = rig.start();
    worker.submit(QStringLiteral("auto_translate_captions"), Json{{"video_id", "vid42"}, {"languages", {"de"}}});
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("CAPTION STALL WATCHDOG ARMED | language=Deutsch (de) | timeout=180s")));
    ASSERT_TRUE(rig.wait_for_hanging_page());
    rig.clock.jump(180.0);
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=auto_translate_captions"), 1, 60000));
    EXPECT_EQ(attempts.load(), 2);
    const QStringList shown = rig.recorder.texts(QStringLiteral("log"));
    EXPECT_TRUE(shown.contains(QStringLiteral(
        "Защита от зависания: YouTube Studio не дал нового результата для субтитров Deutsch (de) за 3 минуты. Перезапускаю "
        "только служебный Chrome и продолжу с сохранённого языка.")));
    EXPECT_TRUE(shown.contains(QStringLiteral(
        "Восстановление после зависания субтитров: попытка 1/2. Уже опубликованные языки будут взяты из сохранённого прогресса.")));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("browser_closed")), 0);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("automation_progress")), 1);
    ASSERT_TRUE(rig.stop());
    EXPECT_TRUE(worker._watchdog_recovery_attempts.empty()) << "a success clears the count of its video";
}

// The browser closed under open_profile: tried again twice (the count travels in the payload), then
// announced as a closed browser, without an error.
TEST(BrowserWorkerWatchdogs, OpenProfileIsTriedThreeTimesInAllWhenTheBrowserKeepsClosing) {
    WorkerRig rig;
    BrowserWorker& worker = rig.start();
    rig.site().set_studio_root_hangs(true);
    worker.submit(QStringLiteral("open_profile"));
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(wait_for_hung_root(rig, attempt)) << attempt;
        const std::shared_ptr<platform::ChildProcess> chrome = worker._browser_process();
        ASSERT_TRUE(chrome);
        terminate_process_tree(chrome->pid());
        if (attempt < 3) {
            ASSERT_TRUE(rig.wait_for_log(QStringLiteral("OPEN PROFILE CLOSED RECOVERY | attempt=%1 | watchdog=").arg(attempt)));
        }
    }
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("browser_closed")));
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("BROWSER WINDOW CLOSED BY USER | command=open_profile")).size(), 1);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);
    EXPECT_EQ(worker._last_navigation_state(), QStringLiteral("closed"));
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("CONNECTION WATCHDOG ARMED | command=open_profile")).size(), 3);
}

}  // namespace
}  // namespace vorlenta::testing
