#pragma once
// What the browser worker benchmarks share: a state root with a space in its path, the Studio
// fixture site, the test switches of Debian's chromium, a worker on the profile with a clock the
// benchmark can move ahead, and waits for its signals and log lines.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/browser/browser_worker.h"
#include "tests/support/chromium_launcher.h"
#include "tests/support/jump_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/studio_fixture_site.h"

namespace vorlenta::bench {

using SteadyClock = std::chrono::steady_clock;

inline double seconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Polls `done` every millisecond, up to `timeout_seconds`.
inline bool wait_until(const std::function<bool()>& done, double timeout_seconds = 60) {
    const auto start = SteadyClock::now();
    while (!done()) {
        if (seconds_since(start) > timeout_seconds) return false;
        QCoreApplication::processEvents();
        QThread::usleep(1000);
    }
    return true;
}

struct BenchSetup {
    QTemporaryDir temp;
    testing::StudioFixtureSite site;
    testing::JumpClock clock;
    std::shared_ptr<testing::CapturingSink> log = std::make_shared<testing::CapturingSink>(QStringLiteral("vorlenta_core.browser"));
    std::vector<std::pair<QString, QString>> environment;

    BenchSetup() {
        site.start();
        environment = testing::private_browser_environment(QDir(temp.path()).filePath(QStringLiteral("private")));
        root_logger().add_sink(log);
    }
    ~BenchSetup() {
        root_logger().remove_sink(log);
        site.stop();
    }
    QString profile(const QString& name) const {
        return QDir(temp.path()).filePath(QStringLiteral("VorlentaWorks/Vorlenta Localizer/data/") + name);
    }
    browser::BrowserWorkerOptions options() {
        browser::BrowserWorkerOptions options;
        options.clock = &clock;
        options.driver.environment = environment;
        options.chrome_environment = environment;
        options.extra_chrome_arguments = testing::chromium_test_arguments(&site.server());
        options.resource_dir = temp.path();
        return options;
    }
    playwright::DriverOptions driver_options() const {
        playwright::DriverOptions options;
        options.environment = environment;
        return options;
    }
    // A worker started on `profile`, once `ready`; null when it did not get there.
    std::unique_ptr<browser::BrowserWorker> start_worker(const QString& profile_name, browser::BrowserWorkerOptions worker_options) {
        auto worker = std::make_unique<browser::BrowserWorker>(profile(profile_name), std::move(worker_options));
        auto ready = std::make_shared<std::atomic<bool>>(false);
        QObject::connect(worker.get(), &browser::BrowserWorker::ready, [ready] { ready->store(true); });
        worker->start();
        if (!wait_until([&] { return ready->load(); })) return nullptr;
        return worker;
    }
    int lines(const QString& prefix) const { return static_cast<int>(log->with_prefix(prefix).size()); }
};

inline void stop(std::unique_ptr<browser::BrowserWorker>& worker) {
    if (!worker) return;
    worker->stop();
    worker->wait(20000);
    worker.reset();
}

}  // namespace vorlenta::bench
