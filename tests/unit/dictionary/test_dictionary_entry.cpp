// Dictionary rules: cleaning, validation with its messages, and de-duplication.

#include <gtest/gtest.h>

#include "core/base/text_utils.h"
#include "core/dictionary/dictionary_entry.h"
#include "support/fake_clock.h"
#include "support/locale_fixture.h"

namespace vorlenta {
namespace {

// Gives the text of the first check that fails, so a table can compare it with the expected
// message. Only TranslationDictionaryError is caught; another exception type escapes and fails the
// test. An accepted value yields the marker below, which equals none of the expected messages.
QString error_of(const Json& value) {
    try {
        normalize_dictionary_entry(value);
    } catch (const TranslationDictionaryError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

TEST(DictionaryEntry, CleaningCollapsesWhiteSpaceAndCutsWithoutTrimmingAgain) {
    // The non-ASCII spaces at both ends (U+00A0, U+3000) must be stripped just like plain ones,
    // and the inner run of tab, newline, space and U+2003 must shrink to a single space.
    const QString spaced = QStringLiteral("  \u00A0Nova\t\n \u2003Prime \u3000");
    EXPECT_EQ(dictionary::_clean_text(Json(to_utf8(spaced)), 180), "Nova Prime");
    // Every member of the white-space set collapses; a character outside it (U+200B) does not.
    for (char32_t cp : {0x09, 0x0B, 0x1C, 0x1F, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
        const QString text = QStringLiteral("a") + QString::fromUcs4(&cp, 1) + QStringLiteral("b");
        EXPECT_EQ(dictionary::_clean_text(text, 10), "a b") << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(dictionary::_clean_text(QStringLiteral("a\u200Bb"), 10), "a\u200Bb");
    // Here 179 letters plus " tail" make 184 characters. The cut at 180 keeps the letters and the
    // space after them, so the result ends in a space: trimming comes before the cut and is not
    // repeated.
    const QString long_source = QString(179, u'x') + QStringLiteral(" tail");
    EXPECT_EQ(dictionary::_clean_text(long_source, 180), QString(179, u'x') + " ");
    EXPECT_EQ(code_point_length(dictionary::_clean_text(QString(200, u'y'), 180)), 180);
    // Each emoji takes two UTF-16 units, so a limit counted in QChars would leave one of them. Two
    // remain because the limit counts code points.
    EXPECT_EQ(dictionary::_clean_text(QStringLiteral("\U0001F600\U0001F600\U0001F600"), 2), "\U0001F600\U0001F600");

    struct Case {
        Json value;
        QString text;
    };
    // Null, false, zero and empty strings or containers all clean to empty text, while true and
    // other numbers become their JSON text. A non-empty array is written as compact JSON.
    const std::vector<Case> values = {{nullptr, ""}, {false, ""}, {0, ""}, {0.0, ""}, {"", ""},
                                      {Json::array(), ""}, {Json::object(), ""}, {12, "12"}, {2.5, "2.5"},
                                      {true, "true"}, {Json::array({"a", 1}), "[\"a\",1]"}};
    for (const Case& c : values) EXPECT_EQ(dictionary::_clean_text(c.value, 50), c.text) << c.value;
}

TEST(DictionaryEntry, NormalizationTakesMapsAndRecordsAndReportsTheFirstFailedCheck) {
    // Key order and the unknown key do not matter. The action is trimmed and lowercased, while the
    // source keeps its letter case.
    const DictionaryEntry keep = normalize_dictionary_entry(
        Json{{"note", " n "}, {"source", "  Deep \t\n Space  "}, {"action", "  KEEP "}, {"extra", 1}});
    EXPECT_EQ(keep, (DictionaryEntry{"Deep Space", "keep", "", "n"}));
    // The output order is fixed as source, action, replacement, note, although the input map named
    // the note first.
    EXPECT_EQ(dump_json(keep.as_dict(), JsonStyle::Compact),
              R"({"source":"Deep Space","action":"keep","replacement":"","note":"n"})");
    // Missing, null or empty action: keep. A keep rule keeps its replacement text.
    for (const Json& action : {Json(nullptr), Json(""), Json(false)}) {
        EXPECT_EQ(normalize_dictionary_entry(Json{{"source", "A"}, {"action", action}}).action, "keep");
    }
    EXPECT_EQ(normalize_dictionary_entry(Json{{"source", "A"}}).action, "keep");
    EXPECT_EQ(normalize_dictionary_entry(Json{{"source", "A"}, {"replacement", "B"}}).replacement, "B");
    EXPECT_EQ(normalize_dictionary_entry(DictionaryEntry{" Ä ", " Replace", " Å ", ""}),
              (DictionaryEntry{"Ä", "replace", "Å", ""}));
    EXPECT_EQ(normalize_dictionary_entry(Json{{"source", 1941}}).source, "1941");

    const QString invalid = QStringLiteral("Некорректная запись словаря.");
    const QString empty = QStringLiteral("Исходный термин не может быть пустым.");
    const QString unknown = QStringLiteral("Неизвестное правило словаря.");
    const QString replace = QStringLiteral("Для правила «исправлять написание» укажите, на что исправить термин.");
    // The checks run in the order shape, source, action, replacement. The row with a blank source
    // and the action "bogus" breaks two rules and must report the source. A replacement holding
    // only white space, U+00A0 included, counts as missing.
    const std::vector<std::pair<Json, QString>> failures = {
        {Json::array({"A"}), invalid},
        {"A", invalid},
        {nullptr, invalid},
        {5, invalid},
        {Json{{"action", "keep"}}, empty},
        {Json{{"source", " \t "}, {"action", "bogus"}}, empty},
        {Json{{"source", "A"}, {"action", "delete"}}, unknown},
        {Json{{"source", "A"}, {"action", "re place"}}, unknown},
        {Json{{"source", "A"}, {"action", "replace"}}, replace},
        {Json{{"source", "A"}, {"action", "replace"}, {"replacement", " \u00A0 "}}, replace},
    };
    for (const auto& [value, message] : failures) EXPECT_EQ(error_of(value), message) << value;
}

TEST(DictionaryEntry, DeduplicationKeepsTheLastRuleOfAKeyInTheFirstPlace) {
    const Json rules = Json::array({Json{{"source", "Alpha"}},
                                    "not a rule",
                                    Json{{"source", "Beta"}},
                                    Json{{"source", ""}},
                                    Json{{"source", "ALPHA"}, {"action", "replace"}, {"replacement", "Alpha!"}},
                                    Json{{"source", "Straße"}},
                                    Json{{"source", "STRASSE"}, {"note", "later"}}});
    // Items that are not valid rules, here the string and the empty source, are skipped without an
    // exception. "ALPHA" takes over slot 0 from "Alpha", ahead of "Beta", and replaces the whole
    // rule, spelling included. "STRASSE" matches "Straße", so keys need full case folding (ß to
    // ss); plain lowercasing would leave four entries.
    const std::vector<DictionaryEntry> out = dictionary::_deduplicate_entries(rules);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (DictionaryEntry{"ALPHA", "replace", "Alpha!", ""}));
    EXPECT_EQ(out[1].source, "Beta");
    EXPECT_EQ(out[2], (DictionaryEntry{"STRASSE", "keep", "", "later"}));
    // Input that is not a list gives an empty result, not an error.
    EXPECT_TRUE(dictionary::_deduplicate_entries(Json("x")).empty());
    EXPECT_TRUE(dictionary::_deduplicate_entries(nullptr).empty());
    // Records work the same way.
    EXPECT_EQ(dictionary::_deduplicate_entries(std::vector<DictionaryEntry>{{"a"}, {"b"}, {"A", "keep", "", "x"}}),
              (std::vector<DictionaryEntry>{{"A", "keep", "", "x"}, {"b"}}));
}

TEST(DictionaryEntry, TimestampsAreUtcToWholeSeconds) {
    testing::FakeClock clock;
    // A fractional step shows that parts of a second never reach the text.
    clock.advance(0.75);
    EXPECT_EQ(dictionary::_now_iso(clock), "2026-03-05T14:07:09+00:00");
    // Without a clock argument the value is not known in advance, so only its shape is checked,
    // with the offset written as +00:00 and not as Z.
    EXPECT_TRUE(make_regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00$)").match(dictionary::_now_iso()).hasMatch());
}

}  // namespace
}  // namespace vorlenta
