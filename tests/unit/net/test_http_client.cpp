/*
 * Runs the HTTP client against a scripted server on the loopback address and checks both sides of
 * each exchange: what the client returns or throws, and what the server recorded. A test queues
 * responses, the server hands them out in order, one per request, and the client reads a body
 * whole or passes it on line by line. The line reader and the event parser behind streaming are
 * also tested alone on fixed input. The HTTPS tests issue their own certificates for every run.
 * Many timing checks compare elapsed time with a scripted delay, so the delays and the limits have
 * to be changed together.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "core/net/http_client.h"
#include "support/loopback_http_server.h"
#include "support/test_ca.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

using Drop = ScriptedResponse::Drop;

// Bounds every request, so a hanging client fails a test instead of blocking the run. The idle
// limit and redirect handling keep their defaults, and tests that need others set them on the
// returned request.
HttpRequest get(const QString& url) {
    HttpRequest request;
    request.url = url;
    request.timeouts.connect_seconds = 5;
    request.timeouts.total_seconds = 20;
    return request;
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::text(201, "created ✓")
                       .with_header("X-Request-Id", "abc-1")
                       .with_header("set-cookie", "a=1")
                       .with_header("Set-Cookie", "b=2"));
    HttpClient client;
    // The query is already percent-encoded and must arrive unchanged. Encoding it again would turn
    // %20 into %2520.
    HttpRequest request = get(server.url("/v1/items?page=2&q=a%20b"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"X-Custom", "Значение"}, {"Authorization", "Bearer k"}};
    // Cyrillic in the header value and in the body shows that both travel as UTF-8 and are not
    // narrowed to Latin-1.
    request.body = R"({"name":"тест"})";

    const HttpResponse response = client.send(request);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.reason, "Created");
    EXPECT_TRUE(response.ok());
    EXPECT_EQ(response.text(), QStringLiteral("created ✓"));
    // Response headers are looked up without regard to case; repeated fields keep every value.
    EXPECT_EQ(response.headers.text("x-request-id"), "abc-1");
    EXPECT_EQ(response.headers.text("CONTENT-TYPE"), "text/plain; charset=utf-8");
    // The server sent the two cookies under differently cased names. They must end up in one
    // field, in the order received.
    EXPECT_EQ(response.headers.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(response.headers.contains("X-Missing"));

    // A fatal assertion, because the next line reads element 0 and would be out of range if no
    // request had arrived.
    ASSERT_EQ(server.request_count(), 1u);
    const RecordedRequest sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/items");
    // The recorded query is the raw text, while query_value decodes it: a%20b here and "a b"
    // below.
    EXPECT_EQ(sent.query, "page=2&q=a%20b");
    EXPECT_EQ(sent.query_value("q"), "a b");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("X-Custom"), QStringLiteral("Значение"));
    EXPECT_EQ(sent.header("Authorization"), "Bearer k");
    EXPECT_EQ(sent.header("User-Agent"), "VorlentaLocalizer");
    // An Expect header would make the client hold back the body until an interim 100 answer or a
    // timeout, which delays the request.
    EXPECT_FALSE(sent.headers.contains("Expect"));
    EXPECT_FALSE(sent.headers.contains("Accept-Encoding"));  // bodies come uncompressed
    EXPECT_EQ(sent.body_text(), QStringLiteral(R"({"name":"тест"})"));
}

TEST(HttpClient, OtherMethodsAndLargeBodies) {
    LoopbackHttpServer server;
    // The same answer is queued three times, one for each request this test sends.
    server.enqueue(ScriptedResponse::text(204, ""), 3);
    HttpClient client;
    HttpRequest del = get(server.url("/r/1"));
    del.method = "DELETE";
    EXPECT_EQ(client.send(del).status, 204);
    HttpRequest put = get(server.url("/r/1"));
    put.method = "PUT";
    put.body = QByteArray(3 * 1024 * 1024, 'x');  // large enough for a client to ask for 100-continue
    EXPECT_EQ(client.send(put).status, 204);
    HttpRequest empty_post = get(server.url("/r"));
    empty_post.method = "POST";
    EXPECT_EQ(client.send(empty_post).status, 204);

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].method, "DELETE");
    // A DELETE without a body must not carry over anything from an earlier request.
    EXPECT_TRUE(sent[0].body.isEmpty());
    EXPECT_EQ(sent[1].method, "PUT");
    EXPECT_EQ(sent[1].body.size(), 3 * 1024 * 1024);
    EXPECT_EQ(sent[2].method, "POST");
    // A POST without a body still has to state its length as 0, since some servers refuse a POST
    // with no length at all.
    EXPECT_EQ(sent[2].header("Content-Length"), "0");
}

TEST(HttpClient, ErrorStatusIsReturnedAndRaisedOnRequestWithoutTheQuery) {
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::json(503, Json{{"error", "busy"}}));
    HttpClient client;
    // An error status is not an exception at this point: send returns the 503 with its body, and
    // the caller decides whether to raise it.
    const HttpResponse response = client.send(get(server.url("/v1beta/models/m:generateContent?key=SECRET123")));
    EXPECT_EQ(response.status, 503);
    EXPECT_TRUE(response.is_error());
    EXPECT_EQ(response.text(), R"({"error":"busy"})");
    try {
        response.raise_for_status("POST");
        FAIL() << "no error raised";
    } catch (const HttpStatusError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.status(), 503);
        EXPECT_EQ(error.body(), R"({"error":"busy"})");
        EXPECT_NE(message.find("HTTP 503"), std::string::npos) << message;
        EXPECT_NE(message.find("/v1beta/models/m:generateContent"), std::string::npos) << message;
        // Finding npos is the passing result. The path is useful in a log, but the query can hold
        // a key and must stay out of the message.
        EXPECT_EQ(message.find("SECRET123"), std::string::npos) << message;
    }
    HttpResponse fine;
    // Raising is meant for error statuses, so a redirect that was not followed passes quietly.
    fine.status = 302;
    EXPECT_NO_THROW(fine.raise_for_status());
}

TEST(HttpClient, FollowsRedirectsOnlyWhenAsked) {
    LoopbackHttpServer server;
    // Two redirects are queued, one for the request that must not follow and one for the request
    // that must. The 200 then answers the second hop, so the test makes three requests in all.
    server.enqueue(ScriptedResponse::text(302, "").with_header("Location", "/final"), 2);
    server.enqueue(ScriptedResponse::text(200, "here"));
    HttpClient client;
    EXPECT_EQ(client.send(get(server.url("/start"))).status, 302);
    HttpRequest follow = get(server.url("/start"));
    follow.follow_redirects = true;
    const HttpResponse response = client.send(follow);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.text(), "here");
    // The response carries the address that finally answered, with the relative Location resolved
    // against the server's own address.
    EXPECT_EQ(response.url, server.url("/final"));
    EXPECT_EQ(server.requests().back().path, "/final");
}

// Transport failures: each kind raises its own error class, quickly.
TEST(HttpClient, TransportFailuresRaiseTheirKinds) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        HttpTimeouts timeouts;
        bool timeout;  // else a connection error
    };
    // The three limits are connect, total and idle seconds. In the last row eight single bytes
    // come 0.1 s apart: no pause reaches the idle limit of 1.0, but the whole body needs about 0.7
    // s, so just the total of 0.35 can end it. In the idle rows a pause of 3 s exceeds 0.25 long
    // before the total of 20.
    const Case cases[] = {
        {"dropped before any answer", ScriptedResponse::dropped(), {5, 20, 0}, false},
        {"dropped after the headers", ScriptedResponse::text(200, "0123456789").with_drop(Drop::AfterHeaders), {5, 20, 0}, false},
        {"dropped in the body", ScriptedResponse::text(200, "0123456789").with_drop(Drop::MidBody, 4), {5, 20, 0}, false},
        {"chunked stream dropped", ScriptedResponse::event_stream({"data: a\n\n", "data: b\n\n"}).with_drop(Drop::MidBody, 1),
         {5, 20, 0}, false},
        {"idle before the answer", ScriptedResponse::text(200, "late").with_delay(3.0), {5, 20, 0.25}, true},
        {"idle inside a slow body", ScriptedResponse::text(200, "abcdef").with_slow_body(2, 3.0), {5, 20, 0.25}, true},
        {"whole exchange too long", ScriptedResponse::text(200, "abcdefgh").with_slow_body(1, 0.1), {5, 0.35, 1.0}, true},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, so a delayed or dropped answer cannot spill into the next
        // one. The client is shared on purpose: after a failed transfer it must still work.
        LoopbackHttpServer server;
        server.enqueue(c.response);
        HttpRequest request = get(server.url("/x"));
        request.timeouts = c.timeouts;
        QElapsedTimer timer;
        timer.start();
        try {
            client.send(request);
            ADD_FAILURE() << "no error raised";
        } catch (const HttpTimeoutError& error) {
            // The class that was thrown is checked against the expected kind, so swapping the two
            // kinds fails the test even though an error was raised. An exception of another type
            // is not caught here and fails it as well.
            EXPECT_TRUE(c.timeout) << error.what();
            EXPECT_NE(std::string(error.what()).find("GET http://127.0.0.1:"), std::string::npos) << error.what();
        } catch (const HttpConnectionError& error) {
            EXPECT_FALSE(c.timeout) << error.what();
        }
        // The idle cases have pauses of 3 s, so a client that waited for the server instead of its
        // own limit would exceed this bound.
        EXPECT_LT(timer.elapsed(), 2000);
    }
}

TEST(HttpClient, SlowBodyWithinTheLimitsArrivesWhole) {
    LoopbackHttpServer server;
    // Ten bytes in pieces of three make four pieces with pauses of 0.02 s, far below the idle
    // limit of 1 s. This is the counterpart to the slow bodies above, which must fail.
    server.enqueue(ScriptedResponse::text(200, "abcdefghij").with_slow_body(3, 0.02));
    HttpClient client;
    HttpRequest request = get(server.url("/slow"));
    request.timeouts.idle_seconds = 1.0;
    EXPECT_EQ(client.send(request).text(), "abcdefghij");
}

TEST(HttpClient, RefusedConnectionIsAConnectionError) {
    int port = 0;
    {
        LoopbackHttpServer server;
        // The server is destroyed at the end of this block, which leaves a port number that was
        // just in use but has no listener any more.
        port = server.port();
    }
    HttpClient client;
    EXPECT_THROW(client.send(get(QStringLiteral("http://127.0.0.1:%1/").arg(port))), HttpConnectionError);
    // A scheme other than HTTP or HTTPS is refused with the general error class.
    EXPECT_THROW(client.send(get(QStringLiteral("ftp://127.0.0.1/file"))), HttpError);
}

TEST(HttpClient, CancelCheckAbortsARunningTransferPromptly) {
    LoopbackHttpServer server;
    // The answer would take 10 s, so an end within 1.5 s can come from the cancel check alone.
    server.enqueue(ScriptedResponse::text(200, "never").with_delay(10.0));
    HttpClient client;
    std::atomic<bool> cancel{false};
    HttpRequest request = get(server.url("/wait"));
    request.cancelled = [&] { return cancel.load(); };
    // Waiting until the server has the request, and 50 ms more, makes sure that the cancel reaches
    // a transfer in progress and not one that is still connecting.
    std::thread canceller([&] {
        server.wait_for_requests(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.store(true);
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(client.send(request), HttpCancelledError);
    EXPECT_LT(timer.elapsed(), 1500);
    // The thread uses local variables by reference and must be joined before they go. The checks
    // above are the non-fatal kind, so a failure there still reaches this line.
    canceller.join();
    // A cancel check that is already true stops the transfer before an answer is read.
    HttpRequest early = get(server.url("/never"));
    early.cancelled = [] { return true; };
    EXPECT_THROW(client.send(early), HttpCancelledError);
}

TEST(HttpClient, OneClientServesSeveralThreadsAtOnce) {
    LoopbackHttpServer server;
    // Each answer repeats the path of its request, so a response handed to the wrong thread shows
    // up as a mismatch. The delay of 0.05 s makes the six requests overlap.
    server.set_handler([](const RecordedRequest& request) {
        return ScriptedResponse::text(200, QByteArray::fromStdString(request.path)).with_delay(0.05);
    });
    HttpClient client;
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 6; ++i) {
        // The loop variable is captured by value because it changes while the threads run. The
        // client, the server and the counter are shared by reference and outlive the joins below.
        threads.emplace_back([&, i] {
            const QString path = QStringLiteral("/t%1").arg(i);
            if (client.send(get(server.url(path))).text() == path) ++good;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 6);
    EXPECT_EQ(server.unexpected_request_count(), 0u);
}

// ---- Event streams -----------------------------------------------------------------------------------

TEST(LineReader, CutsLinesAtEveryKindOfLineEndAcrossPieces) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<QString> lines;
    };
    // A CR at the end of a piece may be half of a CR LF, so the reader has to remember it.
    // Otherwise the LF that opens the next piece would count as an extra empty line. Two CRs in a
    // row are two line ends, hence the empty line between b and c.
    const Case cases[] = {
        {{"a\nb\n"}, {"a", "b"}},
        {{"a\r\nb\r\n"}, {"a", "b"}},
        {{"a\r", "\nb\r", "\n"}, {"a", "b"}},  // CR LF split between pieces is one line end
        {{"a\rb\r\rc"}, {"a", "b", "", "c"}},
        {{"da", "ta: x", "y\n\n"}, {"data: xy", ""}},
        {{"no end"}, {"no end"}},
        {{"\xd0", "\x96\n"}, {QStringLiteral("Ж")}},  // a UTF-8 sequence split between pieces
    };
    for (const Case& c : cases) {
        LineReader reader;
        std::vector<QString> lines;
        for (const std::string& piece : c.pieces) {
            for (const QString& line : reader.feed(piece)) lines.push_back(line);
        }
        // Text after the last line end comes out of finish alone, as with "no end". Input that
        // ends with a line end leaves nothing there, so no empty line is added.
        if (auto rest = reader.finish()) lines.push_back(*rest);
        EXPECT_EQ(lines, c.lines) << c.pieces.front();
    }
}

std::vector<ServerSentEvent> parse_events(const QStringList& lines) {
    ServerSentEventParser parser;
    std::vector<ServerSentEvent> events;
    for (const QString& line : lines) {
        if (auto event = parser.feed_line(line)) events.push_back(*event);
    }
    // An event is normally complete at a blank line. Input that stops without one, like the final
    // [DONE] below, is delivered by finish.
    if (auto event = parser.finish()) events.push_back(*event);
    return events;
}

TEST(ServerSentEventParser, AssemblesEventsFromLines) {
    // The line starting with a colon is a comment and is dropped. The two data lines join with a
    // line break, which gives {"a":, a new line and 1}. One space after the colon is removed but
    // not required, and the second blank line finds nothing to deliver. The ping event has no
    // data, so three events come out.
    const auto events = parse_events({": keep-alive", "event: content_block_delta", "data: {\"a\":", "data: 1}", "",
                                      "", "id: 7", "data:no-space", "", "event: ping", "", "data: [DONE]"});
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event, "content_block_delta");
    EXPECT_EQ(events[0].data, "{\"a\":\n1}");
    EXPECT_EQ(events[1].event, "message");
    EXPECT_EQ(events[1].data, "no-space");
    EXPECT_EQ(events[1].id, "7");
    // An event without data is not dispatched and its name does not leak into the next one.
    EXPECT_EQ(events[2].event, "message");
    EXPECT_EQ(events[2].data, "[DONE]");
}

TEST(HttpClient, StreamsLinesAsTheyArrive) {
    LoopbackHttpServer server;
    // The pieces do not line up with the events. The second holds one whole event and the start of
    // another, which the third completes, and line ends change from LF to CR LF on the way.
    server.enqueue(ScriptedResponse::event_stream(
        {ScriptedResponse::sse_event("{\"n\":1}", "delta"), "data: {\"n\":2}\r\n\r\ndata: {\"n\"", ":3}\r\n\r\n",
         "data: [DONE]\n\n"},
        0.15));
    HttpClient client;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::pair<QString, qint64>> lines;
    ServerSentEventParser parser;
    std::vector<QString> data;
    const HttpResponse response = client.send_streaming(get(server.url("/v1/messages")), [&](const QString& line) {
        // The arrival time is kept with each line to tell live delivery from buffering. Three
        // pauses of 150 ms put about 450 ms between the first and the last line, and the check
        // below asks for more than 300.
        lines.emplace_back(line, timer.elapsed());
        if (auto event = parser.feed_line(line)) data.push_back(event->data);
    });
    EXPECT_EQ(response.status, 200);
    // In a successful stream the content goes to the callback alone, and the returned response
    // carries just the status and the headers.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(response.headers.text("content-type"), "text/event-stream");
    EXPECT_EQ(data, (std::vector<QString>{"{\"n\":1}", "{\"n\":2}", "{\"n\":3}", "[DONE]"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().first, "event: delta");
    // The first line was handed on before the stream was over (three pauses of 0.15 s followed it).
    EXPECT_LT(lines.front().second + 300, lines.back().second);
}

TEST(HttpClient, StreamingErrorAnswerIsReadWholeAndCallbackErrorsPropagate) {
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::json(429, Json{{"error", "slow down"}}).with_header("Retry-After", "3"));
    server.enqueue(ScriptedResponse::event_stream({"data: 1\n\n", "data: 2\n\n", "data: 3\n\n"}, 0.5));
    HttpClient client;
    int calls = 0;
    // An error answer is no stream of events: its body is collected in the response as with send,
    // and the callback must not be called.
    const HttpResponse refused = client.send_streaming(get(server.url("/s")), [&](const QString&) { ++calls; });
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.headers.text("retry-after"), "3");
    EXPECT_EQ(refused.text(), R"({"error":"slow down"})");
    EXPECT_EQ(calls, 0);

    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(client.send_streaming(get(server.url("/s")),
                                       [&](const QString& line) {
                                           // The exception leaves send_streaming with its own
                                           // type, so a caller can stop reading by throwing and
                                           // catch exactly what it threw.
                                           if (line == "data: 1") throw std::logic_error("stop reading");
                                       }),
                 std::logic_error);
    // The pieces are 0.5 s apart, so returning within 450 ms means that the transfer ended before
    // the second piece was sent.
    EXPECT_LT(timer.elapsed(), 450);  // aborted before the rest of the stream arrived
}

// ---- TLS ------------------------------------------------------------------------------------------------

class HttpsTest : public ::testing::Test {
protected:
    // Prepares three identities. "good" is valid, while "wrong-name" and "stranger" have one
    // defect each, so a refusal can be traced to that defect. The files have to exist before tls
    // or trusting refers to them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        authority.write_certificate_pem(dir.filePath("ca.pem"));
        authority.issue_server_certificate({"localhost"}, {"127.0.0.1"}).write_pem_files(dir.path(), "good");
        // Signed by the trusted authority but issued for another host, so checking the chain alone
        // would accept it.
        authority.issue_server_certificate({"other.example"}).write_pem_files(dir.path(), "wrong-name");
        // The names are right this time, but the issuer is an authority that ca.pem does not
        // contain.
        TestCertificateAuthority::create(QStringLiteral("Stranger CA"))
            .issue_server_certificate({"localhost"}, {"127.0.0.1"})
            .write_pem_files(dir.path(), "stranger");
    }
    // The base must be one of the names written in SetUp, each of which stands for a certificate
    // and key pair in the temporary folder.
    LoopbackServerOptions tls(const QString& base) {
        LoopbackServerOptions options;
        options.tls = TlsIdentity{dir.filePath(base + ".crt"), dir.filePath(base + ".key")};
        return options;
    }
    // The bundle path is the one difference from a default client, which does not know the test
    // authority.
    HttpClient trusting() { return HttpClient({.ca_bundle_path = dir.filePath("ca.pem")}); }

    QTemporaryDir dir;
    TestCertificateAuthority authority = TestCertificateAuthority::create();
};

TEST_F(HttpsTest, TrustsTheTestAuthorityWhenToldTo) {
    LoopbackHttpServer server(tls("good"));
    ASSERT_TRUE(server.url("/").startsWith("https://127.0.0.1:"));
    server.enqueue(ScriptedResponse::text(200, "secure").with_header("X-Tls", "yes"));
    server.enqueue(ScriptedResponse::event_stream({"data: one\n\n", "data: two\n\n"}, 0.05));
    // One client object serves the plain and the streamed request, so the bundle has to apply to
    // both ways of sending.
    const HttpClient client = trusting();
    const HttpResponse response = client.send(get(server.url("/hello?x=1")));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.text(), "secure");
    EXPECT_EQ(response.headers.text("x-tls"), "yes");
    QStringList lines;
    client.send_streaming(get(server.url("/stream")), [&](const QString& line) { lines.append(line); });
    EXPECT_EQ(lines, (QStringList{"data: one", "", "data: two", ""}));
    ASSERT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.requests()[0].query_value("x"), "1");
}

TEST_F(HttpsTest, RefusesCertificatesItCannotTrust) {
    struct Case {
        const char* name;
        QString identity;
        bool with_bundle;
    };
    const Case cases[] = {
        {"test authority not trusted (system store only)", "good", false},
        {"signed by another authority", "stranger", true},
        {"issued for another name", "wrong-name", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(tls(c.identity));
        // An answer is ready in every case, so a client that skipped the check would get a 200 and
        // the test would see no error.
        server.enqueue(ScriptedResponse::text(200, "must not be read"));
        const HttpClient client = c.with_bundle ? trusting() : HttpClient();
        EXPECT_THROW(client.send(get(server.url("/"))), HttpTlsError);
        // The handshake fails before any HTTP data is sent, so the server has no request on
        // record.
        EXPECT_EQ(server.request_count(), 0u);
    }
    // A plain-HTTP peer on an HTTPS address fails the handshake too.
    LoopbackHttpServer plain;
    // This server does not speak TLS, so the handshake has no usable answer. It is reported as a
    // connection error, not as an answer with a status.
    EXPECT_THROW(trusting().send(get(QStringLiteral("https://127.0.0.1:%1/").arg(plain.port()))), HttpConnectionError);
}

// A request sent over HTTPS never goes on in the clear: a redirect to plain HTTP is refused before
// anything is sent there, while one to another HTTPS address is followed.
TEST_F(HttpsTest, RedirectsNeverLeaveHttps) {
    LoopbackHttpServer secure(tls("good"));
    LoopbackHttpServer plain;
    plain.enqueue(ScriptedResponse::text(200, "in the clear"));
    // The secure server's queue covers both halves of the test: a 302 to plain HTTP for the first
    // request, then a 307 and the 200 it leads to for the second.
    secure.enqueue(ScriptedResponse::text(302, "").with_header("Location", plain.url("/landing").toStdString()));
    secure.enqueue(ScriptedResponse::text(307, "").with_header("Location", "/moved"));
    secure.enqueue(ScriptedResponse::text(200, "still secure"));
    const HttpClient client = trusting();

    HttpRequest leaving = get(secure.url("/start?key=SECRET"));
    leaving.follow_redirects = true;
    try {
        client.send(leaving);
        FAIL() << "the redirect to plain HTTP was followed";
    } catch (const HttpError& error) {
        const std::string message = error.what();
        // The text identifies the refusal, since a failed connection to the plain server would
        // raise an HttpError as well.
        EXPECT_NE(message.find("refused a redirect that leaves HTTPS"), std::string::npos) << message;
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    }
    // The plain server had an answer queued, so a count of 0 shows that the redirect was stopped
    // before a request went out and not after the reply.
    EXPECT_EQ(plain.request_count(), 0u);

    // The same client follows this redirect, so the refusal above depends on the target's scheme
    // and leaves nothing behind in the client.
    HttpRequest staying = get(secure.url("/again"));
    staying.follow_redirects = true;
    const HttpResponse response = client.send(staying);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.text(), "still secure");
    EXPECT_EQ(response.url, secure.url("/moved"));
}

TEST(HttpHelpers, FormEncodingAndRedactedAddresses) {
    // A space becomes +, so a literal + has to be written as %2B or it would decode to a space. ж
    // becomes its two UTF-8 bytes D0 B6, while ~, _, . and - stay as they are.
    EXPECT_EQ(form_encode(QStringLiteral("a b&c+d#e\nж~_.-")), "a+b%26c%2Bd%23e%0A%D0%B6~_.-");
    EXPECT_EQ(form_encode_pairs({{"client", "gtx"}, {"q", "x y"}}), "client=gtx&q=x+y");
    // Decoding turns + back into a space and joins the percent-encoded bytes before reading them
    // as UTF-8, since neither D0 nor B6 is a character alone.
    EXPECT_EQ(form_decode("x+y%26%D0%B6"), QStringLiteral("x y&ж"));
    // The user, password, query and fragment are removed, while the port and the path stay because
    // they tell which endpoint was called.
    EXPECT_EQ(redacted_url("https://user:pw@host.example:8443/a/b?key=SECRET#frag"), "https://host.example:8443/a/b");
    // Text that does not parse as an address is still cut at the question mark, so a key in a
    // malformed URL does not get through.
    EXPECT_EQ(redacted_url("not a url?key=1"), "not a url");
}

}  // namespace
