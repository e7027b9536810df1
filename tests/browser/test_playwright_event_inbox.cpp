// The event inbox with the real driver: listeners registered through it run on the owning thread
// inside that thread's own blocked call, may make calls there, and a call that fails because its
// page closed returns only after the close listeners have run.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "playwright/event_inbox.h"
#include "tests/support/playwright_fixture.h"

namespace vorlenta::testing {
namespace {

using namespace vorlenta::playwright;

class EventInboxBrowserTest : public PlaywrightTest {
protected:
    void SetUp() override {
        PlaywrightTest::SetUp();
        server_->route(QStringLiteral("/hang.html"), [](const FixtureRequest&) {
            FixtureResponse response = FixtureResponse::html(QStringLiteral("<title>late</title>"));
            response.delay_ms = 60000;
            return response;
        });
    }
};

TEST_F(EventInboxBrowserTest, ACloseListenerRunsInsideAHungCallAndMayCall) {
    auto inbox = std::make_shared<EventInbox>();
    EventInbox::Binding binding(inbox);
    auto context = launch_browser()->new_context();
    auto hung = context->new_page();
    auto other = context->new_page();
    auto helper = context->new_page();
    helper->goto_url(url(QStringLiteral("/index.html")));

    const auto owner = std::this_thread::get_id();
    auto abort = std::make_shared<AbortSignal>();
    std::atomic<bool> ran_on_owner{false};
    QString title_seen;
    other->on_close(inbox->deliver<>([&] {
        ran_on_owner = std::this_thread::get_id() == owner;
        title_seen = helper->title();  // a call of its own, nested in the hung one
        abort->abort(QStringLiteral("closed by the listener"));
    }));
    std::thread closer([&] {
        // From another thread, once the owner is blocked: its navigation has reached the server.
        eventually([&] { return server_->request_count(QStringLiteral("/hang.html")) > 0; }, 30000);
        other->close();
    });
    NavigateOptions options;
    options.timeout_ms = 30000;
    options.abort = abort;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(hung->goto_url(url(QStringLiteral("/hang.html")), options), AbortError);
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_TRUE(ran_on_owner.load());
    EXPECT_FALSE(title_seen.isEmpty());
}

TEST_F(EventInboxBrowserTest, ACallFailedByItsPagesCloseSeesTheCloseListenersWork) {
    auto inbox = std::make_shared<EventInbox>();
    EventInbox::Binding binding(inbox);
    auto browser = launch_browser();
    auto page = browser->new_context()->new_page();
    bool listener_ran = false;
    page->on_close(inbox->deliver<>([&] { listener_ran = true; }));
    std::thread closer([&] {
        // Once the call runs in the page, which it retitles.
        eventually([&] { return page->title() == QStringLiteral("waiting"); }, 30000);
        page->close();
    });
    EXPECT_THROW(page->wait_for_function(QStringLiteral("() => { document.title = 'waiting'; return false; }"), std::nullopt,
                                         WaitForFunctionOptions{.timeout_ms = 30000}),
                 TargetClosedError);
    EXPECT_TRUE(listener_ran) << "the close listener ran before the call returned";
    closer.join();

    // Without an inbox the listener runs on the reader thread and may not call.
    auto context = browser->new_context();
    auto direct = context->new_page();
    auto probe = context->new_page();
    std::atomic<bool> refused{false};
    direct->on_close([&] {
        try {
            probe->title();
        } catch (const Error&) {
            refused = true;
        }
    });
    direct->close();
    EXPECT_TRUE(eventually([&] { return refused.load(); }, 30000));
}

}  // namespace
}  // namespace vorlenta::testing
