// The Gemini client against the fake model: the request it sends, retries by failure kind with their
// waits, stops, usage and the key check.

#include "gemini_test_fixture.h"

#include <QElapsedTimer>

#include <atomic>

using namespace vorlenta;
using namespace vorlenta::gemini;
using namespace vorlenta::testing;

namespace {

const Json kSchema = Json::parse(R"({"type":"object","properties":{"status":{"type":"string"}},"required":["status"],
                                    "additionalProperties":false})");

class GeminiRequestTest : public GeminiClientTest {
protected:
    Json ask(GeminiTranslationClient& c, const QString& model_id = QStringLiteral("gemini-3.5-flash"),
             qint64 tokens = 32768) {
        return c._request_json(model_id, QStringLiteral("Système"), Json::object({{"text", "Привет"}, {"n", 1}}), kSchema,
                               tokens);
    }
};

TEST_F(GeminiRequestTest, ConstructionAndTheRequestOnTheWire) {
    const auto bounded = client([](GeminiClientOptions& o) {
        o.timeout_seconds = 5;
        o.max_retries = -2;
    });
    EXPECT_EQ(bounded->api_key, "AIzaTestKey0123456789");
    EXPECT_EQ(bounded->timeout_seconds, 10.0);
    EXPECT_EQ(bounded->max_retries, 0);
    EXPECT_EQ(client()->timeout_seconds, 90.0);

    const auto c = client();
    EXPECT_EQ(ask(*c), Json::parse(R"({"status":"ok"})"));
    const ModelRequest sent = model.creations().at(0);
    EXPECT_EQ(sent.http.path, "/v1beta/models/gemini-3.5-flash:generateContent");
    std::vector<std::pair<std::string, std::string>> ours;
    for (const auto& [name, value] : sent.http.headers.fields()) {
        if (header_name_equals(name, "Content-Type") || header_name_equals(name, "x-goog-api-key")) ours.emplace_back(name, value);
    }
    EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json; charset=utf-8"},
                                                                       {"x-goog-api-key", "AIzaTestKey0123456789"}}));
    EXPECT_FALSE(sent.http.headers.contains("Authorization"));
    EXPECT_EQ(sent.http.body_text(),
              QStringLiteral(R"({"systemInstruction":{"parts":[{"text":"Système"}]},"contents":[{"role":"user","parts":)"
                             R"([{"text":"{\"text\": \"Привет\", \"n\": 1}"}]}],"generationConfig":{"temperature":0.1,)"
                             R"("maxOutputTokens":32768,"responseMimeType":"application/json","responseJsonSchema":)") +
                  from_utf8(dump_json(kSchema, JsonStyle::Compact)) + "}}");
    EXPECT_EQ(logs->with_prefix("GEMINI REQUEST OK").at(0), "GEMINI REQUEST OK | model=gemini-3.5-flash | input_tokens=" +
                                                                QString::number(c->last_usage.input_tokens) + " | output_tokens=" +
                                                                QString::number(c->last_usage.output_tokens));

    ask(*c, "", 100);
    ask(*c, " vendor/gemini x ", 100000);
    const auto creations = model.creations();
    EXPECT_EQ(creations[1].path_model, "gemini-3.5-flash-lite");
    EXPECT_EQ(creations[1].max_output_tokens(), 512);
    EXPECT_EQ(creations[2].http.path, "/v1beta/models/vendor%2Fgemini%20x:generateContent");
    EXPECT_EQ(creations[2].max_output_tokens(), 65536);
}

TEST_F(GeminiRequestTest, RateLimitsAreRetriedWithDoublingWaitsThenRaisedUnchanged) {
    const auto c = client();
    model.fail_next_creation(gemini_error(429, "RESOURCE_EXHAUSTED", "Quota exceeded"), 4);
    const auto error = expect_error<GeminiRateLimitError>([&] { ask(*c); });
    EXPECT_EQ(error.message(),
              "Gemini Free/API временно исчерпал квоту или лимит запросов (HTTP 429). RESOURCE_EXHAUSTED: Quota exceeded");
    EXPECT_EQ(model.creations().size(), 4u);
    EXPECT_NEAR(slept(), 1.4 + 2.4 + 4.4, 1e-6);
    EXPECT_EQ(user(), (QStringList{"Gemini временно ограничил запрос. Повторяю через 1.4 сек…",
                                   "Gemini временно ограничил запрос. Повторяю через 2.4 сек…",
                                   "Gemini временно ограничил запрос. Повторяю через 4.4 сек…"}));
    EXPECT_EQ(logs->messages(LogLevel::Warning, "GEMINI RATE LIMIT RETRY"),
              (QStringList{"GEMINI RATE LIMIT RETRY | model=gemini-3.5-flash | attempt=1/3 | sleep=1.40s",
                           "GEMINI RATE LIMIT RETRY | model=gemini-3.5-flash | attempt=2/3 | sleep=2.40s",
                           "GEMINI RATE LIMIT RETRY | model=gemini-3.5-flash | attempt=3/3 | sleep=4.40s"}));
    for (const double step : clock.sleeps()) EXPECT_LE(step, 0.15 + 1e-9);
    // Every attempt sent the same bytes.
    for (const ModelRequest& request : model.creations()) EXPECT_EQ(request.http.body, model.creations()[0].http.body);

    // The caps apply from the fifth attempt on.
    const auto patient = client([](GeminiClientOptions& o) { o.max_retries = 5; });
    model.fail_next_creation(gemini_error(429, "RESOURCE_EXHAUSTED", "x"), 5);
    const double before = slept();
    EXPECT_EQ(ask(*patient)["status"], "ok");
    EXPECT_EQ(logs->messages(LogLevel::Warning, "GEMINI RATE LIMIT RETRY").last(),
              "GEMINI RATE LIMIT RETRY | model=gemini-3.5-flash | attempt=5/5 | sleep=12.00s");
    EXPECT_NEAR(slept() - before, 1.4 + 2.4 + 4.4 + 8.4 + 12.0, 1e-6);
    model.fail_next_creation(gemini_error(503, "UNAVAILABLE", "y"), 6);
    EXPECT_THROW(ask(*patient), GeminiTransientError);
    EXPECT_TRUE(logs->messages(LogLevel::Warning, "GEMINI TRANSIENT RETRY").last().contains("sleep=10.00s"));
}

TEST_F(GeminiRequestTest, TransientFailuresAreRetriedQuietly) {
    const auto c = client();
    model.fail_next_creation(gemini_error(503, "UNAVAILABLE", "The model is overloaded."));
    model.fail_next_creation(ScriptedResponse::dropped());
    model.fail_next_creation(ScriptedResponse::text(500, "oops"));
    EXPECT_EQ(ask(*c)["status"], "ok");
    EXPECT_EQ(model.creations().size(), 4u);
    EXPECT_NEAR(slept(), 1.075 + 1.875 + 3.475, 1e-6);
    EXPECT_TRUE(user().isEmpty());
    const QString first = logs->messages(LogLevel::Warning, "GEMINI TRANSIENT RETRY").at(0);
    EXPECT_TRUE(first.startsWith("GEMINI TRANSIENT RETRY | model=gemini-3.5-flash | attempt=1/3 | sleep=1.0")) << first.toStdString();
    EXPECT_TRUE(first.endsWith("s | error=Временная ошибка Gemini API HTTP 503. UNAVAILABLE: The model is overloaded."));
}

TEST_F(GeminiRequestTest, BrokenJsonIsRetriedOnceAndOnlyAfterTheFirstAttempt) {
    const auto c = client();
    model.fail_next_creation(gemini_text("{\"status\": \"o"), 2);
    EXPECT_EQ(expect_error<GeminiStructuredOutputError>([&] { ask(*c); }).message(), "Gemini вернул некорректный Structured JSON.");
    EXPECT_EQ(model.creations().size(), 2u);
    EXPECT_NEAR(slept(), 0.475, 1e-6);
    EXPECT_EQ(user(), QStringList{"Gemini вернул повреждённый JSON. Повторяю этот же маленький пакет автоматически…"});
    EXPECT_TRUE(logs->messages(LogLevel::Warning, "GEMINI STRUCTURED JSON RETRY")
                    .at(0)
                    .startsWith("GEMINI STRUCTURED JSON RETRY | model=gemini-3.5-flash | attempt=1/3 | sleep=0.4"));

    model.fail_next_creation(gemini_error(429, "RESOURCE_EXHAUSTED", "x"));
    model.fail_next_creation(gemini_text("not json"));
    EXPECT_THROW(ask(*c), GeminiStructuredOutputError);
    EXPECT_EQ(model.creations().size(), 4u);

    const auto once = client([](GeminiClientOptions& o) { o.max_retries = 0; });
    user_lines.clear();
    model.fail_next_creation(gemini_text("not json"));
    const double before = slept();
    EXPECT_THROW(ask(*once), GeminiStructuredOutputError);
    EXPECT_EQ(slept(), before);
    EXPECT_TRUE(user().isEmpty());
}

TEST_F(GeminiRequestTest, RejectedKeysAndAnswersWithoutTextAreNeverRetried) {
    const auto c = client([](GeminiClientOptions& o) { o.max_retries = 10; });
    for (const int status : {401, 403}) {
        model.fail_next_creation(gemini_error(status, "PERMISSION_DENIED", "API key not valid."));
        EXPECT_THROW(ask(*c), GeminiAuthError);
    }
    model.fail_next_creation(ScriptedResponse::json(200, Json::parse(R"({"promptFeedback":{"blockReason":"SAFETY"}})")));
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { ask(*c); }).message(),
              R"(Gemini не вернул текст Structured Output: {"blockReason": "SAFETY"})");
    model.fail_next_creation(ScriptedResponse::json(200, Json::parse(R"({"candidates":[{"content":{"parts":[]}}]})")));
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { ask(*c); }).message(), "Gemini не вернул текст Structured Output.");
    model.fail_next_creation(gemini_error(404, "NOT_FOUND", "models/x is not found"));
    EXPECT_THROW(ask(*c), GeminiTranslationError);
    EXPECT_EQ(model.creations().size(), 5u);
    EXPECT_EQ(slept(), 0.0);
}

TEST_F(GeminiRequestTest, StopsEndTheCallAndDropTheLateAnswer) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    int booked = 0;
    const auto c = client([&](GeminiClientOptions& o) {
        o.cancel_check = [stop] { return stop->load(); };
        o.usage_callback = [&](const QString&, const GeminiUsage&) { ++booked; };
    });
    model.fail_next_creation(gemini_text(R"({"status":"ok"})").with_delay(3.0));
    std::thread([stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        *stop = true;
    }).detach();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(expect_error<GeminiCancelledError>([&] { ask(*c); }).message(), "Перевод остановлен пользователем.");
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(c->last_usage, GeminiUsage{});
    EXPECT_EQ(booked, 0);
    EXPECT_TRUE(logs->with_prefix("GEMINI REQUEST OK").isEmpty());

    // An answer that lands just after the stop is dropped as well.
    model.configure([stop](FakeModelOptions& o) {
        o.answer = [stop](const ModelRequest&) -> std::optional<ScriptedResponse> {
            *stop = true;
            return gemini_text(R"({"status":"ok"})");
        };
    });
    *stop = false;
    EXPECT_THROW(ask(*c), GeminiCancelledError);
    model.configure([](FakeModelOptions& o) { o.answer = {}; });

    // A stop during a retry wait: seen within a step, and nothing more is sent.
    *stop = false;
    const double start = clock.monotonic();
    const auto waiting = client([&](GeminiClientOptions& o) {
        o.cancel_check = [this, start] { return clock.monotonic() > start + 0.5; };
    });
    const size_t sent = model.creations().size();
    model.fail_next_creation(gemini_error(429, "RESOURCE_EXHAUSTED", "x"));
    EXPECT_THROW(ask(*waiting), GeminiCancelledError);
    EXPECT_LT(clock.monotonic() - start, 0.5 + 0.15 + 1e-9);
    EXPECT_EQ(model.creations().size(), sent + 1);

    *stop = true;
    EXPECT_THROW(c->_sleep_cancelable(0), GeminiCancelledError);
    *stop = false;
    EXPECT_NO_THROW(c->_sleep_cancelable(0));
    const auto failing = client([](GeminiClientOptions& o) { o.cancel_check = []() -> bool { throw std::runtime_error("x"); }; });
    EXPECT_FALSE(failing->_cancelled());
}

TEST_F(GeminiRequestTest, UsageAndTheKeyCheck) {
    QStringList booked;
    const auto c = client([&](GeminiClientOptions& o) {
        o.usage_callback = [&](const QString& id, const GeminiUsage& usage) {
            booked << id + ":" + QString::number(usage.total_tokens);
            throw std::runtime_error("ledger closed");
        };
    });
    model.fail_next_creation(gemini_text(R"({"status":"ok"})"));
    EXPECT_EQ(ask(*c)["status"], "ok");
    EXPECT_EQ(c->last_usage, (GeminiUsage{9, 4, 13}));
    EXPECT_EQ(booked, QStringList{"gemini-3.5-flash:13"});

    EXPECT_EQ(c->test_connection(), GEMINI_DEFAULT_MODEL);
    EXPECT_EQ(c->test_connection(""), GEMINI_DEFAULT_MODEL);
    model.fail_next_creation(gemini_text(R"({"status":"fine"})"));
    EXPECT_EQ(c->test_connection("gemini-3.5-flash"), "gemini-3.5-flash");
    const ModelRequest check = model.creations().at(1);
    EXPECT_EQ(check.instructions(), "Return only JSON matching the schema. Set status to ok.");
    EXPECT_EQ(check.input_text(), R"({"task": "connection_test"})");
    EXPECT_EQ(check.max_output_tokens(), 512);
    for (const char* answer : {R"({"status":"  "})", R"({"other":1})", R"({"status":0})"}) {
        model.fail_next_creation(gemini_text(answer));
        EXPECT_EQ(expect_error<GeminiTranslationError>([&] { c->test_connection(); }).message(),
                  "Gemini API ответил, но проверочный Structured Output пуст.");
    }
}

}  // namespace
