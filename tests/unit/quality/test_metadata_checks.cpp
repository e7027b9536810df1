// The local checks of a translated title and description: the known-script override, the reasons
// per field with their order and the description's structure test, the one-line local reason, and
// the memory's signal that a text repeats a trusted translation of another base language (a real
// SQLite memory).

#include <gtest/gtest.h>

#include "core/quality/metadata_checks.h"
#include "core/style/style_guide.h"
#include "tests/unit/runs/metadata/metadata_test_fixture.h"

namespace vorlenta::testing {
namespace {

using quality::FieldReasons;
using quality::MetadataCheckInput;

QString repeat(const QString& piece, int times) { return piece.repeated(times); }

// The rows fix two limits of the override. The text needs at least eight letters of the base
// language's own script, and those letters need a large enough share of all letters: 10 of 30 is
// enough and 8 of 40 is not, so the limit lies above 0.2 and no higher than a third. Russian fails
// with plenty of Cyrillic letters, which shows that the language must also be one the override
// knows.
TEST(KnownScriptOverride, CountsLettersOfTheBaseLanguageScript) {
    const QString hebrew10 = QStringLiteral("שלוםעולםיפ");  // 10 Hebrew letters
    const struct {
        QString text;
        QString code;
        bool ok;
    } cases[] = {
        {hebrew10, "he", true},
        {hebrew10 + repeat("a", 20), "he", true},        // 10 of 30: a third
        {hebrew10 + " 123 !!! 🙂", "iw-IL", true},       // digits, spaces and emoji are no letters
        {QStringLiteral("שלוםעול"), "he", false},        // 7 letters never pass
        {QStringLiteral("שלוםעולם"), "iw", true},        // exactly 8
        {QStringLiteral("שלוםעולם") + repeat("a", 32), "he", false},  // 8 of 40: 0.2
        {QStringLiteral("Салом дунёи зебо"), "tg", true},
        {QStringLiteral("Прывітанне свет"), "be_BY", true},
        {QStringLiteral("Привет прекрасный мир"), "ru", false},  // never overridden
        {hebrew10, "be", false},                                 // the wrong script for the base
        {hebrew10, "not a code", false},
    };
    for (const auto& c : cases) {
        // The rows have no label, so the message carries the code and the text to tell which one
        // failed.
        EXPECT_EQ(quality::_metadata_quality_known_script_override_ok(c.text, c.code), c.ok) << c.code.toStdString() << " " << c.text.toStdString();
    }
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class MetadataChecks : public MetadataTest {};

TEST_F(MetadataChecks, FieldReasonsInTitleDescriptionOrderWithTheOverrideAndStructure) {
    const QString long_source = QStringLiteral(
        "First line of the story\n\nSecond line about wooden boats\nThird line about rivers\n\n"
        "Fourth line on tools\nFifth line on paint\n\nSixth line says goodbye");
    const QString moved_blanks = QStringLiteral(
        "Erste Zeile der Geschichte\nZweite Zeile über Holzboote\n\nDritte Zeile über Flüsse\n"
        "Vierte Zeile über Werkzeug\n\nFünfte Zeile über Farbe\nSechste Zeile sagt Tschüss\n");
    QString pointed;
    // Each of the seven letters is followed by a vowel point, which makes 14 characters but still
    // seven letters, one short of the eight the override asks for. In its row they stand beside 20
    // Latin letters, 7 of 27 or about 0.26, and no reason is expected.
    for (const QChar letter : QStringLiteral("שלומעול")) { pointed += letter; pointed += QChar(0x05B7); }
    // The checks after the loop pick rows by index (0, 1, 4 and 5), so a new row belongs at the
    // end of the table.
    const struct {
        const char* label;
        // Filled by position: source title, source description, source code, target code, target
        // language name, translated title, translated description. All are texts, so the compiler
        // does not notice two that are swapped.
        MetadataCheckInput input;
        // Compared as an ordered list: a row with both fields must name the title first. An empty
        // list means that neither field was rejected.
        FieldReasons reasons;
    } cases[] = {
        {"blank title", {"Wooden boat at home", "", "en", "de", "German", "   ", "anything"},
         {{"title", "empty-output"}}},
        {"both copy the source",
         {"Wooden boat built at home", "Building a wooden boat at home with simple tools", "en", "de", "German",
          "Wooden boat built at home", "Building a wooden boat at home with simple tools"},
         {{"title", "exact-source-copy"}, {"description", "exact-source-copy"}}},
        {"a Russian source copied as the English translation",
         {QStringLiteral("Деревянная лодка дома"), QStringLiteral("Строим лодку простыми инструментами"), "ru", "en",
          "English", QStringLiteral("Деревянная лодка дома"), QStringLiteral("Строим лодку простыми инструментами")},
         {{"title", "exact-source-copy"}, {"description", "exact-source-copy"}}},
        {"an English source copied into British English",
         {"Wooden boat at home", "Built with simple tools", "en-US", "en-GB", "English (UK)", "Wooden boat at home",
          "Built with simple tools"},
         {}},
        {"no source description: the description is not examined",
         {"Wooden boat at home", "", "en", "de", "German", "Ein Holzboot zu Hause", ""}, {}},
        {"blank lines moved in a long description",
         {"Wooden boat at home", long_source, "en", "de", "German", "Ein Holzboot zu Hause", moved_blanks},
         {{"description", "structure-mismatch"}}},
        {"pointed Hebrew among Latin letters",
         {"Wooden boat at home", "", "en", "he", "Hebrew", pointed + " abcdefghij klmnopqrst", ""}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quality::_metadata_quality_local_field_reasons(c.input), c.reasons) << c.label;
    }
    EXPECT_EQ(quality::_metadata_quality_local_reason(cases[0].input), "title:empty-output");
    // Both fields of this row are rejected, but the one-line reason names just the first of them.
    EXPECT_EQ(quality::_metadata_quality_local_reason(cases[1].input), "title:exact-source-copy");
    EXPECT_EQ(quality::_metadata_quality_local_reason(cases[5].input), "description:structure-mismatch");
    // With no field rejected the one-line reason is an empty string, not a word for success.
    EXPECT_EQ(quality::_metadata_quality_local_reason(cases[4].input), "");
    // The joined form keeps every pair, parted by semicolons. It is fed the expected reasons of
    // the table, so it is tested apart from the checks themselves.
    EXPECT_EQ(quality::joined_field_reasons(cases[1].reasons), "title:exact-source-copy;description:exact-source-copy");
}

TEST_F(MetadataChecks, CrossLanguageFieldsAskTheMemoryForTheTitleAndEachTranslatableLine) {
    const QString title = QStringLiteral("Wie man ein Holzboot zu Hause baut");
    const QString line = QStringLiteral("Wir benutzen nur einfache Werkzeuge aus dem Keller");
    // Both texts are remembered as German. The calls below offer the same texts as translations
    // into other languages, which is what raises the signal.
    remember("How to build a wooden boat at home", title, "de", memory::SURFACE_TITLE);
    remember("We only use simple tools from the basement", line, "de", memory::SURFACE_DESCRIPTION_UNIT);
    const quality::MetadataMemoryKeys keys{tm.get(), QStringLiteral("browser_profile"),
                                           metadata::_dictionary_signature(Json::array()),
                                           style_guide_signature(nullptr)};
    // Two lines, of which only the second has a remembered translation.
    const QString source_description = QStringLiteral("A first line about boats\nWe only use simple tools from the basement");
    // The language name stays empty and the source description is fixed, so a case varies only the
    // target code, the title and the description.
    const auto fields = [&](const QString& code, const QString& t, const QString& d) {
        return quality::_metadata_quality_cross_language_fields(
            {"How to build a wooden boat at home", source_description, "en", code, "", t, d}, keys);
    };
    // Stands for the first source line and is not in the memory. It keeps the translation at two
    // lines like the source, so that the lines can be paired.
    const QString good_first = QStringLiteral("Una primera línea sobre barcos\n");
    // One remembered line out of two is enough to flag the description.
    EXPECT_EQ(fields("nl", title, good_first + line), (quality::FieldSet{"description", "title"}));
    EXPECT_EQ(fields("de-AT", title, good_first + line), quality::FieldSet{});  // the same base language
    // The single line is remembered, yet it faces two source lines and the description is left
    // out. The title is a new text, so nothing remains to flag.
    EXPECT_EQ(fields("nl", "Hoe je thuis een houten boot bouwt", line), quality::FieldSet{});  // unit counts differ
    // An empty title gives no signal of its own and does not stop the description from being
    // examined.
    EXPECT_EQ(fields("nl", "", good_first + line), quality::FieldSet{"description"});
    // Called without the helper, which would pass the two-line source description.
    EXPECT_EQ(quality::_metadata_quality_cross_language_fields(
                  {"How to build a wooden boat at home", "", "en", "nl", "", title, line}, keys),
              quality::FieldSet{"title"});  // no source description: no description signal
}

}  // namespace
}  // namespace vorlenta::testing
