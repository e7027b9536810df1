#pragma once
// What the OpenAI client tests share: a fake model over loopback HTTPS, the governor on a fake
// clock, the client's log lines and user lines, and a small strict request.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/providers/openai/openai_translation.h"
#include "tests/support/fake_clock.h"
#include "tests/support/expect_error.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/log_capture.h"

// Readable failure output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << "{";
    for (qsizetype i = 0; i < texts.size(); ++i) *os << (i ? ", \"" : "\"") << texts[i].toStdString() << '"';
    *os << "}";
}

namespace vorlenta::testing {

using namespace vorlenta::openai;

// A strict schema with one required string member.
inline Json status_schema() {
    return Json::parse(R"({"type":"object","properties":{"status":{"type":"string"}},
                          "required":["status"],"additionalProperties":false})");
}

// A stop that comes just as the outcome of an HTTP call (an answer or a failure) is handed back:
// once arrive() was called, the check says "stopped" from its second question on (the first is the
// cancellable call's own look as the call ends). Shared, as HTTP threads may still ask it.
class StopAsCallEnds {
public:
    void arrive() { arrived_ = true; }
    bool check() { return arrived_ && asked_after_.fetch_add(1) >= 1; }

private:
    std::atomic<bool> arrived_{false};
    std::atomic<int> asked_after_{0};
};

// `count` times one character outside the Basic Multilingual Plane (an emoji, a CJK Extension B
// ideograph): two UTF-16 units each, so a length taken in units instead of characters comes out
// twice as large.
inline QString astral_text(qsizetype count, char32_t character = U'\U0001F600') {
    return QString::fromUcs4(&character, 1).repeated(count);
}

inline StructuredRequest small_request(qint64 max_output_tokens = 64, QString input = QStringLiteral("Connectivity check")) {
    return StructuredRequest{QStringLiteral("gpt-5.4-nano"), QStringLiteral("Return the literal word OK."),
                             std::move(input), QStringLiteral("connection_check"), status_schema(), max_output_tokens};
}

class OpenAIClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.advance(1000.0);  // a monotonic clock is never at 0, which the governor reads as "no 429 yet"
        OpenAIRateLimitGovernor::instance().reset(clock);
    }
    void TearDown() override { OpenAIRateLimitGovernor::instance().reset(); }

    // Options of a client of the fake model, on the fake clock, with its user lines recorded.
    OpenAIClientOptions options() {
        OpenAIClientOptions o;
        o.api_host = model.api_host();
        o.http_client = model.http_client();
        o.clock = &clock;
        o.log = [this](const QString& line) {
            std::lock_guard lock(user_mutex);
            user_lines.append(line);
        };
        return o;
    }
    std::unique_ptr<OpenAITranslationClient> client(const std::function<void(OpenAIClientOptions&)>& change = {}) {
        OpenAIClientOptions o = options();
        if (change) change(o);
        return std::make_unique<OpenAITranslationClient>(QStringLiteral("sk-test-key-0123456789"), std::move(o));
    }
    QStringList user() {
        std::lock_guard lock(user_mutex);
        return user_lines;
    }

    FakeClock clock;
    FakeModelServer model;
    LogCapture logs{QStringLiteral("vorlenta_core.openai")};
    std::mutex user_mutex;
    QStringList user_lines;
};

}  // namespace vorlenta::testing
