#pragma once
// Common set-up of browser tests: an HTTPS fixture server with the pages of
// tests/fixtures/playwright under the real host names, a private folder for HOME, TMPDIR and
// XDG_*, one Playwright driver, and a browser opened in any of the three ways the product opens
// one (launched by the driver, on a persistent profile folder, or started here and attached over
// DevTools). Everything is closed when the test ends.
//
// Header-only on purpose: it uses the Playwright client, which only browser tests link.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "playwright/playwright.h"
#include "tests/support/chromium_launcher.h"
#include "tests/support/https_fixture_server.h"
#include "support/test_paths.h"

namespace vorlenta::testing {

// Polls a condition that another thread (a listener on the reader thread, the driver, the page)
// makes true, on a thread that runs no event loop.
template <class Predicate>
bool eventually(Predicate done, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline QString playwright_fixtures_dir() { return vorlenta::testing::fixtures_path("/playwright"); }

// Starts a driver (with a private HOME below `root`) where there is none or it was lost, and a
// launched chromium on it, with the host mapping and test certificate of `server`, where there is
// none or it was lost.
inline void ensure_driver_and_browser(const QTemporaryDir& root, HttpsFixtureServer& server,
                                      std::unique_ptr<playwright::Driver>& driver,
                                      std::shared_ptr<playwright::Browser>& browser) {
    ASSERT_TRUE(root.isValid());
    const QString chromium = find_chromium();
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not on PATH";
    if (!driver || !driver->is_connected()) {
        playwright::DriverOptions options;
        options.environment = private_browser_environment(QDir(root.path()).filePath(QStringLiteral("private")));
        driver = playwright::Driver::start(options);
        browser.reset();
    }
    if (!browser || !browser->is_connected()) {
        playwright::LaunchOptions options;
        options.executable_path = chromium;
        options.args = chromium_test_arguments(&server);
        browser = driver->chromium()->launch(options);
    }
}

// One fixture server, driver and launched chromium kept for a whole test program (browser starts are
// the slow part): `ensure` creates what is missing or was lost, `close` ends it all. Tests take a
// fresh context from `browser` each time.
struct SharedLaunchedBrowser {
    QTemporaryDir root;
    std::unique_ptr<HttpsFixtureServer> server;
    std::unique_ptr<playwright::Driver> driver;
    std::shared_ptr<playwright::Browser> browser;

    // `add_routes` runs once, on the new server, before it starts.
    void ensure(const QString& fixtures_root, const std::function<void(HttpsFixtureServer&)>& add_routes = {}) {
        if (!server) {
            server = std::make_unique<HttpsFixtureServer>(FixtureServerOptions{.root_dir = fixtures_root});
            if (add_routes) add_routes(*server);
            server->start();
        }
        ensure_driver_and_browser(root, *server, driver, browser);
    }

    void close() {
        if (driver) driver->close();
        browser.reset();
        driver.reset();
        if (server) server->stop();
        server.reset();
        // The object lives until the process ends: its folder goes now.
        root.remove();
    }
};

enum class BrowserMode { Launch, Persistent, Cdp };

inline std::string browser_mode_name(const ::testing::TestParamInfo<BrowserMode>& info) {
    switch (info.param) {
    case BrowserMode::Launch: return "Launch";
    case BrowserMode::Persistent: return "Persistent";
    case BrowserMode::Cdp: return "Cdp";
    }
    return "Unknown";
}

class PlaywrightTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        chromium_path_ = find_chromium();
        ASSERT_FALSE(chromium_path_.isEmpty()) << "chromium is not on PATH";
        FixtureServerOptions options;
        options.root_dir = playwright_fixtures_dir();
        server_ = std::make_unique<HttpsFixtureServer>(options);
        server_->start();
    }

    void TearDown() override {
        if (driver_) driver_->close();
        if (chromium_) chromium_->stop();
        if (server_) server_->stop();
    }

    QString root_path(const QString& name) const { return QDir(root_.path()).filePath(name); }

    playwright::DriverOptions driver_options() const {
        playwright::DriverOptions options;
        options.environment = private_browser_environment(root_path(QStringLiteral("private")));
        return options;
    }

    playwright::Driver& driver() {
        if (!driver_) driver_ = playwright::Driver::start(driver_options());
        return *driver_;
    }

    playwright::LaunchOptions launch_options() const {
        playwright::LaunchOptions options;
        options.executable_path = chromium_path_;
        options.args = chromium_test_arguments(server_.get());
        return options;
    }

    std::shared_ptr<playwright::Browser> launch_browser() { return driver().chromium()->launch(launch_options()); }

    std::shared_ptr<playwright::BrowserContext> launch_persistent(const QString& profile = {}) {
        const QString dir = profile.isEmpty() ? root_path(QStringLiteral("persistent-profile")) : profile;
        QDir().mkpath(dir);
        return driver().chromium()->launch_persistent_context(dir, launch_options());
    }

    // Starts chromium with a DevTools port and attaches over CDP (one connection per browser).
    std::shared_ptr<playwright::Browser> attach_over_cdp() {
        chromium_ = std::make_unique<ChromiumProcess>();
        ChromiumOptions options;
        options.executable = chromium_path_;
        options.private_root = root_path(QStringLiteral("private"));
        options.user_data_dir = root_path(QStringLiteral("cdp-profile"));
        options.arguments = chromium_test_arguments(server_.get());
        chromium_->start(options);
        return driver().chromium()->connect_over_cdp(chromium_->endpoint_url());
    }

    // A page address on a mapped host name.
    QString url(const QString& path, const QString& host = QStringLiteral("studio.youtube.com")) const {
        return server_->url(path, host);
    }

    QTemporaryDir root_;
    QString chromium_path_;
    std::unique_ptr<HttpsFixtureServer> server_;
    std::unique_ptr<playwright::Driver> driver_;
    std::unique_ptr<ChromiumProcess> chromium_;
};

// A test run once per way of opening the browser. The fixture server, the driver and one browser
// per way are shared by the tests of the program (each test process under ctest makes its own);
// each test gets a fresh context (launched browser) or closes the pages it opened (persistent
// profile, DevTools), and a test that closes the shared browser gets a new one next time.
class PlaywrightModeTest : public ::testing::TestWithParam<BrowserMode> {
protected:
    struct Shared {
        QTemporaryDir root;
        QString chromium_path = find_chromium();
        std::unique_ptr<HttpsFixtureServer> server;
        std::unique_ptr<playwright::Driver> driver;
        std::shared_ptr<playwright::Browser> launched;
        std::shared_ptr<playwright::BrowserContext> persistent;
        std::unique_ptr<ChromiumProcess> chromium;
        std::shared_ptr<playwright::Browser> attached;
        int profiles = 0;

        QString path(const QString& name) const { return QDir(root.path()).filePath(name); }
        playwright::LaunchOptions launch_options() const {
            playwright::LaunchOptions options;
            options.executable_path = chromium_path;
            options.args = chromium_test_arguments(server.get());
            return options;
        }
    };

    static Shared& shared() {
        static Shared* instance = nullptr;
        if (!instance) instance = new Shared();
        return *instance;
    }

    static void TearDownTestSuite() {
        Shared& s = shared();
        if (s.driver) s.driver->close();
        s.driver.reset();
        s.launched.reset();
        s.persistent.reset();
        s.attached.reset();
        if (s.chromium) s.chromium->stop();
        s.chromium.reset();
        if (s.server) s.server->stop();
        s.server.reset();
        s.root.remove();
    }

    void SetUp() override {
        Shared& s = shared();
        ASSERT_TRUE(s.root.isValid());
        ASSERT_FALSE(s.chromium_path.isEmpty()) << "chromium is not on PATH";
        if (!s.server) {
            FixtureServerOptions options;
            options.root_dir = playwright_fixtures_dir();
            s.server = std::make_unique<HttpsFixtureServer>(options);
            s.server->start();
        }
        if (!s.driver || !s.driver->is_connected()) {
            playwright::DriverOptions options;
            options.environment = private_browser_environment(s.path(QStringLiteral("private")));
            s.driver = playwright::Driver::start(options);
            s.launched.reset();
            s.persistent.reset();
            s.attached.reset();
        }
        server_ = s.server.get();
        for (const auto& [name, value] : server_->state()) server_->set_state(name, QString());
    }

    void TearDown() override {
        for (const auto& page : opened_pages_) {
            try {
                page->close();
            } catch (const std::exception&) {
            }
        }
        if (GetParam() == BrowserMode::Launch && context_) {
            try {
                context_->close();
            } catch (const std::exception&) {
            }
        }
    }

    QString root_path(const QString& name) const { return shared().path(name); }

    std::shared_ptr<playwright::BrowserContext> open_context() {
        Shared& s = shared();
        switch (GetParam()) {
        case BrowserMode::Launch:
            if (!s.launched || !s.launched->is_connected()) s.launched = s.driver->chromium()->launch(s.launch_options());
            browser_ = s.launched;
            return browser_->new_context();
        case BrowserMode::Persistent:
            if (!s.persistent || s.persistent->is_closed()) {
                const QString dir = s.path(QStringLiteral("persistent-profile-%1").arg(++s.profiles));
                QDir().mkpath(dir);
                s.persistent = s.driver->chromium()->launch_persistent_context(dir, s.launch_options());
            }
            browser_ = s.persistent->browser();
            return s.persistent;
        case BrowserMode::Cdp:
            if (!s.attached || !s.attached->is_connected()) {
                if (s.chromium) s.chromium->stop();
                s.chromium = std::make_unique<ChromiumProcess>();
                ChromiumOptions options;
                options.executable = s.chromium_path;
                options.private_root = s.path(QStringLiteral("private"));
                options.user_data_dir = s.path(QStringLiteral("cdp-profile-%1").arg(++s.profiles));
                options.arguments = chromium_test_arguments(s.server.get());
                s.chromium->start(options);
                s.attached = s.driver->chromium()->connect_over_cdp(s.chromium->endpoint_url());
            }
            browser_ = s.attached;
            if (browser_->contexts().empty()) throw std::runtime_error("no default context over CDP");
            return browser_->contexts().front();
        }
        return nullptr;
    }

    std::shared_ptr<playwright::Page> open_page() {
        if (!context_) context_ = open_context();
        auto page = context_->new_page();
        opened_pages_.push_back(page);
        return page;
    }

    // A page address on a mapped host name.
    QString url(const QString& path, const QString& host = QStringLiteral("studio.youtube.com")) const {
        return server_->url(path, host);
    }

    HttpsFixtureServer* server_ = nullptr;
    std::shared_ptr<playwright::Browser> browser_;
    std::shared_ptr<playwright::BrowserContext> context_;
    std::vector<std::shared_ptr<playwright::Page>> opened_pages_;
};

}  // namespace vorlenta::testing
