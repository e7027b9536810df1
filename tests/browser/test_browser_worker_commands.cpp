// The dispatcher and the command boundary on the fixture site: the video list's exact address, limits
// and step budgets; the video page's signals in order; commands that fail before any navigation;
// missing handlers; the Gemini key page; diagnostics folders with every secret masked and no picture
// of the key page; the page events they record; and a browser closed during a command.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "core/base/windows_native.h"
#include "core/browser/studio_snapshots.h"
#include "tests/support/browser_worker_rig.h"
#include "tests/support/scripted_handlers.h"

namespace vorlenta::testing {
namespace {

using browser::BrowserWorker;

const QString kUploadsQuery = QStringLiteral(
    "filter=%5B%5D&sort=%7B%22columnType%22%3A%22date%22%2C%22sortOrder%22%3A%22DESCENDING%22%7D&hl=en&persist_hl=1");

struct CommandRig {
    WorkerRig rig;
    std::shared_ptr<ScriptedReaders> readers = std::make_shared<ScriptedReaders>();
    std::shared_ptr<ScriptedRuns> runs = std::make_shared<ScriptedRuns>();
    BrowserWorker* worker = nullptr;
    int commands_done = 0;

    explicit CommandRig(bool with_runs = true) {
        rig.options.handlers.page_readers = readers;
        if (with_runs) {
            rig.options.handlers.captions = runs;
            rig.options.handlers.metadata = runs;
        }
        worker = &rig.start();
        EXPECT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    }
    // Submits and waits until the command is through the boundary (succeeded or reported).
    void run(const QString& command, const Json& payload = {}) {
        const int ends = ended();
        worker->submit(command, payload);
        EXPECT_TRUE(rig.wait_until([&] { return ended() > ends; }, 60000)) << command.toStdString();
    }
    // Commands through the boundary, each with every signal it sent delivered: succeeded (its
    // signals come before the end line), reported (the error signal comes last), or closed (the
    // line, then the notice and browser_closed, which comes last).
    int ended() {
        const int closed = static_cast<int>(rig.log->with_prefix(QStringLiteral("BROWSER WINDOW CLOSED BY USER")).size());
        return static_cast<int>(rig.log->with_prefix(QStringLiteral("COMMAND SUCCESS")).size()) +
               rig.recorder.count(QStringLiteral("error")) + std::min(closed, rig.recorder.count(QStringLiteral("browser_closed")));
    }
    QString last_error() const { return rig.recorder.texts(QStringLiteral("error")).value(rig.recorder.count(QStringLiteral("error")) - 1); }
};

TEST(BrowserWorkerCommands, TheVideoListOpensNewestFirstWithItsLimitAndBudget) {
    CommandRig c;
    struct Case {
        Json payload;
        int max_steps;
        std::optional<int> limit;
        QString log_tail;
    };
    const Case cases[] = {
        {Json(50), 300, 50, QStringLiteral(" (цель: 50)")},
        {Json(), 180, 30, QStringLiteral(" (цель: 30)")},
        {Json{{"limit", "many"}}, 180, 30, QStringLiteral(" (цель: 30)")},
        {Json{{"limit", 0}}, 180, 30, QStringLiteral(" (цель: 30)")},
        {Json{{"limit", -5}}, 120, 1, QStringLiteral(" (цель: 1)")},
        {Json{{"limit", 100}}, 600, 100, QStringLiteral(" (цель: 100)")},
        {Json{{"limit", 5}, {"all", true}}, 4000, std::nullopt, QStringLiteral(" (весь канал)")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.payload.dump());
        c.rig.recorder.clear();
        c.run(QStringLiteral("load_videos"), k.payload);
        const auto crawls = c.readers->calls(QStringLiteral("extract_all_channel_video_links"));
        ASSERT_FALSE(crawls.empty());
        EXPECT_EQ(crawls.back().max_steps, k.max_steps);
        EXPECT_EQ(crawls.back().limit, k.limit);
        const auto loaded = c.rig.recorder.named(QStringLiteral("videos_loaded"));
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].texts, (QStringList{QString::fromLatin1(FIXTURE_CHANNEL_ID), QStringLiteral("True")}));
        const int count = static_cast<int>(loaded[0].value.size());
        EXPECT_EQ(count, std::min(3, k.limit.value_or(3)));
        EXPECT_EQ(loaded[0].value[0], (Json{{"index", 1}, {"video_id", "fixvid00001"}, {"title", "First fixture video"},
                                             {"published_at", ""}, {"source", "Браузер"}}));
        EXPECT_TRUE(c.rig.recorder.texts(QStringLiteral("log")).contains(QStringLiteral("Через браузер найдено видео: %1").arg(count) + k.log_tail));
    }
    const auto lists = c.rig.site().requests(QStringLiteral("/channel/UCfixtureChannel01/videos/upload"));
    ASSERT_EQ(lists.size(), std::size(cases));
    for (const FixtureRequest& request : lists) EXPECT_EQ(request.query, kUploadsQuery);

    // A crawl that stopped early; a payload that is no number; a crawl that found nothing.
    c.readers->crawl_complete = false;
    c.run(QStringLiteral("load_videos"), Json("2"));
    EXPECT_EQ(c.rig.recorder.named(QStringLiteral("videos_loaded")).back().texts.value(1), QStringLiteral("False"));
    c.run(QStringLiteral("load_videos"), Json("abc"));
    EXPECT_EQ(c.last_error(), QStringLiteral("Браузер: Неверный предел списка видео: abc"));
    c.readers->find_videos = false;
    const int loaded_before = c.rig.recorder.count(QStringLiteral("videos_loaded"));
    c.run(QStringLiteral("load_videos"), Json{{"limit", 3}});
    EXPECT_EQ(c.last_error(), QStringLiteral("Браузер: В списке YouTube Studio не найдены ссылки на видео."));
    EXPECT_EQ(c.rig.recorder.count(QStringLiteral("videos_loaded")), loaded_before);
}

TEST(BrowserWorkerCommands, VideoCommandsCheckTheirIdAndReportInOrder) {
    CommandRig c;
    c.run(QStringLiteral("open_video"), Json(" fixvid00001 "));
    const QStringList order = c.rig.recorder.sequence();
    const qsizetype details = order.indexOf(QStringLiteral("video_details_loaded"));
    ASSERT_GE(details, 1) << order.join(u' ').toStdString();
    EXPECT_EQ(order.mid(details - 1, 3),
              (QStringList{QStringLiteral("studio_ready"), QStringLiteral("video_details_loaded"), QStringLiteral("video_page_ready")}));
    EXPECT_EQ(c.rig.recorder.named(QStringLiteral("video_details_loaded")).back().value,
              (Json{{"video_id", "fixvid00001"}, {"title", "First fixture video"}, {"description", "A description of the first fixture video."}}));
    EXPECT_EQ(c.rig.recorder.texts(QStringLiteral("video_page_ready")), QStringList{QStringLiteral("fixvid00001")});
    EXPECT_TRUE(c.rig.recorder.texts(QStringLiteral("log")).contains(QStringLiteral("Страница сведений видео fixvid00001 полностью загружена.")));
    const auto edits = c.rig.site().requests(QStringLiteral("/video/fixvid00001/edit"));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].query, QStringLiteral("hl=en&persist_hl=1"));

    // Navigations to Studio only: Chromium asks for the page icon and for Google's account list
    // (ListAccounts) whenever it likes.
    auto navigations = [&c] {
        std::size_t count = 0;
        for (const FixtureRequest& request : c.rig.site().server().requests())
            count += request.host == QLatin1String("studio.youtube.com") && request.path != QLatin1String("/favicon.ico");
        return count;
    };
    const std::size_t requests_before = navigations();
    c.run(QStringLiteral("open_video"), Json("   "));
    EXPECT_EQ(c.last_error(), QStringLiteral("Браузер: Не передан videoId."));
    c.run(QStringLiteral("scan_translation_rows"), Json());
    EXPECT_EQ(c.last_error(), QStringLiteral("Браузер: Не передан videoId для сканирования языков."));
    c.run(QStringLiteral("frobnicate"), Json{{"x", 1}});
    EXPECT_EQ(c.last_error(), QStringLiteral("Браузер: Неизвестная команда: frobnicate"));
    EXPECT_EQ(navigations(), requests_before) << "no navigation for a command that fails its check";
    EXPECT_TRUE(c.rig.log->with_prefix(QStringLiteral("COMMAND START | command=frobnicate | payload={\"x\": 1}")).size() == 1);

    c.run(QStringLiteral("scan_translation_rows"), Json("fixvid00002"));
    EXPECT_EQ(c.rig.recorder.named(QStringLiteral("translation_rows_loaded")).back().texts, QStringList{QStringLiteral("fixvid00002")});

    // The long commands get their payload, an empty one as an empty record.
    c.run(QStringLiteral("auto_translate_metadata"));
    c.run(QStringLiteral("upload_source_srt"), Json(""));
    c.run(QStringLiteral("download_source_srt"), Json{{"video_id", "v"}});
    EXPECT_EQ(c.runs->calls(QStringLiteral("auto_translate_missing_metadata")).back().payload, Json::object());
    EXPECT_EQ(c.runs->calls(QStringLiteral("upload_source_srt_command")).back().payload, Json::object());
    EXPECT_EQ(c.runs->calls(QStringLiteral("download_source_srt_command")).back().payload, (Json{{"video_id", "v"}}));
}

TEST(BrowserWorkerCommands, ACommandWithoutItsHandlerFailsClearly) {
    CommandRig c(/*with_runs=*/false);
    c.run(QStringLiteral("auto_translate_captions"), Json{{"video_id", "v"}});
    EXPECT_EQ(c.last_error(), QStringLiteral("Браузер: Эта команда браузера недоступна в этой сборке: auto_translate_captions"));
    EXPECT_EQ(c.rig.recorder.count(QStringLiteral("diagnostic_created")), 1);
}

// A scan's snapshots of its Studio page while the Gemini key page the user opened lies in front of it:
// Chromium draws no frame for the Studio tab, so its screenshot can only fail. The two snapshots of a
// scan cost it a couple of seconds each at most, and still save the page's HTML and shadow roots.
TEST(BrowserWorkerCommands, ScanSnapshotsOfAStudioPageBehindTheKeyPageAreBounded) {
    CommandRig c;
    c.run(QStringLiteral("open_profile"));
    c.run(QStringLiteral("open_gemini_api_keys"));
    std::atomic<qint64> elapsed_ms{-1};
    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"), [&](BrowserWorker& worker, const browser::PagePtr& page) {
        ASSERT_TRUE(BrowserWorker::_is_youtube_studio_url(worker._page_url(page)));
        QElapsedTimer timer;
        timer.start();
        browser::capture_translation_table_snapshot(worker.diagnostics_dir, c.rig.clock, page, QStringLiteral("existing_rows_scanned"));
        browser::capture_translation_catalog_snapshot(worker.diagnostics_dir, c.rig.clock, page, QStringLiteral("picker_scanned"), {});
        elapsed_ms.store(timer.elapsed());
    });
    c.run(QStringLiteral("collect_dictionary_sources"));
    EXPECT_GE(elapsed_ms.load(), 0);
    EXPECT_LT(elapsed_ms.load(), 8000);
    const QDir diagnostics(QDir(c.rig.state_root()).filePath(QStringLiteral("data/diagnostics")));
    for (const char* name : {browser::TRANSLATION_TABLE_SNAPSHOT_FOLDER, browser::TRANSLATION_CATALOG_SNAPSHOT_FOLDER}) {
        const QDir folder(diagnostics.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(folder.exists(QStringLiteral("page.html"))) << name;
        EXPECT_TRUE(folder.exists(QStringLiteral("shadow_roots.json"))) << name;
        EXPECT_TRUE(folder.exists(QStringLiteral("page.png")) || folder.exists(QStringLiteral("screenshot_error.txt"))) << name;
    }
}

// A failure while Google AI Studio's key page is the current page: its folder holds no picture, and
// no file of it holds the key or any other secret.
TEST(BrowserWorkerCommands, DiagnosticsMaskEverySecretAndNeverPhotographTheKeyPage) {
    CommandRig c;
    c.run(QStringLiteral("open_gemini_api_keys"));
    EXPECT_TRUE(c.rig.recorder.texts(QStringLiteral("log")).contains(QStringLiteral(
        "Google AI Studio открыт в том же служебном Google-профиле. Создайте/скопируйте Gemini API key и вернитесь в программу.")));
    ASSERT_EQ(c.rig.site().requests(QStringLiteral("/apikey"), QStringLiteral("aistudio.google.com")).size(), 1u);
    EXPECT_TRUE(c.rig.site().requests(QStringLiteral("/apikey"), QStringLiteral("aistudio.google.com"))[0].query.isEmpty());

    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"), [](BrowserWorker& worker, const browser::PagePtr&) {
        ASSERT_EQ(worker._page_url(worker._page), QStringLiteral("https://aistudio.google.com/apikey"));
        throw std::runtime_error("lookup failed: access_token=tok-123 key AIzaSyAbcdefghijklmnopqrstuvwxyz0123456");
    });
    c.run(QStringLiteral("collect_dictionary_sources"), Json{{"api_key", "AIzaSyPayloadKey0123456789abcdefghijk"}, {"mode", "all"}});
    EXPECT_EQ(c.rig.recorder.sequence().mid(c.rig.recorder.sequence().size() - 2),
              (QStringList{QStringLiteral("diagnostic_created"), QStringLiteral("error")}));
    EXPECT_FALSE(c.last_error().contains(QStringLiteral("tok-123")));
    EXPECT_FALSE(c.last_error().contains(QStringLiteral("AIzaSyAbcdef")));
    const QString folder = c.rig.recorder.texts(QStringLiteral("diagnostic_created")).back();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("browser_")));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(c.rig.state_root()).filePath(QStringLiteral("data/diagnostics")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/page.png")));
    EXPECT_TRUE(read_bytes(folder + QStringLiteral("/screenshot_error.txt")).contains("Google AI Studio"));
    EXPECT_TRUE(read_bytes(folder + QStringLiteral("/page.html")).contains("AIza<REDACTED>"));
    for (const QString& name : list_names(folder)) {
        const QByteArray text = read_bytes(QDir(folder).filePath(name));
        EXPECT_FALSE(text.contains("AIzaSy")) << name.toStdString();
        EXPECT_FALSE(text.contains("tok-123")) << name.toStdString();
    }
    const Json metadata = parse_json_utf8(read_bytes(folder + QStringLiteral("/metadata.json")).toStdString());
    EXPECT_EQ(metadata["command"], "collect_dictionary_sources");
    EXPECT_EQ(metadata["exception_type"], "runtime_error");
    EXPECT_EQ(metadata["launch_mode"], "system-chrome-cdp");
    EXPECT_TRUE(metadata["debug_port"].is_number());
    EXPECT_EQ(metadata["chrome_process_alive"], true);
    EXPECT_EQ(metadata["page_url"], "https://aistudio.google.com/apikey");
    EXPECT_EQ(metadata["page_title"], "API keys - Google AI Studio");
    EXPECT_EQ(metadata["pages"].size(), 2u);
    EXPECT_EQ(metadata["video_edit_link_count"], 0);
    EXPECT_EQ(metadata["channel_link_count"], 0);
    EXPECT_TRUE(from_utf8(metadata["payload"].get<std::string>()).startsWith(QStringLiteral("{\"api_key\": ")));

    // A noisy Studio page: its console, script error and failed request are in the event log,
    // masked, and this time the page is photographed.
    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"), [](BrowserWorker&, const browser::PagePtr& page) {
        page->goto_url(QStringLiteral("https://studio.youtube.com/noisy.html"));
        page->wait_for_function(QStringLiteral("() => new Promise(r => setTimeout(() => r(true), 500))"));
        throw std::runtime_error("noisy page failed");
    });
    c.run(QStringLiteral("collect_dictionary_sources"));
    const QString noisy = c.rig.recorder.texts(QStringLiteral("diagnostic_created")).back();
    ASSERT_NE(noisy, folder);
    EXPECT_TRUE(read_bytes(noisy + QStringLiteral("/page.png")).startsWith("\x89PNG"));
    const QString events = QString::fromUtf8(read_bytes(noisy + QStringLiteral("/browser_events.txt")));
    EXPECT_TRUE(events.contains(QStringLiteral(" | console | log: session access_token=<REDACTED>"))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral(" | pageerror | render failed with access_token=<REDACTED>"))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral(" | requestfailed | GET https://127.0.0.1:9/api?key="))) << events.toStdString();
    for (const char* secret : {"console-secret-123", "AIzaSyConsoleKey", "sk-consolebearer", "thrown-secret-456", "AIzaSyFailedKey"})
        EXPECT_FALSE(events.contains(QLatin1String(secret))) << secret;
    EXPECT_FALSE(events.endsWith(u'\n'));
    EXPECT_TRUE(c.rig.log->with_prefix(QStringLiteral("BROWSER EVENT | ")).join(u'\n').contains(QStringLiteral("| pageerror |")));
    EXPECT_FALSE(c.rig.log->with_prefix(QStringLiteral("BROWSER EVENT | ")).join(u'\n').contains(QStringLiteral("| console |")));
}

// A Stop given while a run waits in the queue behind another command stops that run; a Stop given
// before the run was queued belongs to an earlier run and is cleared by its start.
TEST(BrowserWorkerCommands, ARunKeepsTheStopGivenAfterItWasQueued) {
    CommandRig c;
    auto gate = std::make_shared<Gate>();
    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"),
                        [gate](BrowserWorker&, const browser::PagePtr&) { gate->arrive_and_wait(); });
    std::vector<bool> cancelled_at_start;
    c.runs->set_hook(QStringLiteral("auto_translate_missing_metadata"), [&](BrowserWorker& worker, const browser::PagePtr&, const Json&) {
        worker._begin_automation_run();
        cancelled_at_start.push_back(!worker._wait_automation_control());
    });
    c.worker->cancel_automation();  // a Stop of some earlier run
    c.worker->set_automation_paused(true);
    c.run(QStringLiteral("auto_translate_metadata"), Json{{"video_id", "v1"}});
    c.worker->submit(QStringLiteral("collect_dictionary_sources"));
    ASSERT_TRUE(c.rig.wait_until([&] { return gate->arrived(); }));
    c.worker->submit(QStringLiteral("auto_translate_metadata"), Json{{"video_id", "v2"}});
    c.worker->cancel_automation();  // the user stops the queued run
    gate->open();
    ASSERT_TRUE(c.rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=auto_translate_metadata"), 2));
    EXPECT_EQ(cancelled_at_start, (std::vector<bool>{false, true}));
}

// The disabled test of a control and the last-failure snapshot of a run, on the worker's page.
TEST(BrowserWorkerCommands, ControlStatesAndTheLastFailureSnapshot) {
    CommandRig c;
    std::vector<bool> disabled;
    c.runs->set_hook(QStringLiteral("auto_translate_missing_captions"), [&](BrowserWorker& worker, const browser::PagePtr& page,
                                                                             const Json&) {
        page->set_content(QStringLiteral(
            "<button id=a aria-disabled=' TRUE '>a</button><button id=b aria-disabled=false>b</button>"
            "<button id=c disabled=''>c</button><button id=d class='button Disabled'>d</button>"
            "<button id=e class='button is-disabled'>e</button><button id=f>f</button><button id=f>f again</button>"
            "<title>Translations - YouTube Studio</title><p>access_token=page-secret</p>"));
        // (A locator that matches nothing fails only after the driver's default wait; two matches fail at once.)
        for (const char* id : {"#a", "#b", "#c", "#d", "#e", "#f"})
            disabled.push_back(BrowserWorker::_locator_is_disabled(page->locator(QString::fromLatin1(id))));
        const QString folder = QDir(worker.diagnostics_dir).filePath(QStringLiteral("browser_automation_last_failure"));
        write_bytes(folder + QStringLiteral("/old/deeper/stale.txt"), "stale");
        write_bytes(folder + QStringLiteral("/page.png"), "old picture");
        worker._capture_automation_failure(page, QStringLiteral("vid42"), QStringLiteral("de"), QStringLiteral("Deutsch"),
                                           QStringLiteral("publish failed: access_token=run-secret"));
    });
    c.run(QStringLiteral("auto_translate_captions"), Json{{"video_id", "vid42"}});
    EXPECT_EQ(disabled, (std::vector<bool>{true, false, true, true, false, false}));
    const QString folder = QDir(c.worker->diagnostics_dir).filePath(QStringLiteral("browser_automation_last_failure"));
    EXPECT_EQ(list_names(folder), (QStringList{QStringLiteral("metadata.json"), QStringLiteral("page.html"), QStringLiteral("page.png")}));
    EXPECT_TRUE(read_bytes(folder + QStringLiteral("/page.png")).startsWith("\x89PNG"));
    const Json metadata = parse_json_utf8(read_bytes(folder + QStringLiteral("/metadata.json")).toStdString());
    std::vector<std::string> keys;
    for (const auto& item : metadata.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"created_at", "video_id", "language_code", "language_name", "message", "url", "title"}));
    EXPECT_EQ(metadata["title"], "Translations - YouTube Studio");
    EXPECT_FALSE(metadata["message"].get<std::string>().find("run-secret") != std::string::npos);
    EXPECT_FALSE(read_bytes(folder + QStringLiteral("/page.html")).contains("page-secret"));
    EXPECT_TRUE(c.rig.log->with_prefix(QStringLiteral("AUTOMATION FAILURE SNAPSHOT SAVED | ") + folder).size() == 1);
}

// Pages of the fixture site that open a pop-up, close themselves or crash: the pop-up becomes the
// current page, every page carries the observers, and the profile opens again after a crash.
TEST(BrowserWorkerCommands, PopUpsSelfClosingPagesAndCrashes) {
    CommandRig c;
    QString popup_url;
    bool popup_closed = false;
    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"), [&](BrowserWorker& worker, const browser::PagePtr& page) {
        page->goto_url(QStringLiteral("https://studio.youtube.com/popup.html"));
        page->locator(QStringLiteral("#open")).click();
        // Each call runs the events that came meanwhile: the new page among them.
        // (Up to 5 s: on a loaded machine the pop-up's event can take a while.)
        for (int i = 0; i < 500 && worker._page == page; ++i) page->evaluate(QStringLiteral("new Promise(r => setTimeout(r, 10))"));
        browser::PagePtr popup = worker._page;
        if (popup == page) return;
        popup->wait_for_load_state();
        popup_url = BrowserWorker::_page_url(popup);
        popup->goto_url(QStringLiteral("https://studio.youtube.com/closing.html"));
        for (int i = 0; i < 500 && !popup->is_closed(); ++i) page->evaluate(QStringLiteral("new Promise(r => setTimeout(r, 10))"));
        popup_closed = popup->is_closed();
        page->evaluate(QStringLiteral("1"));
    });
    c.run(QStringLiteral("collect_dictionary_sources"));
    EXPECT_EQ(popup_url, QStringLiteral("https://studio.youtube.com/popup_target.html"));
    EXPECT_TRUE(popup_closed);
    EXPECT_EQ(c.rig.log->with_prefix(QStringLiteral("NEW PAGE | url=")).size(), 1);
    EXPECT_EQ(c.rig.log->with_prefix(QStringLiteral("BROWSER EVENT | ")).filter(QStringLiteral(" | page | PAGE CLOSED")).size(), 1);

    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"), [](BrowserWorker&, const browser::PagePtr& page) {
        page->goto_url(QStringLiteral("chrome://crash"));
    });
    c.run(QStringLiteral("collect_dictionary_sources"));
    EXPECT_EQ(c.rig.log->with_prefix(QStringLiteral("BROWSER EVENT | ")).filter(QStringLiteral(" | page | PAGE CRASH")).size(), 1)
        << c.rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    // The navigation that crashed the page failed as such; opening the profile gets a working
    // browser again.
    const int errors = c.rig.recorder.count(QStringLiteral("error"));
    EXPECT_LE(errors, 1);
    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"), {});
    c.run(QStringLiteral("open_profile"));
    EXPECT_EQ(c.rig.log->with_prefix(QStringLiteral("COMMAND SUCCESS | command=open_profile")).size(), 1);
    EXPECT_EQ(c.rig.recorder.count(QStringLiteral("error")), errors);
}

// The user closes the browser during a command: no error, the notice, browser_closed, and the next
// command reopens the browser.
TEST(BrowserWorkerCommands, ABrowserClosedDuringACommandIsNoError) {
    CommandRig c;
    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"),
                        [](BrowserWorker&, const browser::PagePtr& page) { hang_in_page(page, 60000); });
    const std::shared_ptr<platform::ChildProcess> chrome = c.worker->_browser_process();
    ASSERT_TRUE(chrome);
    c.worker->submit(QStringLiteral("collect_dictionary_sources"));
    ASSERT_TRUE(c.rig.wait_for_hanging_page());
    terminate_process_tree(chrome->pid());
    ASSERT_TRUE(c.rig.wait_for_signal(QStringLiteral("browser_closed")));
    EXPECT_TRUE(c.rig.recorder.texts(QStringLiteral("log")).contains(QStringLiteral(
        "Сохранённый вход не потерян. Программа автоматически восстановит служебный браузер и повторит проверку подключения.")));
    EXPECT_EQ(c.rig.recorder.count(QStringLiteral("error")), 0);
    EXPECT_EQ(c.rig.recorder.count(QStringLiteral("diagnostic_created")), 0);
    EXPECT_EQ(c.rig.log->with_prefix(QStringLiteral("BROWSER WINDOW CLOSED BY USER | command=collect_dictionary_sources")).size(), 1);

    c.readers->set_hook(QStringLiteral("collect_dictionary_sources"), {});
    c.run(QStringLiteral("open_profile"));
    EXPECT_EQ(c.rig.log->with_prefix(QStringLiteral("COMMAND SUCCESS | command=open_profile")).size(), 1);
    EXPECT_NE(c.worker->_browser_process(), chrome) << "a new Chrome";
}

}  // namespace
}  // namespace vorlenta::testing
