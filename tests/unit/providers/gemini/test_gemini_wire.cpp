// The Gemini transport over loopback HTTPS with its error statuses, and the readers of an answer.

#include "gemini_test_fixture.h"

using namespace vorlenta;
using namespace vorlenta::gemini;
using namespace vorlenta::testing;

namespace {

class GeminiTransportTest : public GeminiClientTest {
protected:
    Json send(double timeout = 15.0) {
        return gemini::_default_transport(*model.http_client(), url(), headers, QByteArray(R"({"contents":[]})"), timeout);
    }
    QString url() const { return model.url("/v1beta/models/gemini-3.5-flash-lite:generateContent"); }
    const HttpHeaders headers{{"Content-Type", "application/json; charset=utf-8"}, {"x-goog-api-key", "AIza-x"}};
};

TEST_F(GeminiTransportTest, StatusesMapInTheOrderOfTheTable) {
    struct Case {
        ScriptedResponse answer;
        QString message;
    };
    ScriptedResponse no_reason = ScriptedResponse::text(429, "quota!");
    no_reason.reason = " ";
    const Case cases[] = {
        {gemini_error(403, "PERMISSION_DENIED", "Method doesn't allow unregistered callers."),
         "Gemini API отклонил ключ или доступ (HTTP 403). PERMISSION_DENIED: Method doesn't allow unregistered callers."},
        {ScriptedResponse::text(401, "<html>nope</html>", "text/html"), "Gemini API отклонил ключ или доступ (HTTP 401). Unauthorized"},
        {ScriptedResponse::text(429, "quota!"), "Gemini Free/API временно исчерпал квоту или лимит запросов (HTTP 429). Too Many Requests"},
        {no_reason, "Gemini Free/API временно исчерпал квоту или лимит запросов (HTTP 429)."},
        {ScriptedResponse::json(400, Json::parse(R"({"error":{"message":"Invalid JSON payload"}})")),
         "Gemini API HTTP 400. Invalid JSON payload"},
        {ScriptedResponse::json(400, Json::parse(R"({"error":{"status":"INVALID_ARGUMENT"}})")), "Gemini API HTTP 400. Bad Request"},
        {gemini_error(503, "UNAVAILABLE", "The model is overloaded."),
         "Временная ошибка Gemini API HTTP 503. UNAVAILABLE: The model is overloaded."},
    };
    for (const Case& c : cases) {
        model.fail_next_creation(c.answer);
        try {
            send();
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const GeminiTranslationError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    struct Kind {
        int status;
        const char* type;
    };
    for (const Kind& k : {Kind{408, "transient"}, Kind{409, "transient"}, Kind{425, "transient"}, Kind{500, "transient"},
                          Kind{599, "transient"}, Kind{499, "base"}, Kind{600, "base"}, Kind{404, "base"},
                          Kind{429, "rate"}, Kind{401, "auth"}, Kind{403, "auth"}}) {
        model.fail_next_creation(ScriptedResponse::text(k.status, "x"));
        try {
            send();
        } catch (const GeminiRateLimitError&) {
            EXPECT_STREQ(k.type, "rate") << k.status;
        } catch (const GeminiTransientError&) {
            EXPECT_STREQ(k.type, "transient") << k.status;
        } catch (const GeminiAuthError&) {
            EXPECT_STREQ(k.type, "auth") << k.status;
        } catch (const GeminiTranslationError& error) {
            EXPECT_STREQ(k.type, "base") << k.status;
            EXPECT_EQ(typeid(error), typeid(GeminiTranslationError));
        }
    }
}

TEST_F(GeminiTransportTest, EchoedKeysAreMaskedInTheMessage) {
    const std::string key = "AIzaSyA" + std::string(32, 'Q');
    model.fail_next_creation(gemini_error(400, "INVALID_ARGUMENT", ("API key not valid: " + key + " (key=" + key + ")").c_str()));
    const auto error = expect_error<GeminiTranslationError>([&] { send(); });
    EXPECT_FALSE(error.message().contains("QQQQ")) << error.message().toStdString();
    EXPECT_TRUE(error.message().startsWith("Gemini API HTTP 400. INVALID_ARGUMENT: API key not valid: AIza<REDACTED>"));
}

TEST_F(GeminiTransportTest, AnswersThatAreNoObjectsAndFailuresBelowHttp) {
    model.fail_next_creation(ScriptedResponse::text(200, "{\"candidates\":[],\"note\":\"\xff\"}", "application/json"));
    EXPECT_EQ(json_string(send()["note"]), QStringLiteral("\uFFFD"));
    model.fail_next_creation(ScriptedResponse::json(200, Json::array({1})));
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { send(); }).message(), "Gemini API вернул неожиданный тип ответа.");
    model.fail_next_creation(ScriptedResponse::text(200, "<html>hi</html>", "text/html"));
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { send(); }).message(), "Gemini API вернул некорректный JSON-ответ.");
    model.fail_next_creation(gemini_text("{}").with_delay(5.0));
    const auto timeout = expect_error<GeminiTransientError>([&] { send(1.0); });
    EXPECT_TRUE(timeout.message().startsWith("Временная ошибка соединения с Gemini API: ")) << timeout.message().toStdString();
    EXPECT_TRUE(timeout.cause());
    model.fail_next_creation(ScriptedResponse::dropped());
    EXPECT_THROW(send(), GeminiTransientError);
}

TEST(GeminiReaders, ErrorDetailText) {
    HttpResponse failure;
    failure.status = 429;
    failure.reason = QStringLiteral("Too Many Requests");
    failure.body = R"({"error":{"status":" RESOURCE_EXHAUSTED ","message":" Quota exceeded "}})";
    EXPECT_EQ(_decode_error(failure), "RESOURCE_EXHAUSTED: Quota exceeded");
    failure.body = R"({"error":{"status":"RESOURCE_EXHAUSTED","message":null}})";
    EXPECT_EQ(_decode_error(failure), "Too Many Requests");
    failure.body = R"({"error":"flat"})";
    EXPECT_EQ(_decode_error(failure), "Too Many Requests");
    failure.body = "\xff\xfe";
    failure.reason.clear();
    EXPECT_EQ(_decode_error(failure), "");
}

TEST(GeminiReaders, TextJsonUsageAndSchema) {
    EXPECT_EQ(gemini::_extract_text(Json::parse(R"({"candidates":[{"content":{"parts":[{"text":" a"},{"text":5},{"inlineData":{}}]}},
        "x",{"content":"no"},{"content":{"parts":[{"text":""},{"text":"b "}]}}]})")),
              "ab");
    EXPECT_EQ(gemini::_extract_text(Json::parse(R"({"promptFeedback":{"blockReason":"SAFETY"}})")), "");
    EXPECT_EQ(gemini::_extract_text(Json::parse(R"({"candidates":null})")), "");

    const Json object = Json::parse(R"({"a":1})");
    for (const char* text : {"```JSON\n{\"a\":1}\n```", "```\n{\"a\":1}```", "Sure! {\"a\":1} Done.", "[{\"a\":1}]"}) {
        EXPECT_EQ(gemini::_parse_json_object_text(text), object) << text;
    }
    for (const char* text : {"no braces", "} then {", "", "[1, 2]"}) {
        EXPECT_EQ(expect_error<GeminiStructuredOutputError>([&] { gemini::_parse_json_object_text(text); }).message(),
                  "Gemini вернул некорректный Structured JSON.")
            << text;
    }

    EXPECT_EQ(gemini::_usage_from_payload(Json::parse(R"({})")), GeminiUsage{});
    EXPECT_EQ(gemini::_usage_from_payload(Json::parse(R"({"usageMetadata":{"promptTokenCount":null,"candidatesTokenCount":0}})")), GeminiUsage{});
    EXPECT_EQ(gemini::_usage_from_payload(Json::parse(R"({"usageMetadata":{"promptTokenCount":"12","candidatesTokenCount":3.7,"totalTokenCount":99}})")),
              (GeminiUsage{12, 3, 99}));
    EXPECT_THROW(gemini::_usage_from_payload(Json::parse(R"({"usageMetadata":{"promptTokenCount":"many"}})")), GeminiTranslationError);

    EXPECT_EQ(gemini::_exact_segment_schema(0), Json::parse(R"({"type":"object","properties":{},"required":[],"additionalProperties":false})"));
    EXPECT_EQ(gemini::_exact_segment_schema(-4), gemini::_exact_segment_schema(0));
    EXPECT_EQ(dump_json(gemini::_exact_segment_schema(3), JsonStyle::Compact),
              R"({"type":"object","properties":{"s0":{"type":"string"},"s1":{"type":"string"},"s2":{"type":"string"}},)"
              R"("required":["s0","s1","s2"],"additionalProperties":false})");
    EXPECT_EQ(GEMINI_API_ROOT, gemini_api_root());
}

}  // namespace
