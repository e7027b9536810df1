// Round trips of a trivial evaluate and of a click on a page, through our Playwright client and
// through the package's own JavaScript client, in the same run on the same chromium (started here
// with a DevTools port; each client attaches over CDP in turn). Prints both medians and the ratio.
//
//     bench_playwright_roundtrip [count=1000] [chromium=/usr/bin/chromium]

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "playwright/playwright.h"

using namespace vorlenta::playwright;

namespace {

const char* const PAGE_HTML =
    "<!DOCTYPE html><title>bench</title><button id=\"btn\" onclick=\"window.clicks=(window.clicks||0)+1\">Go</button>";

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::pair<std::string, std::string>> private_environment(const QString& root) {
    std::vector<std::pair<std::string, std::string>> variables;
    for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString path = QDir(root).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        variables.emplace_back(name, path.toStdString());
    }
    return variables;
}

// Reads a child's standard error until chromium announces its DevTools address.
std::string wait_for_devtools(DriverProcess& chromium) {
    std::string text;
    char buffer[4096];
    for (;;) {
        long n = chromium.read_error(buffer, sizeof buffer);
        if (n <= 0) throw std::runtime_error("chromium exited at start:\n" + text);
        text.append(buffer, static_cast<std::size_t>(n));
        auto at = text.find("DevTools listening on ws://");
        if (at != std::string::npos) {
            auto end = text.find('\n', at);
            if (end == std::string::npos) continue;
            const std::string ws = text.substr(at + 22, end - at - 22);
            // ws://127.0.0.1:PORT/devtools/browser/ID -> http://127.0.0.1:PORT
            const auto slash = ws.find('/', 5);
            return "http://" + ws.substr(5, slash - 5);
        }
    }
}

std::string read_all(DriverProcess& process) {
    std::string text;
    char buffer[65536];
    for (long n; (n = process.read_output(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    QString chromium_path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStandardPaths::findExecutable("chromium");
    const QString node = QStandardPaths::findExecutable("node");
    if (chromium_path.isEmpty() || node.isEmpty()) {
        std::fprintf(stderr, "chromium and node must be on PATH\n");
        return 2;
    }
    QTemporaryDir root;
    const auto environment = private_environment(root.path());
    try {
        ProcessSpec chromium_spec;
        chromium_spec.program = chromium_path.toStdString();
        chromium_spec.arguments = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--remote-debugging-port=0",
                                   "--user-data-dir=" + QDir(root.path()).filePath("profile").toStdString(), "about:blank"};
        if (::geteuid() == 0) chromium_spec.arguments.insert(chromium_spec.arguments.begin(), "--no-sandbox");
        chromium_spec.environment = environment;
        auto chromium = DriverProcess::start(chromium_spec);
        const std::string endpoint = wait_for_devtools(*chromium);
        // Keep draining chromium's output so that it never blocks on a full pipe.
        std::thread drain([&] {
            char buffer[4096];
            while (chromium->read_error(buffer, sizeof buffer) > 0) {
            }
        });

        // Our client.
        std::vector<double> ours_evaluate, ours_click;
        {
            DriverOptions options;
            for (const auto& [name, value] : environment)
                options.environment.emplace_back(QString::fromStdString(name), QString::fromStdString(value));
            auto driver = Driver::start(options);
            auto browser = driver->chromium()->connect_over_cdp(QString::fromStdString(endpoint));
            auto page = browser->contexts().front()->new_page();
            page->set_content(QString::fromUtf8(PAGE_HTML));
            Locator button = page->locator("#btn");
            for (int i = 0; i < 50; ++i) {
                page->evaluate("1");
                button.click();
            }
            using Clock = std::chrono::steady_clock;
            for (int i = 0; i < count; ++i) {
                const auto start = Clock::now();
                page->evaluate("1");
                ours_evaluate.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            for (int i = 0; i < count; ++i) {
                const auto start = Clock::now();
                button.click();
                ours_click.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            const int clicks = page->evaluate("window.clicks").get<int>();
            if (clicks != count + 50) std::fprintf(stderr, "our client: %d clicks arrived, expected %d\n", clicks, count + 50);
            page->close();
            browser->close();
            driver->close();
        }

        // The JavaScript client, same browser.
        ProcessSpec node_spec;
        node_spec.program = node.toStdString();
        node_spec.arguments = {QDir(QFileInfo(QStringLiteral(__FILE__)).absolutePath()).filePath("bench_playwright_roundtrip.mjs").toStdString(),
                               QString::fromUtf8(DEFAULT_NODE_MODULES_DIR).toStdString(), endpoint,
                               std::to_string(count), PAGE_HTML};
        node_spec.environment = environment;
        auto script = DriverProcess::start(node_spec);
        const std::string output = read_all(*script);
        script->wait_for_exit(10000);
        const Json js = Json::parse(output.substr(output.find('{')));
        std::vector<double> js_evaluate = js["evaluate_us"].get<std::vector<double>>();
        std::vector<double> js_click = js["click_us"].get<std::vector<double>>();

        chromium->kill();
        chromium->wait_for_exit(5000);
        drain.join();

        const double oe = median(ours_evaluate), je = median(js_evaluate), oc = median(ours_click), jc = median(js_click);
        std::printf("Playwright round trips, %d each, chromium %s over CDP\n", count, endpoint.c_str());
        std::printf("%-10s %16s %16s %8s\n", "call", "ours median", "JS median", "ratio");
        std::printf("%-10s %13.1f us %13.1f us %8.2f\n", "evaluate", oe, je, oe / je);
        std::printf("%-10s %13.1f us %13.1f us %8.2f\n", "click", oc, jc, oc / jc);
        std::printf("(ratio = ours / JS; at most 1.00 meets the target)\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
