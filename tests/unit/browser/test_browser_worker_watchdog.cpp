// The two watchdogs and the login probe, on the clock seam: minimum time-outs, firing at the
// deadline and once per arming, the reasons and their one-time consumption, the forced stop, the
// caption run's re-queue limits, the watchdog thread's own ticks, and the probe's reading of
// Chrome's page list.

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <thread>

#include "core/browser/browser_worker.h"
#include "tests/support/fake_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::browser {
namespace {

using testing::LogCapture;

struct Rig {
    testing::TempStateRoot root;
    testing::FakeClock clock;
    std::vector<ProcessRow> rows;
    std::atomic<int> terminations{0};
    std::unique_ptr<BrowserWorker> worker;
    QStringList shown;

    Rig() {
        BrowserWorkerOptions options;
        options.resource_dir = root.path();
        options.clock = &clock;
        options.chrome_process_rows = [this] { return rows; };
        options.terminate_process_tree = [this](qint64) {
            ++terminations;
            rows.clear();
            return 1;
        };
        worker = std::make_unique<BrowserWorker>(root.data(QStringLiteral("browser_profile")), options);
        QObject::connect(worker.get(), &BrowserWorker::log, [this](const QString& text) { shown.append(text); });
    }
    void add_profile_chrome() {
        ProcessRow row;
        row.pid = 77;
        row.command_line = QStringLiteral("chrome.exe \"--user-data-dir=%1\"").arg(worker->profile_dir);
        rows.push_back(row);
    }
    void tick() { worker->shared->watchdog_tick(); }
    std::vector<CommandItem> queued() const { return worker->shared->commands.snapshot(); }
};

TEST(Watchdogs, CaptionDeadlineHasAMinimumFiresAtItAndOnlyOnce) {
    Rig rig;
    LogCapture log;
    rig.worker->_arm_caption_watchdog(QStringLiteral("de"), QStringLiteral("Deutsch"), 30);
    EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION STALL WATCHDOG ARMED")),
              QStringList{QStringLiteral("CAPTION STALL WATCHDOG ARMED | language=Deutsch (de) | timeout=60s")});
    rig.add_profile_chrome();
    rig.clock.advance(59.999);
    rig.tick();
    EXPECT_EQ(rig.terminations.load(), 0);
    rig.clock.advance(0.001);  // now == deadline counts as passed
    rig.tick();
    EXPECT_EQ(rig.terminations.load(), 1);
    EXPECT_EQ(rig.shown, QStringList{QStringLiteral(
                             "Защита от зависания: YouTube Studio не дал нового результата для субтитров Deutsch (de) за 3 "
                             "минуты. Перезапускаю только служебный Chrome и продолжу с сохранённого языка.")});
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("CAPTION STALL WATCHDOG TRIGGERED | language=Deutsch (de)")).size(), 1);
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("CAPTION STALL WATCHDOG BROWSER TERMINATED | language=Deutsch (de) | stopped=1"))
                  .size(),
              1);
    rig.clock.advance(100);
    rig.tick();
    EXPECT_EQ(rig.terminations.load(), 1) << "a fired watchdog never fires again";

    // Disarming keeps the reason; consuming gives it once.
    rig.worker->_disarm_caption_watchdog();
    EXPECT_EQ(rig.worker->_consume_caption_watchdog_recovery_reason(),
              QStringLiteral("YouTube Studio не дал нового результата для субтитров Deutsch (de) за 3 минуты"));
    EXPECT_EQ(rig.worker->_consume_caption_watchdog_recovery_reason(), QString());

    // The default is three minutes.
    rig.worker->_arm_caption_watchdog(QStringLiteral("fr"), QStringLiteral(" Français "));
    rig.clock.advance(179.9);
    rig.tick();
    EXPECT_EQ(rig.worker->_consume_caption_watchdog_recovery_reason(), QString());
    rig.worker->_arm_caption_watchdog(QStringLiteral("fr"), QStringLiteral("Français"));
    rig.worker->_disarm_caption_watchdog();
    rig.clock.advance(1000);
    rig.tick();
    EXPECT_EQ(rig.worker->_consume_caption_watchdog_recovery_reason(), QString()) << "disarmed in time";
}

TEST(Watchdogs, ConnectionDeadlineAndBothInOneTick) {
    Rig rig;
    LogCapture log;
    rig.worker->_arm_connection_watchdog(QString(), 5);
    EXPECT_EQ(log->with_prefix(QStringLiteral("CONNECTION WATCHDOG ARMED")),
              QStringList{QStringLiteral("CONNECTION WATCHDOG ARMED | command= | timeout=20s")});
    rig.clock.advance(20);
    rig.tick();
    EXPECT_EQ(rig.worker->_consume_connection_watchdog_reason(), QStringLiteral("browser command exceeded the connection watchdog"));
    EXPECT_EQ(rig.worker->_consume_connection_watchdog_reason(), QString());
    EXPECT_EQ(rig.terminations.load(), 0) << "no profile Chrome and no owned Chrome: nothing to stop";

    log->clear();
    rig.worker->_arm_connection_watchdog(QStringLiteral("open_profile"));
    rig.worker->_arm_caption_watchdog(QStringLiteral("de"), QStringLiteral("Deutsch"), 60);
    rig.add_profile_chrome();
    rig.clock.advance(60);
    rig.tick();
    const QStringList fired = log->at_least(LogLevel::Warning);
    ASSERT_EQ(fired.size(), 4) << fired.join(u'\n').toStdString();
    EXPECT_EQ(fired[0], QStringLiteral("CONNECTION WATCHDOG TRIGGERED | command=open_profile | action=restart-owned-chrome"));
    EXPECT_EQ(fired[1], QStringLiteral("CONNECTION WATCHDOG BROWSER TERMINATED | command=open_profile | stopped=1"));
    EXPECT_EQ(fired[2], QStringLiteral("CAPTION STALL WATCHDOG TRIGGERED | language=Deutsch (de) | action=restart-owned-chrome"));
    EXPECT_EQ(fired[3], QStringLiteral("CAPTION STALL WATCHDOG BROWSER TERMINATED | language=Deutsch (de) | stopped=0"));
    EXPECT_EQ(rig.worker->_consume_connection_watchdog_reason(), QStringLiteral("open_profile exceeded the connection watchdog"));
}

TEST(Watchdogs, CaptionRunsAreRequeuedTwicePerVideoUntilOneSucceeds) {
    Rig rig;
    const QString command = QStringLiteral("auto_translate_captions");
    const Json payload{{"video_id", "vid42"}, {"languages", {"de"}}};
    EXPECT_FALSE(rig.worker->_queue_watchdog_command_recovery(QStringLiteral("auto_translate_metadata"), payload, QStringLiteral("r")));
    rig.worker->_automation_cancel.set();
    EXPECT_FALSE(rig.worker->_queue_watchdog_command_recovery(command, payload, QStringLiteral("r")));
    EXPECT_TRUE(rig.worker->_watchdog_recovery_attempts.empty());
    rig.worker->_automation_cancel.clear();

    LogCapture log;
    EXPECT_TRUE(rig.worker->_queue_watchdog_command_recovery(command, payload, QStringLiteral("stall 1")));
    EXPECT_TRUE(rig.worker->_queue_watchdog_command_recovery(command, payload, QStringLiteral("stall 2")));
    EXPECT_FALSE(rig.worker->_queue_watchdog_command_recovery(command, payload, QStringLiteral("stall 3")));
    EXPECT_EQ(rig.worker->_watchdog_recovery_attempts[QStringLiteral("auto_translate_captions:vid42")], 3);
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("CAPTION STALL WATCHDOG RECOVERY LIMIT")),
              QStringList{QStringLiteral("CAPTION STALL WATCHDOG RECOVERY LIMIT | key=auto_translate_captions:vid42 | attempts=2 | "
                                         "reason=stall 3")});
    EXPECT_EQ(rig.shown, (QStringList{QStringLiteral("Восстановление после зависания субтитров: попытка 1/2. Уже опубликованные "
                                                     "языки будут взяты из сохранённого прогресса."),
                                      QStringLiteral("Восстановление после зависания субтитров: попытка 2/2. Уже опубликованные "
                                                     "языки будут взяты из сохранённого прогресса.")}));
    const std::vector<CommandItem> queued = rig.queued();
    ASSERT_EQ(queued.size(), 2u);
    Json resumed = payload;
    resumed[WATCHDOG_RESUME_KEY] = true;
    EXPECT_EQ(queued[0].payload, resumed);
    EXPECT_FALSE(payload.contains(WATCHDOG_RESUME_KEY)) << "a copy carries the mark";

    // A payload that is not a record goes back unchanged.
    EXPECT_TRUE(rig.worker->_queue_watchdog_command_recovery(command, Json("vid9"), QStringLiteral("r")));
    EXPECT_EQ(rig.queued().back().payload, Json("vid9"));
    EXPECT_EQ(rig.worker->_watchdog_recovery_attempts[QStringLiteral("auto_translate_captions:")], 1);
}

TEST(Watchdogs, TheThreadTicksOnItsOwnAndStops) {
    Rig rig;
    rig.worker->_start_caption_watchdog();
    rig.worker->_start_caption_watchdog();  // one thread
    rig.add_profile_chrome();
    rig.worker->_arm_connection_watchdog(QStringLiteral("open_profile"));
    rig.clock.advance(45);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rig.terminations.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rig.terminations.load(), 1);
    const auto stopping = std::chrono::steady_clock::now();
    rig.worker->_stop_caption_watchdog();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
    rig.worker->_stop_caption_watchdog();  // again: only the event is set
}

// ---------------------------------------------------------------------------------------------
// The remote login probe

TEST(LoginProbe, PageListsOfChromesDevToolsEndpoint) {
    testing::LoopbackHttpServer server;
    Rig rig;
    rig.worker->shared->debug_port.store(server.port());
    struct Case {
        Json body;
        QStringList urls;
    };
    const Case cases[] = {
        {Json::array({Json{{"type", "page"}, {"url", " https://studio.youtube.com/ "}},
                      Json{{"type", "PAGE"}, {"url", "https://accounts.google.com/x"}},
                      Json{{"type", "service_worker"}, {"url", "https://studio.youtube.com/sw.js"}},
                      Json{{"type", "background_page"}, {"url", "chrome-extension://x"}},
                      Json{{"type", "page"}, {"url", "   "}}, Json{{"type", "page"}}, Json("not an object"),
                      Json{{"type", "page"}, {"url", 5}}}),
         {QStringLiteral("https://studio.youtube.com/"), QStringLiteral("https://accounts.google.com/x"), QStringLiteral("5")}},
        {Json{{"url", "https://studio.youtube.com/"}}, {}},
    };
    for (const Case& c : cases) {
        server.enqueue(testing::ScriptedResponse::json(200, c.body));
        EXPECT_EQ(rig.worker->_remote_debug_page_urls(), c.urls) << c.body.dump();
    }
    server.enqueue(testing::ScriptedResponse::text(200, "garbage"));
    EXPECT_TRUE(rig.worker->_remote_debug_page_urls().isEmpty());
    server.enqueue(testing::ScriptedResponse::json(200, Json::array({Json{{"type", "page"}, {"url", "https://x/"}}})).with_delay(3.0));
    const auto slow = std::chrono::steady_clock::now();
    EXPECT_TRUE(rig.worker->_remote_debug_page_urls().isEmpty()) << "a slow endpoint counts as none";
    EXPECT_LT(std::chrono::steady_clock::now() - slow, std::chrono::seconds(2));
    ASSERT_GE(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/json/list");
    EXPECT_EQ(server.requests()[0].header("Connection"), QStringLiteral("close"));

    rig.worker->shared->debug_port.store(0);
    const size_t before = server.request_count();
    EXPECT_TRUE(rig.worker->_remote_debug_page_urls().isEmpty());
    EXPECT_EQ(server.request_count(), before) << "no port, no request";
}

TEST(LoginProbe, QueuesTheHandOffOncePerLoginAndLogsOnlyChanges) {
    testing::LoopbackHttpServer server;
    Rig rig;
    rig.worker->shared->debug_port.store(server.port());
    const Json login_pages = Json::array({Json{{"type", "page"}, {"url", "https://accounts.google.com/signin?token=s3cret"}}});
    const Json studio_pages = Json::array({Json{{"type", "page"}, {"url", "https://accounts.google.com/signin"}},
                                           Json{{"type", "page"}, {"url", "https://studio.youtube.com/a"}},
                                           Json{{"type", "page"}, {"url", "https://studio.youtube.com/b?key=AIzaSyProbeKey0123456789abcdefghijklmn"}}});
    std::atomic<int> hits{0};
    server.set_handler([&](const testing::RecordedRequest&) {
        return testing::ScriptedResponse::json(200, ++hits <= 2 ? login_pages : studio_pages);
    });

    // Outside the login state the probe does nothing.
    rig.worker->_probe_remote_login_handoff();
    EXPECT_EQ(server.request_count(), 0u);

    rig.worker->_emit_login_instructions();
    LogCapture log;
    for (int i = 0; i < 5; ++i) rig.worker->_probe_remote_login_handoff();
    const QStringList states = log->with_prefix(QStringLiteral("REMOTE AUTH PROBE"));
    ASSERT_EQ(states.size(), 1) << "login, then studio: the first change only";
    EXPECT_TRUE(states[0].startsWith(QStringLiteral("REMOTE AUTH PROBE | state=studio | url=https://studio.youtube.com/b?key=")));
    EXPECT_FALSE(states[0].contains(QStringLiteral("AIzaSyProbeKey"))) << states[0].toStdString();
    EXPECT_TRUE(states[0].endsWith(QStringLiteral("'https://studio.youtube.com/a', 'https://studio.youtube.com/b?key=<REDACTED>']")))
        << states[0].toStdString();
    const std::vector<CommandItem> queued = rig.queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].command, QStringLiteral("_remote_studio_ready"));
    EXPECT_EQ(queued[0].payload, (Json{{"url", "https://studio.youtube.com/b?key=AIzaSyProbeKey0123456789abcdefghijklmn"}}));

    // The notice given: the probe goes quiet; a new sign-in page opens it again.
    rig.worker->_notify_studio_ready_hands_free();
    const size_t requests = server.request_count();
    rig.worker->_probe_remote_login_handoff();
    EXPECT_EQ(server.request_count(), requests);
    rig.worker->shared->running.store(false);
    rig.worker->_emit_login_instructions();
    rig.worker->_probe_remote_login_handoff();
    EXPECT_EQ(server.request_count(), requests) << "a stopping worker is not probed";
}

}  // namespace
}  // namespace vorlenta::browser
