// The scheme family: a scheme word ("Bearer", "SAPISIDHASH") and the token after it; a noun "bearer"
// and the names a later rule reads stay.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// A masked match is rewritten as "Bearer <REDACTED>", so the word's case and the blanks before the
// token are lost: "bEARER", a tab and U+3000 come out as "Bearer" and one space. What follows the
// word must look like a token. Letters alone count from 20 on, so a to t is masked and a to s
// stays, while a digit makes even "ab_1" one. A chain folds into one word, except after an
// article: in "the Bearer Bearer abc1" the first "Bearer" is the noun and stays. A line end
// between word and token stops the match.
TEST(RedactSensitiveText, BearerTokens) {
    expect_cases({
        {"scheme and token", QStringLiteral("sent Bearer abc.DEF_12~+/=- now"),
         QStringLiteral("sent Bearer <REDACTED> now")},
        {"any case, any blanks", u(U"bEARER\t\u3000tok1"), QStringLiteral("Bearer <REDACTED>")},
        {"end of a longer word", QStringLiteral("xbearer tok.en"), QStringLiteral("xBearer <REDACTED>")},
        {"token ends at other characters", QStringLiteral("Bearer tok_1,next"),
         QStringLiteral("Bearer <REDACTED>,next")},
        {"prose is no scheme", QStringLiteral("the bearer of the card, Bearer of bad news"),
         QStringLiteral("the bearer of the card, Bearer of bad news")},
        {"letters only count from 20 on", QStringLiteral("Bearer abcdefghijklmnopqrst Bearer abcdefghijklmnopqrs"),
         QStringLiteral("Bearer <REDACTED> Bearer abcdefghijklmnopqrs")},
        {"no token across a line end", QStringLiteral("token_type=Bearer\nCookie: SID=abc; SAPISID=s3cr3t"),
         QStringLiteral("token_type=Bearer\nCookie: <REDACTED>")},
        {"a chain of scheme words ends at a line end", QStringLiteral("Bearer Bearer\r\nabc123"),
         QStringLiteral("Bearer Bearer\r\nabc123")},
        {"no token", QStringLiteral("Bearer ,tok"), QStringLiteral("Bearer ,tok")},
        {"no white space", QStringLiteral("Bearertok"), QStringLiteral("Bearertok")},
        {"token characters are ASCII only", u(U"Bearer \u017Ftok"), u(U"Bearer \u017Ftok")},
        {"a repeated scheme word takes the token along", QStringLiteral("sent Bearer Bearer abc.def end"),
         QStringLiteral("sent Bearer <REDACTED> end")},
        {"a repeated scheme word is no token", QStringLiteral("Bearer Bearer ,x"), QStringLiteral("Bearer Bearer ,x")},
        {"the Studio hash scheme", QStringLiteral("sent SAPISIDHASH 1700000000_0123abcdef now"),
         QStringLiteral("sent SAPISIDHASH <REDACTED> now")},
        {"Studio hash in any case, after a bearer word", u(U"bearer \u017Fapisidhash 17_ab"),
         QStringLiteral("Bearer <REDACTED>")},
        {"Studio hash without a token", QStringLiteral("SAPISIDHASH, x"), QStringLiteral("SAPISIDHASH, x")},
        {"a token that ends a sentence", QStringLiteral("Use Bearer ya29.a0Af12."), QStringLiteral("Use Bearer <REDACTED>")},
        {"a short token with a digit", QStringLiteral("Bearer ab_1"), QStringLiteral("Bearer <REDACTED>")},
        {"digits only", QStringLiteral("bearer 1234567890123456 sent"), QStringLiteral("Bearer <REDACTED> sent")},
        {"digits and a period", QStringLiteral("Bearer 98765432.10"), QStringLiteral("Bearer <REDACTED>")},
        {"a token before a colon outside a header", QStringLiteral("Bearer my_session_tok: expired"),
         QStringLiteral("Bearer <REDACTED>: expired")},
        {"a long token after an article", QStringLiteral("send the bearer ya29.a0AfB_byC1234567890"),
         QStringLiteral("send the Bearer <REDACTED>")},
        {"a short token after a scheme word of its own", QStringLiteral("the Bearer Bearer abc1"),
         QStringLiteral("the Bearer Bearer <REDACTED>")},
        {"eight digits in a row", QStringLiteral("bearer 2021-20221231"), QStringLiteral("Bearer <REDACTED>")},
        {"a long token after a determiner over a line end", QStringLiteral("their\nbearer ya29.a0AfB_byC1234567890"),
         QStringLiteral("their\nBearer <REDACTED>")},
    });
}

// A session cookie's name after a scheme word is no token: the cookie rule masks its value.
TEST(RedactSensitiveText, SessionCookieNamesAfterASchemeWordKeepTheirValueRule) {
    // The cookie's name has to survive the scheme rule, because the cookie rule finds the value by
    // it. "SAPISID=" is made of token characters up to the quote; masked as a token, it would
    // leave "AbC-12/xyz" standing with no name before it. The scheme word also keeps its case
    // here, since nothing is rewritten. In the last case name, '=' and value are token characters
    // without a break, so the scheme rule may take all of it at once.
    expect_cases({
        {"a quoted cookie value", QStringLiteral("Bearer SAPISID=\"AbC-12/xyz\" next"),
         QStringLiteral("Bearer SAPISID=\"<REDACTED>\" next")},
        {"a colon pair", QStringLiteral("bearer __Secure-1PSIDTS: sidts-CjEB_x1"),
         QStringLiteral("bearer __Secure-1PSIDTS: <REDACTED>")},
        {"a chain of scheme words", QStringLiteral("Bearer SAPISIDHASH HSID='x9y8'"),
         QStringLiteral("Bearer SAPISIDHASH HSID='<REDACTED>'")},
        {"a cookie with its value is one token", QStringLiteral("Bearer SAPISID=AbC-12/xyz"), QStringLiteral("Bearer <REDACTED>")},
    });
}

// A header name after a scheme word is no token: the header's own rule masks its value.
TEST(RedactSensitiveText, HeaderNamesAfterASchemeWordKeepTheirValueRule) {
    // Masking the name as a token would turn "bearer x-api-key: k3yV4lue9" into a masked name with
    // the key still readable after the colon. The name is therefore passed over, also with a blank
    // before the colon or after a chain of scheme words, and the scheme word stays as typed. A
    // colon alone does not make a header name: "ab1-cd" is no known name and holds a digit, so it
    // is masked and ": expired" stays.
    expect_cases({
        {"api key header", QStringLiteral("bearer x-api-key: k3yV4lue9"), QStringLiteral("bearer x-api-key: <REDACTED>")},
        {"proxy authorization", QStringLiteral("SAPISIDHASH Proxy-Authorization: Basic dXNlcjpwYXNz"),
         QStringLiteral("SAPISIDHASH Proxy-Authorization: <REDACTED>")},
        {"set-cookie", QStringLiteral("Bearer Set-Cookie: __Secure-3PAPISID=s3cr3tV4lue/x; Path=/"),
         QStringLiteral("Bearer Set-Cookie: <REDACTED>")},
        {"google api key header", QStringLiteral("SAPISIDHASH x-goog-api-key: 0123abcdWXYZ"),
         QStringLiteral("SAPISIDHASH x-goog-api-key: <REDACTED>")},
        {"key name with underscores", QStringLiteral("Bearer access_token : t0k3n.v4l"),
         QStringLiteral("Bearer access_token : <REDACTED>")},
        {"a chain of scheme words before a header", QStringLiteral("Bearer Bearer api-key:k3y1"),
         QStringLiteral("Bearer Bearer api-key:<REDACTED>")},
        {"a token with a digit before a colon is a token", QStringLiteral("Bearer ab1-cd: expired"),
         QStringLiteral("Bearer <REDACTED>: expired")},
    });
}

// Inside a capture's string an escaped line break or tab is white space beside the article.
TEST(RedactSensitiveJsonText, EscapedLineBreaksAndTabsBesideTheArticleAreWhiteSpace) {
    // The first list is empty because these shapes exist only in captures. In the raw strings \n
    // is a backslash and a letter, so the letter touches the next word: read plainly,
    // "the\nbearer" would show "nbearer" with no article before it, and "10km" would be masked as
    // a short token. With \\n the backslash itself is escaped and the n is a real letter, so no
    // article stands beside the word and "ab12" is masked. "to" is no article either, so its token
    // goes too.
    expect_text_and_capture_cases(
        {},
        {
            {"a line break after the article", QStringLiteral(R"({"d":"Give it to the\nbearer 10km away."})"),
             QStringLiteral(R"({"d":"Give it to the\nbearer 10km away."})")},
            {"a tab after the article", QStringLiteral(R"({"d":"Pay the\tbearer ab12 today.","n":1})"),
             QStringLiteral(R"({"d":"Pay the\tbearer ab12 today.","n":1})")},
            {"a line break before the article", QStringLiteral(R"({"d":"Line one.\nthe bearer v2.0 card\r\n\tits bearer x1y2"})"),
             QStringLiteral(R"({"d":"Line one.\nthe bearer v2.0 card\r\n\tits bearer x1y2"})")},
            {"a line break after bearer", QStringLiteral(R"({"d":"the bearer\n10km"})"), QStringLiteral(R"({"d":"the bearer\n10km"})")},
            {"a token after no article", QStringLiteral(R"({"h":"sent to\nbearer ab12"})"), QStringLiteral(R"({"h":"sent to\nBearer <REDACTED>"})")},
            {"an escaped backslash is no line break", QStringLiteral(R"({"h":"the\\nbearer ab12"})"),
             QStringLiteral(R"({"h":"the\\nBearer <REDACTED>"})")},
        });
}

}  // namespace

namespace {

// After a plural determiner "bearer" is a noun too: a short token of prose stays.
TEST(SchemeRedaction, BearerAfterAPluralDeterminerStays) {
    // "10km" and "2nd" hold a digit, which is enough to mask a short token such as "ab_1" after a
    // plain "Bearer". The determiner before the word is what keeps them, and "Those" shows that
    // its case does not matter. The exception covers short tokens: a long one after "the" or
    // "their" is masked in the bearer cases above.
    expect_prose_kept_in_every_layer({
        QStringLiteral("these bearer 10km of road"),
        QStringLiteral("Those bearer 2nd class bonds"),
    });
}

}  // namespace

namespace {

// Prose that names a secret's word and stays as written: "bearer" after a word before a number with
// its unit, a password element of prose, a network's name in a YAML pair.
TEST(SchemeRedaction, ProseShapesStayAsWritten) {
    // Both halves belong together: loosening a rule to keep the first list can let the second one
    // through. "5187km" is a number with its unit and stays, while "5187kmx9Q" goes on after the
    // unit and is masked. "HomeNet-5G" stays as a network's name under SSID, but the 17 mixed-case
    // letters of "AbCdEfGhIjKlMnOpQ" do not. "HSID: the Hamburg" starts with a whole article,
    // "theQ7x" merely with its letters, and after '=' even a bare "the" is masked.
    expect_prose_kept_in_every_layer({
        QStringLiteral("some bearer 5187km away"),
        QStringLiteral("the flag bearer 12kg lighter"),
        QStringLiteral("<name>password reset</name><value>Tue</value>"),
        QStringLiteral("name: SSID\nvalue: HomeNet-5G"),
        QStringLiteral("HSID: the Hamburg school ID"),
        QStringLiteral("APISID: a new field, SIDCC: an extra one"),
    });
    // A token after a word is still one; so is a session cookie's value under the same name.
    expect_cases({{"a token after a word", QStringLiteral("header bearer 5187kmx9Q away"), QStringLiteral("header Bearer <REDACTED> away")},
                  {"a cookie's value", QStringLiteral("name: SSID\nvalue: AbCdEfGhIjKlMnOpQ"), QStringLiteral("name: SSID\nvalue: <REDACTED>")},
                  {"a cookie's value of a word's letters", QStringLiteral("HSID: theQ7x; SAPISID=the"), QStringLiteral("HSID: <REDACTED>; SAPISID=<REDACTED>")}});
}

}  // namespace
