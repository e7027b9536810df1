// The default transports over loopback HTTPS, and the reader of an answer's output text.

#include "openai_test_fixture.h"

#include <QElapsedTimer>

#include "support/log_capture.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Drop = ScriptedResponse::Drop;
using Kind = ModelRequest::Kind;

// Checks the text reader on parsed JSON alone, then drives the creation, polling and cancel
// transports against a scripted local server. The transport tests queue the server's next reply,
// call the transport, and look at the returned JSON or the thrown error, often also at the request
// the server recorded. A reply therefore has to be scripted before the call that consumes it. The
// error type separates the outcomes: transient for broken connections and a 503, HTTP error for a
// 404, translation error for JSON that cannot be read.
TEST(OpenAIResponseText, OutputTextFirstThenTheOutputItems) {
    struct Case {
        const char* answer;
        QString text;
    };
    // output_text wins when it is a string with more than spaces in it. Otherwise the parts of
    // type output_text or text are joined without a separator and the result is trimmed, so '
    // {"a":' and '1} ' become {"a":1}. Items, parts and texts of the wrong JSON type are skipped
    // without an error, and the z after them is still found. A refusal yields empty text.
    const Case cases[] = {
        {R"({"output_text":"  {\"a\":1}  ","output":[{"content":[{"type":"output_text","text":"other"}]}]})", R"({"a":1})"},
        {R"({"output_text":"   ","output":[{"content":[{"type":"output_text","text":"x"}]}]})", "x"},
        {R"({"output_text":5,"output":[{"content":[{"type":"text","text":"y"}]}]})", "y"},
        {R"({"output":[{"type":"reasoning","summary":[]},
                       {"type":"message","content":[{"type":"output_text","text":" {\"a\":"},
                                                    {"type":"output_text","text":"1} "}]}]})", R"({"a":1})"},
        {R"({"output":[{"type":"message","content":[{"type":"refusal","refusal":"I can't."}]}]})", ""},
        {R"({"output":[{"content":[{"type":"output_text","text":7},{"type":"text","text":null},
                                   "part",{"type":"output_text","text":"z"}]}, 3, null]})", "z"},
        {R"({"output":{"content":[]}})", ""},
        {R"({})", ""},
        {R"([1,2])", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(_extract_response_text(Json::parse(c.answer)), c.text);
    }
}

class OpenAITransportTest : public OpenAIClientTest {
protected:
    QString endpoint() const { return openai_responses_endpoint(model.api_host()); }
    const HttpHeaders headers{{"Authorization", "Bearer sk-x"}, {"Content-Type", "application/json"}};
};

TEST_F(OpenAITransportTest, CreationSendsTheBytesAndReadsJson) {
    // Non-ASCII letters and the spaces after the colons make the byte comparison below strict: a
    // body parsed and written again on the way would not match.
    const QByteArray body = QStringLiteral(R"({"model": "gpt-5.4-nano", "input": "Привет ✓"})").toUtf8();
    // The byte 0xff cannot occur in valid UTF-8. It is expected back as U+FFFD, so one bad byte
    // does not cost the whole answer.
    model.fail_next_creation(ScriptedResponse::text(200, "{\"id\":\"r1\",\"note\":\"bad \xff byte\"}", "application/json"));
    const Json answer = _default_transport(*model.http_client(), endpoint(), headers, body, 15.0);
    EXPECT_EQ(answer["id"], "r1");
    EXPECT_EQ(json_string(answer["note"]), QStringLiteral("bad \uFFFD byte"));
    const ModelRequest sent = model.creations().at(0);
    EXPECT_EQ(sent.http.method, "POST");
    EXPECT_EQ(sent.http.body, body);
    EXPECT_EQ(sent.http.header("authorization"), "Bearer sk-x");
    EXPECT_EQ(sent.http.header("content-type"), "application/json");

    // Status 200 alone does not make an answer: a gateway's HTML page has to end as an error, not
    // as an empty result.
    model.fail_next_creation(ScriptedResponse::text(200, "<html><body>Gateway</body></html>", "text/html"));
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] {
                  _default_transport(*model.http_client(), endpoint(), headers, body, 15.0);
              }).message(),
              QStringLiteral("OpenAI API вернул некорректный JSON."));
}

TEST_F(OpenAITransportTest, NoAnswerIsTransientWithoutStatusAndNeverOutlivesItsTimeout) {
    const auto creation_fails = [&](double timeout) {
        return expect_error<OpenAITransientError>(
            [&] { _default_transport(*model.http_client(), endpoint(), headers, "{}", timeout); });
    };
    model.fail_next_creation(ScriptedResponse::text(200, QByteArray(4000, 'x')).with_drop(Drop::MidBody, 100));
    // Has to exist before the failing call, or the line logged during that call would be missed.
    vorlenta::testing::LogCapture log;
    OpenAITransientError error = creation_fails(15.0);
    // The scripted status was 200, yet a body cut short leaves the error without a status.
    EXPECT_FALSE(error.status_code.has_value());
    EXPECT_FALSE(error.retry_after_seconds.has_value());
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("Временная ошибка соединения с OpenAI API: "))) << error.message().toStdString();
    // The user reads the product's words; the transfer library's stay in the log.
    EXPECT_EQ(error.message(),
              QStringLiteral("Временная ошибка соединения с OpenAI API: соединение прервалось или не установилось."));
    const QStringList logged = log->with_prefix(QStringLiteral("OPENAI TRANSFER FAILED | method=POST | error="));
    // Ends the test when nothing was logged, since logged[0] would then index an empty list.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("bytes remaining"))) << logged[0].toStdString();

    // A silent server: the time-out bounds the wait for the answer.
    model.fail_next_creation(ScriptedResponse::text(200, "{}").with_delay(30.0));
    QElapsedTimer timer;
    timer.start();
    error = creation_fails(0.4);
    // The limit is 0.4 seconds and the reply is held back for 30, so 2500 ms leaves room for a
    // slow machine and still proves that the wait was cut short.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_FALSE(error.status_code.has_value());
    // The time-out bounds each wait for data, not the exchange: a slow but steady answer is read whole.
    model.fail_next_creation(ScriptedResponse::text(200, R"({"slow": "answer, piece by piece"})").with_slow_body(4, 0.1));
    EXPECT_EQ(_default_transport(*model.http_client(), endpoint(), headers, "{}", 0.4)["slow"],
              "answer, piece by piece");

    // Nobody listening.
    LoopbackHttpServer closed;
    // The port is read while the server still runs; stopping it afterwards leaves a well-formed
    // address with no listener behind it.
    const QString nowhere = QStringLiteral("https://127.0.0.1:%1/v1/responses").arg(closed.port());
    closed.stop();
    error = expect_error<OpenAITransientError>(
        [&] { _default_transport(*model.http_client(), nowhere, headers, "{}", 15.0); });
    EXPECT_FALSE(error.status_code.has_value());
}

TEST_F(OpenAITransportTest, PollingAndCancellation) {
    const QString poll_url = endpoint() + QStringLiteral("/resp_1");
    model.fail_next_poll(ScriptedResponse::text(200, "not json"));
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] {
                  _default_retrieve_transport(*model.http_client(), poll_url, headers, 15.0);
              }).message(),
              QStringLiteral("OpenAI API вернул некорректный JSON при проверке фонового ответа."));
    model.fail_next_poll(ScriptedResponse::text(503, "busy"));
    // Comparing the optional status with 503 also fails when it is empty, so presence and value
    // are checked together. A server that answers busy keeps its status, unlike a lost connection.
    EXPECT_EQ(expect_error<OpenAITransientError>([&] {
                  _default_retrieve_transport(*model.http_client(), poll_url, headers, 15.0);
              }).status_code,
              503);
    model.fail_next_poll(ScriptedResponse::dropped());
    EXPECT_TRUE(expect_error<OpenAITransientError>([&] {
                    _default_retrieve_transport(*model.http_client(), poll_url, headers, 15.0);
                })
                    .message()
                    .startsWith(QStringLiteral("Временная ошибка ожидания OpenAI API: ")));
    // Three calls leave three recorded requests, the 503 and the dropped one included: the
    // transport makes one attempt per call and does not retry by itself.
    ASSERT_EQ(model.polls().size(), 3u);
    EXPECT_EQ(model.polls()[0].http.method, "GET");
    EXPECT_TRUE(model.polls()[0].http.body.isEmpty());
    EXPECT_EQ(model.polls()[0].response_id, "resp_1");

    const QString cancel_url = poll_url + QStringLiteral("/cancel");
    // Both replies are queued up front and used in order by the two cancel calls below.
    model.fail_next_cancel(ScriptedResponse::text(200, ""));
    model.fail_next_cancel(ScriptedResponse::text(200, "<html>ok</html>"));
    // An unreadable body is no error when cancelling: the empty reply and the HTML page both come
    // back as an empty object, whereas creation and polling throw on content that is not JSON.
    EXPECT_EQ(_default_cancel_transport(*model.http_client(), cancel_url, headers, 8.0), Json::object());
    EXPECT_EQ(_default_cancel_transport(*model.http_client(), cancel_url, headers, 8.0), Json::object());
    model.fail_next_cancel(ScriptedResponse::json(404, Json::parse(R"({"error":{"message":"No such response"}})")));
    // An answered refusal keeps its status, so a caller can tell an unknown response from the lost
    // connection tested next, which is transient.
    const auto missing = expect_error<OpenAIHTTPError>(
        [&] { _default_cancel_transport(*model.http_client(), cancel_url, headers, 8.0); });
    EXPECT_EQ(missing.status_code, 404);
    EXPECT_TRUE(missing.message().startsWith(QStringLiteral("OpenAI API HTTP ")));
    model.fail_next_cancel(ScriptedResponse::dropped());
    EXPECT_TRUE(expect_error<OpenAITransientError>([&] {
                    _default_cancel_transport(*model.http_client(), cancel_url, headers, 8.0);
                })
                    .message()
                    .startsWith(QStringLiteral("Не удалось отменить фоновый запрос OpenAI: ")));
    const auto cancels = model.cancels();
    ASSERT_EQ(cancels.size(), 4u);
    EXPECT_EQ(cancels[0].http.method, "POST");
    // The caller passes no body to a cancel; the transport itself supplies the empty JSON object.
    EXPECT_EQ(cancels[0].http.body, "{}");
}

}  // namespace
