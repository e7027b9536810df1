// How the Playwright client fails: time-outs, aborts, closed and disposed objects, a driver that is
// missing, broken, silent or killed mid-call, and browsers that are missing or die at start. Each
// must fail fast with a message naming what went wrong, never hang.

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>

#include "tests/support/fake_driver_js.h"
#include "tests/support/playwright_fixture.h"

namespace vorlenta::testing {
namespace {

using namespace vorlenta::playwright;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Whole milliseconds since the given point, rounded down. The steady clock does not jump when the
// system time is changed, so the upper bounds checked with it hold.
long long elapsed_ms(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A one-shot flag a server route raises when its request arrives, so a test knows a call is in flight.
struct Arrival {
    // Guards arrived. A thread inside wait() is blocked, so raise() has to come from another
    // thread.
    std::mutex mutex;
    std::condition_variable changed;
    // Stays true once raised, so a request that arrives before the test starts waiting is not lost
    // and a second one changes nothing.
    bool arrived = false;
    void raise() {
        std::lock_guard lock(mutex);
        arrived = true;
        changed.notify_all();
    }
    // Returns false when the time runs out, so callers wrap it in ASSERT_TRUE rather than go on
    // with no call in flight.
    bool wait(int timeout_ms = 10000) {
        std::unique_lock lock(mutex);
        // The predicate is checked before the first sleep and after each wake-up: an earlier
        // raise() returns at once and a spurious wake-up goes back to waiting.
        return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return arrived; });
    }
};

// Adds fake drivers to the browser fixture: small Node scripts laid out like the playwright-core
// package, so that Driver::start runs them through its normal path and the test decides what the
// other end says.
class PlaywrightFailureTest : public PlaywrightTest {
protected:
    // A node_modules folder whose playwright-core/cli.js is the given script.
    QString fake_driver(const QString& script) {
        // The folder is the same for each call, so a later script replaces the earlier one. Start
        // the driver before asking for the next script.
        const QString modules = root_path(QStringLiteral("fake_modules"));
        QDir().mkpath(modules + QStringLiteral("/playwright-core"));
        QFile file(modules + QStringLiteral("/playwright-core/cli.js"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The write may still sit in QFile's buffer here. The destructor closes the file on
        // return, so the script is complete on disk before a caller can start it.
        file.write(script.toUtf8());
        return modules;
    }

    // A driver that does the handshake and then never answers anything.
    QString silent_after_handshake_driver() {
        // The browser type is created before the Playwright object whose initializer points to it
        // by guid, and the reply to initialize comes last because it names the Playwright object.
        // Other messages, such as launch, match no branch and get no reply.
        return fake_driver(QString::fromUtf8(FAKE_DRIVER_PRELUDE) + QStringLiteral(R"JS(
onMessage((message) => {
  if (message.method === 'initialize') {
    send({guid: '', method: '__create__', params: {type: 'BrowserType', guid: 'browser-type@1', initializer: {name: 'chromium', executablePath: ''}}});
    send({guid: '', method: '__create__', params: {type: 'Playwright', guid: 'Playwright', initializer: {chromium: {guid: 'browser-type@1'}}}});
    send({id: message.id, result: {playwright: {guid: 'Playwright'}}});
  }
});
)JS"));
    }

    // Real options with the package folder swapped and the limits cut. With 1500 ms for start-up,
    // a driver that never answers still fails well inside the 5000 ms the broken-driver test
    // allows.
    DriverOptions fast_failing_options(const QString& modules) {
        DriverOptions options = driver_options();
        options.node_modules_dir = modules;
        options.startup_timeout_ms = 1500;
        options.grace_ms = 300;
        return options;
    }
};

// ---------------------------------------------------------------------------------------------
// Starting the driver

TEST_F(PlaywrightFailureTest, MissingNodeOrPackageIsNamed) {
    // Each of the three parts starts again from driver_options(), so that one thing is wrong at a
    // time and the message can be tied to it.
    DriverOptions options = driver_options();
    options.node_executable = root_path("no-such-node");
    try {
        Driver::start(options);
        FAIL() << "expected DriverStartError";
    } catch (const DriverStartError& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("Node.js was not found"));
        EXPECT_THAT(error.message().toStdString(), HasSubstr("no-such-node"));
    }

    // No node on PATH at all.
    const QByteArray path = qgetenv("PATH");
    // The environment belongs to the whole process, so the old value is kept in path and put back
    // after this part.
    qputenv("PATH", QDir(root_path("empty-bin")).absolutePath().toUtf8());
    options = driver_options();
    try {
        Driver::start(options);
        // Not FAIL(), which would return from the test here and leave the changed PATH to whatever
        // runs next in the process.
        ADD_FAILURE() << "expected DriverStartError";
    } catch (const DriverStartError& error) {
        // Here no program was named, so the message speaks of the search on PATH; in the part
        // above it names the configured program instead.
        EXPECT_THAT(error.message().toStdString(), HasSubstr("no \"node\" program on PATH"));
    }
    // Restored before the next part, whose default options look up node on PATH again.
    qputenv("PATH", path);

    options = driver_options();
    options.node_modules_dir = root_path("empty_modules");
    try {
        Driver::start(options);
        FAIL() << "expected DriverStartError";
    } catch (const DriverStartError& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("driver package was not found"));
        // The full tail of the path is expected, so that the user learns which file was looked for
        // and not just that a package is missing.
        EXPECT_THAT(error.message().toStdString(), HasSubstr("empty_modules/playwright-core/cli.js"));
    }
}

// Runs one script after another, each of which spoils the handshake in its own way. Driver::start
// must throw within 5 s with the common heading and the reason that belongs to that script.
TEST_F(PlaywrightFailureTest, BrokenDriversFailFastWithTheReason) {
    struct Case {
        const char* name;
        QString script;
        // A piece of the message that belongs to this case, looked for in addition to the common
        // heading.
        const char* expected;
    };
    // A frame is a four-byte little-endian length and then the JSON. The second script sends a
    // correct length of 5 for "{oops", so just the parsing fails; in the first, the bytes of
    // "Hell" read as a length give 1819043144. The setInterval calls keep those processes alive,
    // so the failure must come from what they sent, or from their silence, and not from an exit.
    const Case cases[] = {
        {"garbage text", QStringLiteral("process.stdout.write('Hello, this is no frame at all\\n'); setInterval(() => {}, 1000);"),
         "malformed message"},
        {"a frame that is not JSON",
         QStringLiteral("const b = Buffer.from('{oops'); const h = Buffer.alloc(4); h.writeUInt32LE(b.length);"
                        "process.stdout.write(Buffer.concat([h, b])); setInterval(() => {}, 1000);"),
         "not JSON"},
        {"dies at start", QStringLiteral("process.stderr.write('kaput: cannot load\\n'); process.exit(3);"), "exit code 3"},
        {"never answers", QStringLiteral("process.stdin.resume(); setInterval(() => {}, 1000);"), "did not answer initialize"},
        {"a root object under another type name", QString::fromUtf8(FAKE_DRIVER_PRELUDE) + QStringLiteral(R"JS(
onMessage((message) => {
  if (message.method === 'initialize') {
    send({guid: '', method: '__create__', params: {type: 'Playwrite', guid: 'Playwright', initializer: {chromium: 'browser-type@1'}}});
    send({id: message.id, result: {playwright: {guid: 'Playwright'}}});
  }
});
)JS"),
         "object of type \"Playwrite\", not a Playwright object"},
    };
    for (const auto& c : cases) {
        // The cases share the same assertions, so a failure needs the case name to be told apart.
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        try {
            Driver::start(fast_failing_options(fake_driver(c.script)));
            // Records the failure and lets the remaining cases run, where FAIL() would end the
            // test.
            ADD_FAILURE() << "expected DriverStartError";
        } catch (const DriverStartError& error) {
            EXPECT_THAT(error.message().toStdString(), HasSubstr("The Playwright driver did not start"));
            EXPECT_THAT(error.message().toStdString(), HasSubstr(c.expected));
            // Compared as std::string, since == on two char pointers would compare addresses. This
            // script writes to stderr before it exits with code 3, and both the code and the text
            // must reach the message.
            if (std::string(c.name) == "dies at start") {
                EXPECT_THAT(error.message().toStdString(), HasSubstr("kaput"));
            }
        }
        // Leaves room above the 1500 ms start-up limit, which the script that never answers uses
        // up in full.
        EXPECT_LT(elapsed_ms(start), 5000);
    }
}

// The driver completes the handshake and then ignores launch, so both the time-out and the abort
// have to be decided in the client, without any reply.
TEST_F(PlaywrightFailureTest, SilentDriverTimesOutAndAbortsLocally) {
    auto driver = Driver::start(fast_failing_options(silent_after_handshake_driver()));
    auto start = Clock::now();
    LaunchOptions options;
    options.timeout_ms = 300;
    try {
        driver->chromium()->launch(options);
        FAIL() << "expected TimeoutError";
    } catch (const TimeoutError& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("did not answer launch"));
    }
    EXPECT_LT(elapsed_ms(start), 3000);

    auto abort = std::make_shared<AbortSignal>();
    // Raised far above the 3000 ms checked below, so that the abort, and not this time-out, must
    // end the call.
    options.timeout_ms = 30000;
    options.abort = abort;
    start = Clock::now();
    // Nothing orders this thread against the abort: the signal may be raised before the launch is
    // sent or while it waits. Both orders must end in the same AbortError.
    auto launch = std::async(std::launch::async, [&] { driver->chromium()->launch(options); });
    abort->abort(QStringLiteral("user cancelled"));
    try {
        launch.get();
        FAIL() << "expected AbortError";
    } catch (const AbortError& error) {
        // The reason given to abort() is the whole message, with nothing added.
        EXPECT_EQ(error.message(), "user cancelled");
    }
    EXPECT_LT(elapsed_ms(start), 3000);
}

// Valid JSON of the wrong shape is as broken as garbage: the connection ends with an error that
// names the message, and every call still waiting fails with it at once.
TEST_F(PlaywrightFailureTest, MessagesOfTheWrongShapeEndTheConnection) {
    // frame is pasted into the script and sent as the bad message; problem is the part of the
    // error that names the field and its wrong type, and excerpt is the piece of the received JSON
    // it must quote.
    struct Case {
        const char* name;
        const char* frame;  // a JavaScript expression over the two launch calls `first` and `second`
        const char* problem;
        const char* excerpt;
    };
    // Some frames answer one of the two launches and others concern no call at all, yet both
    // launches must fail. In the first case just `second` gets a reply; `first` fails because the
    // connection ends. The last two cases separate a reference that is null from one that is well
    // formed but names frame@9, which was never created.
    const Case cases[] = {
        {"an error given as text", "{id: second.id, error: 'boom'}",
         "field \"error\" of the reply to launch is text, not an object", "\"error\":\"boom\""},
        {"a guid given as a number", "{guid: 42, method: 'close'}",
         "field \"guid\" of the message is a number, not text", "\"guid\":42"},
        {"a created object with a numeric guid",
         "{guid: 'browser-type@1', method: '__create__', params: {type: 'Browser', guid: 7, initializer: {}}}",
         "field \"guid\" of __create__ is a number, not text", "\"guid\":7"},
        {"an error message given as a number", "{id: second.id, error: {error: {message: 404, name: 'Error'}}}",
         "field \"message\" of the error of the reply to launch is a number, not text", "\"message\":404"},
        {"a result object given as text", "{id: first.id, result: {browser: 'browser@1'}}",
         "field \"browser\" of the result of the reply to launch is text, not an object reference",
         "\"browser\":\"browser@1\""},
        {"a page whose main frame is null",
         "{guid: 'browser-type@1', method: '__create__', params: {type: 'Page', guid: 'page@1', initializer: {mainFrame: null}}}",
         "field \"mainFrame\" of the initializer of Page is null, not an object reference", "\"mainFrame\":null"},
        {"a page whose main frame names no object",
         "{guid: 'browser-type@1', method: '__create__', params: {type: 'Page', guid: 'page@1', initializer: {mainFrame: {guid: 'frame@9'}}}}",
         "field \"mainFrame\" of the initializer of Page names no known object (\"frame@9\")", "\"guid\":\"frame@9\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script holds back until two launches have arrived, so both are waiting when the bad
        // frame goes out. The arg() call applies to the literal after the plus sign, so a percent
        // sign in the prelude is left alone.
        const QString modules = fake_driver(QString::fromUtf8(FAKE_DRIVER_PRELUDE) + QStringLiteral(R"JS(
const launches = [];
onMessage((message) => {
  if (message.method === 'initialize') {
    send({guid: '', method: '__create__', params: {type: 'BrowserType', guid: 'browser-type@1', initializer: {name: 'chromium', executablePath: ''}}});
    send({guid: '', method: '__create__', params: {type: 'Playwright', guid: 'Playwright', initializer: {chromium: {guid: 'browser-type@1'}}}});
    send({id: message.id, result: {playwright: {guid: 'Playwright'}}});
  } else if (message.method === 'launch') {
    launches.push(message);
    if (launches.length === 2) {
      const [first, second] = launches;
      send(%1);
    }
  }
});
)JS").arg(QString::fromUtf8(c.frame)));
        auto driver = Driver::start(fast_failing_options(modules));
        LaunchOptions options;
        // Four times the 5000 ms allowed below, so a call that merely waited out its time-out
        // would fail the test.
        options.timeout_ms = 20000;
        const auto start = Clock::now();
        // Either launch may reach the driver first, so `first` in the script need not be this one.
        // The checks are therefore the same for both.
        auto one = std::async(std::launch::async, [&] { driver->chromium()->launch(options); });
        auto two = std::async(std::launch::async, [&] { driver->chromium()->launch(options); });
        for (auto* call : {&one, &two}) {
            try {
                call->get();
                // Goes on to the other future, so that both calls are checked even if one of them
                // did not throw.
                ADD_FAILURE() << "expected DriverClosedError";
            } catch (const DriverClosedError& error) {
                const std::string message = error.message().toStdString();
                EXPECT_THAT(message, HasSubstr("The Playwright driver sent a malformed message"));
                EXPECT_THAT(message, HasSubstr(c.problem));
                EXPECT_THAT(message, HasSubstr(c.excerpt));
            }
        }
        EXPECT_LT(elapsed_ms(start), 5000);
        EXPECT_FALSE(driver->is_connected());
        // The end of the connection is lasting: a launch made afterwards gets the same error type
        // as the two that were waiting.
        EXPECT_THROW(driver->chromium()->launch(options), DriverClosedError);
    }
}

// ---------------------------------------------------------------------------------------------
// Browsers that cannot start

TEST_F(PlaywrightFailureTest, MissingOrDyingBrowserFailsFast) {
    LaunchOptions options = launch_options();
    // The driver itself works here; just the browser program is missing, and the error must name
    // the path that was tried.
    options.executable_path = root_path("no-such-chromium");
    auto start = Clock::now();
    try {
        driver().chromium()->launch(options);
        FAIL() << "expected an error";
    } catch (const Error& error) {
        EXPECT_THAT(error.what(), HasSubstr("no-such-chromium"));
    }
    EXPECT_LT(elapsed_ms(start), 10000);

    const QString dying = root_path("dying-browser.sh");
    {
        // The inner block closes the file before it is run. Linux refuses to execute a file that
        // is still open for writing.
        QFile script(dying);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'dying browser: no display here' >&2\nexit 1\n");
    }
    // The owner needs the execute bit, or the start would fail on permissions and the script would
    // not get to print its line.
    QFile::setPermissions(dying, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    options.executable_path = dying;
    start = Clock::now();
    try {
        // Goes through the persistent-context launch, so that this way of starting a browser is
        // covered as well as the plain launch above.
        driver().chromium()->launch_persistent_context(root_path("dying-profile"), options);
        FAIL() << "expected an error";
    } catch (const Error& error) {
        // The script writes this line to its own stderr, so the text has to travel from the
        // browser through the driver into the client's error.
        EXPECT_THAT(error.what(), HasSubstr("dying browser: no display here"));
    }
    EXPECT_LT(elapsed_ms(start), 10000);
    // The driver is still usable afterwards.
    auto browser = launch_browser();
    EXPECT_TRUE(browser->is_connected());
}

TEST_F(PlaywrightFailureTest, NothingListensOnTheDevToolsPort) {
    ConnectOverCdpOptions options;
    // The base class Error is expected below, so the test accepts a refused connection as well as
    // a time-out.
    options.timeout_ms = 3000;
    const auto start = Clock::now();
    EXPECT_THROW(driver().chromium()->connect_over_cdp(QStringLiteral("http://127.0.0.1:1"), options), Error);
    // Within its own time-out and well before the driver's default of 30 s, with room for a busy
    // machine's round trips.
    EXPECT_LT(elapsed_ms(start), 20000);
}

// ---------------------------------------------------------------------------------------------
// Time-outs, aborts and closed objects

TEST_F(PlaywrightFailureTest, TimeoutsCarryTheDriversCallLog) {
    auto page = launch_browser()->new_context()->new_page();
    page->goto_url(url("/index.html"));
    auto start = Clock::now();
    try {
        // No element matches, so the click keeps looking for one until its 400 ms are over.
        page->locator("#missing").click({.timeout_ms = 400});
        FAIL() << "expected TimeoutError";
    } catch (const TimeoutError& error) {
        // Exact equality shows that message() leaves the call log out; the log has its own
        // accessor, and what() joins the two.
        EXPECT_EQ(error.message(), "Timeout 400ms exceeded.");
        EXPECT_THAT(error.call_log().join('\n').toStdString(), HasSubstr("waiting for locator('#missing')"));
        EXPECT_THAT(error.what(), HasSubstr("Call log:"));
    }
    EXPECT_LT(elapsed_ms(start), 3000);

    server_->route("/slow.html", [](const FixtureRequest&) {
        FixtureResponse response = FixtureResponse::html("<title>slow</title>");
        // Ten times the 300 ms the navigation is given, so the time-out comes long before the
        // page.
        response.delay_ms = 3000;
        return response;
    });
    EXPECT_THROW(page->goto_url(url("/slow.html"), {.timeout_ms = 300}), TimeoutError);
    // The slow navigation goes on in the browser: replace it before the next waits.
    page->goto_url(url("/index.html"));
    EXPECT_THROW(page->wait_for_function("() => false", std::nullopt, {.timeout_ms = 300}), TimeoutError);
    EXPECT_THROW(page->locator("#missing").wait_for({.state = ElementState::Attached, .timeout_ms = 300}), TimeoutError);
    // Client-side waits time out too.
    EXPECT_THROW(page->wait_for_url(QStringLiteral("https://nowhere.test/"), {.timeout_ms = 300}), TimeoutError);
    // The action starts no download, so the wait can end in no other way than by its 300 ms limit.
    EXPECT_THROW(page->expect_download([] {}, 300), TimeoutError);
    // The page is fine afterwards.
    EXPECT_EQ(page->evaluate("6 * 7"), 42);
}

TEST_F(PlaywrightFailureTest, AbortingACallInFlight) {
    auto page = launch_browser()->new_context()->new_page();
    // Shared with the route handler, which the server keeps and which may therefore outlive this
    // test body.
    auto arrival = std::make_shared<Arrival>();
    server_->route("/hang.html", [arrival](const FixtureRequest&) {
        arrival->raise();
        FixtureResponse response = FixtureResponse::html("<title>late</title>");
        // Longer than the 2000 ms allowed after the abort, so a call that simply waited for the
        // page would be noticed.
        response.delay_ms = 5000;
        return response;
    });
    auto abort = std::make_shared<AbortSignal>();
    // The lambda borrows page and abort. The future from std::async waits for its thread when
    // destroyed, and being declared after them it is destroyed first, so they outlive the call
    // even if the test returns early.
    auto navigation = std::async(std::launch::async, [&] { page->goto_url(url("/hang.html"), {.timeout_ms = 30000, .abort = abort}); });
    // Once the request has reached the server the navigation is under way. Without this wait the
    // abort could come before the call is sent, which is the separate case at the end of this
    // test.
    ASSERT_TRUE(arrival->wait());
    const auto start = Clock::now();
    abort->abort(QStringLiteral("stopped by the user"));
    try {
        navigation.get();
        FAIL() << "expected AbortError";
    } catch (const AbortError& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("stopped by the user"));
    }
    EXPECT_LT(elapsed_ms(start), 2000);
    page->goto_url(url("/index.html"));  // replaces the navigation the browser still runs
    // A call with an aborted signal fails before it is sent.
    EXPECT_THROW(page->evaluate("1", std::nullopt, {.abort = abort}), AbortError);
    // The aborted signal spoils just the calls that carry it; the same page answers a call without
    // one.
    EXPECT_EQ(page->evaluate("1"), 1);
}

TEST_F(PlaywrightFailureTest, CallsOnClosedAndDisposedObjectsFailAtOnce) {
    auto context = launch_browser()->new_context();
    auto page = context->new_page();
    page->goto_url(url("/index.html"));
    // The frame and the locator are taken while the page is open, because handles obtained earlier
    // must fail after the close just as the page does.
    auto frame = page->main_frame();
    auto button = page->locator("#btn");
    page->close();
    const auto start = Clock::now();
    try {
        page->title();
        FAIL() << "expected TargetClosedError";
    } catch (const TargetClosedError& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("has been closed"));
    }
    EXPECT_THROW(frame->evaluate("1"), TargetClosedError);
    EXPECT_THROW(button.click({.timeout_ms = 5000}), TargetClosedError);
    // Waiting for a download needs its own check: on a closed page it must throw rather than wait
    // 5000 ms for an event that cannot come.
    EXPECT_THROW(page->expect_download([] {}, 5000), TargetClosedError);
    // Covers the four failed calls together. Had either of the 5000 ms limits been waited out, the
    // sum would be far over.
    EXPECT_LT(elapsed_ms(start), 1000);
    context->close();
    try {
        context->new_page();
        FAIL() << "expected TargetClosedError";
    } catch (const TargetClosedError& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("has been closed"));
    }
}

// Without an inbox a listener runs on the thread that reads the driver's replies. A call that
// blocked there would wait for a reply which that same thread has to read, so title() must throw
// at once.
TEST_F(PlaywrightFailureTest, ListenersMustNotCall) {
    auto page = launch_browser()->new_context()->new_page();
    page->goto_url(url("/events.html"));
    // Carries the result from the listener's thread to the test thread, where the assertion is
    // made.
    std::promise<std::string> seen;
    page->on_console([&](const ConsoleMessage&) {
        try {
            page->title();
            seen.set_value("no error");
        } catch (const Error& error) {
            seen.set_value(error.message().toStdString());
        } catch (const std::future_error&) {
        }
    });
    page->locator("#log").click();
    // The listener may already have run by now; a promise keeps its value until the future is
    // taken. The wait is bounded, so a console event that never comes fails the test instead of
    // hanging it.
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_THAT(future.get(), HasSubstr("from an event listener"));
}

// ---------------------------------------------------------------------------------------------
// The driver dies

TEST_F(PlaywrightFailureTest, DriverKilledMidCallFailsEverythingAtOnce) {
    auto browser = launch_browser();
    auto page = browser->new_context()->new_page();
    page->goto_url(url("/index.html"));
    // Counted on the reader thread and read on the test thread, hence atomic.
    std::atomic<int> page_closed{0}, disconnected{0};
    page->on_close([&] { ++page_closed; });
    browser->on_disconnected([&] { ++disconnected; });

    auto arrival = std::make_shared<Arrival>();
    server_->route("/hang.html", [arrival](const FixtureRequest&) {
        arrival->raise();
        FixtureResponse response = FixtureResponse::html("<title>late</title>");
        response.delay_ms = 10000;
        return response;
    });
    // A page in a context of its own, so that the two waiting calls share nothing but the browser
    // and its driver.
    auto second = browser->new_context()->new_page();
    auto navigation = std::async(std::launch::async, [&] { page->goto_url(url("/hang.html"), {.timeout_ms = 60000}); });
    auto waiting = std::async(std::launch::async,
                              [&] { second->locator("#never").wait_for({.state = ElementState::Attached, .timeout_ms = 60000}); });
    // Proves that the navigation is in flight. The wait for #never gives no such sign and may
    // still be on its way when the driver dies, but it must fail with the same error.
    ASSERT_TRUE(arrival->wait());

    const auto start = Clock::now();
    // SIGKILL cannot be caught, so the driver gets no chance to answer its calls or say goodbye.
    // The client has to notice the end of the process by itself.
    ASSERT_EQ(::kill(static_cast<pid_t>(driver().connection().driver_process_id()), SIGKILL), 0);
    for (auto* call : {&navigation, &waiting}) {
        try {
            call->get();
            ADD_FAILURE() << "expected DriverClosedError";
        } catch (const DriverClosedError& error) {
            EXPECT_THAT(error.message().toStdString(), HasSubstr("exited unexpectedly"));
            EXPECT_THAT(error.message().toStdString(), HasSubstr("signal 9"));
        }
    }
    // The page would take 10000 ms and the calls' own limits are 60000 ms, so nothing but the
    // driver's death can end both this soon.
    EXPECT_LT(elapsed_ms(start), 3000);
    EXPECT_FALSE(driver().is_connected());
    // The failed calls wake before the reader thread has run the close listeners.
    for (int i = 0; i < 200 && (page_closed.load() == 0 || disconnected.load() == 0); ++i) {
        // At most 200 rounds of 10 ms, about two seconds, and the loop stops as soon as both
        // counts have left zero.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A count and not a flag, so that a listener run twice would show as 2.
    EXPECT_EQ(page_closed.load(), 1);
    EXPECT_EQ(disconnected.load(), 1);
    // The page counts as closed although nobody closed it. Its calls nevertheless report
    // DriverClosedError, where a page closed in the ordinary way reports TargetClosedError.
    EXPECT_TRUE(page->is_closed());
    EXPECT_FALSE(browser->is_connected());
    // Later calls fail at once; a closed page or browser is no error to close again.
    EXPECT_THROW(page->title(), DriverClosedError);
    EXPECT_THROW(driver().chromium()->launch(launch_options()), DriverClosedError);
    page->close();
    browser->close();

    // A new driver works.
    driver_.reset();
    // driver_ was emptied just before, so this launch cannot go through the dead connection.
    auto fresh = launch_browser();
    auto fresh_page = fresh->new_context()->new_page();
    fresh_page->goto_url(url("/index.html"));
    EXPECT_EQ(fresh_page->title(), "Fixture index");
}

TEST_F(PlaywrightFailureTest, ClosingTheDriverClosesItsBrowsers) {
    auto browser = launch_browser();
    std::atomic<int> disconnected{0};
    browser->on_disconnected([&] { ++disconnected; });
    auto page = browser->new_context()->new_page();
    const auto start = Clock::now();
    driver().close();
    EXPECT_LT(elapsed_ms(start), 10000);
    // Read without polling, unlike after a kill: close() must have run the listener before it
    // returns.
    EXPECT_EQ(disconnected.load(), 1);
    EXPECT_TRUE(page->is_closed());
    EXPECT_THROW(page->evaluate("1"), DriverClosedError);
    driver().close();  // again: nothing
}

}  // namespace
}  // namespace vorlenta::testing
