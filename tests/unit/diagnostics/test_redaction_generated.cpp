// Generated inputs: every family's names, written in every casing, notation and encoding the rules
// read, with a fixed seed. Not one planted value is kept, masked whole or window by window with a
// window boundary inside the secret.

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <random>
#include <vector>

#include "support/redaction_cases.h"
#include "support/test_paths.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

const char* const kCookieNames[] = {"SID", "HSID", "SSID", "APISID", "SAPISID", "SIDCC", "LOGIN_INFO",
                                    "__Secure-1PSID", "__Secure-3PAPISID", "__Secure-1PSIDTS"};
const char* const kCredentialNames[] = {"password", "access_token", "api_key", "X-Goog-Api-Key", "client_secret", "Authorization"};

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    template <size_t N>
    QString pick(const char* const (&items)[N]) {
        return QString::fromUtf8(items[uniform(0, static_cast<int>(N) - 1)]);
    }

    // Letters, digits, '_' and '-', with a letter and a digit.
    QString secret() {
        static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
        QString text = QStringLiteral("q7");
        for (int i = uniform(8, 28); i > 0; --i) text += alphabet[uniform(0, static_cast<int>(alphabet.size()) - 1)];
        return text;
    }

    // A key word in one of its casings: "name", "Name", "NAME".
    QString cased(const char* word) {
        QString text = QString::fromUtf8(word);
        switch (uniform(0, 2)) {
            case 0: return text;
            case 1: return text.left(1).toUpper() + text.mid(1);
            default: return text.toUpper();
        }
    }

    // The pair in one notation; `cookie` tells that the name is a session cookie's.
    QString notation(const QString& name, const QString& value, bool cookie) {
        const QString n = cased("name");
        const QString v = cased("value");
        const int count = cookie ? 17 : 11;
        switch (uniform(0, count - 1)) {
            case 0: return QStringLiteral(R"({"%1":"%2","%3":"%4"})").arg(n, name, v, value);
            case 1: return QStringLiteral(R"({"%3": "%4", "domain": ".youtube.com", "%1": "%2"})").arg(n, name, v, value);
            case 2: return QStringLiteral(R"({"key":"%1","val":"%2"})").arg(name, value);
            case 3: return QStringLiteral(R"(<%5 %1="%2" %3="%4"/>)").arg(n, name, v, value, cased("cookie"));
            case 4: return QStringLiteral("<cookie %1=\"%2\"\n   %3=\"%4\">").arg(n, name, v, value);
            case 5: return QStringLiteral("<cookie><%1>%2</%1><%3>%4</%3></cookie>").arg(n, name, v, value);
            case 6: return QStringLiteral("(\"%1\", \"%2\")").arg(name, value);
            case 7: return QStringLiteral("- %1: %2\n  %3: %4\n").arg(n.toLower(), name, v.toLower(), value);
            case 8: return QStringLiteral("{%1: %2, %3: %4}").arg(n.toLower(), name, v.toLower(), value);
            case 9: return QStringLiteral("--xyz\r\nContent-Disposition: form-data; name=\"%1\"\r\n\r\n%2\r\n--xyz--").arg(name, value);
            case 10: return QStringLiteral("[('%1', '%2')]").arg(name, value);
            case 11: return QStringLiteral("Cookie: PREF=f1; %1=%2").arg(name, value);
            case 12: return QStringLiteral("Cookie: PREF=f1;\n %1=%2").arg(name, value);
            case 13: return QStringLiteral("cookies: %1: %2").arg(name, value);
            case 14: return QStringLiteral("Cookies:\n%1: %2").arg(name, value);
            case 15: return QStringLiteral("NID: abc; %1: %2").arg(name, value);
            default: return QStringLiteral("c=%1%3D%2&x=1").arg(name, value);
        }
    }

    // Once or twice URL-encoded, where the notation is a cookie string.
    QString encoded(QString text) {
        if (!text.startsWith(QStringLiteral("c=")) || uniform(0, 1) == 0) return text;
        return text.replace(QStringLiteral("%3D"), QStringLiteral("%253D"));
    }

private:
    std::mt19937 random_;
};

// The text as it reaches a rule: plain (a session log), a string of a .json capture, or a request
// body of a .har (line breaks escaped in both).
QString in_encoding(const QString& text, int encoding, bool* json) {
    *json = encoding > 0;
    if (encoding == 0) return text;
    if (encoding == 1) return QString::fromStdString(Json{{"t", to_utf8(text)}, {"n", 1}}.dump());
    const Json har{{"log", Json{{"entries", Json::array({Json{{"request", Json{{"postData", Json{{"mimeType", "text/plain"}, {"text", to_utf8(text)}}}}}}})}}}};
    return QString::fromStdString(har.dump(2));
}

TEST(GeneratedRedaction, NoFamilyKeepsAValueInAnyNotationCasingOrEncoding) {
    Generator maker(9191);
    const QString before[] = {QStringLiteral(""), QStringLiteral("log | "), QStringLiteral("\n"), QString::fromUtf8("Запрос: ")};
    int kept = 0;
    int streamed_inputs = 0;
    constexpr int kInputs = 120000;
    for (int round = 0; round < kInputs && kept < 10; ++round) {
        const bool cookie = maker.uniform(0, 2) > 0;
        const QString name = cookie ? maker.pick(kCookieNames) : maker.pick(kCredentialNames);
        const QString value = maker.secret();
        const QString plant = maker.encoded(maker.notation(name, value, cookie));
        // A YAML mapping starts its line.
        const QString lead = plant.startsWith(QStringLiteral("- ")) ? QStringLiteral("\n") : before[maker.uniform(0, 3)];
        const QString text = lead + plant + QStringLiteral(" | done");
        bool json = false;
        const QString input = in_encoding(text, round % 3, &json);
        const QString masked = json ? redact_sensitive_json_text(input) : redact_sensitive_text(input);
        if (masked.contains(value)) {
            ++kept;
            ADD_FAILURE() << "kept\ntext:   " << text.toStdString() << "\nmasked: " << QString(masked).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString();
            continue;
        }
        if (round % 8 != 0) continue;
        // A window boundary inside the secret.
        const qsizetype at = input.indexOf(value);
        ASSERT_GE(at, 0);
        const qsizetype window = at + maker.uniform(1, static_cast<int>(value.size()) - 1);
        const QString pieces = masked_in_windows(input, json, window, maker.uniform(0, 8));
        ++streamed_inputs;
        if (pieces != masked) {
            ++kept;
            ADD_FAILURE() << "window " << window << "\ninput:    " << input.toStdString() << "\nexpected: " << masked.toStdString()
                          << "\nactual:   " << pieces.toStdString();
        }
    }
    EXPECT_EQ(kept, 0);
    EXPECT_GT(streamed_inputs, kInputs / 10);
}

// Pieces of the families' shapes in every notation, the separators between them and the escapes of
// a JSON string, for random texts.
const char* const kShapePieces[] = {
    "- name: SID\n  value: v1x\n", "\t", " ", "\n", "\r\n", "log | ", "name: ", "value: ", "SID", "SSID: ", "HSID: x9; ",
    "Cookie: a=1 ", "Cookies:\n", "Wi-Fi ", "network ", "g.a000abc123", "x", "; ", "password=", "Bearer ", "\"", "'",
    "(\"SID\", \"v\")", "[\"SAPISID\",\"v\"]", "<name>SID</name><value>v</value>",
    "Content-Disposition: form-data; name=\"password\"\r\n\r\nv\r\n", "%3D", "SID%3Dabc", "?q=", "cookie%3D", "{", "}", ",", ":",
    "=", "OSID=", "\\n", "\\t", "\\\"", "abc", "- ", "  ", "{name: SID, value: v}", "Authorization%3A+", "sk-ant-api03-abcdefgh",
    "AIzaSyA1b2C3d4E5f6G7h8I9j0K", "&key=", "://u:", "@", "the ", "these "};

// Masked whole and window by window, every text from every generator comes out the same: the
// planted shapes of every family, notation and encoding, and random texts of the families' pieces,
// each as text and in a capture escaped once and twice.
TEST(GeneratedRedaction, TheWholeTextAndTheStreamAgreeOnEveryGeneratorsTexts) {
    Generator maker(4242);
    int differ = 0;
    const auto agree = [&](const QString& text, int round) {
        const int depth = round % 3;
        const QString input = in_capture(text, depth);
        const bool json = depth > 0;
        const QString whole = json ? redact_sensitive_json_text(input) : redact_sensitive_text(input);
        const qsizetype window = maker.uniform(1, 40);
        const QString pieces = masked_in_windows(input, json, window, maker.uniform(0, 6));
        if (pieces == whole) return;
        ++differ;
        ADD_FAILURE() << "window " << window << "\ninput:    " << input.toStdString() << "\nwhole:    " << whole.toStdString()
                      << "\nwindowed: " << pieces.toStdString();
    };
    for (int round = 0; round < 30000 && differ < 10; ++round) {
        const bool cookie = maker.uniform(0, 2) > 0;
        const QString name = cookie ? maker.pick(kCookieNames) : maker.pick(kCredentialNames);
        agree(maker.encoded(maker.notation(name, maker.secret(), cookie)) + QStringLiteral(" | done"), round);
    }
    for (int round = 0; round < 120000 && differ < 10; ++round) {
        QString text;
        for (int i = maker.uniform(1, 14); i > 0; --i) text += maker.pick(kShapePieces);
        agree(text, round);
    }
    EXPECT_EQ(differ, 0);
}

// A fixed corpus of inputs of the families' shapes whose secret value the redaction of commit 6cf92f3
// masked (built by running that commit's redaction over generated inputs, one JSON object a line: the
// input, whether it is a capture's JSON, the secret value): not one value is kept now, whole or
// window by window.
TEST(GeneratedRedaction, WhatTheEarlierRedactionMaskedStaysMasked) {
    QFile file(fixtures_path("/redaction/masked_by_earlier_redaction.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int rows = 0;
    int kept = 0;
    while (!file.atEnd() && kept < 10) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) continue;
        const Json row = Json::parse(line.toStdString());
        const QString input = from_utf8(row["in"].get<std::string>());
        const QString secret = from_utf8(row["secret"].get<std::string>());
        const bool json = row["json"].get<bool>();
        ++rows;
        const QString masked = json ? redact_sensitive_json_text(input) : redact_sensitive_text(input);
        const qsizetype at = input.indexOf(secret);
        const QString windowed = masked_in_windows(input, json, std::max<qsizetype>(at + secret.size() / 2, 1));
        if (!masked.contains(secret) && windowed == masked) continue;
        ++kept;
        ADD_FAILURE() << "input:    " << input.toStdString() << "\nmasked:   " << masked.toStdString() << "\nwindowed: " << windowed.toStdString();
    }
    EXPECT_EQ(kept, 0);
    EXPECT_GT(rows, 2000);
}

}  // namespace
