#pragma once
// What the Studio reader benchmarks share: the Studio fixture site, one Playwright driver, a launched
// Debian chromium with the test switches, and a page on it.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "playwright/playwright.h"
#include "tests/support/chromium_launcher.h"
#include "tests/support/studio_fixture_site.h"

namespace vorlenta::bench {

struct StudioBench {
    QTemporaryDir temp;
    testing::StudioFixtureSite site;
    std::unique_ptr<playwright::Driver> driver;
    std::shared_ptr<playwright::Browser> browser;
    std::shared_ptr<playwright::Page> page;

    // False (with a line on stderr) when chromium or the driver cannot start.
    bool start() {
        const QString chromium = testing::find_chromium();
        if (chromium.isEmpty()) {
            std::fprintf(stderr, "chromium is not on PATH\n");
            return false;
        }
        site.start();
        playwright::DriverOptions driver_options;
        driver_options.environment = testing::private_browser_environment(QDir(temp.path()).filePath(QStringLiteral("private")));
        driver = playwright::Driver::start(driver_options);
        playwright::LaunchOptions options;
        options.executable_path = chromium;
        options.args = testing::chromium_test_arguments(&site.server());
        browser = driver->chromium()->launch(options);
        page = browser->new_context()->new_page();
        return true;
    }
    ~StudioBench() {
        if (driver) driver->close();
        site.stop();
    }
};

}  // namespace vorlenta::bench
