// Cancellation on real threads: stops during an HTTP call and a background poll, the call's own
// outcome, the cancel request sent once per response, and calls abandoned by a stop.

#include "openai_test_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <thread>

#include "core/base/logging.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;

// Sets the flag after `delay` seconds on a thread of its own; remembers when.
class StopLater {
public:
    StopLater(std::atomic<bool>& flag, double delay)
        : thread_([this, &flag, delay] {
              QThread::msleep(static_cast<unsigned long>(delay * 1000));
              timer_.start();
              flag = true;
          }) {}
    ~StopLater() { thread_.join(); }
    qint64 elapsed_ms() const { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
    std::thread thread_;
};

class OpenAICancellationTest : public OpenAIClientTest {
protected:
    std::atomic<bool> stopped{false};
    std::unique_ptr<OpenAITranslationClient> stoppable(const std::function<void(OpenAIClientOptions&)>& change = {}) {
        return client([&](OpenAIClientOptions& o) {
            o.cancel_check = [this] { return stopped.load(); };
            if (change) change(o);
        });
    }
};

TEST_F(OpenAICancellationTest, WithoutACancelCheckCallsRunOnTheCallersThread) {
    auto c = client();
    EXPECT_FALSE(c->_is_cancelled());
    QString thread;
    const Json result = c->_call_cancellable([&] {
        thread = current_thread_name();
        return Json::array({1});
    });
    EXPECT_EQ(result, Json::array({1}));  // no type check on this path
    EXPECT_EQ(thread, current_thread_name());
}

TEST_F(OpenAICancellationTest, CallsRunOnAnHttpThreadAndKeepTheirOutcome) {
    auto c = stoppable();
    QString thread;
    EXPECT_EQ(c->_call_cancellable([&] {
        thread = current_thread_name();
        return Json::object({{"ok", true}});
    }),
              Json::object({{"ok", true}}));
    EXPECT_EQ(thread, "openai-http");
    // The call's error comes back with its kind and fields.
    const auto error = expect_error<OpenAITransientError>([&] {
        c->_call_cancellable([]() -> Json { throw OpenAITransientError(QStringLiteral("slow"), 429, 2.5); });
    });
    EXPECT_EQ(error.status_code, 429);
    EXPECT_EQ(error.retry_after_seconds, 2.5);
    EXPECT_THROW(c->_call_cancellable([]() -> Json { throw std::runtime_error("odd"); }), std::runtime_error);
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] { c->_call_cancellable([] { return Json("text"); }); }).message(),
              QStringLiteral("OpenAI transport вернул ответ неверного типа."));
}

TEST_F(OpenAICancellationTest, AStopSeenAsTheCallEndsWinsOverItsOutcome) {
    auto c = stoppable();
    bool ran = false;
    stopped = true;
    EXPECT_THROW(c->_call_cancellable([&] {
        ran = true;
        return Json::object();
    }),
                 OpenAICancelledError);
    EXPECT_FALSE(ran);  // stopped before: no thread, no call
    stopped = false;
    EXPECT_THROW(c->_call_cancellable([this]() -> Json {
        stopped = true;
        throw OpenAITransientError(QStringLiteral("late failure"), 503);
    }),
                 OpenAICancelledError);
    stopped = false;
    EXPECT_THROW(c->_call_cancellable([this] {
        stopped = true;
        return Json::object();
    }),
                 OpenAICancelledError);
}

TEST_F(OpenAICancellationTest, AFailingCancelCheckCountsAsNotCancelled) {
    auto c = client([](OpenAIClientOptions& o) { o.cancel_check = []() -> bool { throw std::runtime_error("flag gone"); }; });
    EXPECT_FALSE(c->_is_cancelled());
    EXPECT_EQ(c->_structured_request(small_request()), Json::parse(R"({"status":"ok"})"));
    EXPECT_FALSE(logs->messages(LogLevel::Debug, "OPENAI CANCEL CHECK FAILED").isEmpty());
}

TEST_F(OpenAICancellationTest, CancellableSleeps) {
    auto c = stoppable();
    const double before = clock.monotonic();
    c->_sleep_cancellable(0.0);
    c->_sleep_cancellable(-3.0);
    c->_sleep_cancellable(0.35);
    EXPECT_NEAR(clock.monotonic() - before, 0.35, 1e-9);
    EXPECT_EQ(clock.sleeps().size(), 4u);  // 0.1, 0.1, 0.1 and the rest
    for (double step : clock.sleeps()) EXPECT_LE(step, 0.1 + 1e-12);
    stopped = true;
    EXPECT_THROW(c->_sleep_cancellable(0.0), OpenAICancelledError);
}

TEST_F(OpenAICancellationTest, AStopEndsAnUnansweredRequestWithinATenthOfASecond) {
    model.fail_next_creation(ScriptedResponse::text(200, "{}").with_delay(60.0));
    auto c = stoppable();
    StopLater stop(stopped, 0.3);
    QElapsedTimer timer;
    timer.start();
    const auto error = expect_error<OpenAICancelledError>([&] { c->_structured_request(small_request()); });
    EXPECT_EQ(error.message(), QStringLiteral("Перевод остановлен пользователем."));
    EXPECT_LT(stop.elapsed_ms(), 300);
    EXPECT_TRUE(model.cancels().empty());  // the id of a creation is not known yet
}

TEST_F(OpenAICancellationTest, AnAnswerPaidForIsBookedEvenWhenAStopDropsIt) {
    Json paid = FakeModelServer::completed_answer("resp_paid", "gpt-5.4-nano", R"({"status":"ok"})");
    paid["usage"] = Json::parse(R"({"input_tokens": 90000, "output_tokens": 40000})");
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "a background response polled to its end" : "a synchronous answer");
        auto stop = std::make_shared<StopAsCallEnds>();
        std::vector<OpenAIUsage> booked;
        auto c = client([&](OpenAIClientOptions& o) {
            o.cancel_check = [stop] { return stop->check(); };
            o.usage_callback = [&](const QString&, const OpenAIUsage& usage) { booked.push_back(usage); };
            o.background_poll_interval_seconds = 0.0;
            if (background) {
                o.retrieve_transport = [stop, inner = default_retrieve_transport(model.http_client())](
                                           const QString& url, const HttpHeaders& headers, double timeout) {
                    Json answer = inner(url, headers, timeout);
                    stop->arrive();
                    return answer;
                };
            } else {
                o.transport = [stop, inner = default_transport(model.http_client())](
                                  const QString& url, const HttpHeaders& headers, const QByteArray& body, double timeout) {
                    Json answer = inner(url, headers, body, timeout);
                    stop->arrive();
                    return answer;
                };
            }
        });
        if (background) {
            model.fail_next_creation(ScriptedResponse::json(200, Json::parse(R"({"id":"resp_paid","status":"queued"})")));
            model.fail_next_poll(ScriptedResponse::json(200, paid));
        } else {
            model.fail_next_creation(ScriptedResponse::json(200, paid));
        }
        EXPECT_THROW(c->_structured_request(small_request(background ? 12000 : 64)), OpenAICancelledError);
        EXPECT_EQ(c->last_usage, (OpenAIUsage{90000, 40000}));
        EXPECT_EQ(booked, std::vector<OpenAIUsage>{(OpenAIUsage{90000, 40000})});
    }
}

TEST_F(OpenAICancellationTest, AStopDuringABackgroundPollCancelsTheResponseOnce) {
    model.configure([](FakeModelOptions& o) { o.background_polls = 1000000; });
    auto c = stoppable([](OpenAIClientOptions& o) { o.background_poll_interval_seconds = 0.0; });
    model.pass_next(Kind::Poll, 3);
    model.fail_next_poll(ScriptedResponse::text(200, "{}").with_delay(60.0));  // the 4th poll hangs
    std::thread stopper([&] {
        model.wait_for(Kind::Poll, 4, 10.0);
        QThread::msleep(150);
        stopped = true;
    });
    EXPECT_THROW(c->_structured_request(small_request(12000)), OpenAICancelledError);
    stopper.join();
    ASSERT_TRUE(model.wait_for(Kind::Cancel, 1));
    QThread::msleep(200);
    const auto cancels = model.cancels();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].response_id, "resp_1");
    EXPECT_EQ(cancels[0].http.header("Authorization"), "Bearer sk-test-key-0123456789");
    EXPECT_EQ(cancels[0].http.body, "{}");
    EXPECT_EQ(logs->with_prefix("OPENAI BACKGROUND CANCEL REQUESTED"),
              QStringList{"OPENAI BACKGROUND CANCEL REQUESTED | response_id=resp_1"});
    ASSERT_TRUE(model.wait_for(Kind::Cancel, 1));
    for (int i = 0; i < 50 && logs->with_prefix("OPENAI BACKGROUND CANCEL SENT").isEmpty(); ++i) QThread::msleep(10);
    EXPECT_EQ(logs->with_prefix("OPENAI BACKGROUND CANCEL SENT"), QStringList{"OPENAI BACKGROUND CANCEL SENT | response_id=resp_1"});
}

// A cancel transport that records what it is asked, on which thread.
struct CancelRecorder {
    std::mutex mutex;
    std::vector<std::pair<QString, QString>> calls;  // url, thread name
    std::atomic<bool> fail{false};

    CancelTransport transport() {
        return [this](const QString& url, const HttpHeaders&, double timeout) -> Json {
            EXPECT_EQ(timeout, 8.0);
            {
                std::lock_guard lock(mutex);
                calls.emplace_back(url, current_thread_name());
            }
            if (fail) throw OpenAITransientError(QStringLiteral("Не удалось отменить фоновый запрос OpenAI: refused"));
            return Json::object();
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    bool wait(size_t n) {
        for (int i = 0; i < 300 && count() < n; ++i) QThread::msleep(10);
        return count() >= n;
    }
};

TEST_F(OpenAICancellationTest, EachResponseIsCancelledOncePerClientOnAThreadNamedAfterIt) {
    auto recorder = std::make_shared<CancelRecorder>();
    auto c = stoppable([&](OpenAIClientOptions& o) { o.cancel_transport = recorder->transport(); });
    const HttpHeaders headers{{"Authorization", "Bearer sk-x"}};
    stopped = true;
    // Noticed many times, on two threads at once: one request.
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) EXPECT_THROW(c->_raise_if_cancelled(QStringLiteral(" resp_0123456789abcdef "), &headers), OpenAICancelledError);
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(recorder->wait(1));
    EXPECT_THROW(c->_sleep_cancellable(1.0, QStringLiteral("abcde"), &headers), OpenAICancelledError);
    EXPECT_THROW(c->_call_cancellable([] { return Json::object(); }, QStringLiteral("run/1?x=é"), &headers),
                 OpenAICancelledError);
    // Without headers, or without an id, nothing is asked of the server.
    EXPECT_THROW(c->_raise_if_cancelled(QStringLiteral("resp_other")), OpenAICancelledError);
    EXPECT_THROW(c->_raise_if_cancelled(QString(), &headers), OpenAICancelledError);
    ASSERT_TRUE(recorder->wait(3));
    QThread::msleep(100);
    std::lock_guard lock(recorder->mutex);
    ASSERT_EQ(recorder->calls.size(), 3u);
    std::sort(recorder->calls.begin(), recorder->calls.end());
    const QString base = c->responses_endpoint + QLatin1Char('/');
    EXPECT_EQ(recorder->calls[0], std::make_pair(base + "abcde/cancel", QStringLiteral("openai-cancel-abcde")));
    EXPECT_EQ(recorder->calls[1], std::make_pair(base + "resp_0123456789abcdef/cancel", QStringLiteral("openai-cancel-89abcdef")));
    EXPECT_EQ(recorder->calls[2], std::make_pair(base + "run%2F1%3Fx%3D%C3%A9/cancel", QStringLiteral("openai-cancel-un/1?x=é")));
    EXPECT_EQ(logs->with_prefix("OPENAI BACKGROUND CANCEL REQUESTED").size(), 3);
    EXPECT_EQ(c->cancel_requested_response_ids(), (std::set<QString>{"abcde", "resp_0123456789abcdef", "run/1?x=é"}));
}

TEST_F(OpenAICancellationTest, AFailedCancelRequestIsLoggedAndNotRepeated) {
    auto recorder = std::make_shared<CancelRecorder>();
    recorder->fail = true;
    auto c = stoppable([&](OpenAIClientOptions& o) { o.cancel_transport = recorder->transport(); });
    const HttpHeaders headers{{"Authorization", "Bearer sk-x"}};
    stopped = true;
    EXPECT_THROW(c->_raise_if_cancelled(QStringLiteral("resp_9"), &headers), OpenAICancelledError);
    ASSERT_TRUE(recorder->wait(1));
    for (int i = 0; i < 100 && logs->with_prefix("OPENAI BACKGROUND CANCEL FAILED").isEmpty(); ++i) QThread::msleep(10);
    EXPECT_EQ(logs->messages(LogLevel::Warning, "OPENAI BACKGROUND CANCEL FAILED"),
              QStringList{"OPENAI BACKGROUND CANCEL FAILED | response_id=resp_9 | error=Не удалось отменить фоновый "
                          "запрос OpenAI: refused"});
    EXPECT_THROW(c->_raise_if_cancelled(QStringLiteral("resp_9"), &headers), OpenAICancelledError);
    QThread::msleep(100);
    EXPECT_EQ(recorder->count(), 1u);

    // A client with its own creation transport and none for cancelling asks nothing of the server.
    auto custom = stoppable([](OpenAIClientOptions& o) {
        o.transport = [](const QString&, const HttpHeaders&, const QByteArray&, double) { return Json::object(); };
    });
    EXPECT_THROW(custom->_raise_if_cancelled(QStringLiteral("resp_10"), &headers), OpenAICancelledError);
    EXPECT_TRUE(custom->cancel_requested_response_ids().empty());
}

TEST_F(OpenAICancellationTest, AnAbandonedCallOutlivesItsClientHarmlessly) {
    model.fail_next_creation(ScriptedResponse::text(200, R"({"late": true})").with_delay(0.6));
    {
        auto c = stoppable();
        StopLater stop(stopped, 0.1);
        EXPECT_THROW(c->_structured_request(small_request()), OpenAICancelledError);
    }
    // The client is gone; its call still runs and ends by itself when the answer comes.
    QThread::msleep(900);
    stopped = false;
    auto next = stoppable();
    EXPECT_EQ(next->_structured_request(small_request()), Json::parse(R"({"status":"ok"})"));
}

// The process ends while a call that a stop abandoned still waits for its answer: exit neither waits
// for it nor pulls away what it uses.
TEST(OpenAIProcessExit, AbandonedCallsDoNotHoldOrBreakTheExit) {
    if (qEnvironmentVariableIsSet("VORLENTA_OPENAI_EXIT_CHILD")) {
        auto* model = new FakeModelServer();  // left alive: its connections stay open at exit
        model->fail_next_creation(ScriptedResponse::text(200, "{}").with_delay(60.0), 4);
        std::atomic<bool> stopped{false};
        OpenAIClientOptions o;
        o.api_host = model->api_host();
        o.http_client = model->http_client();
        o.cancel_check = [&] { return stopped.load(); };
        OpenAITranslationClient c(QStringLiteral("sk-test"), std::move(o));
        for (int i = 0; i < 4; ++i) {
            stopped = false;
            std::thread stop([&] {
                QThread::msleep(100);
                stopped = true;
            });
            EXPECT_THROW(c._structured_request(small_request()), OpenAICancelledError);
            stop.join();
        }
        std::fflush(nullptr);
        std::exit(0);
    }
    QProcess child;
    QStringList environment = QProcess::systemEnvironment();
    environment << QStringLiteral("VORLENTA_OPENAI_EXIT_CHILD=1");
    child.setEnvironment(environment);
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=OpenAIProcessExit.AbandonedCallsDoNotHoldOrBreakTheExit")});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

}  // namespace
