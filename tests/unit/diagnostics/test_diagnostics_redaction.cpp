#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics_redaction.h"

using namespace vorlenta;

namespace {

QString u(const char32_t* text) {
    return QString::fromUcs4(text);
}

struct Case {
    const char* what;
    QString in;
    QString out;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(redact_sensitive_text(c.in).toStdString(), c.out.toStdString()) << c.what;
    }
}

const QString kGoogleKey = QStringLiteral("AIzaSyA1b2C3d4E5f6G7h8I9j0K_l-mN");  // prefix + 28 key characters

TEST(RedactSensitiveText, BearerTokens) {
    expect_cases({
        {"scheme and token", QStringLiteral("sent Bearer abc.DEF_12~+/=- now"),
         QStringLiteral("sent Bearer <REDACTED> now")},
        {"any case, any white space", u(U"bEARER\t\u3000tok"), QStringLiteral("Bearer <REDACTED>")},
        {"end of a longer word", QStringLiteral("xbearer tok"), QStringLiteral("xBearer <REDACTED>")},
        {"token ends at other characters", QStringLiteral("Bearer tok,next"),
         QStringLiteral("Bearer <REDACTED>,next")},
        {"no token", QStringLiteral("Bearer ,tok"), QStringLiteral("Bearer ,tok")},
        {"no white space", QStringLiteral("Bearertok"), QStringLiteral("Bearertok")},
        {"token characters are ASCII only", u(U"Bearer \u017Ftok"), u(U"Bearer \u017Ftok")},
    });
}

TEST(RedactSensitiveText, CredentialKeysKeepKeyAndSeparator) {
    expect_cases({
        {"quoted JSON pair", QStringLiteral(R"({"password": "hunter2", "user": "bob"})"),
         QStringLiteral(R"({"password": <REDACTED>, "user": "bob"})")},
        {"single quotes", QStringLiteral("api_key = 'abc'"), QStringLiteral("api_key = <REDACTED>")},
        {"joined key", QStringLiteral("apikey:abc"), QStringLiteral("apikey:<REDACTED>")},
        {"value stops at a comma", QStringLiteral("client-secret=abc,def"),
         QStringLiteral("client-secret=<REDACTED>,def")},
        {"longer key ending in a name", QStringLiteral("my_refresh_token=abc"),
         QStringLiteral("my_refresh_token=<REDACTED>")},
        {"any case", QStringLiteral("ACCESS-TOKEN=abc"), QStringLiteral("ACCESS-TOKEN=<REDACTED>")},
        {"access token in a query takes the rest of the word",
         QStringLiteral("https://h/cb?access_token=abc&state=1#f next"),
         QStringLiteral("https://h/cb?access_token=<REDACTED> next")},
        {"white space around the separator, also across lines", QStringLiteral("password :\n  hunter2 x"),
         QStringLiteral("password :\n  <REDACTED> x")},
        {"Unicode white space", u(U"password\u001C=\u3000abc"), u(U"password\u001C=\u3000<REDACTED>")},
        {"Unicode case folding (KELVIN SIGN)", u(U"api_\u212Aey=abc"), u(U"api_\u212Aey=<REDACTED>")},
        {"further letters before the separator", QStringLiteral("passwords=abc"),
         QStringLiteral("passwords=abc")},
        {"no value", QStringLiteral("password= ,"), QStringLiteral("password= ,")},
        {"empty quoted value", QStringLiteral(R"("password": "")"), QStringLiteral(R"("password": "")")},
        {"unterminated quote", QStringLiteral("password=\"abc'"), QStringLiteral("password=\"abc'")},
        {"both header spellings", QStringLiteral("SAPISIDHASH=1700_abc sapisisidhash: x"),
         QStringLiteral("SAPISIDHASH=<REDACTED> sapisisidhash: <REDACTED>")},
    });
}

// Mended: a quoted value with blanks, commas or the other quote in it used to come out whole.
TEST(RedactSensitiveText, QuotedValuesAreMaskedToTheirClosingQuote) {
    expect_cases({
        {"blanks", QStringLiteral(R"({"password": "correct horse battery"})"),
         QStringLiteral(R"({"password": <REDACTED>})")},
        {"cookie pairs in a dict", QStringLiteral("{'Cookie': 'a=1; SID=xyz', 'User-Agent': 'ua'}"),
         QStringLiteral("{'Cookie': <REDACTED>, 'User-Agent': 'ua'}")},
        {"comma and other quote", QStringLiteral(R"(password="a,b'c" next)"),
         QStringLiteral("password=<REDACTED> next")},
        {"escaped quote", QStringLiteral(R"("client_secret": "a\"b c", "x": 1)"),
         QStringLiteral(R"("client_secret": <REDACTED>, "x": 1)")},
        {"bearer inside a quoted header value", QStringLiteral(R"({"authorization": "Bearer abc"})"),
         QStringLiteral(R"({"authorization": <REDACTED>})")},
        {"no closing quote on the line: the plain quoted form", QStringLiteral("password=\"ab\\\" tail\nx\""),
         QStringLiteral("password=<REDACTED> tail\nx\"")},
    });
}

// Mended: a header's value used to stop at its first blank, leaving "Basic ..." and later cookies.
TEST(RedactSensitiveText, HeaderLinesLoseTheirWholeValue) {
    expect_cases({
        {"authorization with bearer", QStringLiteral("Authorization: Bearer abc123"),
         QStringLiteral("Authorization: <REDACTED>")},
        {"basic credentials", QStringLiteral("> Proxy-Authorization: Basic dXNlcjpwYXNz\n< HTTP/1.1 200"),
         QStringLiteral("> Proxy-Authorization: <REDACTED>\n< HTTP/1.1 200")},
        {"cookie list", QStringLiteral("Cookie: a=1; SID=secret; HSID=more"),
         QStringLiteral("Cookie: <REDACTED>")},
        {"set-cookie up to CR LF", QStringLiteral("Set-Cookie: SID=x; Path=/; HttpOnly\r\nHost: y"),
         QStringLiteral("Set-Cookie: <REDACTED>\r\nHost: y")},
        {"Studio scheme", QStringLiteral("authorization:\tSAPISIDHASH 1700000000_0123abcd"),
         QStringLiteral("authorization:\t<REDACTED>")},
        {"inside a quoted text", QStringLiteral(R"({"raw": "Cookie: a=1; b=2"})"),
         QStringLiteral(R"({"raw": "Cookie: <REDACTED>)")},
        {"empty header value: the next word, as for any key", QStringLiteral("Cookie:\nabc def"),
         QStringLiteral("Cookie:\n<REDACTED> def")},
        {"'=' is not a header", QStringLiteral("cookie = a b"), QStringLiteral("cookie = <REDACTED> b")},
        {"quoted key is not a header", QStringLiteral(R"("cookie": a b)"),
         QStringLiteral(R"("cookie": <REDACTED> b)")},
    });
}

TEST(RedactSensitiveText, VendorKeys) {
    const QString twenty = QStringLiteral("abcdefghij0123456789");
    expect_cases({
        {"google key", QStringLiteral("k ") + kGoogleKey + QStringLiteral(" ."),
         QStringLiteral("k AIza<REDACTED> .")},
        {"google key needs no boundary", QStringLiteral("x") + kGoogleKey, QStringLiteral("xAIza<REDACTED>")},
        {"google key with 20 characters", QStringLiteral("AIza") + twenty, QStringLiteral("AIza<REDACTED>")},
        {"google key with 19 characters", QStringLiteral("AIza") + twenty.left(19),
         QStringLiteral("AIza") + twenty.left(19)},
        {"google prefix is case-sensitive", QStringLiteral("aiza") + twenty, QStringLiteral("aiza") + twenty},
        {"anthropic key keeps its prefix", QStringLiteral("sk-ant-api03-AbC_12-x9"),
         QStringLiteral("sk-ant-<REDACTED>")},
        {"short anthropic key falls to the openai rule", QStringLiteral("sk-ant-abcdefg"),
         QStringLiteral("sk-<REDACTED>")},
        {"anthropic prefix inside a word", QStringLiteral("task-ant-abcdefghij"),
         QStringLiteral("task-ant-abcdefghij")},
        {"openai key", QStringLiteral("(sk-proj-Ab12_cdEF)"), QStringLiteral("(sk-<REDACTED>)")},
        {"openai key with 7 characters", QStringLiteral("sk-abcdefg"), QStringLiteral("sk-abcdefg")},
        {"openai prefix inside a word", QStringLiteral("ask-abcdefghij"), QStringLiteral("ask-abcdefghij")},
        {"openai prefix after a Cyrillic letter", QStringLiteral("Жsk-abcdefghij"),
         QStringLiteral("Жsk-abcdefghij")},
        {"openai prefix after an astral letter", u(U"\U0001D400sk-abcdefghij"),
         u(U"\U0001D400sk-abcdefghij")},
        {"openai prefix after a hyphen", QStringLiteral("-sk-abcdefghij"), QStringLiteral("-sk-<REDACTED>")},
        {"trailing hyphens before a non-word character stay", QStringLiteral("sk-abcdefgh--- end"),
         QStringLiteral("sk-<REDACTED>--- end")},
        {"trailing hyphen before a letter is taken", QStringLiteral("sk-abcdefgh-é"),
         QStringLiteral("sk-<REDACTED>é")},
        {"key running into a non-ASCII letter", QStringLiteral("sk-abcdefghé"),
         QStringLiteral("sk-abcdefghé")},
        {"run backs off to its last boundary", QStringLiteral("sk-abcdefgh-ijé"),
         QStringLiteral("sk-<REDACTED>ijé")},
        {"openai prefix is case-sensitive", QStringLiteral("SK-abcdefghij"), QStringLiteral("SK-abcdefghij")},
    });
}

TEST(RedactSensitiveText, QueryParameters) {
    expect_cases({
        {"key keeps the following parameters and fragment",
         QStringLiteral("https://h/p?alt=json&key=abc&x=1#frag"),
         QStringLiteral("https://h/p?alt=json&key=<REDACTED>&x=1#frag")},
        {"google key as the key parameter ends bare",
         QStringLiteral("https://h/p?key=") + kGoogleKey + QStringLiteral("&alt=json"),
         QStringLiteral("https://h/p?key=<REDACTED>&alt=json")},
        {"names in any case", QStringLiteral("?TOKEN=a&Auth=b&authorization=c"),
         QStringLiteral("?TOKEN=<REDACTED>&Auth=<REDACTED>&authorization=<REDACTED>")},
        {"other names", QStringLiteral("?keys=a&monkey=b&authz=c"),
         QStringLiteral("?keys=a&monkey=b&authz=c")},
        {"empty value", QStringLiteral("?key=&token=#x"), QStringLiteral("?key=&token=#x")},
    });
}

TEST(RedactSensitiveText, RulesRunInOrderAndLeaveOtherTextAlone) {
    expect_cases({
        {"empty", QString(), QString()},
        {"plain", QStringLiteral("price: 10 = 5 + 5, see https://example.com/a?b=c#d"),
         QStringLiteral("price: 10 = 5 + 5, see https://example.com/a?b=c#d")},
        {"non-ASCII text", u(U"Привет, 世界 😀 token"), u(U"Привет, 世界 😀 token")},
        {"bearer before the key rule", QStringLiteral("auth=1 Bearer xyz"),
         QStringLiteral("auth=1 Bearer <REDACTED>")},
        {"anthropic before openai", QStringLiteral("a sk-ant-abcdefgh b sk-abcdefgh"),
         QStringLiteral("a sk-ant-<REDACTED> b sk-<REDACTED>")},
        {"key rule before the google rule", QStringLiteral("api_key=") + kGoogleKey,
         QStringLiteral("api_key=<REDACTED>")},
    });
}

// ---- agreement with the rules written as regular expressions -------------------------------------

// The six rules as Unicode regular expressions; the scanner must give the same output on any text.
class RegexRedactor {
public:
    RegexRedactor() {
        const QString s = kSpaceClass;
        const QString hs = QStringLiteral("(?:(?![\\r\\n])") + kSpaceClass + QStringLiteral(")");
        const QString ns = kNonSpaceClass;
        const QString value = QStringLiteral("[^") + kSpaceClassBody + QStringLiteral(",'\"]");
        const QString w = kWordClass;
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        bearer_ = make_regex(QStringLiteral("Bearer%1+(?-i:[A-Za-z0-9._~+/=-])+").arg(s), ci);
        credential_ = make_regex(
            QStringLiteral(
                "(?<head>[\"']?(?:authorization|cookie)%1*:%1*)%2[^\\r\\n]*"
                "|(?<key>[\"']?(?:access[_-]?token|refresh[_-]?token|client[_-]?secret|authorization|"
                "cookie|sapisisidhash|sapisidhash|api[_-]?key|password)[\"']?%3*[:=]%3*)"
                "(?:(?<q>[\"'])(?:(?:\\\\[^\\r\\n]|(?!\\k<q>)[^\\\\\\r\\n])+|%4+)\\k<q>|%4+)")
                .arg(hs, ns, s, value),
            ci);
        google_ = make_regex(QStringLiteral("AIza[A-Za-z0-9_-]{20,}"));
        anthropic_ = make_regex(QStringLiteral("(?<!%1)sk-ant-[A-Za-z0-9_-]{8,}").arg(w));
        openai_ =
            make_regex(QStringLiteral("(?<!%1)sk-[A-Za-z0-9_-]{8,}(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(w));
        query_ =
            make_regex(QStringLiteral("(?<head>[?&](?:key|token|access_token|auth|authorization)=)[^&#%1]+")
                           .arg(kSpaceClassBody),
                       ci);
    }

    QString redact(const QString& text) const {
        QString out = replace(text, bearer_, [](const QRegularExpressionMatch&) {
            return QStringLiteral("Bearer <REDACTED>");
        });
        out = replace(out, credential_, [](const QRegularExpressionMatch& m) {
            const QString head = m.captured(QStringLiteral("head"));
            return (head.isNull() ? m.captured(QStringLiteral("key")) : head) + QStringLiteral("<REDACTED>");
        });
        out = replace(out, google_,
                      [](const QRegularExpressionMatch&) { return QStringLiteral("AIza<REDACTED>"); });
        out = replace(out, anthropic_,
                      [](const QRegularExpressionMatch&) { return QStringLiteral("sk-ant-<REDACTED>"); });
        out = replace(out, openai_,
                      [](const QRegularExpressionMatch&) { return QStringLiteral("sk-<REDACTED>"); });
        return replace(out, query_, [](const QRegularExpressionMatch& m) {
            return m.captured(QStringLiteral("head")) + QStringLiteral("<REDACTED>");
        });
    }

private:
    static QString replace(const QString& text, const QRegularExpression& regex,
                           const std::function<QString(const QRegularExpressionMatch&)>& with) {
        QString out;
        qsizetype done = 0;
        auto it = regex.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += QStringView(text).mid(done, m.capturedStart() - done);
            out += with(m);
            done = m.capturedEnd();
        }
        out += QStringView(text).mid(done);
        return out;
    }

    QRegularExpression bearer_, credential_, google_, anthropic_, openai_, query_;
};

TEST(RedactSensitiveText, AgreesWithTheRulesAsRegularExpressionsOnRandomTexts) {
    const RegexRedactor reference;
    const std::vector<QString> pieces = {
        QStringLiteral("Bearer"),
        QStringLiteral("bearer "),
        QStringLiteral("Authorization"),
        QStringLiteral("Proxy-"),
        QStringLiteral("cookie"),
        QStringLiteral("Set-Cookie"),
        u(U"coo\u212Aie"),
        QStringLiteral("SAPISIDHASH"),
        QStringLiteral("sapisisidhash"),
        QStringLiteral("password"),
        QStringLiteral("pass"),
        QStringLiteral("api_key"),
        QStringLiteral("API-KEY"),
        QStringLiteral("apikey"),
        QStringLiteral("access_token"),
        u(U"acce\u017F\u017Ftoken"),
        QStringLiteral("refresh-token"),
        QStringLiteral("client_secret"),
        QStringLiteral(":"),
        QStringLiteral("="),
        QStringLiteral(": "),
        QStringLiteral("="),
        QStringLiteral(" "),
        QStringLiteral("\t"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        u(U"\u3000"),
        u(U"\u001C"),
        u(U"\u00A0"),
        QStringLiteral("'"),
        QStringLiteral("\""),
        QStringLiteral("\""),
        QStringLiteral("\\"),
        QStringLiteral(","),
        QStringLiteral("&"),
        QStringLiteral("?"),
        QStringLiteral("#"),
        QStringLiteral("key"),
        QStringLiteral("token"),
        QStringLiteral("auth"),
        QStringLiteral("authorization"),
        QStringLiteral("AIza"),
        QStringLiteral("sk-"),
        QStringLiteral("sk-ant-"),
        QStringLiteral("abcdefgh"),
        QStringLiteral("ABCD1234"),
        QStringLiteral("x9"),
        QStringLiteral("-"),
        QStringLiteral("--"),
        QStringLiteral("_"),
        QStringLiteral("é"),
        QStringLiteral("Ж"),
        u(U"\U0001D400"),
        u(U"😀"),
        u(U"٣"),
        QStringLiteral("<"),
        QStringLiteral("/"),
        QStringLiteral("."),
        QStringLiteral("~"),
        QStringLiteral("+"),
        QStringLiteral("0123456789abcdefghij"),
        QStringLiteral("a=1; "),
    };
    std::mt19937 random(20240517);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 24);
    int mismatches = 0;
    int masked = 0;
    for (int round = 0; round < 60000 && mismatches < 10; ++round) {
        QString text;
        for (int i = count(random); i > 0; --i) text += pieces[pick(random)];
        const QString expected = reference.redact(text);
        const QString actual = redact_sensitive_text(text);
        if (expected != text) ++masked;
        if (actual != expected) {
            ++mismatches;
            ADD_FAILURE() << "text:     " << text.toStdString() << "\nexpected: " << expected.toStdString()
                          << "\nactual:   " << actual.toStdString();
        }
    }
    EXPECT_GT(masked, 10000);  // the texts do exercise the rules
}

// ---- long inputs ----------------------------------------------------------------------------------

TEST(RedactSensitiveText, LongRunsAndDenseCandidatesStayLinear) {
    constexpr qsizetype kRun = 4 * 1024 * 1024;
    struct Long {
        const char* what;
        QString in;
        std::function<bool(const QString& in, const QString& out)> check;
    };
    const QString run(kRun, QLatin1Char('x'));
    const auto unchanged = [](const QString& in, const QString& out) { return in == out; };
    const std::vector<Long> inputs = {
        {"credential value", QStringLiteral("password=") + run + QStringLiteral(" end"),
         [](const QString&, const QString& r) { return r == QStringLiteral("password=<REDACTED> end"); }},
        {"bearer token", QStringLiteral("Bearer ") + run,
         [](const QString&, const QString& r) { return r == QStringLiteral("Bearer <REDACTED>"); }},
        {"google key", QStringLiteral("AIza") + run,
         [](const QString&, const QString& r) { return r == QStringLiteral("AIza<REDACTED>"); }},
        {"header line", QStringLiteral("Cookie: ") + QStringLiteral("a=1; ").repeated(kRun / 5),
         [](const QString&, const QString& r) { return r == QStringLiteral("Cookie: <REDACTED>"); }},
        {"openai run without an end boundary", QStringLiteral("sk-") + run + QStringLiteral("é"), unchanged},
        {"openai prefixes in one run", QStringLiteral("-sk-a").repeated(kRun / 5) + QStringLiteral("é"),
         [](const QString&, const QString& r) { return r.startsWith(QStringLiteral("-sk-<REDACTED>")); }},
        {"unterminated quoted value", QStringLiteral("password=\"") + run, unchanged},
        {"quoted values in a row", QStringLiteral("password='\\'").repeated(kRun / 12),
         [](const QString&, const QString& r) {
             return r.startsWith(QStringLiteral("password=<REDACTED>\\'password=<REDACTED>"));
         }},
        {"separators without keys", QStringLiteral(": =").repeated(kRun / 3), unchanged},
        {"empty query values", QStringLiteral("&key=").repeated(kRun / 5), unchanged},
        {"bearers without tokens", QStringLiteral("Bearer ,").repeated(kRun / 8), unchanged},
        {"white space around a separator",
         QStringLiteral("password") + QString(kRun, QLatin1Char(' ')) + QStringLiteral("=") +
             QString(kRun, QLatin1Char(' ')) + QStringLiteral(","),
         unchanged},
    };
    for (const Long& input : inputs) {
        QElapsedTimer timer;
        timer.start();
        const QString result = redact_sensitive_text(input.in);
        EXPECT_TRUE(input.check(input.in, result)) << input.what << ": " << result.left(80).toStdString();
        // Linear passes take milliseconds here; a quadratic one would not finish at all.
        EXPECT_LT(timer.elapsed(), 5000) << input.what;
    }
}

// ---- JSON values ----------------------------------------------------------------------------------

TEST(SafeJsonValue, MasksSensitiveKeysAndRedactsTexts) {
    const Json input = Json::parse(R"({
        "zeta": "Authorization: Bearer abc",
        "Api_Key": {"nested": [1, 2]},
        "max_tokens": 4096,
        "SessionCookieJar": null,
        "headers": ["Cookie: a=1; SID=2", 7, true, null, 1.5, {"X-Secret-Id": "v"}],
        "nested": {"user": "bob", "Refresh_TOKEN": "x", "url": "https://h/p?key=abc&x=1"},
        "empty_object": {},
        "empty_array": [],
        "": "sk-abcdefghij"
    })");
    const Json copy = input;
    const Json expected = Json::parse(R"({
        "zeta": "Authorization: <REDACTED>",
        "Api_Key": "<REDACTED>",
        "max_tokens": "<REDACTED>",
        "SessionCookieJar": "<REDACTED>",
        "headers": ["Cookie: <REDACTED>", 7, true, null, 1.5, {"X-Secret-Id": "<REDACTED>"}],
        "nested": {"user": "bob", "Refresh_TOKEN": "<REDACTED>", "url": "https://h/p?key=<REDACTED>&x=1"},
        "empty_object": {},
        "empty_array": [],
        "": "sk-<REDACTED>"
    })");
    const Json result = safe_json_value(input);
    EXPECT_EQ(dump_json(result, JsonStyle::Compact), dump_json(expected, JsonStyle::Compact));  // order kept
    EXPECT_EQ(input, copy);
}

TEST(SafeJsonValue, KeyOfTheValueDecides) {
    struct KeyCase {
        QString key;
        Json value;
        Json expected;
    };
    const std::vector<KeyCase> cases = {
        {QString(), Json(42), Json(42)},
        {QStringLiteral("PASSWORD"), Json(42), Json("<REDACTED>")},
        {QStringLiteral("oauth_tokens"), Json::array({1, 2}), Json("<REDACTED>")},
        {u(U"api_\u212Aey"), Json(true), Json("<REDACTED>")},  // lower-cases to "api_key"
        {QStringLiteral("apikey"), Json("plain"), Json("plain")},
        {QStringLiteral("Пароль"), Json("plain"), Json("plain")},
        {QStringLiteral("list"), Json::array({"Bearer abc", Json::array({"password=x"})}),
         Json::array({"Bearer <REDACTED>", Json::array({"password=<REDACTED>"})})},
        {QString(), Json::array(), Json::array()},
        {QString(), Json::object(), Json::object()},
        {QString(), Json(nullptr), Json(nullptr)},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(safe_json_value(c.value, c.key), c.expected) << c.key.toStdString();
    }
}

}  // namespace
