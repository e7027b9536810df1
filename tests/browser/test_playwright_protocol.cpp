// The client's protocol layer without a browser: value encoding, selector texts, and the object
// tree as a scripted driver builds and tears it down (events before replies, adoption, disposal).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "playwright/playwright.h"
#include "tests/support/fake_driver_js.h"

namespace vorlenta::playwright {
namespace {

using ::testing::HasSubstr;

TEST(PlaywrightSerialization, ValuesRoundTripThroughTheDriversEncoding) {
    const Json values[] = {
        Json(nullptr), Json(true), Json(42), Json(-7), Json(1.25), Json("stra\u00dfe \u2603"),
        Json::array({1, "two", nullptr, Json::array({false})}),
        Json({{"k", Json::array({1, 2})}, {"empty", Json::object()}, {"s", ""}}),
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(parse_serialized_value(serialize_value(value)), value);
    }
    EXPECT_EQ(serialize_value(Json(std::nan(""))), Json({{"v", "NaN"}}));
    EXPECT_EQ(serialize_value(Json(-0.0)), Json({{"v", "-0"}}));
    EXPECT_EQ(serialize_value(Json(-INFINITY)), Json({{"v", "-Infinity"}}));
    EXPECT_EQ(serialize_argument(std::nullopt), Json({{"value", {{"v", "undefined"}}}, {"handles", Json::array()}}));
    EXPECT_TRUE(std::signbit(parse_serialized_value(Json{{"v", "-0"}}).get<double>()));
    EXPECT_TRUE(parse_serialized_value(Json{{"v", "undefined"}}).is_null());
    EXPECT_EQ(parse_serialized_value(Json{{"n", 3.0}}), Json(3));
    EXPECT_EQ(parse_serialized_value(Json{{"d", "1970-01-01T00:00:00.000Z"}}), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(parse_serialized_value(Json{{"bi", "123"}}), "123");
    EXPECT_EQ(parse_serialized_value(Json{{"r", {{"p", "a+"}, {"f", "gi"}}}}), "/a+/gi");
    EXPECT_EQ(parse_serialized_value(Json{{"e", {{"n", "TypeError"}, {"m", "bad"}, {"s", "at x"}}}})["message"], "bad");
    // A shared object comes back twice; a cycle becomes null instead of recursing.
    Json shared = parse_serialized_value(Json::parse(
        R"({"a":[{"o":[{"k":"x","v":{"n":1}}],"id":2},{"ref":2}],"id":1})"));
    EXPECT_EQ(shared, Json::array({{{"x", 1}}, {{"x", 1}}}));
    Json cycle = parse_serialized_value(Json::parse(R"({"o":[{"k":"self","v":{"ref":1}}],"id":1})"));
    EXPECT_TRUE(cycle["self"].is_null());
}

TEST(PlaywrightSelectors, TextsAreEscapedAsTheDriversClientsWriteThem) {
    EXPECT_EQ(text_selector("Hello", false), R"(internal:text="Hello"i)");
    EXPECT_EQ(text_selector("say \"hi\"\n", true), R"(internal:text="say \"hi\"\n"s)");
    EXPECT_EQ(role_selector("button", {.name = "Save"}), R"(internal:role=button[name="Save"i])");
    EXPECT_EQ(role_selector("button", {.name = R"(a\b"c)", .exact = true}), R"(internal:role=button[name="a\\b\"c"s])");
    EXPECT_EQ(role_selector("listitem", {}), "internal:role=listitem");
}

// A driver that answers from a script: builds a browser, a context with one page, and tears the
// page down the way the real driver does (close event, disposal, then the reply).
const char* const SCRIPTED_DRIVER_BODY = R"JS(
const create = (parent, type, guid, initializer) => send({guid: parent, method: '__create__', params: {type, guid, initializer}});
onMessage((m) => {
  if (!m.metadata || typeof m.metadata.timeout !== 'number') { process.stderr.write('no metadata'); process.exit(9); }
  if (m.method === 'initialize') {
    create('', 'BrowserType', 'bt', {name: 'chromium', executablePath: '/opt/chromium'});
    create('', 'Playwright', 'Playwright', {chromium: {guid: 'bt'}});
    send({id: m.id, result: {playwright: {guid: 'Playwright'}}});
  } else if (m.method === 'launch') {
    create('bt', 'Browser', 'browser@1', {version: '1.2.3', name: 'chromium'});
    send({id: m.id, result: {browser: {guid: 'browser@1'}}});
  } else if (m.method === 'newContext') {
    create('browser@1', 'BrowserContext', 'context@1', {options: {}});
    create('context@1', 'Frame', 'frame@1', {url: 'about:blank', name: '', loadStates: ['load']});
    create('context@1', 'Page', 'page@1', {mainFrame: {guid: 'frame@1'}, isClosed: false});
    send({guid: 'page@1', method: '__adopt__', params: {guid: 'frame@1'}});
    send({guid: 'context@1', method: 'page', params: {page: {guid: 'page@1'}}});
    send({guid: 'frame@1', method: 'navigated', params: {url: 'https://studio.youtube.com/', name: ''}});
    send({id: m.id, result: {context: {guid: 'context@1'}}});
  } else if (m.method === 'title') {
    send({id: m.id, result: {value: 'Scripted'}});
  } else if (m.method === 'close' && m.guid === 'page@1') {
    send({guid: 'page@1', method: 'close'});
    send({guid: 'page@1', method: '__dispose__', params: {}});
    send({id: m.id});
  } else if (m.method === 'fail') {
    send({id: m.id, error: {error: {message: 'bad thing', name: 'Error'}}, log: ['  - step one', '  - step two']});
  } else {
    send({id: m.id, error: {error: {message: 'unknown ' + m.method, name: 'Error'}}});
  }
});
)JS";

TEST(PlaywrightObjectTree, FollowsCreationAdoptionEventsAndDisposal) {
    QTemporaryDir modules;
    QDir(modules.path()).mkpath("playwright-core");
    QFile script(QDir(modules.path()).filePath("playwright-core/cli.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(vorlenta::testing::FAKE_DRIVER_PRELUDE);
    script.write(SCRIPTED_DRIVER_BODY);
    script.close();
    DriverOptions options;
    options.node_modules_dir = modules.path();
    auto driver = Driver::start(options);
    EXPECT_EQ(driver->chromium()->name(), "chromium");
    EXPECT_EQ(driver->chromium()->executable_path(), "/opt/chromium");

    auto browser = driver->chromium()->launch();
    EXPECT_EQ(browser->version(), "1.2.3");
    std::vector<std::shared_ptr<Page>> announced;
    std::mutex mutex;
    // The page event comes before newContext's reply, so a listener on the browser's side is too
    // late for it; the page is in the context all the same.
    auto context = browser->new_context();
    context->on_page([&](const std::shared_ptr<Page>& page) {
        std::lock_guard lock(mutex);
        announced.push_back(page);
    });
    ASSERT_EQ(browser->contexts().size(), 1u);
    EXPECT_EQ(browser->contexts().front(), context);
    EXPECT_EQ(context->browser(), browser);
    auto pages = context->pages();
    ASSERT_EQ(pages.size(), 1u);
    auto page = pages.front();
    auto frame = page->main_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->parent(), page);  // adopted
    EXPECT_EQ(frame->page(), page);
    EXPECT_EQ(page->url(), "https://studio.youtube.com/");
    EXPECT_EQ(page->title(), "Scripted");

    try {
        page->send("fail");
        FAIL() << "expected Error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "bad thing");
        EXPECT_EQ(error.call_log(), QStringList({"  - step one", "  - step two"}));
    }

    std::atomic<int> closes{0};
    page->on_close([&] { ++closes; });
    page->close();
    EXPECT_TRUE(page->is_closed());
    EXPECT_EQ(closes.load(), 1);
    EXPECT_TRUE(frame->is_disposed());
    EXPECT_TRUE(context->pages().empty());
    try {
        frame->title();
        FAIL() << "expected TargetClosedError";
    } catch (const TargetClosedError& error) {
        EXPECT_THAT(error.message().toStdString(), HasSubstr("frame@1 is disposed; call title"));
    }
    driver->close();
    EXPECT_THROW(context->new_page(), DriverClosedError);
}

}  // namespace
}  // namespace vorlenta::playwright
