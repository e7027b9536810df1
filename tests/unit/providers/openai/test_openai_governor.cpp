// The process-wide rate-limit governor and the 429 retry loop, on the fake clock, with the 429s
// coming from the fake model over loopback HTTPS.

#include "openai_test_fixture.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;

QString waiting(int seconds) {
    return QStringLiteral("OpenAI временно ограничил частоту запросов. Автоматически жду %1 сек и повторяю тот же "
                          "запрос; YouTube Studio перезагружать не нужно.")
        .arg(seconds);
}

ScriptedResponse rate_limited(const char* retry_after = nullptr) {
    ScriptedResponse response = ScriptedResponse::json(429, Json::parse(R"({"error":{"message":"Rate limit reached"}})"));
    if (retry_after) response.with_header("Retry-After", retry_after);
    return response;
}

// A sink that reads the governor on every record: were a log line written under its lock, this
// would deadlock.
class GovernorReadingSink : public LogSink {
public:
    void write(const LogRecord&) override { OpenAIRateLimitGovernor::instance().state(); }
    void flush() override {}
    void close() override {}
};

class OpenAIGovernorTest : public OpenAIClientTest {
protected:
    OpenAIRateLimitGovernor& governor = OpenAIRateLimitGovernor::instance();
};

TEST_F(OpenAIGovernorTest, RetriesA429AfterGrowingCooldownsWithTheSameBytes) {
    auto sink = std::make_shared<GovernorReadingSink>();
    root_logger().add_sink(sink);
    model.fail_next_creation(rate_limited(), 3);
    auto c = client([](OpenAIClientOptions& o) { o.log = [](const QString&) {}; });
    std::vector<QString> told;
    c->log = [&](const QString& line) {
        governor.state();  // the user callback runs outside the lock too
        told.push_back(line);
    };
    const double started = clock.monotonic();
    EXPECT_EQ(c->_structured_request(small_request()), Json::parse(R"({"status":"ok"})"));
    root_logger().remove_sink(sink);

    const auto creations = model.creations();
    ASSERT_EQ(creations.size(), 4u);
    for (const ModelRequest& creation : creations) EXPECT_EQ(creation.http.body, creations[0].http.body);
    EXPECT_EQ(told, (std::vector<QString>{waiting(12), waiting(30), waiting(60)}));
    EXPECT_EQ(logs->messages(LogLevel::Warning, "OPENAI RATE LIMIT RETRY"),
              (QStringList{"OPENAI RATE LIMIT RETRY | label=connection_check | attempt=1/3 | cooldown=12.00s | server_retry_after=",
                           "OPENAI RATE LIMIT RETRY | label=connection_check | attempt=2/3 | cooldown=30.00s | server_retry_after=",
                           "OPENAI RATE LIMIT RETRY | label=connection_check | attempt=3/3 | cooldown=60.00s | server_retry_after="}));
    EXPECT_NEAR(clock.monotonic() - started, 12 + 30 + 60, 0.2);
    EXPECT_EQ(logs->messages(LogLevel::Info, "OPENAI GOVERNOR WAIT").size(), 3u);  // once per wait
    EXPECT_TRUE(logs->messages(LogLevel::Info, "OPENAI GOVERNOR WAIT").value(0).startsWith("OPENAI GOVERNOR WAIT | seconds=12.00"));
}

TEST_F(OpenAIGovernorTest, TheLast429IsRaisedButItsCooldownStaysBooked) {
    model.fail_next_creation(rate_limited("300"));
    auto c = client([](OpenAIClientOptions& o) { o.rate_limit_max_retries = 0; });
    const double now = clock.monotonic();
    const auto error = expect_error<OpenAITransientError>([&] { c->_structured_request(small_request()); });
    EXPECT_EQ(error.status_code, 429);
    EXPECT_EQ(error.retry_after_seconds, 300.0);
    EXPECT_EQ(logs->messages(LogLevel::Warning, "OPENAI RATE LIMIT RETRY"),
              QStringList{"OPENAI RATE LIMIT RETRY | label=connection_check | attempt=1/0 | cooldown=120.00s | "
                          "server_retry_after=300.00"});
    EXPECT_TRUE(user().isEmpty());
    EXPECT_DOUBLE_EQ(governor.state().cooldown_until, now + 120.0);  // bounded to 120 s

    // The next request of any client of the process waits for it.
    auto other = client();
    other->_structured_request(small_request());
    EXPECT_GE(clock.monotonic(), now + 120.0);
}

TEST_F(OpenAIGovernorTest, CooldownRules) {
    const double now = clock.monotonic();
    // The floor's multiple beats a shorter server delay on the second 429.
    EXPECT_DOUBLE_EQ(governor.note_rate_limit(5.0, 12.0, 2), 30.0);
    EXPECT_DOUBLE_EQ(governor.note_rate_limit(0.0, 12.0, 7), 60.0);
    // An earlier, longer cooldown never moves back: 50 s left beats a new 12 s one.
    governor.reset(clock);
    governor.note_rate_limit(50.0, 12.0, 1);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(governor.note_rate_limit(0.0, 12.0, 1), 49.5);
    EXPECT_DOUBLE_EQ(governor.state().cooldown_until, now + 50.0);
    // Bounds: at least 0.01 s even with a zero floor and a zero delay.
    governor.reset(clock);
    EXPECT_NEAR(governor.note_rate_limit(0.0, 0.0, 1), 0.01, 1e-9);
}

TEST_F(OpenAIGovernorTest, StartsAreSpacedOnlyWithin180SecondsOfA429) {
    EXPECT_EQ(governor.try_start(), 0.0);
    EXPECT_EQ(governor.try_start(), 0.0);  // not degraded: no spacing
    governor.note_rate_limit(0.0, 12.0, 1);
    clock.advance(20.0);  // the 12 s cooldown is over
    EXPECT_EQ(governor.try_start(), 0.0);
    EXPECT_DOUBLE_EQ(governor.try_start(), 1.5);
    clock.advance(1.5);
    EXPECT_EQ(governor.try_start(), 0.0);
    clock.advance(160.0);  // 181.5 s after the 429
    EXPECT_EQ(governor.try_start(), 0.0);
    EXPECT_EQ(governor.try_start(), 0.0);
}

TEST_F(OpenAIGovernorTest, TheStreakCountsLinked429sAndSuccessShortensNoWait) {
    governor.note_rate_limit(0.0, 12.0, 1);
    clock.advance(100.0);
    governor.note_rate_limit(0.0, 12.0, 1);
    EXPECT_EQ(governor.state().streak_429, 2);
    clock.advance(100.0);
    governor.note_success();  // 100 s after the latest: the streak goes on
    EXPECT_EQ(governor.state().streak_429, 2);
    const auto before = governor.state();
    clock.advance(81.0);
    governor.note_success();
    EXPECT_EQ(governor.state().streak_429, 0);
    EXPECT_EQ(governor.state().cooldown_until, before.cooldown_until);
    EXPECT_EQ(governor.state().last_429_at, before.last_429_at);
    governor.note_rate_limit(0.0, 12.0, 1);
    EXPECT_EQ(governor.state().streak_429, 1);

    // A successful request leaves an ongoing cooldown and the spacing as they are.
    governor.reset(clock);
    governor.note_rate_limit(0.0, 12.0, 1);
    const auto booked = governor.state();
    auto c = client();
    c->_structured_request(small_request());
    EXPECT_EQ(governor.state().cooldown_until, booked.cooldown_until);
    EXPECT_EQ(governor.state().last_429_at, booked.last_429_at);
    EXPECT_DOUBLE_EQ(governor.try_start(), 1.5);
}

TEST_F(OpenAIGovernorTest, OtherFailuresPassAtOnceAndLeaveTheGovernorAlone) {
    auto c = client();
    model.fail_next_creation(ScriptedResponse::text(503, "busy"));
    EXPECT_EQ(expect_error<OpenAITransientError>([&] { c->_structured_request(small_request()); }).status_code, 503);
    model.fail_next_creation(ScriptedResponse::json(429, Json::parse(R"({"error":{"code":"insufficient_quota"}})")));
    EXPECT_THROW(c->_structured_request(small_request()), OpenAIBillingError);
    EXPECT_EQ(model.creations().size(), 2u);
    const auto state = governor.state();
    EXPECT_EQ(state.cooldown_until, 0.0);
    EXPECT_EQ(state.last_429_at, 0.0);
    EXPECT_TRUE(logs->with_prefix("OPENAI RATE LIMIT RETRY").isEmpty());
}

TEST_F(OpenAIGovernorTest, AStopWhileWaitingEndsTheWaitAndKeepsTheValues) {
    governor.note_rate_limit(30.0, 12.0, 1);
    const auto booked = governor.state();
    int checks = 0;
    auto c = client([&](OpenAIClientOptions& o) { o.cancel_check = [&] { return ++checks > 20; }; });
    const double started = clock.monotonic();
    EXPECT_EQ(expect_error<OpenAICancelledError>([&] { c->_structured_request(small_request()); }).message(),
              QStringLiteral("Перевод остановлен пользователем."));
    EXPECT_LT(clock.monotonic() - started, 3.0);  // sleeps of at most 0.1 s between the checks
    for (double step : clock.sleeps()) EXPECT_LE(step, 0.1 + 1e-9);
    EXPECT_EQ(governor.state().cooldown_until, booked.cooldown_until);
    EXPECT_EQ(governor.state().next_request_at, booked.next_request_at);
    EXPECT_TRUE(model.creations().empty());
}

}  // namespace
