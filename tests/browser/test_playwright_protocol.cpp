// The client's protocol layer without a browser: value encoding, selector texts, and the object
// tree as a scripted driver builds and tears it down (events before replies, adoption, disposal).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "playwright/connection.h"
#include "playwright/driver_process.h"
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
    // Parts of another type than the encoding's read as empty, never as a failure.
    EXPECT_EQ(parse_serialized_value(Json{{"r", "a+"}}), "//");
    EXPECT_EQ(parse_serialized_value(Json{{"e", 5}})["message"], "");
    EXPECT_EQ(parse_serialized_value(Json{{"e", {{"n", 1}, {"m", "bad"}}}}), Json({{"name", ""}, {"message", "bad"}, {"stack", ""}}));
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
const subscriptions = [];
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
    send({id: m.id, result: {value: '\uFEFFScripted'}});
  } else if (m.method === 'close' && m.guid === 'page@1') {
    send({guid: 'page@1', method: 'close'});
    send({guid: 'page@1', method: '__dispose__', params: {}});
    send({id: m.id});
  } else if (m.method === 'updateSubscription') {
    subscriptions.push(m.params);
    // A console message comes while the subscription of another event is being switched on.
    if (m.params.event === 'requestFailed' && m.params.enabled) {
      send({guid: 'context@1', method: 'console', params: {type: 'log', text: 'bye', args: [],
            location: {url: '', lineNumber: 0, columnNumber: 0}, page: {guid: 'page@1'}}});
    }
    send({id: m.id});
  } else if (m.method === 'subscriptions') {
    send({id: m.id, result: {value: subscriptions}});
  } else if (m.method === 'fail') {
    send({id: m.id, error: {error: {message: 'bad thing', name: 'Error'}}, log: ['  - step one', '  - step two']});
  } else {
    send({id: m.id, error: {error: {message: 'unknown ' + m.method, name: 'Error'}}});
  }
});
)JS";

// A node_modules folder in `modules` whose driver is the scripted one.
DriverOptions scripted_driver_options(const QTemporaryDir& modules) {
    QDir(modules.path()).mkpath("playwright-core");
    QFile script(QDir(modules.path()).filePath("playwright-core/cli.js"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(vorlenta::testing::FAKE_DRIVER_PRELUDE);
    script.write(SCRIPTED_DRIVER_BODY);
    script.close();
    DriverOptions options;
    options.node_modules_dir = modules.path();
    return options;
}

TEST(PlaywrightObjectTree, FollowsCreationAdoptionEventsAndDisposal) {
    QTemporaryDir modules;
    auto driver = Driver::start(scripted_driver_options(modules));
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
    // Texts come through as the page has them, a leading U+FEFF included.
    EXPECT_EQ(page->title(), QChar(0xFEFF) + QStringLiteral("Scripted"));
    // Events are delivered when they arrive and never again: the listener came too late for the
    // only page event, and the title's reply shows that nothing else is still on its way.
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(announced.empty());
    }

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

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A listener may remove itself while another thread switches a subscription on: neither waits for
// the other, and the driver is told to stop sending the listener's events.
TEST(PlaywrightSubscriptions, ListenerRemovesItselfWhileAnotherThreadSubscribes) {
    QTemporaryDir modules;
    DriverOptions options = scripted_driver_options(modules);
    options.default_timeout_ms = 1500;
    options.grace_ms = 300;
    auto driver = Driver::start(options);
    auto context = driver->chromium()->launch()->new_context();
    auto page = context->pages().front();

    std::atomic<ListenerId> console_id{0};
    std::promise<std::string> removal;
    console_id = page->on_console([&](const ConsoleMessage&) {
        try {
            page->remove_listener(console_id.load());
            removal.set_value("removed");
        } catch (const std::exception& error) {
            removal.set_value(error.what());
        }
    });
    const auto start = std::chrono::steady_clock::now();
    auto other = std::async(std::launch::async, [&] { page->on_request_failed([](const FailedRequest&) {}); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NO_THROW(other.get());
    auto removed = removal.get_future();
    ASSERT_EQ(removed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(removed.get(), "removed");
    EXPECT_LT(elapsed_ms(start), 1000);
    EXPECT_EQ(page->send("subscriptions").value("value", Json()),
              Json::parse(R"([{"event":"console","enabled":true},{"event":"requestFailed","enabled":true},)"
                          R"({"event":"console","enabled":false}])"));
    driver->close();
}

// A driver process played by the test: it answers the handshake, and a call named "hold" stays in
// its write until the process is killed (a driver that stopped reading its input), or 5 s pass.
class HeldWriteProcess : public DriverProcess {
public:
    bool write_all(const char* data, std::size_t size) override {
        const Json message = Json::parse(std::string(data + 4, size - 4));
        std::unique_lock lock(mutex_);
        if (ended_) return false;
        if (message.value("method", std::string()) == "initialize") {
            const auto id = message["id"].get<std::uint64_t>();
            frame(Json::parse(R"({"guid":"","method":"__create__","params":{"type":"BrowserType","guid":"bt",)"
                              R"("initializer":{"name":"chromium","executablePath":""}}})"));
            frame(Json::parse(R"({"guid":"","method":"__create__","params":{"type":"Playwright","guid":"Playwright",)"
                              R"("initializer":{"chromium":{"guid":"bt"}}}})"));
            frame(Json{{"id", id}, {"result", {{"playwright", {{"guid", "Playwright"}}}}}});
        } else if (message.value("method", std::string()) == "hold") {
            writing_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(5), [&] { return killed_; });
            writing_ = false;
            return !killed_;
        }
        return true;
    }
    long read_output(char* buffer, std::size_t size) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !output_.empty() || ended_; });
        if (output_.empty()) return 0;
        const std::size_t n = std::min(size, output_.size());
        std::copy(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<long>(n);
    }
    long read_error(char*, std::size_t) override { return 0; }
    void close_input() override {
        std::lock_guard lock(mutex_);
        if (writing_) closed_during_write_ = true;
        ended_ = true;  // the driver exits when its input closes
        changed_.notify_all();
    }
    bool wait_for_exit(int) override {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    void kill() override {
        std::lock_guard lock(mutex_);
        killed_ = ended_ = true;
        changed_.notify_all();
    }
    int exit_code() const override { return killed_ ? -1 : 0; }
    std::string exit_description() const override { return killed_ ? "signal 9" : "exit code 0"; }
    long long process_id() const override { return -1; }

    bool wait_until_writing() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return writing_; });
    }
    bool closed_during_write() {
        std::lock_guard lock(mutex_);
        return closed_during_write_;
    }

private:
    void frame(const Json& message) {
        const std::string text = message.dump();
        const auto length = static_cast<std::uint32_t>(text.size());
        for (int shift = 0; shift < 32; shift += 8) output_.push_back(static_cast<char>((length >> shift) & 0xff));
        output_.insert(output_.end(), text.begin(), text.end());
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<char> output_;
    bool writing_ = false;
    bool killed_ = false;
    bool ended_ = false;
    bool closed_during_write_ = false;
};

// Ending the connection while a write hangs on a driver that stopped reading: the driver's input is
// closed under the lock of the writes, so never beside the write, and the end does not wait for the
// hanging write longer than its own time-out.
TEST(PlaywrightDriverInput, IsClosedOnlyBetweenWrites) {
    const std::pair<const char*, std::function<void(Connection&)>> endings[] = {
        {"terminated", [](Connection& connection) { connection.terminate(QStringLiteral("ended by the test")); }},
        {"closed", [](Connection& connection) { connection.close(); }},
    };
    for (const auto& [name, end_connection] : endings) {
        SCOPED_TRACE(name);
        auto owned = std::make_unique<HeldWriteProcess>();
        HeldWriteProcess* process = owned.get();
        DriverOptions options;
        options.shutdown_timeout_ms = 300;
        auto connection = Connection::start_with_process(std::move(owned), options);
        auto held = std::async(std::launch::async, [&] { connection->playwright()->call("hold"); });
        ASSERT_TRUE(process->wait_until_writing());

        const auto start = std::chrono::steady_clock::now();
        auto ending = std::async(std::launch::async, [&] { end_connection(*connection); });
        ASSERT_EQ(ending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_LT(elapsed_ms(start), 3000);
        EXPECT_THROW(held.get(), DriverClosedError);
        EXPECT_FALSE(process->closed_during_write());
        EXPECT_TRUE(connection->is_closed());
    }
}

}  // namespace
}  // namespace vorlenta::playwright
