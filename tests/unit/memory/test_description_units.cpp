// Description units: splitting, the translatable test, rebuilding, and the safe line alignment.

#include <gtest/gtest.h>

#include "core/memory/description_units.h"

namespace vorlenta::memory {
namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// Positions in the result matter to the rebuilding and alignment tests below, which address lines
// by index; blank lines therefore have to stay as units of their own.
TEST(DescriptionUnits, SplitKeepsEveryCharacter) {
    EXPECT_TRUE(split_description_units(QString()).empty());
    const auto single = split_description_units(QStringLiteral("One line"));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], (DescriptionUnit{0, QStringLiteral("One line"), QString(), true}));

    // "\r\n" is one break and a lone "\r" is another, and both are stored as the ending "\n".
    // U+2028 also ends a unit but stays inside its text, which leaves that unit's ending empty.
    // The final "\n" belongs to "e" and opens no seventh unit.
    const auto units = split_description_units(QStringLiteral("a\r\nb\rc\n\nd\u2028e\n"));
    ASSERT_EQ(units.size(), 6u);
    const QStringList texts{"a", "b", "c", "", QStringLiteral("d\u2028"), "e"};
    const QStringList endings{"\n", "\n", "\n", "\n", "", "\n"};
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].index, static_cast<int>(i));
        EXPECT_EQ(units[i].text, texts[static_cast<qsizetype>(i)]) << i;
        EXPECT_EQ(units[i].ending, endings[static_cast<qsizetype>(i)]) << i;
    }
    EXPECT_FALSE(units[3].translatable);
    EXPECT_EQ(split_description_units(QStringLiteral("a\r\nb")).size(), split_description_units(QStringLiteral("a\nb")).size());
}

// A line counts as translatable only if words remain besides links, addresses, hashtags, digits,
// punctuation and emoji. The Cyrillic path in the first row is part of its link, whereas "Follow"
// in front of a handle is enough to make the line translatable.
TEST(DescriptionUnits, LinksHandlesAndEmojiAreNotTranslatable) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/путь", false},
        {"www.example.com", false},
        {"mail@example.com", false},
        {"#music #live 🎵🔥\uFE0F", false},
        {"2024 — 10:30 !!!", false},
        {"https://example.com Subscribe", true},
        {"Follow @channel", true},
        {"WWW.EXAMPLE.COM", false},
        {"user@mail.\u0130o", false},  // the caseless address ending takes the dotted capital I
        {"Привет", true},
    };
    for (const auto& [text, translatable] : cases) {
        EXPECT_EQ(unit_has_translatable_text(QString::fromUtf8(text)), translatable) << text;
    }
}

TEST(DescriptionUnits, RebuildReplacesExactlyTheMappedLines) {
    const QString text = QStringLiteral("Hello\r\nhttps://x.y\r\rBye");
    const auto units = split_description_units(text);
    // With nothing mapped the text still changes: the breaks come back as "\n", because that is
    // the ending the split stored.
    EXPECT_EQ(rebuild_description_units(units, {}), QStringLiteral("Hello\nhttps://x.y\n\nBye"));
    // The units are 0 "Hello", 1 the link, 2 the blank line and 3 "Bye". Key 9 matches no unit and
    // is ignored.
    EXPECT_EQ(rebuild_description_units(units, {{0, QStringLiteral("Hallo")}, {3, QStringLiteral("Tschüss")}, {9, "x"}}),
              QStringLiteral("Hallo\nhttps://x.y\n\nTschüss"));
}

// An empty result covers every refusal: different line counts, or an untranslatable line that
// differs, as where the blank line faces "x". It also means that there was nothing to translate,
// as with tags and emoji alone.
TEST(DescriptionUnits, AlignmentIsAllOrNothing) {
    EXPECT_EQ(aligned_description_unit_pairs(QStringLiteral("https://x.y\nHello there"),
                                             QStringLiteral("https://x.y\nHallo zusammen")),
              (Pairs{{QStringLiteral("Hello there"), QStringLiteral("Hallo zusammen")}}));
    EXPECT_TRUE(aligned_description_unit_pairs(QString(), QString()).empty());
    EXPECT_TRUE(aligned_description_unit_pairs(QStringLiteral("a\nb"), QStringLiteral("a")).empty());
    EXPECT_TRUE(aligned_description_unit_pairs(QStringLiteral("Hello\n\nBye"), QStringLiteral("Hallo\nx\nTschüss")).empty());
    EXPECT_TRUE(aligned_description_unit_pairs(QStringLiteral("#a #b\n🎵"), QStringLiteral("#a #b\n🎵")).empty());

    const QString twelve = QStringLiteral("Twelve chars");
    ASSERT_EQ(twelve.size(), 12);
    struct Case {
        QString source;
        qsizetype target_length;
        bool aligned;
    };
    // These rows pin the length limits. For 12 characters a target of 96, eight times as long,
    // passes and 97 fails. For 50 characters 6 passes and 5, a tenth, fails. A source of 11
    // characters is too short for the check, so even 200 is accepted.
    const Case cases[] = {{twelve, 1, false},  {twelve, 96, true},  {twelve, 97, false},
                          {QString(50, u'w'), 6, true}, {QString(50, u'w'), 5, false},
                          {QStringLiteral("Eleven char"), 200, true}};
    for (const Case& c : cases) {
        // Built from a count and a letter, the target has no line breaks, so its length is the
        // only thing that can refuse the pair.
        const QString target(c.target_length, u'z');
        EXPECT_EQ(aligned_description_unit_pairs(c.source, target).size(), c.aligned ? 1u : 0u)
            << c.source.size() << " -> " << c.target_length;
    }
    // One bad line anywhere refuses the whole description, and pairs keep their untrimmed text.
    EXPECT_TRUE(aligned_description_unit_pairs(QStringLiteral("Hello\n") + twelve, QStringLiteral("Hallo\nz")).empty());
    EXPECT_EQ(aligned_description_unit_pairs(QStringLiteral("  Hi "), QStringLiteral(" Salut")),
              (Pairs{{QStringLiteral("  Hi "), QStringLiteral(" Salut")}}));
}

}  // namespace
}  // namespace vorlenta::memory
