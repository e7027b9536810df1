#pragma once
// What the Gemini client tests share: the fake model over loopback HTTPS, a fake clock for the
// retry waits, a fixed random source, the client's log lines and user lines.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

#include "core/providers/gemini/gemini_translation.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/fixed_random.h"
#include "unit/providers/openai/openai_test_fixture.h"

namespace vorlenta::testing {

using namespace vorlenta::gemini;

// A generateContent error body.
inline ScriptedResponse gemini_error(int status, const char* state, const char* message) {
    return ScriptedResponse::json(status, Json::object({{"error", {{"code", status}, {"message", message}, {"status", state}}}}));
}
// An answer whose candidate carries `text`.
inline ScriptedResponse gemini_text(const QString& text) {
    return ScriptedResponse::json(200, FakeModelServer::gemini_answer(text, QStringLiteral("STOP"), 9, 4));
}

class GeminiClientTest : public ::testing::Test {
protected:
    GeminiClientTest() { clock.advance(1000.0); }

    GeminiClientOptions options() {
        GeminiClientOptions o;
        o.api_root = QStringLiteral("https://") + model.api_host() + QStringLiteral("/v1beta/models");
        o.http_client = model.http_client();
        o.clock = &clock;
        o.random = &random;
        o.log = [this](const QString& line) {
            std::lock_guard lock(user_mutex);
            user_lines.append(line);
        };
        return o;
    }
    std::unique_ptr<GeminiTranslationClient> client(const std::function<void(GeminiClientOptions&)>& change = {}) {
        GeminiClientOptions o = options();
        if (change) change(o);
        return std::make_unique<GeminiTranslationClient>(QStringLiteral(" AIzaTestKey0123456789 "), std::move(o));
    }
    QStringList user() {
        std::lock_guard lock(user_mutex);
        return user_lines;
    }
    // The waits the client slept, each summed over its steps (steps are at most 0.15 s).
    double slept() const {
        double total = 0;
        for (const double step : clock.sleeps()) total += step;
        return total;
    }

    FakeClock clock;
    FixedRandom random{0.5};
    FakeModelServer model;
    LogCapture logs{QStringLiteral("vorlenta_core.gemini")};
    std::mutex user_mutex;
    QStringList user_lines;
};

}  // namespace vorlenta::testing
