// OpenAI client core figures, against the fake model over loopback HTTPS:
//  1. small structured requests through `_structured_request` on a client with a cancel check (each
//     HTTP call on an "openai-http" thread of its own) beside bare HttpClient POSTs of the same bodies
//     to the same server, interleaved in blocks; medians and their ratio (target: at most 1.2), and
//     for comparison the same requests on a client without a cancel check (on the caller's thread);
//  2. stops of a request that is never answered and stops during a background poll: median and worst
//     time from the stop to the error, the worst beside the target (0.1 s, the wait step).

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "core/providers/openai/openai_translation.h"
#include "tests/support/fake_model_server.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

StructuredRequest small_request() {
    return StructuredRequest{
        QStringLiteral("gpt-5.4-nano"), QStringLiteral("Return the literal word OK. Do not translate it."),
        QStringLiteral("Connectivity check"), QStringLiteral("connection_check"),
        Json::parse(R"({"type":"object","properties":{"status":{"type":"string"}},"required":["status"],"additionalProperties":false})"),
        64};
}

OpenAIClientOptions options_for(FakeModelServer& model, std::atomic<bool>& stopped) {
    OpenAIClientOptions o;
    o.api_host = model.api_host();
    o.http_client = model.http_client();
    o.cancel_check = [&stopped] { return stopped.load(); };
    return o;
}

void requests_beside_bare_posts() {
    FakeModelServer model;
    std::atomic<bool> stopped{false};
    OpenAITranslationClient client(QStringLiteral("sk-bench-0123456789"), options_for(model, stopped));
    client._structured_request(small_request());  // warm-up, and the bytes the bare side sends
    const ModelRequest sent = model.creations().at(0);
    HttpRequest bare;
    bare.method = "POST";
    bare.url = openai_responses_endpoint(model.api_host());
    bare.headers = sent.http.headers;
    bare.body = sent.http.body;
    bare.timeouts.connect_seconds = 90;
    bare.timeouts.idle_seconds = 90;
    const HttpClient& http = *model.http_client();
    http.send(bare);

    constexpr int kBlocks = 20;
    constexpr int kPerBlock = 100;
    std::vector<double> through_client;
    std::vector<double> bare_posts;
    std::vector<double> inline_calls;
    OpenAIClientOptions plain_options = options_for(model, stopped);
    plain_options.cancel_check = {};
    OpenAITranslationClient plain(QStringLiteral("sk-bench-0123456789"), std::move(plain_options));
    for (int block = 0; block < kBlocks; ++block) {
        for (int i = 0; i < kPerBlock; ++i) {
            const auto start = Clock::now();
            plain._structured_request(small_request());
            inline_calls.push_back(seconds_since(start));
        }
        for (int i = 0; i < kPerBlock; ++i) {
            const auto start = Clock::now();
            client._structured_request(small_request());
            through_client.push_back(seconds_since(start));
        }
        for (int i = 0; i < kPerBlock; ++i) {
            const auto start = Clock::now();
            const HttpResponse response = http.send(bare);
            if (response.status != 200) std::fprintf(stderr, "bare POST answered %d\n", response.status);
            bare_posts.push_back(seconds_since(start));
        }
    }
    const double client_median = median(through_client);
    const double bare_median = median(bare_posts);
    std::printf("structured requests (cancel check, one openai-http thread each): %zu, median %.3f ms\n",
                through_client.size(), client_median * 1000);
    std::printf("bare HttpClient POSTs of the same bodies:                       %zu, median %.3f ms\n",
                bare_posts.size(), bare_median * 1000);
    std::printf("  (for comparison, without a cancel check, on the caller's thread: median %.3f ms)\n",
                median(inline_calls) * 1000);
    std::printf("ratio %.3f (target at most 1.2)\n\n", client_median / bare_median);
}

struct StopFigures {
    double median = 0;
    double worst = 0;
};

// Runs `attempt` `count` times, stopping each after a random 20 to 400 ms (anywhere in the wait
// steps); the time from the stop to the error.
template <typename Attempt>
StopFigures time_stops(int count, std::atomic<bool>& stopped, Attempt attempt) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay_ms(20, 400);
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        stopped = false;
        std::atomic<long long> stop_at{0};
        const int delay = delay_ms(random);
        std::thread stopper([&] {
            QThread::msleep(static_cast<unsigned long>(delay));
            stop_at = Clock::now().time_since_epoch().count();
            stopped = true;
        });
        try {
            attempt();
            std::fprintf(stderr, "no stop\n");
        } catch (const OpenAICancelledError&) {
        }
        const auto ended = Clock::now().time_since_epoch().count();
        stopper.join();
        latencies.push_back(std::chrono::duration<double>(Clock::duration(ended - stop_at.load())).count());
    }
    return {median(latencies), *std::max_element(latencies.begin(), latencies.end())};
}

void stops() {
    FakeModelServer model;
    std::atomic<bool> stopped{false};
    constexpr int kStops = 200;
    {
        OpenAITranslationClient client(QStringLiteral("sk-bench-0123456789"), options_for(model, stopped));
        const StopFigures figures = time_stops(kStops, stopped, [&] {
            model.fail_next_creation(ScriptedResponse::text(200, "{}").with_delay(600.0));
            client._structured_request(small_request());
        });
        std::printf("stop of a request never answered:  %d stops, median %.1f ms, worst %.1f ms (target 100 ms)\n",
                    kStops, figures.median * 1000, figures.worst * 1000);
    }
    {
        model.configure([](FakeModelOptions& o) { o.background_polls = 1000000; });
        OpenAIClientOptions o = options_for(model, stopped);
        o.background_poll_interval_seconds = 0.0;
        OpenAITranslationClient client(QStringLiteral("sk-bench-0123456789"), std::move(o));
        StructuredRequest large = small_request();
        large.max_output_tokens = 12000;
        const StopFigures figures = time_stops(kStops, stopped, [&] {
            model.fail_next_poll(ScriptedResponse::text(200, "{}").with_delay(600.0));
            client._structured_request(large);
        });
        std::printf("stop during a background poll:     %d stops, median %.1f ms, worst %.1f ms (target 100 ms)\n",
                    kStops, figures.median * 1000, figures.worst * 1000);
        QThread::msleep(300);
        std::printf("  background responses cancelled on the server: %zu of %d\n", model.cancels().size(), kStops);
    }
}

}  // namespace

int main() {
    requests_beside_bare_posts();
    stops();
    std::fflush(stdout);
    std::_Exit(0);  // abandoned calls still wait on the fake server; nothing else is left to do
}
