// The Playwright client against Debian's chromium, in each of the three ways the product opens a
// browser: launched by the driver, on a persistent profile folder, and attached over DevTools.

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "tests/support/playwright_fixture.h"

namespace vorlenta::testing {
namespace {

using namespace vorlenta::playwright;
using ::testing::HasSubstr;

// Width and height from a PNG's IHDR chunk.
std::pair<int, int> png_size(const QByteArray& png) {
    // Reads four bytes, highest first. Each goes through unsigned char because a plain char may be
    // signed, and a byte from 0x80 up would then spread its sign over the higher bits. The bytes
    // 00 00 09 60 give 9 * 256 + 96 = 2400.
    auto be32 = [&](int at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    // The size test comes first because be32(20) reads up to index 23. Data that is too short or
    // no PNG gives {0, 0}, which callers see as a width of 0.
    if (png.size() < 24 || !png.startsWith("\x89PNG")) return {0, 0};
    // The signature takes 8 bytes, the chunk's length and type 4 each, so the width starts at 16
    // and the height at 20.
    return {be32(16), be32(20)};
}

// Like every TEST_P here, this runs once for each browser mode listed at the end.
TEST_P(PlaywrightModeTest, NavigatesReadsAndEvaluatesOnMappedHosts) {
    auto page = open_page();
    auto response = page->goto_url(url("/index.html"), {.wait_until = LoadState::DomContentLoaded});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(page->url(), "https://studio.youtube.com/index.html");
    EXPECT_EQ(page->title(), "Fixture index");
    EXPECT_THAT(page->content().toStdString(), HasSubstr("<h1>Fixture index</h1>"));
    // goto_url waited only for DomContentLoaded, so the load event may still be to come; without
    // this wait the next check would be a race.
    page->wait_for_load_state(LoadState::Load);
    EXPECT_TRUE(page->main_frame()->has_load_state(LoadState::Load));

    // A second host name reaches the same server; the request carries the real Host.
    page->goto_url(url("/__fixture/echo?x=1", "accounts.google.com"));
    Json echo = page->evaluate("JSON.parse(document.body.innerText)");
    EXPECT_EQ(echo["host"], "accounts.google.com");
    EXPECT_EQ(echo["query"], "x=1");

    page->goto_url(url("/index.html"));
    // The driver's value encoding, both ways.
    Json result = page->evaluate("(a) => ({doubled: a.x * 2, list: [a.s, null, true], nested: a.o, neg: -a.f, "
                                 "nan: NaN, inf: -Infinity, undef: undefined, date: new Date(0), big: 12345678901234567890n})",
                                 Json{{"x", 21}, {"s", "stra\u00dfe \u2603"}, {"o", {{"k", Json::array({1, 2})}}}, {"f", 1.5}});
    // The argument's x of 21 went in as a number and came back doubled, so both directions kept it
    // numeric.
    EXPECT_EQ(result["doubled"], 42);
    EXPECT_EQ(result["list"], Json::array({"stra\u00dfe \u2603", nullptr, true}));
    EXPECT_EQ(result["nested"], Json({{"k", Json::array({1, 2})}}));
    EXPECT_DOUBLE_EQ(result["neg"].get<double>(), -1.5);
    // NaN is not equal to itself, so a plain comparison would fail even on the right value.
    EXPECT_TRUE(std::isnan(result["nan"].get<double>()));
    EXPECT_TRUE(std::isinf(result["inf"].get<double>()));
    // Json has no undefined, so the result reads as null and can't be told from a real null.
    EXPECT_TRUE(result["undef"].is_null());
    EXPECT_EQ(result["date"], "1970-01-01T00:00:00.000Z");
    // A BigInt arrives as its decimal digits in a string; a double could not keep all twenty of
    // them.
    EXPECT_EQ(result["big"], "12345678901234567890");
    EXPECT_EQ(page->evaluate("document.title + ' ' + (6 * 7)"), "Fixture index 42");
    // Leaving the argument out sends undefined, while an explicit Json(nullptr) on the next line
    // sends null. The page can tell the two apart.
    EXPECT_EQ(page->evaluate("(v) => v === undefined"), true);
    EXPECT_EQ(page->evaluate("(v) => v === null", Json(nullptr)), true);

    // Reload keeps the page and waits for the load state again.
    page->evaluate("() => { window.marker = 1; }");
    auto reloaded = page->reload({.wait_until = LoadState::Load});
    ASSERT_TRUE(reloaded);
    // The marker set on the old window is gone, which proves that a new document was loaded.
    EXPECT_EQ(page->evaluate("typeof window.marker"), "undefined");

    // Full-page screenshots are taller than the window.
    const QByteArray png = page->screenshot({.full_page = true});
    const auto [width, height] = png_size(png);
    // Fails if png_size could not read the picture, since it then returns zeros.
    EXPECT_GT(width, 0);
    EXPECT_GE(height, 2400);
    page->bring_to_front();
}

TEST_P(PlaywrightModeTest, LocatorsPierceShadowRootsAndAct) {
    auto page = open_page();
    page->goto_url(url("/shadow.html"));

    // CSS and text pierce open shadow roots (two levels); XPath does not.
    EXPECT_EQ(page->locator(".deep").count(), 1);
    EXPECT_EQ(page->locator(".deep").inner_text(), "Deep text");
    // The same element that ".deep" finds is out of reach for XPath, because it lies in a shadow
    // root.
    EXPECT_EQ(page->locator("xpath=//span[@class='deep']").count(), 0);
    // A selector that begins with "//" is taken as XPath without the "xpath=" prefix.
    EXPECT_EQ(page->locator("//li[@class='item']").count(), 3);
    // By default a text matches regardless of case; the exact form on the next line finds nothing
    // because the case differs.
    EXPECT_EQ(page->get_by_text("deep TEXT").count(), 1);
    EXPECT_EQ(page->get_by_text("deep TEXT", true).count(), 0);
    EXPECT_EQ(page->get_by_role("button", {.name = "save draft"}).count(), 1);
    // Exact asks for the whole name, so "Save draft" does not count as "Save".
    EXPECT_EQ(page->get_by_role("button", {.name = "Save", .exact = true}).count(), 0);
    EXPECT_EQ(page->get_by_role("listitem").count(), 3);

    // nth, first, last and text filters.
    EXPECT_EQ(page->locator("li.item").nth(1).inner_text(), "two");
    EXPECT_EQ(page->locator("li.item").first().inner_text(), "one");
    EXPECT_EQ(page->locator("li.item").last().inner_text(), "three");
    // The filter ignores case: "BETA" keeps "Row beta". The negated filter on the next line keeps
    // the other two rows.
    EXPECT_EQ(page->locator(".row").filter({.has_text = "BETA"}).inner_text(), "Row beta");
    EXPECT_EQ(page->locator(".row").filter({.has_not_text = "beta"}).count(), 2);
    EXPECT_EQ(page->locator("studio-panel").locator("#publish").inner_text(), "Publish");

    // Attributes and visibility.
    EXPECT_EQ(page->locator(".deep").get_attribute("title"), std::optional<QString>("deep title"));
    // A missing attribute gives nullopt, which keeps it apart from one that is present but empty.
    EXPECT_EQ(page->locator(".deep").get_attribute("missing"), std::nullopt);
    EXPECT_TRUE(page->locator("#publish").is_visible());
    // No match counts as not visible; the call neither waits for the element nor throws.
    EXPECT_FALSE(page->locator("#does-not-exist").is_visible());

    // fill, focus and keys, then a click inside the shadow root.
    page->locator("#title-input").fill("New title");
    page->locator("#title-input").focus();
    // Moves the caret behind the filled text, so that the "!" lands at the end wherever focusing
    // left the caret.
    page->keyboard().press("End");
    page->keyboard().type("!");
    EXPECT_EQ(page->locator("#title-input").input_value(), "New title!");
    page->get_by_role("button", {.name = "Publish", .exact = true}).click({.timeout_ms = 5000});
    // The page copies the input's value here when Publish is clicked, so this one check covers the
    // typing and the click.
    EXPECT_EQ(page->evaluate("document.body.dataset.published"), "New title!");

    // Strictness: an action on several matches fails with the driver's message.
    try {
        page->locator("li.item").click({.timeout_ms = 2000});
        // Reached only if the click returned normally, so a client that quietly picked one of the
        // three items would fail here.
        FAIL() << "a click on three elements must fail";
    } catch (const Error& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("strict mode violation"));
    }
}

TEST_P(PlaywrightModeTest, KeyboardPressDispatchAndForceClick) {
    auto page = open_page();
    page->goto_url(url("/index.html"));
    page->locator("#keys").focus();
    page->keyboard().press("a");
    // A combination sends a key event for the modifier too, hence "Shift B" in the log but only
    // "B" in the input's value.
    page->keyboard().press("Shift+B");
    // Pressing through the locator aims at the element itself. Enter is logged but adds no
    // character, so the value stays "aB".
    page->locator("#keys").press("Enter");
    EXPECT_EQ(page->locator("#key-log").inner_text(), "a Shift B Enter");
    EXPECT_EQ(page->locator("#keys").input_value(), "aB");

    page->locator("#btn").dispatch_event("custom-ping", Json{{"detail", {{"n", 7}}}});
    // A CustomEvent's detail only passes through when the driver builds a CustomEvent: plain
    // events carry no detail, which the page reports as "undefined".
    EXPECT_THAT(page->locator("#out").inner_text().toStdString(), HasSubstr("ping:"));
    page->locator("#name").fill("Alice");
    // Force skips the checks that the element can take a click, such as being covered by another
    // one.
    page->locator("#btn").click({.force = true});
    EXPECT_EQ(page->locator("#out").inner_text(), "clicked:Alice");
}

TEST_P(PlaywrightModeTest, WaitsForLateElementsFunctionsAndAddresses) {
    auto page = open_page();
    page->goto_url(url("/late.html?delay=300"));
    // A click waits for its element to arrive.
    page->locator("#late-button").click({.timeout_ms = 10000});
    EXPECT_EQ(page->evaluate("document.body.dataset.clicked"), "yes");
    page->locator("#hidden-later").wait_for({.state = ElementState::Visible, .timeout_ms = 5000});
    page->locator("#spinner").wait_for({.state = ElementState::Detached, .timeout_ms = 5000});
    // The nullopt says that the function takes no argument; the condition is tried again every 50
    // ms until it holds or 5 s have passed.
    page->wait_for_function("() => window.ready === true", std::nullopt, {.polling_interval_ms = 50, .timeout_ms = 5000});

    page->goto_url(url("/late.html?delay=200"));
    page->locator("#late-button").wait_for({.state = ElementState::Attached, .timeout_ms = 5000});
    page->locator("#late-button").wait_for({.state = ElementState::Visible, .timeout_ms = 5000});
    // The button stays in the document and only loses its box. That satisfies Hidden, while
    // waiting for Detached would run into the time-out.
    page->evaluate("() => document.getElementById('late-button').style.display = 'none'");
    page->locator("#late-button").wait_for({.state = ElementState::Hidden, .timeout_ms = 5000});

    // The page moves on by itself after twice the delay.
    page->goto_url(url("/late.html?delay=150&redirect=1"));
    // The predicate sees the full address. Waiting for Load as well means the new document's title
    // is there for the next check.
    page->wait_for_url([](const QString& address) { return address.contains("from=late"); },
                       {.wait_until = LoadState::Load, .timeout_ms = 10000});
    EXPECT_EQ(page->title(), "Fixture index");
    // Already there: returns at once.
    page->wait_for_url(page->url(), {.timeout_ms = 1000});
}

TEST_P(PlaywrightModeTest, ScenarioStateChangesBetweenSteps) {
    // Set before the page is requested, because the step is also part of the page as served.
    server_->set_state("step", "first");
    auto page = open_page();
    page->goto_url(url("/state.html"));
    EXPECT_EQ(page->locator("#served-step").inner_text(), "first");
    // text-is compares the whole text, so the wait ends only when the element shows exactly this
    // step.
    page->locator("#live-step:text-is('first')").wait_for({.timeout_ms = 5000});
    server_->set_state("step", "second");
    // There is no navigation in between: the open page picks up the server's new state by itself.
    page->locator("#live-step:text-is('second')").wait_for({.timeout_ms = 5000});
    page->locator("#advance").click();
    page->locator("#live-step:text-is('advanced-by-page')").wait_for({.timeout_ms = 5000});
    // The page's click changed the state on the server. Reading it is no race, since the wait
    // above has already seen the new value come back.
    EXPECT_EQ(server_->state("step"), "advanced-by-page");
}

TEST_P(PlaywrightModeTest, DownloadsAndUploads) {
    auto page = open_page();
    page->goto_url(url("/files.html"));
    // The click is passed as a callback so that the wait is set up before the download can start;
    // a download begun earlier could be missed.
    auto download = page->expect_download([&] { page->locator("#download").click(); }, 10000);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->suggested_filename(), "hello-download.txt");
    EXPECT_EQ(download->url(), "https://studio.youtube.com/files/hello.txt");
    const QString target = root_path("saved/hello.txt");
    QDir().mkpath(root_path("saved"));
    download->save_as(target);
    // No failure text means that the download finished.
    EXPECT_EQ(download->failure(), std::nullopt);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "Hello from the fixture download.\n");

    // set_input_files on the input, with files on disk and in memory.
    const QString first = root_path("upload1.txt");
    const QString second = root_path("upload2.txt");
    // Each QFile is closed, and so flushed, when its pass of the loop ends, before the browser
    // reads the files below.
    for (const auto& [path, text] : {std::pair{first, QByteArray("first file")}, std::pair{second, QByteArray("second")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    page->locator("#upload").set_input_files(QStringList{first, second});
    page->locator("#uploaded:text('upload1.txt')").wait_for({.timeout_ms = 5000});
    // The page lists name, size and content of each file: "first file" has 10 bytes, "second" has
    // 6.
    EXPECT_EQ(page->locator("#uploaded").inner_text(), "upload1.txt:10:first file|upload2.txt:6:second");
    page->locator("#upload").set_input_files(std::vector<FilePayload>{{"mem.txt", "text/plain", "in memory"}});
    page->locator("#uploaded:text('mem.txt')").wait_for({.timeout_ms = 5000});
    // Setting files replaces the earlier choice, so neither upload1.txt nor upload2.txt is listed
    // any more.
    EXPECT_EQ(page->locator("#uploaded").inner_text(), "mem.txt:9:in memory");

    // Through the file chooser the click opens.
    auto chooser = page->expect_file_chooser([&] { page->locator("#upload").click(); }, 10000);
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->is_multiple());
    // A chooser that allows several files also takes a single one, which again replaces what was
    // chosen before.
    chooser->set_files(QStringList{second});
    page->locator("#uploaded:text-is('upload2.txt:6:second')").wait_for({.timeout_ms = 5000});
}

TEST_P(PlaywrightModeTest, PageEventsReachListeners) {
    auto page = open_page();
    page->goto_url(url("/events.html"));

    // Guards the four vectors below, which the listeners fill on another thread while the test
    // reads them.
    std::mutex mutex;
    std::vector<ConsoleMessage> console;
    std::vector<PageError> errors;
    std::vector<FailedRequest> failures;
    std::vector<QString> navigations;
    page->on_console([&](const ConsoleMessage& message) {
        std::lock_guard lock(mutex);
        // The failed fetch is reported as a console error too; only the page's own calls count here.
        if (message.type != "error") console.push_back(message);
    });
    page->on_page_error([&](const PageError& error) {
        std::lock_guard lock(mutex);
        errors.push_back(error);
    });
    page->on_request_failed([&](const FailedRequest& failure) {
        std::lock_guard lock(mutex);
        failures.push_back(failure);
    });
    // Registered after the first goto_url, so the list holds only navigations that come later.
    page->on_frame_navigated([&](const std::shared_ptr<Frame>& frame) {
        std::lock_guard lock(mutex);
        navigations.push_back(frame->url());
    });
    // The order of the clicks matters: the checks below expect the log message before the warning.
    page->locator("#log").click();
    page->locator("#warn").click();
    page->locator("#throw").click();
    page->locator("#fail-fetch").click();
    // Takes the lock anew on each try and frees it in between, so that the listeners can go on
    // adding while eventually() repeats the question.
    auto settled = [&] {
        std::lock_guard lock(mutex);
        return console.size() >= 2 && !errors.empty() && !failures.empty();
    };
    ASSERT_TRUE(eventually(settled));
    {
        // The block ends the lock before the next goto_url; held any longer, it would block the
        // navigation listener that needs the same mutex.
        std::lock_guard lock(mutex);
        ASSERT_EQ(console.size(), 2u);
        EXPECT_EQ(console[0].type, "log");
        EXPECT_EQ(console[0].text, "hello 42");
        EXPECT_EQ(console[0].url, "https://studio.youtube.com/events.html");
        // console.warn is reported under the type "warning", not "warn".
        EXPECT_EQ(console[1].type, "warning");
        EXPECT_EQ(console[1].text, "careful");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].message, "boom from page");
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(failures[0].url, "https://127.0.0.1:1/unreachable");
        // The wording of the network error is the browser's own, so only its presence is checked.
        EXPECT_FALSE(failures[0].failure_text.isEmpty());
    }
    page->goto_url(url("/index.html"));
    {
        std::lock_guard lock(mutex);
        EXPECT_THAT(navigations, ::testing::Contains(QString("https://studio.youtube.com/index.html")));
    }
}

TEST_P(PlaywrightModeTest, PopupThatClosesItself) {
    auto page = open_page();
    page->goto_url(url("/events.html"));
    // The context, not the page, announces the popup, and the wait is set up before the click that
    // opens it.
    auto popup = context_->expect_page([&] { page->locator("#popup").click(); }, 10000);
    ASSERT_TRUE(popup);
    popup->wait_for_load_state(LoadState::Load, {.timeout_ms = 10000});
    EXPECT_EQ(popup->url(), "https://studio.youtube.com/closing.html");
    // Compares pointers: the opener is the very Page object the test holds, not a second one for
    // the same page.
    EXPECT_EQ(popup->opener(), page);
    // Atomic because the listener may run on another thread than the test.
    std::atomic<int> closes{0};
    popup->on_close([&] { ++closes; });
    try {
        popup->locator("#close-me").click({.no_wait_after = true});
    } catch (const TargetClosedError&) {
        // The page may close before the driver answers the click that closed it.
    }
    popup->wait_for_close(10000);
    EXPECT_TRUE(popup->is_closed());
    // However many messages accompany a page's end, the listener must hear of it once.
    EXPECT_EQ(closes.load(), 1);
    // The closed page is gone from the context, and calls on it fail at once.
    for (const auto& open : context_->pages()) EXPECT_NE(open, popup);
    // A call on the page and an action through a locator both fail with the same type, so callers
    // need to catch only one.
    EXPECT_THROW(popup->title(), TargetClosedError);
    EXPECT_THROW(popup->locator("#close-me").click({.timeout_ms = 5000}), TargetClosedError);
}

TEST_P(PlaywrightModeTest, CrashedPageFailsItsCalls) {
    auto page = open_page();
    page->goto_url(url("/index.html"));
    std::atomic<int> crashes{0};
    // Must be registered before the crash is sent, or the event could pass unheard.
    page->on_crash([&] { ++crashes; });
    auto session = context_->new_cdp_session(page);
    try {
        session->send("Page.crash", Json::object(), {.timeout_ms = 5000});
    } catch (const Error&) {
        // The call itself may fail as the renderer dies.
    }
    // The listener runs on the reader thread right after the state changes.
    ASSERT_TRUE(eventually([&] { return crashes.load() > 0; }));
    EXPECT_TRUE(page->is_crashed());
    EXPECT_EQ(crashes.load(), 1);
    // Even an expression that needs nothing from the page fails, because no renderer is left to
    // run it.
    EXPECT_THROW(page->evaluate("1"), TargetClosedError);
    // The context goes on: a new page works.
    auto fresh = open_page();
    fresh->goto_url(url("/index.html"));
    EXPECT_EQ(fresh->title(), "Fixture index");
}

TEST_P(PlaywrightModeTest, DevToolsSessionPlacesTheWindow) {
    auto page = open_page();
    page->goto_url(url("/index.html"));
    auto session = context_->new_cdp_session(page);
    // The window's id is chosen by the browser, so it is asked for first and passed on in the two
    // calls that follow.
    Json window = session->send("Browser.getWindowForTarget");
    ASSERT_TRUE(window.contains("windowId"));
    session->send("Browser.setWindowBounds",
                  Json{{"windowId", window["windowId"]}, {"bounds", {{"left", 10}, {"top", 20}, {"width", 900}, {"height", 650}}}});
    Json bounds = session->send("Browser.getWindowBounds", Json{{"windowId", window["windowId"]}});
    // Reads the size back from the browser instead of relying on the reply to setWindowBounds.
    EXPECT_EQ(bounds["bounds"]["width"], 900);
    EXPECT_EQ(bounds["bounds"]["height"], 650);

    std::atomic<int> events{0};
    // Registered before Runtime.enable, since enabling is what makes the browser announce the
    // contexts that already exist.
    session->on_event([&](const QString& method, const Json&) {
        if (method == "Runtime.executionContextCreated") ++events;
    });
    session->send("Runtime.enable");
    Json evaluated = session->send("Runtime.evaluate", Json{{"expression", "document.title"}, {"returnByValue", true}});
    // The outer "result" is the protocol's description of the value; the text itself is there
    // because returnByValue asked for it.
    EXPECT_EQ(evaluated["result"]["value"], "Fixture index");
    // The evaluate call's round trip comes after the enabling, which gives the announcements time
    // to arrive before they are counted.
    EXPECT_GE(events.load(), 1);
    session->detach();
    // A detached session refuses the call with the same error as a closed page.
    EXPECT_THROW(session->send("Runtime.evaluate", Json{{"expression", "1"}}), TargetClosedError);
}

TEST_P(PlaywrightModeTest, ContextListsPagesAndClosesCleanly) {
    context_ = open_context();
    std::atomic<int> page_events{0};
    context_->on_page([&](const std::shared_ptr<Page>&) { ++page_events; });
    // A mode may start with a page already open, so the counts below are compared with this one
    // instead of with fixed numbers.
    const auto before = context_->pages().size();
    auto a = context_->new_page();
    auto b = context_->new_page();
    opened_pages_ = {a, b};
    EXPECT_EQ(context_->pages().size(), before + 2);
    // No waiting here: the page event must have reached the listener by the time new_page returns.
    EXPECT_EQ(page_events.load(), 2);
    a->close();
    EXPECT_TRUE(a->is_closed());
    EXPECT_EQ(context_->pages().size(), before + 1);
    a->close();  // again: no error
    std::atomic<int> context_closes{0};
    context_->on_close([&] { ++context_closes; });
    context_->close();
    EXPECT_TRUE(context_->is_closed());
    // Page b was never closed by the test itself; closing the context takes its pages along.
    EXPECT_TRUE(b->is_closed());
    EXPECT_EQ(context_closes.load(), 1);
    EXPECT_THROW(b->goto_url(url("/index.html")), TargetClosedError);
    // The browser may be null here, so it is tested before use.
    if (browser_) browser_->close();  // after the context: no error in any mode
}

// Runs every TEST_P above in all three modes; browser_mode_name supplies the suffix that tells the
// runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(AllModes, PlaywrightModeTest,
                         ::testing::Values(BrowserMode::Launch, BrowserMode::Persistent, BrowserMode::Cdp), browser_mode_name);

}  // namespace
}  // namespace vorlenta::testing
