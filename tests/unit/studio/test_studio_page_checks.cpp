// What the translations page states: the video's own language, missing cells, the table's settling,
// the surface after a picker choice and the route to a language's editor.

#include <gtest/gtest.h>

#include "core/studio/catalog/studio_locale.h"
#include "core/studio/page_readers/translation_surface.h"
#include "core/studio/picker/translation_target.h"
#include "support/qt_printers.h"

namespace vorlenta {
namespace {

Json entry(const char* code, const char* name, bool selected = false, bool disabled = false) {
    return Json{{"code", code}, {"name", name}, {"selected", selected}, {"disabled", disabled}};
}

TEST(SourceLanguage, TheHeadingNamesItAfterTheFirstColon) {
    struct Case {
        const char* heading;
        const char* name;
    };
    const Case cases[] = {
        {"Язык видео:\u00a0  Русский \u00a0", "Русский"},
        {"ビデオの言語\uFF1A 日本語", "日本語"},
        {"Label\uFF1Aa: Deutsch", "Deutsch"},         // the ASCII colon first, wherever it stands
        {"Video language: English: US", "English: US"},  // only the first colon splits
        {"Язык: \uFF1A Español", "\uFF1A Español"},
        {"Lingua\uFF1A Italiano :", "Italiano :"},      // nothing after the only ASCII colon
        {"Video language English", ""},
        {" \u00a0 ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_source_language_display_name(QString::fromUtf8(c.heading)), QString::fromUtf8(c.name)) << c.heading;
    }
}

TEST(SourceLanguage, ThePickerDecidesByNameThenBySelectedThenByDisabledMarks) {
    const std::vector<Json> none;
    // One language by name, codes differing in case: the first entry's code.
    EXPECT_EQ(infer_source_language_code("Португальский", {entry("pt", "Португальский"), entry("PT", "португальский")},
                                         none),
              "pt");
    // Two languages by name: undecided; the marks decide instead.
    const std::vector<Json> ambiguous{entry("pt", "Португальский"), entry("pt-BR", "Португальский", true),
                                      entry("de", "Немецкий")};
    EXPECT_EQ(infer_source_language_code("Португальский", ambiguous, none), "pt-BR");
    // Only selected, outside the table.
    EXPECT_EQ(infer_source_language_code("", {entry("de", "", true), entry("fr", "", false, true)}, none), "de");
    // A selected language that has a table row is ignored; two disabled languages decide nothing.
    const std::vector<Json> rows{Json{{"code", "DE"}}};
    EXPECT_EQ(infer_source_language_code("Klingon", {entry("de", "", true), entry("fr", "", false, true),
                                                     entry("ja", "", false, true)},
                                         rows),
              "");
    // The same language several times counts once; entries without a usable code are left out.
    EXPECT_EQ(infer_source_language_code("", {entry("ja", "", false, true), entry("JA", "", false, true),
                                              entry("??", "", true), Json("x")},
                                         rows),
              "ja");
    // With the original's row in the table, a marked language outside it is a row still to come.
    const std::vector<Json> with_original{Json{{"code", "en"}, {"is_original", true}}, Json{{"code", "de"}}};
    EXPECT_EQ(infer_source_language_code("", {entry("en", "", true, true), entry("de", "", true, true),
                                              entry("fr", "", true, true)},
                                         with_original),
              "");
    EXPECT_EQ(infer_source_language_code("Français", {entry("fr", "Français", true, true)}, with_original), "fr");
}

TEST(SourceLanguage, CellsAreMissingOnlyForTheMarkers) {
    for (const char* missing : {"", "—", "–", "-", "  \u00a0 ", " — "}) {
        EXPECT_TRUE(cell_text_is_missing(QString::fromUtf8(missing))) << missing;
        EXPECT_FALSE(metadata_text_indicates_existing(QString::fromUtf8(missing))) << missing;
    }
    for (const char* present : {"- -", "—.", "Опубликовано", "--"}) {
        EXPECT_FALSE(cell_text_is_missing(QString::fromUtf8(present))) << present;
        EXPECT_TRUE(metadata_text_indicates_existing(QString::fromUtf8(present))) << present;
    }
}

TEST(TableSettling, CountsPromisesAndThePendingSourceCaptions) {
    const Json sample{{"row_hosts", 0}, {"table_rows", 3}, {"body_language_cells", 2}, {"role_rows", 0}};
    EXPECT_EQ(sample_existing_row_count(sample), 3);
    EXPECT_EQ(sample_existing_row_count(nullptr), 0);
    EXPECT_EQ(sample_existing_row_count(Json{{"row_hosts", nullptr}, {"table_rows", ""}, {"role_rows", -2}}), 0);

    EXPECT_EQ(expected_existing_row_count(nullptr), 0);
    EXPECT_EQ(expected_existing_row_count(Json{{"final", Json::object()}}), 0);
    EXPECT_TRUE(existing_row_scan_is_consistent(Json{{"settled", true}}, 0));
    const Json settled{{"final", sample}};
    EXPECT_EQ(expected_existing_row_count(settled), 3);
    EXPECT_FALSE(existing_row_scan_is_consistent(settled, 2));
    EXPECT_TRUE(existing_row_scan_is_consistent(settled, 3));
    EXPECT_TRUE(existing_row_scan_is_consistent(settled, 4));

    const Json pending{{"row_hosts", 0}, {"table_rows", 0}, {"body_language_cells", 0}, {"role_rows", 0},
                       {"source_captions_pending", true}, {"add_ready", true}};
    EXPECT_TRUE(pending_source_captions_can_be_accepted(pending));
    for (const char* key : {"row_hosts", "table_rows", "body_language_cells", "role_rows"}) {
        Json with_row = pending;
        with_row[key] = 1;
        EXPECT_FALSE(pending_source_captions_can_be_accepted(with_row)) << key;
    }
    for (const char* key : {"source_captions_pending", "add_ready"}) {
        Json off = pending;
        off[key] = false;
        EXPECT_FALSE(pending_source_captions_can_be_accepted(off)) << key;
        off.erase(key);
        EXPECT_FALSE(pending_source_captions_can_be_accepted(off)) << key;
    }
}

TEST(TargetRoutes, SurfaceAndEditorRoute) {
    EXPECT_EQ(classify_translation_target_surface(true, true, true), "metadata-editor");
    EXPECT_EQ(classify_translation_target_surface(false, true, true), "language-dialog");
    EXPECT_EQ(classify_translation_target_surface(false, false, true), "row");
    EXPECT_EQ(classify_translation_target_surface(false, false, false), "wait");

    struct Case {
        bool row;
        const char* state;
        const char* route;
    };
    const Case cases[] = {
        {true, " EXISTS ", "already"},  {false, "Exists", "already"},
        {true, "missing", "existing-language-dialog"}, {true, "Add", "existing-language-dialog"},
        {true, "unknown", "unsafe"},    {true, "", "unsafe"},        {true, "other", "unsafe"},
        {false, "missing", "add-translation-picker"}, {false, "", "add-translation-picker"},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_metadata_entry_route(c.row, c.state), c.route) << c.state;
}

}  // namespace
}  // namespace vorlenta
