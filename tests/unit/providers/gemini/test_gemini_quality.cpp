// The source-copy check of Gemini translations.

#include <gtest/gtest.h>

#include "core/providers/gemini/gemini_translation_quality.h"

using namespace vorlenta;
using namespace vorlenta::gemini;

namespace {

GeminiQualityAssessment assess(const QString& source, const QString& target, const QString& language = QStringLiteral("de")) {
    return assess_gemini_translation_quality(source, target, language);
}

TEST(GeminiQuality, WordsTakeLettersAndNonDecimalNumbers) {
    EXPECT_EQ(_quality_words(QStringLiteral("Don't stop, don’t STRASSE Straße 4K 2024 x_y Ⅻ ½ café")),
              (QStringList{"don't", "stop", "don’t", "strasse", "strasse", "k", "x", "y", "ⅻ", "½", "café"}));
    EXPECT_EQ(_quality_words(QStringLiteral("cafe\u0301s")), (QStringList{"cafe", "s"}));  // a combining mark ends a word
    EXPECT_TRUE(_quality_words(QString()).isEmpty());
}

TEST(GeminiQuality, EmptyEnglishAndExactCopies) {
    EXPECT_EQ(assess("", "Hallo"), (GeminiQualityAssessment{false, "empty-output", 1.0}));
    EXPECT_EQ(assess("Hello", "  ", "en"), (GeminiQualityAssessment{false, "empty-output", 1.0}));
    // Copies into English pass where the source is English itself or of no named language.
    const struct {
        const char* source_code;
        const char* target_code;
        const char* text;
        GeminiQualityAssessment verdict;
    } english[] = {
        {"en", "en-US", "Hello world", {true, "", 0.0}},
        {"en-US", "EN_gb", "Hello world", {true, "", 0.0}},
        {"EN_us", "ase", "Hello world", {true, "", 0.0}},
        {" en ", " en ", "Hello world", {true, "", 0.0}},
        {"ru", "en", "Поездка в горы", {false, "exact-source-copy", 1.0}},
        {"ru", "ase", "Поездка в горы", {false, "exact-source-copy", 1.0}},
        {"de", "en-GB", "Eine Reise in die Berge", {false, "exact-source-copy", 1.0}},
        // A source whose language nobody named may be English: only a known other language loses the exemption.
        {"", "en-GB", "Same text", {true, "", 0.0}},
        {"auto", "en-GB", "Same text", {true, "", 0.0}},
        {"Auto", "ase", "Same text", {true, "", 0.0}},
        {"", "de", "Same text", {false, "exact-source-copy", 1.0}},
    };
    for (const auto& c : english) {
        EXPECT_EQ(assess_gemini_translation_quality(QString::fromUtf8(c.text), QString::fromUtf8(c.text), c.target_code,
                                                    c.source_code),
                  c.verdict)
            << c.source_code << " -> " << c.target_code;
    }
    EXPECT_EQ(assess("Hello  big\nWorld", " hello big world\t", "pt-BR"), (GeminiQualityAssessment{false, "exact-source-copy", 1.0}));
}

TEST(GeminiQuality, LongCopiedSourceSentences) {
    // 70 characters and 8 words exactly, copied inside an otherwise translated description.
    const QString sentence = QStringLiteral("We drove across the whole mountain pass in one single cold winter day.");
    ASSERT_EQ(sentence.size(), 70);
    const QString source = QStringLiteral("Intro line!\n") + sentence + QStringLiteral(" Thanks for watching.");
    const QString target = QStringLiteral("Einleitung!\nWir sind los. ") + sentence.toUpper() + QStringLiteral("  Danke fürs Zuschauen.");
    const GeminiQualityAssessment copied = assess(source, target);
    EXPECT_FALSE(copied.ok);
    EXPECT_EQ(copied.reason, "long-source-block-copied");
    EXPECT_GE(copied.source_copy_ratio, 0.8);

    const auto not_a_block_copy = [](const QString& source, const QString& target) {
        return assess(source, target).reason != QLatin1String("long-source-block-copied");
    };
    const QString shorter = QStringLiteral("We drove across the whole mountain pass in one single cold winter da.");
    EXPECT_TRUE(not_a_block_copy(shorter + " Bye.", QStringLiteral("Hallo. ") + shorter));
    const QString seven = QStringLiteral("Mountainside riverbanks neighborhood extraordinary waterfalls photography adventures.");
    EXPECT_TRUE(not_a_block_copy(seven, QStringLiteral("Hallo ") + seven + " und"));
    // A line that ends in a link or holds a hashtag is never a copied block, however long.
    const QString line = sentence.chopped(1) + QStringLiteral("s");
    EXPECT_TRUE(not_a_block_copy(line + " https://example.com/trip", "Hallo. " + line + " https://example.com/trip"));
    EXPECT_TRUE(not_a_block_copy(line + " #trip", "Hallo. " + line + " #trip"));
}

TEST(GeminiQuality, TheShareOfCopiedLatinWords) {
    QStringList source_words;
    for (int i = 0; i < 20; ++i) source_words << QStringLiteral("word%1").arg(QChar(u'a' + i));
    const QString source = source_words.join(" ");
    // 18 words, 13 of them from the source: 13/18 = 0.722.
    const QString target = source_words.mid(0, 13).join(" ") + QStringLiteral(" eins zwei drei vier fünf");
    const GeminiQualityAssessment copied = assess(source, target);
    EXPECT_EQ(copied.reason, "excessive-source-language-copy");
    EXPECT_NEAR(copied.source_copy_ratio, 13.0 / 18.0, 1e-9);
    // 25 words, 18 of them from the source: exactly 0.72 is reached.
    QStringList at_threshold = source_words.mid(0, 18);
    std::reverse(at_threshold.begin(), at_threshold.end());
    const GeminiQualityAssessment exact = assess(source, at_threshold.join(" ") + " eins zwei drei vier fünf sechs sieben");
    EXPECT_EQ(exact.reason, "excessive-source-language-copy");
    EXPECT_EQ(exact.source_copy_ratio, 0.72);
    // 17 words, all copied but in an order that reproduces no source sentence.
    QStringList shuffled = source_words.mid(0, 17);
    std::reverse(shuffled.begin(), shuffled.end());
    const GeminiQualityAssessment short_copy = assess(source, shuffled.join(" "));
    EXPECT_TRUE(short_copy.ok);
    EXPECT_EQ(short_copy.source_copy_ratio, 1.0);
    // Words of another script never count as copied.
    const GeminiQualityAssessment russian =
        assess(QStringLiteral("Поездка Vorlenta с Иваном по горам"), QStringLiteral("Die Reise von Vorlenta mit Ivan in die Berge"));
    EXPECT_TRUE(russian.ok);
    EXPECT_NEAR(russian.source_copy_ratio, 1.0 / 9.0, 1e-9);
    // Each apostrophe form matches only itself.
    EXPECT_NEAR(assess(QStringLiteral("don't go"), QStringLiteral("don’t gehen")).source_copy_ratio, 0.0, 1e-9);
    EXPECT_NEAR(assess(QStringLiteral("don't go"), QStringLiteral("don't gehen")).source_copy_ratio, 0.5, 1e-9);
}

}  // namespace
