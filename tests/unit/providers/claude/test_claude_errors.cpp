// The Claude error family, the provider values, and the mapping of failed answers and stream error
// events to error kinds.

#include "claude_test_fixture.h"

#include "core/providers/openai/openai_translation_errors.h"

using namespace vorlenta;
using namespace vorlenta::anthropic;
using namespace vorlenta::testing;

namespace {

TEST(ClaudeProvider, ProviderIdsAreNormalisedAndTheDefaultIsReturnedAsGiven) {
    struct Case {
        QString value;
        QString fallback;
        QString expected;
    };
    const Case cases[] = {
        {{}, QStringLiteral("google"), "google"},
        {"  Claude ", QStringLiteral("google"), "anthropic"},
        {"CLAUDE_API", QStringLiteral("google"), "anthropic"},
        {"claude-api", QStringLiteral("google"), "anthropic"},
        {"Claude API", QStringLiteral("google"), "claude api"},
        {"OpenAI", QStringLiteral("google"), "openai"},
        {"", QStringLiteral("openai"), "openai"},
        {" \t", QStringLiteral("Claude"), "Claude"},
        {"GEMINI\u00A0", QStringLiteral("google"), "gemini"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_provider_id(c.value, c.fallback), c.expected) << c.value.toStdString();
    EXPECT_EQ(normalize_provider_id(QString()), "google");
}

TEST(ClaudeProvider, RunFatalKindsAndTheFamilyTree) {
    EXPECT_TRUE(is_anthropic_run_fatal(AnthropicAuthError("a")));
    EXPECT_TRUE(is_anthropic_run_fatal(AnthropicPermissionError("a")));
    EXPECT_TRUE(is_anthropic_run_fatal(AnthropicBillingError("a")));
    EXPECT_TRUE(is_anthropic_run_fatal(AnthropicModelUnavailableError("a")));
    EXPECT_FALSE(is_anthropic_run_fatal(AnthropicRateLimitError("a")));
    EXPECT_FALSE(is_anthropic_run_fatal(AnthropicOverloadedError("a")));
    EXPECT_FALSE(is_anthropic_run_fatal(AnthropicRefusalError("a")));
    EXPECT_FALSE(is_anthropic_run_fatal(AnthropicCancelledError("a")));
    EXPECT_FALSE(is_anthropic_run_fatal(AnthropicMalformedResponseError("a")));
    EXPECT_FALSE(is_anthropic_run_fatal(openai::OpenAIBillingError("a")));
    EXPECT_FALSE(is_anthropic_run_fatal(std::runtime_error("a")));

    // Handlers of a base kind receive the kinds below it.
    EXPECT_NO_THROW(expect_error<AnthropicIncompleteResponseError>([] { throw AnthropicMalformedResponseError("m"); }));
    EXPECT_NO_THROW(expect_error<AnthropicTransientError>([] { throw AnthropicRateLimitError("m", 429); }));
    EXPECT_NO_THROW(expect_error<AnthropicTransientError>([] { throw AnthropicOverloadedError("m", 529); }));
    EXPECT_NO_THROW(expect_error<TranslationError>([] { throw AnthropicCancelledError("m"); }));
    EXPECT_NO_THROW(expect_error<TranslationError>([] { throw AnthropicInvalidRequestError("m"); }));

    const AnthropicTransientError negative("m", std::nullopt, -3.0);
    EXPECT_EQ(negative.retry_after_seconds, 0.0);
    EXPECT_FALSE(negative.status_code);
    EXPECT_FALSE(AnthropicTransientError("m", 503).retry_after_seconds);
    EXPECT_EQ(AnthropicTransientError("m", std::nullopt, std::nan("")).retry_after_seconds, 0.0);
    EXPECT_EQ(AnthropicInvalidRequestError("m").detail, "");
}

TEST(ClaudeProvider, KeyShapeTestsTheWholeTrimmedText) {
    const QString prefix = ANTHROPIC_KEY_PREFIX;
    EXPECT_FALSE(looks_like_anthropic_key(prefix + QString(19, 'a')));
    EXPECT_TRUE(looks_like_anthropic_key(prefix + QString(20, 'a')));
    EXPECT_TRUE(looks_like_anthropic_key(QStringLiteral("  ") + prefix + QStringLiteral("Ab_9-") + QString(245, 'x') + "\n"));
    EXPECT_FALSE(looks_like_anthropic_key(prefix + QString(251, 'a')));
    EXPECT_FALSE(looks_like_anthropic_key(prefix + QString(20, 'a') + ".b"));
    EXPECT_FALSE(looks_like_anthropic_key(prefix + QString(10, 'a') + " " + QString(10, 'a')));
    EXPECT_FALSE(looks_like_anthropic_key(QStringLiteral("key: ") + prefix + QString(30, 'a')));
    EXPECT_TRUE(anthropic_key_shape_re().match(QStringLiteral("key: ") + prefix + QString(30, 'a')).hasMatch());
    EXPECT_EQ(ANTHROPIC_MESSAGES_ENDPOINT, anthropic_messages_endpoint());
    EXPECT_EQ(ANTHROPIC_MODELS_ENDPOINT, anthropic_models_endpoint());
}

// ---- Mapping ---------------------------------------------------------------------------------------------

TEST(ClaudeErrorMapping, RetryAfterIsADecimalNumberOfSeconds) {
    EXPECT_FALSE(_parse_retry_after(nullptr));
    const auto parse = [](const char* value) {
        const HttpHeaders headers{{"Retry-After", value}};
        return _parse_retry_after(&headers);
    };
    EXPECT_EQ(parse("2.5"), 2.5);
    EXPECT_EQ(parse("-5"), 0.0);
    EXPECT_EQ(parse("  7 "), 7.0);
    EXPECT_EQ(parse("1e1"), 10.0);
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("Wed, 21 Oct 2026 07:28:00 GMT"));
    EXPECT_FALSE(parse("nan"));
    const HttpHeaders lower{{"retry-after", "3"}};
    EXPECT_EQ(_parse_retry_after(&lower), 3.0);
}

template <typename Kind>
Kind mapped(int status, const QString& body, const HttpHeaders* headers = nullptr) {
    return held_error<Kind>(_error_from_http(status, body, headers));
}

QString body(const char* type, const QString& message) {
    return from_utf8(dump_json(Json::object({{"type", "error"}, {"error", {{"type", type}, {"message", to_utf8(message)}}}})));
}

TEST(ClaudeErrorMapping, StatusesAndTypesInTheOrderOfTheRows) {
    EXPECT_EQ(mapped<AnthropicAuthError>(401, "").message(),
              "Claude API отклонил ключ (HTTP 401). Проверьте или замените ключ в Anthropic Console.");
    mapped<AnthropicAuthError>(400, body("authentication_error", "bad"));
    mapped<AnthropicBillingError>(402, "");
    mapped<AnthropicBillingError>(500, body("billing_error", "x"));
    // Credit wording makes a billing error of HTTP 400 only.
    const QString credits = body("invalid_request_error", "Your credit balance is too low to access the API.");
    EXPECT_TRUE(mapped<AnthropicBillingError>(400, credits).message().startsWith("Claude API: на аккаунте Anthropic"));
    EXPECT_EQ(mapped<AnthropicPermissionError>(403, body("permission_error", "Your credit balance is too low.")).message(),
              "Claude API: у ключа нет доступа к этой модели или операции (HTTP 403). Your credit balance is too low.");
    EXPECT_EQ(mapped<AnthropicPermissionError>(403, "").message(),
              "Claude API: у ключа нет доступа к этой модели или операции (HTTP 403).");
    EXPECT_TRUE(mapped<AnthropicModelUnavailableError>(404, body("not_found_error", "model: x")).message().contains("(HTTP 404)"));
    mapped<AnthropicRequestTooLargeError>(413, "");
    // Rows 6 and 7 name their own status whatever arrived; the first matching row wins.
    const HttpHeaders wait{{"Retry-After", "30"}};
    const auto limited = mapped<AnthropicRateLimitError>(400, body("rate_limit_error", "slow down"), &wait);
    EXPECT_EQ(limited.status_code, 429);
    EXPECT_EQ(limited.retry_after_seconds, 30.0);
    EXPECT_EQ(limited.message(), "Claude API временно ограничил частоту запросов (HTTP 429).");
    const HttpHeaders date{{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}};
    EXPECT_FALSE(mapped<AnthropicRateLimitError>(429, "", &date).retry_after_seconds);
    EXPECT_EQ(mapped<AnthropicOverloadedError>(400, body("overloaded_error", "busy")).status_code, 529);
    const auto unavailable = mapped<AnthropicTransientError>(503, body("invalid_request_error", "x"));
    EXPECT_EQ(typeid(unavailable), typeid(AnthropicTransientError));
    EXPECT_EQ(unavailable.status_code, 503);
    EXPECT_EQ(unavailable.message(), "Временная ошибка Claude API (HTTP 503).");
    for (const int status : {408, 409, 425, 500, 599}) EXPECT_EQ(mapped<AnthropicTransientError>(status, "").status_code, status);
    EXPECT_EQ(mapped<AnthropicTransientError>(200, body("api_error", "x")).status_code, 200);
    const auto invalid = mapped<AnthropicInvalidRequestError>(400, body("invalid_request_error", ""));
    EXPECT_EQ(invalid.message(), "Claude API отклонил запрос (HTTP 400):");
    EXPECT_EQ(invalid.detail, "");
    EXPECT_EQ(mapped<AnthropicInvalidRequestError>(422, body("invalid_request_error", " max_tokens: too large ")).detail,
              "max_tokens: too large");
    const auto teapot = mapped<AnthropicTranslationError>(418, "I'm a teapot\n");
    EXPECT_EQ(typeid(teapot), typeid(AnthropicTranslationError));
    EXPECT_EQ(teapot.message(), "Claude API HTTP 418: I'm a teapot");
}

TEST(ClaudeErrorMapping, DetailsAreMaskedThenCutAndOddBodiesStillMap) {
    const QString key = QStringLiteral("sk-ant-api03-") + QString(40, 'Z');
    const auto echoed = mapped<AnthropicInvalidRequestError>(400, body("invalid_request_error", "bad key " + key + " sent"));
    EXPECT_FALSE(echoed.message().contains(QString(40, 'Z')));
    EXPECT_TRUE(echoed.detail.contains("sk-ant-<REDACTED>"));
    const auto long_detail = mapped<AnthropicInvalidRequestError>(400, body("invalid_request_error", QString(500, u'щ')));
    EXPECT_EQ(long_detail.detail, QString(300, u'щ'));
    // The key is masked before the cut, so no part of it survives at the edge.
    const auto edge = mapped<AnthropicTranslationError>(418, QString(290, 'a') + " " + key);
    EXPECT_FALSE(edge.message().contains("ZZZ"));

    EXPECT_EQ(mapped<AnthropicTranslationError>(418, "<html><body>Bad gateway</body></html>").message(),
              "Claude API HTTP 418: <html><body>Bad gateway</body></html>");
    EXPECT_EQ(mapped<AnthropicTranslationError>(418, R"({"error":"flat"})").message(), "Claude API HTTP 418:");
    EXPECT_EQ(mapped<AnthropicTranslationError>(418, R"([1,2])").message(), "Claude API HTTP 418:");
    EXPECT_EQ(mapped<AnthropicPermissionError>(403, R"({"error":{"type":null,"message":7}})").message(),
              "Claude API: у ключа нет доступа к этой модели или операции (HTTP 403). 7");
}

TEST(ClaudeErrorMapping, StreamErrorsTakeTheirTypesStatusAndNoDelay) {
    const auto event = [](const char* type, const char* message) {
        return _error_from_stream_event(Json::object({{"type", type}, {"message", message}}));
    };
    const auto limited = held_error<AnthropicRateLimitError>(event("rate_limit_error", "slow"));
    EXPECT_EQ(limited.status_code, 429);
    EXPECT_FALSE(limited.retry_after_seconds);
    EXPECT_EQ(held_error<AnthropicOverloadedError>(event("overloaded_error", "busy")).status_code, 529);
    EXPECT_EQ(held_error<AnthropicTransientError>(event("timeout_error", "late")).status_code, 504);
    EXPECT_EQ(held_error<AnthropicTransientError>(event("something_new", "x")).status_code, 500);
    EXPECT_EQ(held_error<AnthropicTransientError>(_error_from_stream_event(Json("text"))).status_code, 500);
    EXPECT_EQ(held_error<AnthropicInvalidRequestError>(event("invalid_request_error", "schema too deep")).detail,
              "schema too deep");
    held_error<AnthropicAuthError>(event("authentication_error", "x"));
    held_error<AnthropicBillingError>(event("billing_error", "x"));
    held_error<AnthropicPermissionError>(event("permission_error", "x"));
    held_error<AnthropicModelUnavailableError>(event("not_found_error", "x"));
    held_error<AnthropicRequestTooLargeError>(event("request_too_large", "x"));
}

TEST(ClaudeErrorMapping, StructuredOutputRejections) {
    EXPECT_TRUE(_looks_like_structured_output_rejection("output_config.format.schema: property too complex"));
    EXPECT_TRUE(_looks_like_structured_output_rejection("The JSON Schema is not supported"));
    EXPECT_TRUE(_looks_like_structured_output_rejection("Structured Output is unavailable for this model"));
    EXPECT_FALSE(_looks_like_structured_output_rejection("max_tokens: 70000 > 64000, the maximum allowed"));
    EXPECT_FALSE(_looks_like_structured_output_rejection(QString()));
}

}  // namespace
