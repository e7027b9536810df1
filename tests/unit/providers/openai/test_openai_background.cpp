// Background responses against the fake model: polling, riding out failed polls, the deadline and
// the final statuses. Waits run on the fake clock.

#include "openai_test_fixture.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;

const QString kAccepted = QStringLiteral(
    "OpenAI: большой пакет принят сервером. Жду готовый Structured Output; повторная оплата запроса не выполняется.");
const QString kPollHiccup = QStringLiteral(
    "OpenAI: кратковременный сбой сети при проверке готовности; продолжаю ждать тот же пакет без повторной отправки.");

class OpenAIBackgroundTest : public OpenAIClientTest {
protected:
    Json run(OpenAITranslationClient& c) { return c._structured_request(small_request(12000)); }
    static ScriptedResponse poll_answer(const char* json) { return ScriptedResponse::json(200, Json::parse(json)); }
};

TEST_F(OpenAIBackgroundTest, PollsTheSameResponseUntilItIsDone) {
    model.configure([](FakeModelOptions& o) {
        o.background_polls = 3;
        o.response_id_prefix = QStringLiteral("resp/a?b=");  // an id that needs quoting
    });
    std::vector<double> poll_timeouts;
    auto c = client([&](OpenAIClientOptions& o) {
        o.timeout_seconds = 100;
        auto retrieve = default_retrieve_transport(model.http_client());
        o.retrieve_transport = [&, retrieve](const QString& url, const HttpHeaders& headers, double timeout) {
            poll_timeouts.push_back(timeout);
            return retrieve(url, headers, timeout);
        };
    });
    const double started = clock.monotonic();
    EXPECT_EQ(run(*c), Json::parse(R"({"status":"ok"})"));

    ASSERT_EQ(model.creations().size(), 1u);
    const auto polls = model.polls();
    ASSERT_EQ(polls.size(), 3u);
    for (const ModelRequest& poll : polls) {
        EXPECT_EQ(poll.http.path, "/v1/responses/resp%2Fa%3Fb%3D1");
        EXPECT_EQ(poll.response_id, "resp/a?b=1");
        EXPECT_EQ(poll.http.header("Authorization"), "Bearer sk-test-key-0123456789");
        EXPECT_EQ(poll.http.header("User-Agent"), "VorlentaLocalizer/BrowserOnly");
    }
    EXPECT_EQ(poll_timeouts, (std::vector<double>{45, 45, 45}));
    EXPECT_DOUBLE_EQ(clock.monotonic() - started, 3 * 2.5);  // one poll interval before each poll
    EXPECT_EQ(user(), QStringList{kAccepted});
    EXPECT_EQ(logs->with_prefix("OPENAI BACKGROUND START"), QStringList{"OPENAI BACKGROUND START | response_id=resp/a?b=1 | status=queued"});
    EXPECT_EQ(logs->messages(LogLevel::Debug, "OPENAI BACKGROUND POLL |"),
              (QStringList{"OPENAI BACKGROUND POLL | response_id=resp/a?b=1 | status=in_progress",
                           "OPENAI BACKGROUND POLL | response_id=resp/a?b=1 | status=in_progress",
                           "OPENAI BACKGROUND POLL | response_id=resp/a?b=1 | status=completed"}));
    EXPECT_EQ(logs->with_prefix("OPENAI BACKGROUND DONE"), QStringList{"OPENAI BACKGROUND DONE | response_id=resp/a?b=1 | status=completed"});
}

TEST_F(OpenAIBackgroundTest, FinalOrOddCreationAnswers) {
    auto c = client();
    // Completed at once: returned unchanged, no poll, no start line.
    EXPECT_EQ(run(*c), Json::parse(R"({"status":"ok"})"));
    EXPECT_TRUE(model.polls().empty());
    EXPECT_TRUE(logs->with_prefix("OPENAI BACKGROUND START").isEmpty());

    // A running status in odd letter case still runs; without an id it cannot be polled.
    model.fail_next_creation(poll_answer(R"({"status":" Queued "})"));
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] { run(*c); }).message(),
              QStringLiteral("OpenAI запустил фоновый ответ, но не вернул response id."));
    model.fail_next_creation(poll_answer(R"({"id":"resp_odd","status":" IN_PROGRESS "})"));
    model.fail_next_poll(
        ScriptedResponse::json(200, FakeModelServer::completed_answer("resp_odd", "gpt-5.4-nano", R"({"status":"late"})")));
    EXPECT_EQ(run(*c), Json::parse(R"({"status":"late"})"));

    struct Case {
        const char* final_answer;
        QString message;
    };
    const Case cases[] = {
        {R"({"id":"r","status":"failed","error":{"message":"boom"}})",
         QStringLiteral("Фоновый запрос OpenAI завершился со статусом failed: boom")},
        // The server's words are shown and logged: a key it echoes is masked.
        {R"({"id":"r","status":"failed","error":{"message":"Incorrect API key provided: sk-proj-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789"}})",
         QStringLiteral("Фоновый запрос OpenAI завершился со статусом failed: Incorrect API key provided: sk-<REDACTED>")},
        {R"({"id":"r","status":"Cancelled"})", QStringLiteral("Фоновый запрос OpenAI завершился со статусом cancelled: cancelled")},
        {R"({"id":"r","status":"canceled","error":{"message":""}})",
         QStringLiteral("Фоновый запрос OpenAI завершился со статусом canceled: canceled")},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.final_answer);
        model.fail_next_creation(poll_answer(R"({"id":"r","status":"queued"})"));
        model.fail_next_poll(poll_answer(t.final_answer));
        EXPECT_EQ(expect_error<OpenAITranslationError>([&] { run(*c); }).message(), t.message);
    }
}

TEST_F(OpenAIBackgroundTest, TransientPollFailuresAreRiddenOutAndToldAtTheFirstThirdAndSixth) {
    model.configure([](FakeModelOptions& o) { o.background_polls = 3; });
    model.fail_next_poll(ScriptedResponse::text(503, "busy"), 7);
    model.pass_next(Kind::Poll);  // in progress: the count starts again
    model.fail_next_poll(ScriptedResponse::dropped());
    auto c = client();
    EXPECT_EQ(run(*c), Json::parse(R"({"status":"ok"})"));
    EXPECT_EQ(model.polls().size(), 7u + 1 + 1 + 2);
    EXPECT_EQ(user(), (QStringList{kAccepted, kPollHiccup, kPollHiccup, kPollHiccup, kPollHiccup}));
    const QStringList warnings = logs->messages(LogLevel::Warning, "OPENAI BACKGROUND POLL TRANSIENT");
    ASSERT_EQ(warnings.size(), 8);
    EXPECT_EQ(warnings[0], "OPENAI BACKGROUND POLL TRANSIENT | response_id=resp_1 | count=1 | error="
                           "Временная ошибка OpenAI API HTTP 503: Service Unavailable");
    EXPECT_TRUE(warnings[6].contains("count=7"));
    EXPECT_TRUE(warnings[7].contains("count=1 | error=Временная ошибка ожидания OpenAI API: "));
    // A 503 leaves the governor's cooldown alone.
    EXPECT_EQ(OpenAIRateLimitGovernor::instance().state().cooldown_until, 0.0);
}

TEST_F(OpenAIBackgroundTest, A429WhilePollingSetsTheProcessWideCooldown) {
    model.configure([](FakeModelOptions& o) { o.background_polls = 1; });
    model.fail_next_poll(ScriptedResponse::text(429, "{}").with_header("Retry-After", "5"));
    model.fail_next_poll(ScriptedResponse::text(429, "{}").with_header("Retry-After", "5"));
    auto c = client();
    const double started = clock.monotonic();
    EXPECT_EQ(run(*c), Json::parse(R"({"status":"ok"})"));
    const auto state = OpenAIRateLimitGovernor::instance().state();
    EXPECT_GT(state.last_429_at, started);
    EXPECT_EQ(state.streak_429, 2);
    // The second failure in a row books attempt 2: 12 s × 2.5 = 30 s after it.
    EXPECT_DOUBLE_EQ(state.cooldown_until, state.last_429_at + 30.0);
    EXPECT_GE(clock.monotonic(), state.cooldown_until);  // the next poll waited for it
}

TEST_F(OpenAIBackgroundTest, OtherPollFailuresEndTheWait) {
    model.configure([](FakeModelOptions& o) { o.background_polls = 5; });
    auto c = client();
    model.fail_next_poll(ScriptedResponse::json(404, Json::parse(R"({"error":{"message":"No response found"}})")));
    const auto missing = expect_error<OpenAIHTTPError>([&] { run(*c); });
    EXPECT_EQ(missing.status_code, 404);
    EXPECT_EQ(missing.message(), QStringLiteral("OpenAI API HTTP 404: No response found"));
    model.fail_next_poll(ScriptedResponse::text(200, "<html>maintenance</html>", "text/html"));
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] { run(*c); }).message(),
              QStringLiteral("OpenAI API вернул некорректный JSON при проверке фонового ответа."));
    model.fail_next_poll(ScriptedResponse::json(200, Json::array()));
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] { run(*c); }).message(),
              QStringLiteral("OpenAI transport вернул ответ неверного типа."));
    model.fail_next_poll(ScriptedResponse::json(429, Json::parse(R"({"error":{"code":"insufficient_quota"}})")));
    EXPECT_THROW(run(*c), OpenAIBillingError);
    EXPECT_TRUE(model.cancels().empty());
}

TEST_F(OpenAIBackgroundTest, TheDeadlineIsTestedBeforeTheSleepAndCancelsNothing) {
    model.configure([](FakeModelOptions& o) { o.background_polls = 1000; });
    auto c = client([](OpenAIClientOptions& o) {
        o.background_deadline_seconds = 60;
        o.background_poll_interval_seconds = 25;
    });
    const double started = clock.monotonic();
    const auto error = expect_error<OpenAITranslationError>([&] { run(*c); });
    EXPECT_TRUE(error.message().contains(QStringLiteral("после 10 минут ожидания")));
    EXPECT_EQ(error.message(), QStringLiteral("OpenAI всё ещё обрабатывает пакет после 10 минут ожидания. Готовые "
                                              "предыдущие пакеты сохранены; запустите продолжение позже."));
    EXPECT_EQ(model.polls().size(), 3u);  // at 25, 50 and 75 s; the pass at 75 s finds the deadline passed
    EXPECT_DOUBLE_EQ(clock.monotonic() - started, 75.0);
    EXPECT_TRUE(model.cancels().empty());
}

TEST_F(OpenAIBackgroundTest, AZeroIntervalPollsWithoutSleepingButThroughTheGovernor) {
    model.configure([](FakeModelOptions& o) { o.background_polls = 4; });
    auto c = client([](OpenAIClientOptions& o) { o.background_poll_interval_seconds = 0; });
    EXPECT_EQ(run(*c), Json::parse(R"({"status":"ok"})"));
    EXPECT_EQ(model.polls().size(), 4u);
    EXPECT_TRUE(clock.sleeps().empty());
    // Within 180 s after a 429 the governor spaces the polls 1.5 s apart.
    OpenAIRateLimitGovernor::instance().note_rate_limit(0.0, 0.01, 1);
    const double started = clock.monotonic();
    EXPECT_EQ(run(*c), Json::parse(R"({"status":"ok"})"));
    EXPECT_GE(clock.monotonic() - started, 4 * 1.5);
}

}  // namespace
