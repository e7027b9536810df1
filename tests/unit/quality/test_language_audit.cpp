// The remote language audit policy: which languages, the sample, second opinions, label matching and
// the failure reason layout, with verdict values given as numbers, texts or not at all.

#include <gtest/gtest.h>

#include <QStringList>

#include "core/quality/language_audit.h"

namespace vorlenta::quality {
namespace {

// Walks through the decisions around a remote language check: whether a language is audited, what
// sample is built, and how a verdict is read and worded. A verdict arrives as loose JSON, so the
// same confidence or label is tried as number, text, null or array, and the functions have to
// answer without throwing. Confidence ends up as a whole number that is held against a threshold
// or printed in the reason. The functions take all they need as arguments, and the tests share
// nothing but this small wrapper for JSON strings.
Json text(const char* value) { return Json(value); }

TEST(LanguageAudit, OnlyUncommonLanguagesAreAudited) {
    // Codes are reduced to their base before the lookup: EN_us counts as English despite its case
    // and underscore, and he-x-test as he. Blank codes and one with an empty base ask for no
    // audit.
    for (const char* code : {"en-GB", "pt-BR", "zh-Hant", "ase", "", "  ", "fil", "iw", "EN_us", "-x", "he-x-test"})
        EXPECT_FALSE(quality_audit_needed(QString::fromLatin1(code))) << code;
    // tl is audited although fil above is not, so the two are not treated as one. The string_view
    // makes the comparison go by content; two plain char pointers would be compared by address.
    for (const char* code : {"haw", "tl", "yo", "ckb", "ase-x"})
        EXPECT_EQ(quality_audit_needed(QString::fromLatin1(code)), std::string_view(code) != "ase-x") << code;
}

TEST(LanguageAudit, SampleTakesTheEdgesAndTheMiddleOfTheDescription) {
    QStringList lines;
    for (int i = 0; i < 10; ++i) lines.append(QStringLiteral("line %1").arg(i));
    const QString description = lines.join(QStringLiteral("\n\n  \r\n"));  // blank lines do not count
    // Of ten lines, 3 and 4 are left out: the sample holds 0 to 2 from the start, 7 to 9 from the
    // end, and 5 and 6 from the middle.
    EXPECT_EQ(build_language_audit_sample(QStringLiteral("  Title "), description),
              QStringLiteral("TITLE: Title\nTEXT:\nline 0\nline 1\nline 2\nline 5\nline 6\nline 7\nline 8\nline 9"));
    // U+2028, vertical tab and the 0x1e separator end a line just as a newline does. The literal
    // is split into pieces because c and d are hex digits and would otherwise be read as part of
    // the escapes before them.
    EXPECT_EQ(build_language_audit_sample(QStringLiteral("T"), QStringLiteral("a\u2028b\x0b" "c\x1e" "d")),
              QStringLiteral("TITLE: T\nTEXT:\na\nb\nc\nd"));
    // Lines with a link anywhere in them and hashtag lines are dropped. When none remain, the TEXT
    // heading goes as well.
    EXPECT_EQ(build_language_audit_sample(QStringLiteral("T"),
                                          QStringLiteral("https://example.com\n#tags here\nsee http://x.y")),
              QStringLiteral("TITLE: T"));
    const QString long_line = QString(3000, QChar(u'ж'));
    // The limit covers the whole sample, headings included. A request for 50 is raised to 200, and
    // the default is 1200.
    EXPECT_EQ(build_language_audit_sample(QStringLiteral("T"), long_line, 50).size(), 200);
    EXPECT_EQ(build_language_audit_sample(QStringLiteral("T"), long_line).size(), 1200);
    EXPECT_EQ(build_language_audit_sample(QString(), QString()), QStringLiteral("TITLE: "));
}

TEST(LanguageAudit, SecondOpinionsAndRejections) {
    // The bar is 70 and fractions are cut off, so 70.9 passes and 69.99 counts as 69. Text has to
    // hold a whole number: " 85 " is read, while "75.5" is not and asks for a second opinion
    // despite its value.
    EXPECT_FALSE(remote_language_audit_needs_second_opinion(70));
    EXPECT_FALSE(remote_language_audit_needs_second_opinion(text(" 85 ")));
    EXPECT_FALSE(remote_language_audit_needs_second_opinion(70.9));
    for (const Json& confidence : {Json(69), Json(nullptr), text("high"), text("75.5"), Json::array(), Json(69.99)})
        EXPECT_TRUE(remote_language_audit_needs_second_opinion(confidence)) << confidence.dump();
    // The flag is read by truthiness, so null, empty text and 0 reject just like false.
    for (const Json& ok : {Json(false), Json(nullptr), text(""), Json(0)}) EXPECT_TRUE(remote_language_audit_rejects(ok));
    for (const Json& ok : {Json(true), text("yes"), Json(1)}) EXPECT_FALSE(remote_language_audit_rejects(ok));
}

TEST(LanguageAudit, DetectedLabelsThatNameTheTarget) {
    struct Case {
        const char* target;
        Json detected;
        Json confidence;
        bool matches;
    };
    // The default bar is 80: 79 fails, 80 passes, and a missing confidence fails. A label may
    // contain the target, as Sesotho does Sotho, or be a known spelling variant, as Maasai is for
    // Masai, but Laotian does not pass for Lao. An empty target matches nothing; otherwise it
    // would be found inside any label.
    const Case cases[] = {
        {"Spanish", text("Spanish (Latin America)"), 85, true},
        {"Spanish", text("Spanish (Latin America)"), 79, false},
        {"Spanish", text("Spanish"), 80, true},
        {"Spanish", text("Spanish"), text("90"), true},
        {"Spanish", text("Spanish"), nullptr, false},
        {"Cree", text("Plains Cree"), 90, true},
        {"Sotho", text("Sesotho"), 90, true},
        {"Lao", text("Laotian"), 90, false},
        {"Portuguese (Brazil)", text("portuguese-brazil"), 90, true},
        {"Masai", text("Maasai"), 90, true},
        {"Swahili", nullptr, 99, false},
        {"", text("Swahili"), 99, false},
        {"Swahili", text("Kiswahili"), 99, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remote_language_audit_matches_target(QString::fromUtf8(c.target), c.detected, c.confidence), c.matches)
            << c.target << " / " << c.detected.dump() << " / " << c.confidence.dump();
    }
    // The fourth argument replaces the default bar, so 60 is enough here.
    EXPECT_TRUE(remote_language_audit_matches_target(QStringLiteral("Spanish"), text("Spanish"), 60, 50));
    // A positive flag is accepted even against a contrary label, and a matching label can overrule
    // a negative one. With neither, the target is refused.
    EXPECT_TRUE(remote_language_audit_accepts_target(true, QStringLiteral("Swahili"), text("English"), 99));
    EXPECT_TRUE(remote_language_audit_accepts_target(false, QStringLiteral("Swahili"), text("Swahili"), 99));
    EXPECT_FALSE(remote_language_audit_accepts_target(nullptr, QStringLiteral("Swahili"), text("English"), 99));
}

TEST(LanguageAudit, FailureReasonsKeepTheirLayout) {
    struct Case {
        const char* target;
        Json detected;
        Json confidence;
        const char* prefix;
        const char* reason;
    };
    // The reason reads prefix, kind, label, confidence. Contamination is chosen when the target's
    // name stands in the label as a word of its own: Hausa/English qualifies, Hausaenglish does
    // not. Confidence plays no part in that choice, as German at 40 shows; it is just clamped to 0
    // to 100 and cut to a whole number, so 150 prints 100 and 61.9 prints 61. A blank label prints
    // as unknown, others are trimmed but keep their case. Matching ignores case beyond ASCII too,
    // as the last row shows.
    const Case cases[] = {
        {"German", text("English"), 95, "", "wrong-language:English:95"},
        {"German", text("German"), 40, "", "target-language-detected-but-heavy-source-contamination:German:40"},
        {"German", text(""), 150, "", "wrong-language:unknown:100"},
        {"German", nullptr, -4, "repair-", "repair-wrong-language:unknown:0"},
        {"German", text("   "), text("n/a"), "", "wrong-language:unknown:0"},
        {"Masai", text("Maasai mixed with English"), 88, "remote-",
         "remote-target-language-detected-but-heavy-source-contamination:Maasai mixed with English:88"},
        {"Hausa", text("Hausa/English"), 70, "", "target-language-detected-but-heavy-source-contamination:Hausa/English:70"},
        {"Hausa", text("Hausa English"), 70, "", "target-language-detected-but-heavy-source-contamination:Hausa English:70"},
        {"Hausa", text("Hausaenglish"), 70, "", "wrong-language:Hausaenglish:70"},
        {"Yoruba", text(" Yoruba and Igbo "), 61.9, "google-",
         "google-target-language-detected-but-heavy-source-contamination:Yoruba and Igbo:61"},
        {"Tatar", text("Татарский смешанный с русским"), 50, "", "wrong-language:Татарский смешанный с русским:50"},
        {"Татарский", text("татарский, смешанный"), 50, "",
         "target-language-detected-but-heavy-source-contamination:татарский, смешанный:50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remote_language_audit_failure_reason(QString::fromUtf8(c.target), c.detected, c.confidence,
                                                       QString::fromUtf8(c.prefix)),
                  QString::fromUtf8(c.reason))
            << c.target << " / " << c.detected.dump();
    }
    // Keys are lower case with spaces, hyphens and brackets removed, which is how
    // portuguese-brazil can match Portuguese (Brazil) above.
    EXPECT_EQ(label_key(QStringLiteral("Swampy-Cree")), "swampycree");
    EXPECT_EQ(label_key(QStringLiteral("Portuguese (Brazil)")), "portuguesebrazil");
}

}  // namespace
}  // namespace vorlenta::quality
