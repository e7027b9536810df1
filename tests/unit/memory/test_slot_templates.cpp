// Slot templates: the seven patterns in their priority, overlaps, code-point offsets, skeletons,
// target templates (including occurrences that two slots would share) and rendering.

#include <gtest/gtest.h>

#include <QStringList>

#include "core/memory/slot_templates.h"

namespace vorlenta::memory {
namespace {

// "KIND value" for each slot, in order.
QStringList described(const QString& text) {
    // Building the list from kind and value alone keeps the table below free of offsets, which
    // have their own test.
    QStringList out;
    for (const Slot& slot : find_slots(text)) out.append(slot.kind + QLatin1Char(' ') + slot.value);
    return out;
}

TEST(SlotTemplates, SlotsOfSampleTexts) {
    // Some rows mark limits of the patterns. 99:99 is a TIME because the range is not checked,
    // while 123:45 has too many leading digits and becomes two numbers. A version takes at most
    // five parts, so the .6 of 1.2.3.4.5.6 is left over. The minus in 10-12 is no sign because a
    // digit stands before it, but the one in -5% is. A URL keeps a final dot, yet stops before a
    // closing bracket.
    const std::pair<const char*, QStringList> cases[] = {
        {"Top 10 tips for 250 days", {"NUMBER 10", "NUMBER 250"}},
        {"Follow @my.channel. Thanks", {"HANDLE @my.channel."}},
        {"@@name", {"HANDLE @name"}},
        {"Save 50% today, or 12,5 % tomorrow", {"PERCENT 50%", "PERCENT 12,5 %"}},
        {"-5% and +3", {"PERCENT -5%", "NUMBER +3"}},
        {"Starts at 12:30, ends 1:02:03, or 99:99", {"TIME 12:30", "TIME 1:02:03", "TIME 99:99"}},
        {"Chapter 123:45", {"NUMBER 123", "NUMBER 45"}},
        {"Version V3.1.4-rc1, also 3.5 and 1.000.000", {"VERSION V3.1.4-rc1", "VERSION 3.5", "VERSION 1.000.000"}},
        {"1.2.3.4.5.6", {"VERSION 1.2.3.4.5"}},
        {"1,000 views, 1 000 000 views, 5k, 5 mln, 7 млн, 10 тыс. рублей, 5 min",
         {"NUMBER 1,000", "NUMBER 1 000 000", "NUMBER 5k", "NUMBER 5 mln", "NUMBER 7 млн", "NUMBER 10 тыс.",
          "NUMBER 5"}},
        {"5  mln", {"NUMBER 5"}},
        {"1 234,56 and 1\u00A0234", {"NUMBER 1 234,56", "NUMBER 1", "NUMBER 234"}},
        {"10-12 range", {"NUMBER 10", "NUMBER 12"}},
        {"See https://example.com/a. Or (https://x.org/b) <http://y.net/c>", {"URL https://example.com/a.",
                                                                             "URL https://x.org/b", "URL http://y.net/c"}},
        {"https://example.com/v/123 456", {"URL https://example.com/v/123"}},
        {"Mail me@example.com now", {"EMAIL me@example.com"}},
        {"Mail me@example.com.", {}},
        {"Mail me@example.рф now", {}},
        {"HTTPS://EXAMPLE.COM v2.0", {"URL HTTPS://EXAMPLE.COM", "VERSION v2.0"}},
        // NFC turns the Kelvin sign into K; caseless classes take the dotted capital I and the long s.
        {"5K, 3\u212A and v1.0-\u0130", {"NUMBER 5K", "NUMBER 3K", "VERSION v1.0-\u0130"}},
        {"http\u017F://x.y", {"URL http\u017F://x.y"}},
        {"\u0661\u0662:\u0663\u0664", {"TIME \u0661\u0662:\u0663\u0664"}},  // digits of any script
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(described(QString::fromUtf8(text)), expected) << text;
}

TEST(SlotTemplates, OffsetsCountCodePointsOfTheNfcText) {
    // NFC joins e and the accent, so "Café" has 4 code points. The space, the emoji, the space,
    // "at" and one more space bring the time to offset 10. Counting UTF-16 units would give 11,
    // because the emoji takes two.
    const auto decomposed = find_slots(QStringLiteral("Cafe\u0301 😀 at 12:30"));
    ASSERT_EQ(decomposed.size(), 1u);
    EXPECT_EQ(decomposed[0], (Slot{QStringLiteral("TIME"), QStringLiteral("12:30"), 10, 15}));
    // @élan gives no HANDLE because é cannot begin one, so the time is the only slot. It starts at
    // 16, counted in code points and not in UTF-8 bytes.
    EXPECT_EQ(slots_json(find_slots(QStringLiteral("Écoutez @élan à 12:30"))),
              QStringLiteral("[{\"kind\": \"TIME\", \"value\": \"12:30\", \"start\": 16, \"end\": 21}]"));
    EXPECT_EQ(slots_json(find_slots(QStringLiteral("@Ünïcode https://ё.рф"))),
              QStringLiteral("[{\"kind\": \"URL\", \"value\": \"https://ё.рф\", \"start\": 9, \"end\": 21}]"));
    EXPECT_EQ(slots_json({}), QStringLiteral("[]"));
}

TEST(SlotTemplates, SkeletonsNumberMarkersPerKind) {
    // Without slots the skeleton is just the normalized text: lower case, with runs of spaces
    // reduced to one.
    const Skeleton plain = skeleton_of(QStringLiteral("No  Slots Here"));
    EXPECT_EQ(plain.skeleton, QStringLiteral("no slots here"));
    EXPECT_TRUE(plain.slot_list.empty());
    // The markers are in lower case here because the whole skeleton is, while target templates
    // carry them in upper case.
    EXPECT_EQ(skeleton_of(QStringLiteral("Top 10 tips for 250 days")).skeleton,
              QStringLiteral("top \u27E6number:0\u27E7 tips for \u27E6number:1\u27E7 days"));
    // Numbering runs separately for each kind. The time between the two versions does not advance
    // their count, so 2.5 becomes version:1.
    EXPECT_EQ(skeleton_of(QStringLiteral("v1.2 at 10:00 and 2.5 for https://a.b")).skeleton,
              QStringLiteral("\u27E6version:0\u27E7 at \u27E6time:0\u27E7 and \u27E6version:1\u27E7 for \u27E6url:0\u27E7"));
    // Neither the slot values nor the way the accent is written affects the skeleton, and this
    // equality is what lets a learned template serve a new text.
    EXPECT_EQ(skeleton_of(QStringLiteral("Cafe\u0301 at 12:30")).skeleton,
              skeleton_of(QStringLiteral("Caf\u00E9 at 18:45")).skeleton);
}

TEST(SlotTemplates, TemplatesNeedEachValueExactlyOnce) {
    const Skeleton source = skeleton_of(QStringLiteral("Stream at 12:30 with @Guest"));
    // @guest is found for the source value @Guest because values are searched without regard to
    // case.
    const auto made = target_template(QStringLiteral("Стрим в 12:30 с @guest"), source.slot_list);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, QStringLiteral("Стрим в \u27E6TIME:0\u27E7 с \u27E6HANDLE:0\u27E7"));
    const Skeleton next = skeleton_of(QStringLiteral("Stream at 18:45 with @Other"));
    EXPECT_EQ(next.skeleton, source.skeleton);
    // The template was made from the first text and is filled with the slots of the second, which
    // works because both have the same kinds in the same numbering.
    EXPECT_EQ(render_template(*made, next.slot_list), QStringLiteral("Стрим в 18:45 с @Other"));

    // The value 5 also occurs inside 15, which makes two occurrences, so its place is ambiguous.
    // The next two cases have no occurrence and no slots, and give no template either.
    EXPECT_FALSE(target_template(QStringLiteral("Ten 5 and 15"), skeleton_of(QStringLiteral("Top 5")).slot_list));
    EXPECT_FALSE(target_template(QStringLiteral("Top five"), skeleton_of(QStringLiteral("Top 5")).slot_list));
    EXPECT_FALSE(target_template(QStringLiteral("anything"), {}));
    // Caseless as the patterns: the Kelvin sign, the long s and the dotted capital I find their letters.
    EXPECT_EQ(target_template(QStringLiteral("Schau @\u212Aiwi"), skeleton_of(QStringLiteral("See @kiwi")).slot_list),
              QStringLiteral("Schau \u27E6HANDLE:0\u27E7"));
    EXPECT_EQ(target_template(QStringLiteral("bei @\u0130nfo"), skeleton_of(QStringLiteral("at @info")).slot_list),
              QStringLiteral("bei \u27E6HANDLE:0\u27E7"));
}

TEST(SlotTemplates, OccurrencesThatTwoSlotsWouldShareGiveNoTemplate) {
    // Both handles find the one "@alpha"; splicing both would cut one marker into the other.
    EXPECT_FALSE(target_template(QStringLiteral("спасибо @alpha"),
                                 skeleton_of(QStringLiteral("thanks @alpha and @alpha")).slot_list));
    // One value inside another's occurrence.
    const std::vector<Slot> nested{{QStringLiteral("URL"), QStringLiteral("https://a.b/x"), 0, 13},
                                   {QStringLiteral("HANDLE"), QStringLiteral("/x"), 20, 22}};
    // "/x" occurs once in the target, and so does the URL. Each value passes the test for a single
    // occurrence, and just the overlap of the two places rules the template out.
    EXPECT_FALSE(target_template(QStringLiteral("see https://a.b/x"), nested));
}

TEST(SlotTemplates, RenderingNeedsEveryMarkerAndLeavesNone) {
    const std::vector<Slot> one_url{{QStringLiteral("URL"), QStringLiteral("https://n.ew"), 0, 12}};
    // A marker may stand in the template more than once, and every copy is filled. That is looser
    // than making a template, where a value must occur exactly once.
    EXPECT_EQ(render_template(QStringLiteral("\u27E6URL:0\u27E7 und \u27E6URL:0\u27E7"), one_url),
              QStringLiteral("https://n.ew und https://n.ew"));
    // There is no second URL slot for URL:1, so a marker would be left in the text. The next case
    // is the reverse: a slot whose marker is missing, which would silently drop its value.
    EXPECT_FALSE(render_template(QStringLiteral("\u27E6URL:0\u27E7 \u27E6URL:1\u27E7"), one_url));
    EXPECT_FALSE(render_template(QStringLiteral("kein Marker"), one_url));
    EXPECT_EQ(render_template(QStringLiteral("\u27E6URL:0\u27E7 \u27E6url:1\u27E7"), one_url),
              QStringLiteral("https://n.ew \u27E6url:1\u27E7"));  // the leftover test is case-sensitive
    EXPECT_TRUE(is_auto_template_safe_kind(QStringLiteral("VERSION")));
    EXPECT_FALSE(is_auto_template_safe_kind(QStringLiteral("NUMBER")));
    EXPECT_FALSE(is_auto_template_safe_kind(QStringLiteral("PERCENT")));
}

}  // namespace
}  // namespace vorlenta::memory
