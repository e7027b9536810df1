// The request core against the fake model over loopback HTTPS: the request it sends, the background
// decision and time-outs, the synchronous fallback, and how answers are judged.

#include "openai_test_fixture.h"

#include "core/base/text_utils.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;

QStringList keys_of(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys.append(from_utf8(key));
    return keys;
}

// A creation transport that records the time-out of each send and then sends for real.
struct TimeoutRecorder {
    std::mutex mutex;
    std::vector<double> timeouts;

    static void install(const std::shared_ptr<TimeoutRecorder>& recorder, OpenAIClientOptions& o) {
        auto http = o.http_client;
        o.transport = [recorder, http](const QString& url, const HttpHeaders& headers, const QByteArray& body,
                                       double timeout) {
            {
                std::lock_guard lock(recorder->mutex);
                recorder->timeouts.push_back(timeout);
            }
            return _default_transport(*http, url, headers, body, timeout);
        };
        o.retrieve_transport = default_retrieve_transport(http);
    }
    std::vector<double> seen() {
        std::lock_guard lock(mutex);
        return timeouts;
    }
};

class OpenAIRequestTest : public OpenAIClientTest {};

TEST_F(OpenAIRequestTest, SendsTheBodyInOrderAsRawUtf8WithItsHeaders) {
    std::vector<std::pair<QString, OpenAIUsage>> usages;
    auto c = client([&](OpenAIClientOptions& o) {
        o.usage_callback = [&](const QString& model_id, const OpenAIUsage& usage) { usages.emplace_back(model_id, usage); };
    });
    const Json result = c->_structured_request(small_request(64, QStringLiteral("Проверка связи ✓")));
    EXPECT_EQ(result, Json::parse(R"({"status":"ok"})"));

    ASSERT_EQ(model.creations().size(), 1u);
    const ModelRequest sent = model.creations()[0];
    EXPECT_EQ(keys_of(sent.body), (QStringList{"model", "instructions", "input", "reasoning", "max_output_tokens", "store", "text"}));
    EXPECT_EQ(sent.body["reasoning"], Json::parse(R"({"effort":"none"})"));
    EXPECT_EQ(sent.body["store"], false);
    EXPECT_EQ(sent.body["max_output_tokens"], 64);
    EXPECT_EQ(keys_of(sent.body["text"]["format"]), (QStringList{"type", "name", "strict", "schema"}));
    EXPECT_EQ(sent.body["text"]["format"]["type"], "json_schema");
    EXPECT_EQ(sent.body["text"]["format"]["strict"], true);
    EXPECT_EQ(sent.schema(), status_schema());
    EXPECT_TRUE(sent.http.body.contains(QStringLiteral("Проверка связи ✓").toUtf8()));  // not escaped
    EXPECT_EQ(sent.http.header("Authorization"), "Bearer sk-test-key-0123456789");
    EXPECT_EQ(sent.http.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.http.header("User-Agent"), "VorlentaLocalizer/BrowserOnly");
    EXPECT_EQ(sent.http.path, "/v1/responses");

    const OpenAIUsage expected{(code_point_length(sent.instructions()) + code_point_length(sent.input_text())) / 4, 4};
    EXPECT_EQ(c->last_usage, expected);
    ASSERT_EQ(usages.size(), 1u);
    EXPECT_EQ(usages[0].first, "gpt-5.4-nano");
    EXPECT_EQ(usages[0].second, expected);
    EXPECT_EQ(logs->messages(LogLevel::Info, "OPENAI REQUEST"),
              QStringList{"OPENAI REQUEST | model=gpt-5.4-nano | schema=connection_check | input_chars=16 | "
                          "background=False | max_output_tokens=64"});
    EXPECT_EQ(logs->messages(LogLevel::Info, "OPENAI RESPONSE"),
              QStringList{QStringLiteral("OPENAI RESPONSE | model=gpt-5.4-nano | schema=connection_check | "
                                         "status=completed | input_tokens=%1 | output_tokens=4")
                              .arg(expected.input_tokens)});
}

TEST_F(OpenAIRequestTest, BackgroundDecisionAndTimeouts) {
    struct Case {
        const char* name;
        qint64 tokens;
        qsizetype input_chars;
        double timeout;
        bool background_mode;
        bool custom_without_retrieve;
        bool background;
        double sent_timeout;
    };
    const Case cases[] = {
        {"below both thresholds", 11999, 5999, 90, true, false, false, 90},
        {"output budget of 12000", 12000, 10, 90, true, false, true, 60},
        {"input of 6000 characters", 64, 6000, 90, true, false, true, 60},
        {"background mode off", 12000, 6000, 90, false, false, false, 90},
        {"custom transport that cannot poll", 12000, 6000, 90, true, true, false, 90},
        {"short time-out", 12000, 10, 5, true, false, true, 15},
        {"short time-out, synchronous", 64, 10, 5, true, false, false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<TimeoutRecorder>();
        auto http = model.http_client();
        auto client_under_test = client([&](OpenAIClientOptions& o) {
            o.timeout_seconds = c.timeout;
            o.background_mode = c.background_mode;
            TimeoutRecorder::install(recorder, o);
            if (c.custom_without_retrieve) o.retrieve_transport = {};
        });
        const size_t before = model.creations().size();
        // Ideographs of CJK Extension B: the length counts characters, not bytes or UTF-16 units.
        client_under_test->_structured_request(small_request(c.tokens, astral_text(c.input_chars, U'\U00020000')));
        const ModelRequest sent = model.creations().at(before);
        EXPECT_EQ(sent.background(), c.background);
        EXPECT_EQ(sent.body.contains("background"), c.background);
        EXPECT_EQ(recorder->seen(), std::vector<double>{c.sent_timeout});
        EXPECT_TRUE(logs->with_prefix("OPENAI REQUEST").last().contains(c.background ? "background=True" : "background=False"));
    }
}

TEST_F(OpenAIRequestTest, RejectedBackgroundFallsBackOnceToASynchronousRequest) {
    for (int status : {400, 403, 422}) {
        SCOPED_TRACE(status);
        logs->clear();
        auto recorder = std::make_shared<TimeoutRecorder>();
        auto c = client([&](OpenAIClientOptions& o) { TimeoutRecorder::install(recorder, o); });
        const size_t before = model.creations().size();
        model.fail_next_creation(ScriptedResponse::json(status, Json::parse(R"({"error":{"message":"background not allowed"}})")));
        // The fallback itself meets a 429 once, which shows its label.
        model.fail_next_creation(ScriptedResponse::json(429, Json::parse(R"({"error":{"message":"slow"}})")));
        EXPECT_EQ(c->_structured_request(small_request(12000)), Json::parse(R"({"status":"ok"})"));
        const auto creations = model.creations();
        ASSERT_EQ(creations.size(), before + 3);
        EXPECT_TRUE(creations[before].background());
        EXPECT_FALSE(creations[before + 1].body.contains("background"));
        EXPECT_EQ(creations[before + 1].http.body, creations[before + 2].http.body);  // a retry resends the same bytes
        EXPECT_EQ(recorder->seen(), (std::vector<double>{60, 240, 240}));
        EXPECT_EQ(logs->messages(LogLevel::Warning, "OPENAI BACKGROUND REJECTED"),
                  QStringList{QStringLiteral("OPENAI BACKGROUND REJECTED | status=%1 | fallback=sync").arg(status)});
        EXPECT_TRUE(logs->with_prefix("OPENAI RATE LIMIT RETRY").value(0).contains("label=connection_check-sync-fallback"));
        EXPECT_TRUE(user().contains(QStringLiteral(
            "OpenAI: фоновый режим недоступен для этого API-проекта; перехожу на обычный запрос с увеличенным таймаутом.")));
        OpenAIRateLimitGovernor::instance().reset(clock);
    }
    // A long time-out goes on for the fallback; other refusals are not a background rejection.
    auto recorder = std::make_shared<TimeoutRecorder>();
    auto c = client([&](OpenAIClientOptions& o) {
        o.timeout_seconds = 300;
        TimeoutRecorder::install(recorder, o);
    });
    model.fail_next_creation(ScriptedResponse::json(422, Json::object()));
    c->_structured_request(small_request(12000));
    EXPECT_EQ(recorder->seen(), (std::vector<double>{60, 300}));
    const size_t before = model.creations().size();
    model.fail_next_creation(ScriptedResponse::json(401, Json::object()));
    EXPECT_EQ(expect_error<OpenAIHTTPError>([&] { c->_structured_request(small_request(12000)); }).status_code, 401);
    model.fail_next_creation(ScriptedResponse::json(422, Json::object()));
    EXPECT_EQ(expect_error<OpenAIHTTPError>([&] { c->_structured_request(small_request(64)); }).status_code, 422);
    EXPECT_EQ(model.creations().size(), before + 2);
}

TEST_F(OpenAIRequestTest, ModelCheckAndStopComeBeforeAnything) {
    bool stopped = false;
    auto c = client([&](OpenAIClientOptions& o) { o.cancel_check = [&] { return stopped; }; });
    StructuredRequest request = small_request(12000);
    request.model = QStringLiteral("GPT-5.4-nano");
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] { c->_structured_request(request); }).message(),
              QStringLiteral("Неподдерживаемая модель OpenAI: GPT-5.4-nano"));
    stopped = true;
    EXPECT_EQ(expect_error<OpenAICancelledError>([&] { c->_structured_request(request); }).message(),
              QStringLiteral("Перевод остановлен пользователем."));
    EXPECT_EQ(model.requests().size(), 0u);
    EXPECT_TRUE(logs->with_prefix("OPENAI REQUEST").isEmpty());
}

TEST_F(OpenAIRequestTest, AnswersThatAreIncompleteEmptyOrMalformed) {
    struct Case {
        const char* name;
        Json answer;
        QString message;
        bool incomplete;
    };
    const auto answer = [](const char* status, const QString& text) {
        return FakeModelServer::completed_answer("resp_x", "gpt-5.4-nano", text, status);
    };
    Json with_details = answer(" InComplete ", R"({"status":)");
    with_details["incomplete_details"] = Json::parse(R"({"reason":"max_output_tokens"})");
    Json refusal = Json::parse(R"({"id":"r","status":"completed","output":[{"type":"message",
                                   "content":[{"type":"refusal","refusal":"no"}]}]})");
    const Case cases[] = {
        {"incomplete without details", answer("INCOMPLETE", R"({"status":)"),
         QStringLiteral("OpenAI остановил Structured Output до завершения (output limit)."), true},
        {"incomplete with a reason", with_details,
         QStringLiteral("OpenAI остановил Structured Output до завершения (max_output_tokens)."), true},
        {"blank output", answer("completed", "  \n "), QStringLiteral("OpenAI API вернул пустой Structured Output."), false},
        {"only a refusal", refusal, QStringLiteral("OpenAI API вернул пустой Structured Output."), false},
        {"not JSON", answer("completed", "status: ok"), QStringLiteral("Не удалось разобрать Structured Output OpenAI."), false},
        {"a JSON list", answer("completed", "[1, 2]"), QStringLiteral("Structured Output OpenAI имеет неверный тип."), false},
    };
    int usage_calls = 0;
    auto c = client([&](OpenAIClientOptions& o) {
        o.usage_callback = [&](const QString&, const OpenAIUsage&) {
            ++usage_calls;
            throw std::runtime_error("the usage recorder failed");
        };
    });
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Json sent = t.answer;
        sent["usage"] = Json::parse(R"({"input_tokens": 120, "output_tokens": "7"})");
        model.fail_next_creation(ScriptedResponse::json(200, sent));
        c->last_usage = {};
        try {
            c->_structured_request(small_request());
            ADD_FAILURE() << "no error";
        } catch (const OpenAITranslationError& error) {
            EXPECT_EQ(error.message(), t.message);
            EXPECT_EQ(dynamic_cast<const OpenAIIncompleteResponseError*>(&error) != nullptr, t.incomplete);
        }
        // Usage is booked before the answer is judged.
        EXPECT_EQ(c->last_usage, (OpenAIUsage{120, 7}));
    }
    EXPECT_EQ(usage_calls, static_cast<int>(std::size(cases)));
    EXPECT_EQ(logs->messages(LogLevel::Debug, "OPENAI USAGE CALLBACK FAILED").size(), std::size(cases));

    // No usage at all: zeros, and the callback still hears of it.
    model.fail_next_creation(ScriptedResponse::json(200, answer("completed", R"({"status":"ok"})")));
    EXPECT_EQ(c->_structured_request(small_request()), Json::parse(R"({"status":"ok"})"));
    EXPECT_EQ(c->last_usage, OpenAIUsage{});
    EXPECT_EQ(usage_calls, static_cast<int>(std::size(cases)) + 1);
}

TEST_F(OpenAIRequestTest, AnAnswerThatIsNoObjectIsRefusedOnEveryPath) {
    for (bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable);
        auto c = client([&](OpenAIClientOptions& o) {
            if (cancellable) o.cancel_check = [] { return false; };
        });
        model.fail_next_creation(ScriptedResponse::json(200, Json::array({1, 2})));
        EXPECT_EQ(expect_error<OpenAITranslationError>([&] { c->_structured_request(small_request()); }).message(),
                  QStringLiteral("OpenAI transport вернул ответ неверного типа."));
    }
}

TEST_F(OpenAIRequestTest, ConstructionNormalisesItsSettings) {
    for (const QString& key : {QString(), QStringLiteral("  \t ")}) {
        EXPECT_EQ(expect_error<OpenAITranslationError>([&] { OpenAITranslationClient client_under_test(key); }).message(),
                  QStringLiteral("OpenAI API key не задан."));
    }
    auto c = client([](OpenAIClientOptions& o) {
        o.timeout_seconds = 5;
        o.background_deadline_seconds = 10;
        o.background_poll_interval_seconds = -1;
        o.rate_limit_max_retries = -2;
        o.rate_limit_retry_floor_seconds = 0;
    });
    EXPECT_EQ(c->api_key, "sk-test-key-0123456789");
    EXPECT_EQ(c->timeout_seconds, 15.0);
    EXPECT_EQ(c->background_deadline_seconds, 60.0);
    EXPECT_EQ(c->background_poll_interval_seconds, 0.0);
    EXPECT_EQ(c->rate_limit_max_retries, 0);
    EXPECT_EQ(c->rate_limit_retry_floor_seconds, 0.01);
    EXPECT_TRUE(c->_background_supported);
    EXPECT_TRUE(static_cast<bool>(c->cancel_transport));
    EXPECT_FALSE(c->_cancel_enabled);
    EXPECT_EQ(c->provider_label(), "OpenAI");
    EXPECT_EQ(c->provider_id(), "openai");
    EXPECT_EQ(c->responses_endpoint, QStringLiteral("https://%1/v1/responses").arg(model.api_host()));

    const OpenAITranslationClient defaults(QStringLiteral(" sk-live "));
    EXPECT_EQ(defaults.api_key, "sk-live");
    EXPECT_EQ(defaults.timeout_seconds, 90.0);
    EXPECT_EQ(defaults.responses_endpoint, "https://api.openai.com/v1/responses");
    EXPECT_TRUE(defaults.background_mode);
    EXPECT_EQ(defaults.rate_limit_max_retries, 3);

    auto custom = client([](OpenAIClientOptions& o) {
        o.transport = [](const QString&, const HttpHeaders&, const QByteArray&, double) { return Json::object(); };
    });
    EXPECT_FALSE(custom->_background_supported);
    EXPECT_FALSE(static_cast<bool>(custom->cancel_transport));
}

}  // namespace
