/*
 * Runs FreeGoogleWebTranslator against a loopback HTTP server, with a fake clock for its pauses
 * and a captured log. A text first has its links, hashtags and line breaks replaced by numbered
 * tokens, is cut into chunks, and goes out one POST per chunk; the answers are joined and the
 * literals put back. Failures take one of three ways: a retry after a growing pause, a hand-over
 * to the caller's fallback function, or an error. The tests follow these ways through request
 * counts, clock readings, user notices and log lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/translation/translation_engine.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/translation_fakes.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// The endpoint's answer shape: [[[translation, original, ...], ...], null, source].
Json google_answer(const QStringList& parts) {
    // Each part becomes one segment. The translator joins the first entries of the segments, so
    // the remaining values are filler.
    Json segments = Json::array();
    for (const QString& part : parts) segments.push_back(Json::array({to_utf8(part), "orig", nullptr, nullptr, 10}));
    return Json::array({segments, nullptr, "en"});
}

ScriptedResponse answer(const QString& text) { return ScriptedResponse::json(200, google_answer({text})); }

// A stand-in for the endpoint's translation: upper case leaves tokens, digits and literals alone.
ScriptedResponse upper_case_translation(const RecordedRequest& request) {
    return answer(request.form_value("q").toUpper());
}

// Holds what the translators of a test share. Request counts, clock time, notices and log lines
// add up over a whole test, so a test with several translators compares differences or totals.
class FreeGoogleTest : public ::testing::Test {
protected:
    // The callbacks capture this, so a translator made from these settings must not outlive the
    // fixture; the tests keep them as locals.
    FreeGoogleTranslatorSettings settings() {
        FreeGoogleTranslatorSettings s;
        s.log = [this](const QString& text) { notices.append(text); };
        s.endpoint = server.url("/translate_a/single");
        // Pauses pass on this clock, which lets tests check them as sums, such as 0.8 + 1.6 + 3.2
        // = 5.6 s for three retries.
        s.clock = &clock;
        // Time limits are kept as set, but waits for data are cut to a fraction of a second so that
        // slow answers time out quickly.
        s.transport = [this](const HttpRequest& request) {
            // Recorded before the limit is cut, so tests see the 45 s the translator asked for and
            // not the 0.3 s used on the wire.
            seen_timeouts.push_back(request.timeouts);
            HttpRequest quick = request;
            // An answer delayed by 3 s overruns this limit and counts as a timeout.
            quick.timeouts.idle_seconds = 0.3;
            return client.send(quick);
        };
        return s;
    }
    // The tweak runs after the defaults are filled in, so it can replace any of them, the endpoint
    // included.
    std::unique_ptr<FreeGoogleWebTranslator> make(const std::function<void(FreeGoogleTranslatorSettings&)>& tweak = {}) {
        FreeGoogleTranslatorSettings s = settings();
        if (tweak) tweak(s);
        return std::make_unique<FreeGoogleWebTranslator>(std::move(s));
    }
    template <typename Error>
    QString error_of(const std::function<void()>& call) {
        // An exception of another type is not caught here and fails the test on its own.
        try {
            call();
        } catch (const Error& error) {
            return error.message();
        }
        // ADD_FAILURE records the failure and carries on; FAIL contains a bare return and would
        // not compile in a function that returns a string.
        ADD_FAILURE() << "no error of the expected kind";
        return {};
    }

    LoopbackHttpServer server;
    HttpClient client;
    FakeClock clock;
    QStringList notices;
    std::vector<HttpTimeouts> seen_timeouts;
    LogCapture sink;
};

TEST_F(FreeGoogleTest, SendsTheEndpointsRequestForm) {
    server.set_handler(upper_case_translation);
    auto translator = make();
    // The hashtag comes back as #1st and not #1ST because the endpoint never saw it; it was put
    // back from its token.
    EXPECT_EQ(translator->translate_text("Hello & good+bye #1st", "en", "pt-BR"), "HELLO & GOOD+BYE #1st");
    ASSERT_EQ(server.request_count(), 1u);
    const RecordedRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/translate_a/single");
    EXPECT_EQ(request.query, "client=gtx&sl=en&tl=pt&dt=t");
    // The body ends in the token for #1st: the bytes E2 9F AA and E2 9F AB are the brackets U+27EA
    // and U+27EB around 830000, the number of the first literal. The space before it belongs to
    // the token's surroundings and is not sent.
    EXPECT_EQ(request.body, "q=Hello+%26+good%2Bbye%E2%9F%AA830000%E2%9F%AB");
    EXPECT_EQ(request.header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/149 Safari/537.36");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(request.header("Accept"), "application/json,text/plain,*/*");
    EXPECT_FALSE(request.headers.contains("Accept-Encoding"));
    ASSERT_EQ(seen_timeouts.size(), 1u);
    // The one timeout setting serves as both the connect and the idle limit.
    EXPECT_EQ(seen_timeouts[0].connect_seconds, 45.0);
    EXPECT_EQ(seen_timeouts[0].idle_seconds, 45.0);

    // No source language means "auto"; Chinese and equal codes are sent as Google writes them.
    translator->translate_text("x", "", "zh-Hant");
    // Equal source and target languages are no shortcut: the text is still sent.
    translator->translate_text("y", "de", "de");
    EXPECT_EQ(server.requests()[1].query, "client=gtx&sl=auto&tl=zh-TW&dt=t");
    EXPECT_EQ(server.requests()[2].query, "client=gtx&sl=de&tl=de&dt=t");
    EXPECT_EQ(FreeGoogleWebTranslator::DEFAULT_ENDPOINT, "https://translate.googleapis.com/translate_a/single");
}

// Values outside the range are moved to the nearest bound instead of being refused: 3 s becomes
// 10, 100 characters become 500, and attempts are kept between 1 and 6.
TEST_F(FreeGoogleTest, ConstructorBoundsItsSettings) {
    auto low = make([](FreeGoogleTranslatorSettings& s) {
        s.timeout_seconds = 3;
        s.max_chunk_chars = 100;
        s.request_attempts = 0;
    });
    EXPECT_EQ(low->timeout_seconds, 10.0);
    EXPECT_EQ(low->max_chunk_chars, 500);
    EXPECT_EQ(low->request_attempts, 1);
    auto high = make([](FreeGoogleTranslatorSettings& s) { s.request_attempts = 9; });
    EXPECT_EQ(high->request_attempts, 6);
    EXPECT_EQ(high->timeout_seconds, 45.0);
    EXPECT_EQ(high->max_chunk_chars, 3500);
    EXPECT_FALSE(high->browser_mode_active());
    // Zero means the endpoint is not blocked; a 429 answer sets this to infinity.
    EXPECT_EQ(high->_http_blocked_until, 0.0);
}

TEST_F(FreeGoogleTest, TextsOfEveryShape) {
    server.set_handler(upper_case_translation);
    auto translator = make();
    QString long_text;
    // Links, hashtags and both kinds of line ending are mixed in, so that tokens occur throughout
    // the chunks.
    for (int i = 0; long_text.size() < 12000; ++i) {
        long_text += QStringLiteral("Paragraph %1 with words and a link https://example.com/p/%1 inside.\n").arg(i);
        if (i % 7 == 0) long_text += QStringLiteral("Line ending in CRLF #tag%1\r\n\r\n").arg(i);
    }
    // Upper-casing the whole text also changes the literals, which the real result must not do.
    // The replacements therefore bring links and hashtags back to lower case and turn CRLF into
    // LF, the form in which line breaks are returned.
    QString long_expected = long_text.toUpper();
    long_expected.replace("\r\n", "\n").replace(make_regex("HTTPS://EXAMPLE.COM/P/"), "https://example.com/p/");
    long_expected.replace(make_regex("#TAG(\\d+)"), "#tag\\1");
    // In the mixed line endings CRLF is one break, but LF followed by CR is two, so B and C end up
    // separated by an empty line. A text of blanks is still sent, while an empty one costs no
    // request.
    struct Case {
        const char* name;
        QString text;
        QString expected;
        size_t requests;
    };
    // The long text is 12,057 characters; with its links and line breaks as 8-character tokens it
    // protects to 10,492, which go out in four chunks of at most 3,500, each ending at the last space
    // of its window: 3,499, 3,490, 3,476 and 27 characters.
    const Case cases[] = {
        {"empty", QString(), QString(), 0},
        {"blanks only", "   ", "   ", 1},
        {"one line", "Hello world", "HELLO WORLD", 1},
        {"mixed line endings", "A\r\n\r\nB\n\rC\rD", "A\n\nB\n\nC\nD", 1},
        {"only literals", "https://a.b/c\n#tag 😀\n", "https://a.b/c\n#tag 😀\n", 1},
        {"emoji sequences", QStringLiteral("Family 👨‍👩‍👧‍👦 and flag 🇩🇪 ok ❤️"), QStringLiteral("FAMILY 👨‍👩‍👧‍👦 AND FLAG 🇩🇪 OK ❤️"), 1},
        {"very long", long_text, long_expected, 4},
    };
    for (const Case& c : cases) {
        // The cases share one server, so the requests of a case are the difference of two counts.
        const size_t before = server.request_count();
        EXPECT_EQ(translator->translate_text(c.text, "en", "de"), c.expected) << c.name;
        EXPECT_EQ(server.request_count() - before, c.requests) << c.name;
    }
    // No request carries more than one chunk's worth of the protected text.
    for (const RecordedRequest& request : server.requests()) {
        // The limit counts code points: an emoji outside the basic plane counts as one, although
        // QString::size reports two.
        EXPECT_LE(code_point_length(request.form_value("q")), 3500);
    }
}

TEST_F(FreeGoogleTest, ChunksArePacedAndRejoinedWithTheirSpaces) {
    // An endpoint that trims its answers: the cut after a space must not glue two words.
    server.set_handler([](const RecordedRequest& request) { return answer(strip(request.form_value("q")).toUpper()); });
    auto translator = make([](FreeGoogleTranslatorSettings& s) { s.max_chunk_chars = 500; });
    QStringList words;
    // Eight characters per word plus a space make nine, so a 500-character window holds 55 whole
    // words. The chunks are 495, 495 and 179 characters, and the first two end in the space that
    // the endpoint trims off.
    for (int i = 0; i < 130; ++i) words.append(QStringLiteral("word%1").arg(i, 4, 10, QLatin1Char('0')));
    const QString text = words.join(' ');  // 1169 characters: three chunks
    EXPECT_EQ(translator->translate_text(text, "en", "de"), text.toUpper());
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_NEAR(clock.monotonic(), 0.9, 1e-9);  // two pauses of 0.45 s, none after the last chunk
    // A pause is slept in steps of at most 0.08 s, so 0.45 s takes at least six. The tiny
    // allowance covers floating-point rounding.
    for (const double step : clock.sleeps()) EXPECT_LE(step, 0.08 + 1e-12);
    EXPECT_EQ(sink->with_prefix("TRANSLATE CHUNK | source=en | target=de | chunk=").size(), 3);
}

TEST_F(FreeGoogleTest, RepeatedServerErrorsAreRetriedWithGrowingPauses) {
    // Four answers match the default of four attempts.
    server.enqueue(ScriptedResponse::text(503, "busy"), 4);
    auto translator = make();
    const QString message = error_of<TranslationError>([&] { translator->translate_text("Hallo", "en", "de"); });
    EXPECT_EQ(server.request_count(), 4u);
    EXPECT_EQ(message, QStringLiteral("Не удалось перевести на de: HTTP 503 Service Unavailable from POST %1")
                           .arg(server.url("/translate_a/single")));
    // Three notices for four failures: a notice announces a retry, and none follows the last
    // attempt. The pause doubles from 0.8 s, and the last failure is not followed by one either,
    // which gives 5.6 s in total.
    EXPECT_EQ(notices, (QStringList{"Временный сбой перевода de. Повтор 2/4 через 0.8 сек.",
                                    "Временный сбой перевода de. Повтор 3/4 через 1.6 сек.",
                                    "Временный сбой перевода de. Повтор 4/4 через 3.2 сек."}));
    EXPECT_NEAR(clock.monotonic(), 5.6, 1e-9);
    const QStringList warnings = sink->with_prefix("TRANSLATE REQUEST ERROR | source=en | target=de | attempt=");
    // The log has one line per failed attempt, the last included, unlike the notices.
    ASSERT_EQ(warnings.size(), 4);
    EXPECT_TRUE(warnings[3].contains("attempt=4/4 | retryable=True | error=HTTP 503")) << warnings[3].toStdString();
    // Six attempts cap the fifth pause at 8 s.
    server.enqueue(ScriptedResponse::text(502, "bad gateway"), 6);
    auto six = make([](FreeGoogleTranslatorSettings& s) { s.request_attempts = 6; });
    // The clock already stands at 5.6 s from the first translator, so only the difference is
    // checked.
    const double start = clock.monotonic();
    EXPECT_THROW(six->translate_text("Hallo", "en", "de"), TranslationError);
    // Doubling would make the fifth pause 12.8 s; the cap brings it to 8, for a total of 20 s.
    EXPECT_NEAR(clock.monotonic() - start, 0.8 + 1.6 + 3.2 + 6.4 + 8.0, 1e-9);
}

TEST_F(FreeGoogleTest, SlowAnswersAndDroppedConnectionsAreRetried) {
    server.enqueue(answer("late").with_delay(3.0));
    server.enqueue(ScriptedResponse::dropped());
    server.enqueue(answer("X").with_drop(ScriptedResponse::Drop::MidBody, 5));
    server.enqueue(answer("Hallo"));
    auto translator = make([](FreeGoogleTranslatorSettings& s) { s.request_attempts = 4; });
    EXPECT_EQ(translator->translate_text("Hello", "en", "de"), "Hallo");
    EXPECT_EQ(server.request_count(), 4u);
    EXPECT_NEAR(clock.monotonic(), 0.8 + 1.6 + 3.2, 1e-9);
    const QStringList warnings = sink->with_prefix("TRANSLATE REQUEST ERROR");
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_TRUE(warnings[0].contains("retryable=True | error=POST")) << warnings[0].toStdString();

    // When every attempt loses its connection, the user reads the product's words; the transfer
    // library's stay in the log.
    server.enqueue(answer("X").with_drop(ScriptedResponse::Drop::MidBody, 5), 2);
    auto two = make([](FreeGoogleTranslatorSettings& s) { s.request_attempts = 2; });
    const QString message = error_of<TranslationError>([&] { two->translate_text("Hello", "en", "de"); });
    EXPECT_EQ(message, QStringLiteral("Не удалось перевести на de: соединение прервалось или не установилось"));
    const QStringList dropped = sink->with_prefix("TRANSLATE REQUEST ERROR");
    // The captured log keeps the three warnings of the first translator; the two new ones make
    // five, and the last has index 4.
    ASSERT_EQ(dropped.size(), 5);
    EXPECT_TRUE(dropped[4].contains("error=POST") && dropped[4].contains("connection failed")) << dropped[4].toStdString();
}

TEST_F(FreeGoogleTest, TooManyRequestsSwitchesToBrowserModeAtOnce) {
    server.enqueue(ScriptedResponse::text(429, "slow down"));
    auto translator = make();
    // The error has its own type, so a caller can tell a rate limit from other failures. Its
    // message names the language as the caller wrote it, pt-BR, and not the pt sent to the
    // endpoint.
    const QString message = error_of<TranslationRateLimitError>([&] { translator->translate_text("Hello", "en", "pt-BR"); });
    EXPECT_EQ(message, "Google Translate HTTP 429 for pt-BR");
    // A 429 is not retried: one request and no pause, although attempts were left.
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(clock.monotonic(), 0.0);
    EXPECT_TRUE(translator->browser_mode_active());
    // An infinite limit cannot run out, so the block lasts as long as this translator.
    EXPECT_TRUE(std::isinf(translator->_http_blocked_until));
    EXPECT_TRUE(notices.isEmpty());  // the switch without a fallback is silent
}

TEST_F(FreeGoogleTest, BadRequestAfterATimeoutNeedsTheBrowserButChangesNothing) {
    server.enqueue(answer("late").with_delay(3.0));
    server.enqueue(ScriptedResponse::text(400, "bad"));
    auto translator = make();
    try {
        // Called directly because translate_text would turn this exception into a hand-over or
        // another error before the test could look at it.
        translator->_request_translation("Hello", "en", "de");
        FAIL() << "no error";
    } catch (const TranslationBrowserFallbackRequired& error) {
        EXPECT_EQ(error.message(), "Google Translate HTTP 400 for de");
        // The cause has to be checked first: rethrowing a null exception_ptr is undefined
        // behaviour.
        ASSERT_TRUE(error.cause());
        EXPECT_THROW(std::rethrow_exception(error.cause()), HttpStatusError);
    }
    // One pause of 0.8 s follows the timeout. The 400 then ends the attempts, since sending the
    // same request again would not help.
    EXPECT_NEAR(clock.monotonic(), 0.8, 1e-9);
    EXPECT_FALSE(translator->browser_mode_active());
    // Both the timeout and the 400 are logged, although just the first led to a retry.
    EXPECT_EQ(sink->with_prefix("TRANSLATE REQUEST ERROR").size(), 2);
}

TEST_F(FreeGoogleTest, AnswersThatHoldNoTranslation) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        QString text;
        // Whether this holds a value decides which branch of the loop below checks the case.
        std::optional<QString> result;  // else the error message ends with `error_end`
        QString error_end;
        size_t requests;
    };
    // Put together in pieces because a raw string does not interpret escapes. The byte FF cannot
    // occur in valid UTF-8, and the result shows U+FFFD in its place while the rest of the text
    // survives.
    QByteArray invalid_utf8 = R"([[["A)";
    invalid_utf8 += '\xff';
    invalid_utf8 += R"( B","x"]]])";
    // An answer that is valid JSON but empty or of the wrong shape fails after one request, while
    // a body that is not JSON uses up the four attempts. An answer without segments is accepted
    // for a source of blanks. In the odd list the entries give A, B and 5: null, the empty list
    // and the bare string are skipped, and the number is written as text.
    const Case cases[] = {
        {"empty first array", ScriptedResponse::json(200, Json::parse(R"([[], null, "en"])")), "Hello", {},
         ": Google Translate вернул пустой ответ.", 1},
        {"empty answer for blanks", ScriptedResponse::json(200, Json::parse(R"([[]])")), "   ", QString(), {}, 1},
        {"null, odd and non-string entries", ScriptedResponse::json(200, Json::parse(R"([[["A","a"],[null,"x"],["B"],[],"s",[5]]])")),
         "Hello", QString("AB5"), {}, 1},
        {"object instead of a list", ScriptedResponse::json(200, Json::parse(R"({"sentences":[]})")), "Hello", {},
         ": Google Translate вернул пустой ответ.", 1},
        {"segment list is a number", ScriptedResponse::json(200, Json::parse(R"([5])")), "Hello", {},
         ": Google Translate answered without a list of segments (5)", 1},
        {"HTML page with status 200", ScriptedResponse::text(200, "<html><body>Sorry</body></html>", "text/html"), "Hello", {},
         ": Google Translate answered with a body that is not JSON: <html><body>Sorry</body></html>", 4},
        {"invalid UTF-8 in a string", ScriptedResponse::text(200, invalid_utf8, "application/json"), "Hello",
         QStringLiteral("A\uFFFD B"), {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per case starts the request count at zero and keeps leftover answers from
        // reaching the next case.
        LoopbackHttpServer own;
        own.enqueue(c.response, static_cast<int>(c.requests));
        auto translator = make([&](FreeGoogleTranslatorSettings& s) { s.endpoint = own.url("/translate_a/single"); });
        if (c.result) {
            EXPECT_EQ(translator->_request_translation(c.text, "en", "de"), *c.result);
        } else {
            const QString message = error_of<TranslationError>([&] { translator->_request_translation(c.text, "en", "de"); });
            EXPECT_TRUE(message.startsWith("Не удалось перевести на de: ")) << message.toStdString();
            // The end of the message is compared because the start, with the language, is the same
            // for the failing cases.
            EXPECT_TRUE(message.endsWith(c.error_end)) << message.toStdString();
        }
        EXPECT_EQ(own.request_count(), c.requests);
    }
}

TEST_F(FreeGoogleTest, AttemptCountAndHooks) {
    // Two answers are queued although one is expected, so a second attempt would get a proper
    // reply and show up in the count.
    server.enqueue(ScriptedResponse::text(500, "x"), 2);
    int hooks = 0;
    auto translator = make([&](FreeGoogleTranslatorSettings& s) { s.before_request = [&] { ++hooks; }; });
    // The last argument is the number of attempts; zero is raised to one, so the request still
    // goes out once.
    EXPECT_THROW(translator->_request_translation("Hello", "en", "de", 0), TranslationError);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(hooks, 1);
    // An error of the hook goes straight to the caller.
    auto failing = make([](FreeGoogleTranslatorSettings& s) { s.before_request = [] { throw std::logic_error("held"); }; });
    // The hook runs ahead of the request and its error is neither wrapped in a TranslationError
    // nor retried, so the server's count stays at one.
    EXPECT_THROW(failing->translate_text("Hello", "en", "de"), std::logic_error);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(FreeGoogleTest, UserStopEndsTheWork) {
    server.set_handler(upper_case_translation);
    auto stopped = make([](FreeGoogleTranslatorSettings& s) { s.cancelled = [] { return true; }; });
    EXPECT_EQ(error_of<TranslationError>([&] { stopped->translate_text("Hello", "en", "de"); }), TRANSLATION_STOPPED_MESSAGE);
    // The stop is noticed before the first request and not just during pauses.
    EXPECT_EQ(server.request_count(), 0u);
    // A zero pause returns even when stopped; a longer one raises at once.
    EXPECT_NO_THROW(stopped->_sleep_interruptible(0.0));
    EXPECT_THROW(stopped->_sleep_interruptible(1.0), TranslationError);
    EXPECT_EQ(clock.monotonic(), 0.0);

    // Stopped after the first chunk: the pause before the second raises and nothing is returned.
    auto later = make([&](FreeGoogleTranslatorSettings& s) {
        s.max_chunk_chars = 500;
        // Turns true as soon as the server has seen a request, so the first chunk goes through and
        // the stop falls between the chunks.
        s.cancelled = [&] { return server.request_count() >= 1; };
    });
    // The text is 1,000 characters, more than one chunk of 500. The first chunk's translation is
    // discarded with the error, so a caller does not get half a text.
    EXPECT_THROW(later->translate_text(QString("word ").repeated(200), "en", "de"), TranslationError);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(FreeGoogleTest, BadRequestOnOneChunkSendsOnlyThatChunkToTheBrowser) {
    server.enqueue(answer("ONE "));
    server.enqueue(ScriptedResponse::text(400, "bad"));
    server.enqueue(answer("THREE"));
    auto translator = make([](FreeGoogleTranslatorSettings& s) { s.max_chunk_chars = 500; });
    RecordingTranslator fallback;
    // The 500-character window ends inside the next run of letters, so each cut falls on the space
    // before it: chunks of 401, 401 and 400 characters.
    const QString text = QString(400, 'a') + " " + QString(400, 'b') + " " + QString(400, 'c');
    EXPECT_EQ(translator->translate_text(text, "en", "de", fallback.function()), "ONE " + QString(400, 'B') + " THREE");
    // The fallback gets the middle chunk with its trailing space, and the join keeps one space
    // before THREE.
    EXPECT_EQ(fallback.calls, QStringList{QString(400, 'b') + " "});
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_TRUE(notices.isEmpty());
    // A 400 concerns one chunk: the third goes to the endpoint again, the mode stays off and the
    // user is not told.
    EXPECT_FALSE(translator->browser_mode_active());
    EXPECT_EQ(sink->with_prefix("TRANSLATE SWITCH TO BROWSER | source=en | target=de | reason=Google Translate HTTP 400 for de").size(), 1);
}

TEST_F(FreeGoogleTest, TooManyRequestsWithAFallbackMovesTheRestOfTheSessionToTheBrowser) {
    server.enqueue(answer("ONE "));
    server.enqueue(ScriptedResponse::text(429, "slow"));
    auto translator = make([](FreeGoogleTranslatorSettings& s) { s.max_chunk_chars = 500; });
    RecordingTranslator fallback;
    const QString text = QString(400, 'a') + " " + QString(400, 'b') + " " + QString(400, 'c');
    // Same text as in the test for a 400, but after a 429 the third chunk goes to the fallback as
    // well, so the endpoint sees two requests and the fallback two calls.
    EXPECT_EQ(translator->translate_text(text, "en", "de", fallback.function()), "ONE " + QString(400, 'B') + " " + QString(400, 'C'));
    EXPECT_EQ(fallback.calls.size(), 2);
    EXPECT_EQ(server.request_count(), 2u);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Google временно ограничил быстрый анонимный канал перевода (HTTP 429)."));
    EXPECT_EQ(sink->with_prefix("TRANSLATE BROWSER MODE ENABLED FOR SESSION | source=en | target=de").size(), 1);
    EXPECT_TRUE(translator->browser_mode_active());

    // Later calls with a fallback bypass the endpoint: a plain text whole, a text with literals in
    // structured blocks.
    fallback.calls.clear();
    EXPECT_EQ(translator->translate_text("plain text", "en", "de", fallback.function()), "PLAIN TEXT");
    EXPECT_EQ(translator->translate_text("Title #tag\r\nmore", "en", "de", fallback.function()), "TITLE #tag\nMORE");
    // In the structured form each piece of text stands under a number line of its own, here
    // 864000468 and 864001468. The hashtag and the line break are not sent at all; they are put
    // back between the translated pieces.
    EXPECT_EQ(fallback.calls, (QStringList{"plain text", "864000468\nTitle\n864001468\nmore"}));
    EXPECT_EQ(server.request_count(), 2u);
    // The 16 characters are those of the text as passed in, with CRLF counted as two. The two
    // literals are the hashtag and the line break.
    EXPECT_EQ(sink->with_prefix("TRANSLATE STRUCTURED DIRECT | source=en | target=de | chars=16 | literals=2").size(), 1);
    EXPECT_EQ(sink->messages(LogLevel::Debug, "TRANSLATE HTTP BYPASSED | source=en | target=de | session_browser_mode=True"),
              QStringList(2, "TRANSLATE HTTP BYPASSED | source=en | target=de | session_browser_mode=True"));
    // Still the single notice from the switch: later calls in browser mode do not repeat it.
    EXPECT_EQ(notices.size(), 1);
    // A call without a fallback still uses the endpoint.
    server.enqueue(answer("ENDPOINT"));
    // Browser mode depends on a fallback being passed. Without one the endpoint is the sole way to
    // a translation, so it is tried even while the mode is on.
    EXPECT_EQ(translator->translate_text("no fallback", "en", "de"), "ENDPOINT");
}

// Forcing the mode logs each call but tells the user once. The later announcement finds the user
// already told and adds neither a notice nor its own log line.
TEST_F(FreeGoogleTest, ForcedBrowserModeNoticeOnce) {
    auto translator = make();
    for (int i = 0; i < 3; ++i) translator->force_browser_mode_for_session();
    translator->_announce_browser_mode("en", "de", "HTTP 429");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Google ограничил быстрый фоновый канал."));
    EXPECT_EQ(sink->with_prefix("TRANSLATE BROWSER MODE FORCED | reason=background-prefetch-rate-limit").size(), 3);
    EXPECT_TRUE(sink->with_prefix("TRANSLATE BROWSER MODE ENABLED").isEmpty());
    EXPECT_TRUE(translator->browser_mode_active());
}

// Endpoints that do things to the literal tokens.
TEST_F(FreeGoogleTest, MangledTokens) {
    // Three literals, numbered in order: the link is 830000, the line break 830001 and the hashtag
    // 830002. The mangling functions below aim at these numbers.
    const QString text = "Visit https://x.y/z now\nand #win";
    struct Case {
        const char* name;
        // Receives the text after upper-casing, with its tokens intact, and returns what the
        // endpoint would answer.
        std::function<QString(QString)> mangle;
        std::optional<QString> result;  // else TranslationError with `error`
        QString error;
    };
    const Case cases[] = {
        {"brackets swapped, digits grouped",
         [](QString q) { return q.replace("\u27EA", "[ ").replace("\u27EB", "]").replace("830000", "830 000"); },
         "VISIT https://x.y/z NOW\nAND #win", {}},
        {"spaces put around tokens", [](QString q) { return q.replace("\u27EA", " \u27EA").replace("\u27EB", "\u27EB "); },
         "VISIT https://x.y/z NOW\nAND #win", {}},
        {"a token repeated", [](QString q) { return q + "\u27EA830000\u27EB"; }, "VISIT https://x.y/z NOW\nAND #win", {}},
        {"a token lost", [](QString q) { return q.replace("\u27EA830000\u27EB", " "); }, {},
         "Переводчик не сохранил защищённые элементы: URL"},
        {"all tokens lost", [](QString q) { return q.remove(make_regex("\u27EA\\d+\u27EB")); }, {},
         "Переводчик не сохранил защищённые элементы: URL, перенос строки, хэштег"},
        {"digits of a token changed", [](QString q) { return q.replace("830001", "830007"); }, {},
         "Переводчик не сохранил защищённые элементы: перенос строки"},
        // Every literal came back, but a token mark of no literal is left in the text.
        {"a stray token added", [](QString q) { return q + "\u27EA830009\u27EB"; }, {},
         "Переводчик оставил служебные маркеры в переводе."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer own;
        own.set_handler([&](const RecordedRequest& request) { return answer(c.mangle(request.form_value("q").toUpper())); });
        auto translator = make([&](FreeGoogleTranslatorSettings& s) { s.endpoint = own.url("/translate_a/single"); });
        if (c.result) {
            const QString result = translator->translate_text(text, "en", "de");
            EXPECT_EQ(result, *c.result);
            // No bracket may be left over, which also covers the case where a repeated token has
            // to disappear.
            EXPECT_FALSE(result.contains("\u27EA") || result.contains("\u27EB"));
        } else {
            // Without a fallback the loss is an error, never a text without its links and line breaks.
            EXPECT_EQ(error_of<TranslationError>([&] { translator->translate_text(text, "en", "de"); }), c.error);
            // With one, the text is translated again in structured blocks.
            RecordingTranslator fallback;
            // Notices of earlier cases are still in the list, and the comparison below wants
            // exactly one.
            notices.clear();
            EXPECT_EQ(translator->translate_text(text, "en", "de", fallback.function()), "VISIT https://x.y/z NOW\nAND #win");
            EXPECT_EQ(notices, QStringList{"Переводчик изменил служебные маркеры для de; повторяю перевод безопасными "
                                           "структурными блоками."});
            // The whole text is sent again in a single call, not just the part around the lost
            // token.
            EXPECT_EQ(fallback.calls.size(), 1);
        }
    }
    // One line, because a retry is logged where a fallback was given and just one case lost the
    // link alone. The 32 characters are the length of the text above.
    EXPECT_EQ(sink->with_prefix("TRANSLATE STRUCTURED RETRY | source=en | target=de | chars=32 | missing=['URL']").size(), 1);
}

// Lines that end in a number: the endpoint drops the opening bracket of each line-break token, so a
// digit of the text touches the token's digits. The line breaks still come back where they were.
TEST_F(FreeGoogleTest, TokensThatLostABracketBesideANumberAreRestored) {
    server.set_handler([](const RecordedRequest& request) {
        // The first line arrives as EPISODE 2830000 followed by a closing bracket. Reading all
        // seven digits as the token would match no literal and lose the 2, so the restoring has to
        // take the last six and leave the 2 in the text.
        return answer(request.form_value("q").toUpper().remove(QChar(0x27EA)));
    });
    auto translator = make();
    EXPECT_EQ(translator->translate_text("Episode 2\nNext episode 3\nEnd", "en", "de"), "EPISODE 2\nNEXT EPISODE 3\nEND");
    EXPECT_TRUE(sink->with_prefix("TRANSLATION LITERAL TOKEN NOT RESTORED").isEmpty());
}

TEST_F(FreeGoogleTest, StructuredRetryThatStillLosesLiteralsIsAnError) {
    // The endpoint's answer drops the hashtag token, which is what sends the text on to the
    // fallback.
    server.set_handler([](const RecordedRequest&) { return answer("nothing left"); });
    auto translator = make();
    // The browser translation breaks the layout too: a line break appears inside a block.
    TranslateFunction breaking = [](const QString& text, const QString&, const QString&) { return text + "\n"; };
    EXPECT_EQ(error_of<TranslationError>([&] { translator->translate_text("Only #tag", "en", "de", breaking); }),
              "Структурный перевод изменил количество переносов строк.");
}

TEST_F(FreeGoogleTest, TranslatesAPairWithFittingAndAPause) {
    server.set_handler(upper_case_translation);
    auto translator = make();
    // 120 characters, over the limit of 99 for a title, so the translated title has to be
    // shortened.
    const QString long_title = QString("title ").repeated(20);
    const TranslationPair pair = translator->translate_pair(long_title, "First\r\nsecond", "en", "de");
    EXPECT_EQ(pair.language_code, "de");
    EXPECT_TRUE(pair.title_was_shortened);
    EXPECT_LE(code_point_length(pair.title), 99);
    EXPECT_TRUE(pair.title.startsWith("TITLE TITLE"));
    // The description keeps its line break, returned as LF although it was passed as CRLF.
    EXPECT_EQ(pair.description, "FIRST\nSECOND");
    EXPECT_FALSE(pair.description_was_shortened);
    EXPECT_TRUE(pair.title_provider_used.isEmpty() && pair.description_model_used.isEmpty());
    // One pause of 0.65 s lies between title and description. Both fit into a single chunk, so no
    // chunk pauses are added.
    EXPECT_NEAR(clock.monotonic(), 0.65, 1e-9);

    const double before = clock.monotonic();
    EXPECT_EQ(translator->translate_pair("Hi", "", "en", "de").description, QString());
    EXPECT_EQ(clock.monotonic(), before);  // no description, no pause

    server.set_handler([](const RecordedRequest& request) {
        // The title is answered with whitespace and other texts with ok. The request succeeds, so
        // it is the pair's own check that refuses a blank title.
        return answer(request.form_value("q") == "Title" ? QStringLiteral(" \t ") : QStringLiteral("ok"));
    });
    EXPECT_EQ(error_of<TranslationError>([&] { translator->translate_pair("Title", "Text", "en", "de"); }),
              "Переводчик вернул пустое название для языка de.");
}

}  // namespace
