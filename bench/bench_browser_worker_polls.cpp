// What the idle browser-state poll costs on a steady Studio page: the messages it sends to the driver
// over 300 unforced polls (the structural minimum is none: page lists and addresses are kept by the
// client from the driver's own events), and its time per poll.
//
//     bench_browser_worker_polls [polls=300]

#include <cstdio>
#include <cstdlib>

#include "bench/bench_browser_worker_support.h"
#include "tests/support/scripted_handlers.h"

using namespace vorlenta;
using namespace vorlenta::bench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    BenchSetup setup;
    auto readers = std::make_shared<testing::ScriptedReaders>();
    std::atomic<long long> messages{-1};
    std::atomic<double> seconds{0};
    readers->set_hook(QStringLiteral("collect_dictionary_sources"), [&](browser::BrowserWorker& worker, const browser::PagePtr&) {
        const std::uint64_t before = worker._playwright->connection().messages_sent();
        const auto start = SteadyClock::now();
        for (int i = 0; i < polls; ++i) worker._poll_browser_state(false);
        seconds = seconds_since(start);
        messages = static_cast<long long>(worker._playwright->connection().messages_sent() - before);
    });
    browser::BrowserWorkerOptions options = setup.options();
    options.handlers.page_readers = readers;
    auto worker = setup.start_worker(QStringLiteral("browser_profile"), options);
    if (!worker) return 2;
    worker->submit(QStringLiteral("open_profile"));
    if (!wait_until([&] { return setup.lines(QStringLiteral("COMMAND SUCCESS | command=open_profile")) > 0; })) return 3;
    worker->submit(QStringLiteral("collect_dictionary_sources"));
    if (!wait_until([&] { return messages.load() >= 0; })) return 4;
    stop(worker);
    std::printf("%d unforced polls of a steady Studio page: %lld driver messages (structural minimum 0), %.1f us per poll\n",
                polls, messages.load(), seconds.load() / polls * 1e6);
    return 0;
}
