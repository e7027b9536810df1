// The vendor key family: keys and tokens told by their own prefixes.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(VendorKeyRedaction, BareGoogleAccessTokens) {
    expect_text_and_capture_cases(
        {
            {"in prose", QStringLiteral("token ya29.a0AfH6SMBxYz12_abcdefghijklm-n.op done"), QStringLiteral("token ya29.<REDACTED> done")},
            {"in a query", QStringLiteral("https://h/?x=ya29.a0AfH6SMBxYz12_abcdefghijklmnop&y=1"), QStringLiteral("https://h/?x=ya29.<REDACTED>&y=1")},
        },
        {
            {"in a string", QStringLiteral(R"({"t":"ya29.a0AfH6SMBxYz12_abcdefghijklmnop","n":1})"), QStringLiteral(R"({"t":"ya29.<REDACTED>","n":1})")},
        });
}

TEST(VendorKeyRedaction, ProseStaysAsWritten) {
    expect_prose_kept({
        QStringLiteral("Google tokens start with ya29. and a short ya29.a0Af stays."),
        QString::fromUtf8("Токен Google начинается с «ya29.», ключ — с «AIza»."),
    });
}

}  // namespace
