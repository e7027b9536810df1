#pragma once
// A rig for browser tests of the Studio page readers: the Studio fixture site (its reader pages
// included) under the real host names, one Playwright driver and one launched chromium kept for the
// whole test program, a fresh context and page per test, a temporary state root, and a reader
// context whose signals and worker operations are recorded. The worker thread's event inbox is
// stood in for by an inbox bound to the test's thread.
//
// Header-only: it uses the Playwright client, which only browser tests link.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/browser/browser_worker.h"
#include "core/browser/browser_worker_shared.h"
#include "core/studio/studio_context.h"
#include "playwright/playwright.h"
#include "tests/support/chromium_launcher.h"
#include "tests/support/fake_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/playwright_fixture.h"
#include "tests/support/studio_fixture_readers.h"
#include "tests/support/studio_fixture_site.h"
#include "tests/support/temp_state_root.h"
#include "support/test_paths.h"

namespace vorlenta::testing {

// The real clock, whose sleeps last a fraction of what they say: waits of many seconds pass
// quickly while the page still changes in real time.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double factor) : factor_(factor) {}
    double monotonic() const override { return system_clock().monotonic() + offset_.load(); }
    QDateTime now_local() const override { return QDateTime::currentDateTime(); }
    QDateTime now_utc() const override { return QDateTime::currentDateTimeUtc(); }
    void sleep(double seconds) override {
        const double real = seconds / factor_;
        system_clock().sleep(real);
        double current = offset_.load();
        while (!offset_.compare_exchange_weak(current, current + seconds - real)) {
        }
    }

private:
    double factor_;
    std::atomic<double> offset_{0.0};
};

// Time that runs `factor` times faster than the real one, sleeps included: a budget of minutes
// spent in polls that each cost real page queries passes in seconds. Between two readings it moves
// on by at most `max_step_seconds`, so a busy machine, whose page queries take long, cannot spend a
// budget in fewer looks at the page than budget / max_step: the page keeps the same number of
// chances to answer however slow the machine is.
class FastClock final : public Clock {
public:
    explicit FastClock(double factor, double max_step_seconds = 1.0)
        : factor_(factor), max_step_(max_step_seconds), real_(system_clock().monotonic()), fast_(real_) {}
    double monotonic() const override {
        std::lock_guard lock(mutex_);
        const double now = system_clock().monotonic();
        fast_ += std::min((now - real_) * factor_, max_step_);
        real_ = now;
        return fast_;
    }
    QDateTime now_local() const override { return QDateTime::currentDateTime(); }
    QDateTime now_utc() const override { return QDateTime::currentDateTimeUtc(); }
    void sleep(double seconds) override { system_clock().sleep(seconds / factor_); }

private:
    double factor_;
    double max_step_;
    mutable std::mutex mutex_;
    mutable double real_;
    mutable double fast_;
};

// What a reader did through its context.
struct ReaderRecord {
    QStringList logs;
    std::vector<Json> progress;
    std::vector<std::pair<Json, QString>> rows_loaded;
    std::vector<Json> dictionary_progress;
    std::vector<Json> dictionary_results;
    int background = 0;
    int foreground = 0;
    int login_instructions = 0;
};

struct SharedStudioBrowser {
    QTemporaryDir root;
    std::unique_ptr<StudioFixtureSite> site;
    std::unique_ptr<playwright::Driver> driver;
    std::shared_ptr<playwright::Browser> browser;

    void ensure() {
        if (!site) {
            site = std::make_unique<StudioFixtureSite>();
            site->start();
        }
        ensure_driver_and_browser(root, site->server(), driver, browser);
    }

    void close() {
        if (driver) driver->close();
        browser.reset();
        driver.reset();
        if (site) site->stop();
        site.reset();
        // The object lives until the process ends: its folder goes now.
        root.remove();
    }
};

class StudioReaderTest : public ::testing::Test {
protected:
    static SharedStudioBrowser& shared() {
        static auto* instance = new SharedStudioBrowser();
        return *instance;
    }
    static void TearDownTestSuite() { shared().close(); }

    void SetUp() override {
        shared().ensure();
        if (HasFatalFailure()) return;
        HttpsFixtureServer& server = shared().site->server();
        for (const auto& [name, value] : server.state()) {
            if (name != QLatin1String("signed_in") && name != QLatin1String("login") &&
                name != QLatin1String("close_after_ms"))
                server.set_state(name, QString());
        }
        server.set_state(QStringLiteral("signed_in"), QStringLiteral("1"));
        requests_before_ = server.requests().size();
        context_ = shared().browser->new_context();
        page_ = context_->new_page();
        binding_ = std::make_unique<playwright::EventInbox::Binding>(inbox_);
    }

    void TearDown() override {
        if (context_) {
            try {
                context_->close();
            } catch (const std::exception&) {
            }
        }
        binding_.reset();
    }

    StudioFixtureSite& site() { return *shared().site; }
    HttpsFixtureServer& server() { return shared().site->server(); }
    QString url(const QString& path) const { return shared().site->url(path); }

    void open(const QString& path) {
        page_->goto_url(url(path), {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
    }

    // Requests of one path made since the test began.
    std::vector<FixtureRequest> requests_of(const QString& path) const {
        std::vector<FixtureRequest> found;
        const std::vector<FixtureRequest> all = shared().site->server().requests();
        for (std::size_t i = requests_before_; i < all.size(); ++i)
            if (all[i].path == path) found.push_back(all[i]);
        return found;
    }

    // A reader context on the test's page, state root and clock, recording into `record`.
    studio::StudioContext reader_context(Clock& clock) {
        studio::StudioContext context;
        context.clock = &clock;
        context.inbox = inbox_;
        context.automation_pause = &pause_;
        context.automation_cancel = &cancel_;
        context.dictionary_scan_cancel = &dictionary_cancel_;
        context.root_dir = state_.path();
        context.diagnostics_dir = state_.data(QStringLiteral("diagnostics"));
        context.catalog_cache_path = state_.data(QStringLiteral("studio_language_catalog.json"));
        context.catalog_seed_path = vorlenta::testing::source_path("/resources/studio_language_catalog_seed.json");
        ReaderRecord* r = &record;
        context.log = [r](const QString& text) { r->logs.append(text); };
        context.automation_progress = [r](const Json& value) { r->progress.push_back(value); };
        context.translation_rows_loaded = [r](const Json& rows, const QString& id) { r->rows_loaded.emplace_back(rows, id); };
        context.dictionary_source_progress = [r](const Json& value) { r->dictionary_progress.push_back(value); };
        context.dictionary_sources_collected = [r](const Json& value) { r->dictionary_results.push_back(value); };
        context.keep_browser_in_background = [r](const studio::PagePtr&) { ++r->background; };
        context.show_browser_for_manual_action = [r](const studio::PagePtr&) { ++r->foreground; };
        context.emit_login_instructions = [r] { ++r->login_instructions; };
        context.last_channel_video_crawl_complete = &crawl_complete_;
        context.reported_studio_locales = &reported_locales_;
        context.studio_catalog_name_index = &name_index_;
        return context;
    }

    Json run(const QString& expression) { return page_->evaluate(expression); }

    // The text of the worker error that `action` throws, empty when it throws none.
    static QString error_of(const std::function<void()>& action) {
        try {
            action();
        } catch (const browser::BrowserWorkerError& error) {
            return error.text();
        }
        return {};
    }

    std::shared_ptr<playwright::BrowserContext> context_;
    std::shared_ptr<playwright::Page> page_;
    std::shared_ptr<playwright::EventInbox> inbox_ = std::make_shared<playwright::EventInbox>();
    std::unique_ptr<playwright::EventInbox::Binding> binding_;
    TempStateRoot state_;
    ReaderRecord record;
    LogCapture log{QStringLiteral("vorlenta_core.browser")};
    FakeClock fake_clock;
    browser::ThreadEvent pause_;
    browser::ThreadEvent cancel_;
    browser::ThreadEvent dictionary_cancel_;
    bool crawl_complete_ = false;
    std::set<QString> reported_locales_;
    studio::CatalogNameIndexCache name_index_;
    std::size_t requests_before_ = 0;
};

}  // namespace vorlenta::testing
