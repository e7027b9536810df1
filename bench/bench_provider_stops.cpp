// Stop latency of the Claude and Gemini clients, against the fake model over loopback HTTPS: a
// request that the server never answers is stopped after a random 20 to 400 ms (so the stop falls
// anywhere in the client's wait steps), 200 times per client; median and worst time from the stop to
// the client's cancelled error, the worst beside the target (Claude: 100 ms, its wait step; Gemini:
// 150 ms, its wait step). The OpenAI client's figures are those of bench_openai_client.

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "core/providers/claude/anthropic_translation.h"
#include "core/providers/gemini/gemini_translation.h"
#include "core/providers/openai/openai_translation.h"
#include "tests/support/fake_model_server.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStops = 200;

Json status_schema() {
    return Json::parse(R"({"type":"object","properties":{"status":{"type":"string"}},"required":["status"],"additionalProperties":false})");
}

openai::StructuredRequest small_request(const QString& model_id) {
    return openai::StructuredRequest{model_id, QStringLiteral("Return the literal word OK."),
                                     QStringLiteral("Connectivity check"), QStringLiteral("connection_check"),
                                     status_schema(), 64};
}

// Runs `attempt` kStops times, stopping each after a random 20 to 400 ms; prints the median and the
// worst time from the stop to the error beside `target_ms`; counts the attempts that did not end in
// the client's cancelled error.
template <typename Cancelled>
void time_stops(const char* label, double target_ms, std::atomic<bool>& stopped, const std::function<void()>& attempt) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay_ms(20, 400);
    std::vector<double> latencies;
    int unstopped = 0;
    for (int i = 0; i < kStops; ++i) {
        stopped = false;
        std::atomic<Clock::rep> stop_at{0};
        const int delay = delay_ms(random);
        std::thread stopper([&] {
            QThread::msleep(static_cast<unsigned long>(delay));
            stop_at = Clock::now().time_since_epoch().count();
            stopped = true;
        });
        try {
            attempt();
            ++unstopped;
        } catch (const Cancelled&) {
        } catch (const std::exception&) {
            ++unstopped;
        }
        const Clock::rep ended = Clock::now().time_since_epoch().count();
        stopper.join();
        latencies.push_back(std::chrono::duration<double>(Clock::duration(ended - stop_at.load())).count() * 1000);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%-32s %d stops, median %6.1f ms, worst %6.1f ms (target %.0f ms)%s\n", label, kStops,
                latencies[latencies.size() / 2], latencies.back(), target_ms,
                unstopped ? "  (some attempts ended otherwise)" : "");
}

ScriptedResponse never_answered() { return ScriptedResponse::text(200, "{}").with_delay(600.0); }

void claude_stops(FakeModelServer& model, std::atomic<bool>& stopped) {
    anthropic::AnthropicClientOptions o;
    o.api_root = QStringLiteral("https://") + model.api_host();
    o.http_client = model.http_client();
    o.cancel_check = [&stopped] { return stopped.load(); };
    anthropic::AnthropicTranslationClient client(QStringLiteral("sk-ant-bench-0123456789abcdef"), std::move(o));
    time_stops<anthropic::AnthropicCancelledError>("Claude, request never answered:", 100, stopped, [&] {
        model.fail_next_creation(never_answered());
        client._structured_request(small_request(QStringLiteral("claude-haiku-5-5")));
    });
}

void gemini_stops(FakeModelServer& model, std::atomic<bool>& stopped) {
    gemini::GeminiClientOptions o;
    o.api_root = QStringLiteral("https://") + model.api_host() + QStringLiteral("/v1beta/models");
    o.http_client = model.http_client();
    o.cancel_check = [&stopped] { return stopped.load(); };
    gemini::GeminiTranslationClient client(QStringLiteral("AIzaBench0123456789"), std::move(o));
    time_stops<gemini::GeminiCancelledError>("Gemini, request never answered:", 150, stopped, [&] {
        model.fail_next_creation(never_answered());
        client._request_json(QStringLiteral("gemini-3.5-flash"), QStringLiteral("Return only JSON."),
                             Json::object({{"task", "stop"}}), status_schema(), 256);
    });
}

}  // namespace

int main() {
    FakeModelServer model;
    std::atomic<bool> stopped{false};
    claude_stops(model, stopped);
    gemini_stops(model, stopped);
    std::fflush(stdout);
    std::_Exit(0);  // abandoned calls still wait on the fake server; nothing else is left to do
}
