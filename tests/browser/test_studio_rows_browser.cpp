// One language's row of a video's translations table, in Debian's chromium on the fixture site:
// the title-and-description cell state in every form the cell takes, the row finder (button, text
// scores, regional variants, the code bonus) and the fast surface probe.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/metadata_cell_state.h"
#include "core/studio/page_readers/target_surface_probe.h"
#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {
namespace {

class RowsBrowserTest : public StudioReaderTest {
protected:
    playwright::Locator row(int index) { return page_->locator(QStringLiteral("ytgn-video-translation-row")).nth(index); }
    // The 0-based place of a found row among the page's rows, -1 for none.
    int place_of(const std::optional<playwright::Locator>& found) {
        if (!found) return -1;
        return found->evaluate(QStringLiteral("(row) => [...document.querySelectorAll('ytgn-video-translation-row')].indexOf(row)"))
            .get<int>();
    }
};

TEST_F(RowsBrowserTest, MetadataCellStateReadsEveryFormOfTheCell) {
    open(QStringLiteral("/video/tr-cells/translations"));
    const studio::StudioContext context = reader_context(fake_clock);
    struct Case {
        int row;
        const char* language;
        const char* state;
        const char* element;  // "cell", "control" (with its label), or "none"
        const char* control_label;
    };
    const Case cases[] = {
        {0, "German: a translated title", "exists", "cell", nullptr},
        {1, "French: a dash and a visible edit button", "exists", "cell", nullptr},
        {2, "Spanish: a dash and an enabled control labelled Add", "missing", "control", "Add"},
        {3, "Italian: only an Add button, whose label is the cell's text", "missing", "control", nullptr},
        {4, "Japanese: a dash and a disabled Add button", "missing", "none", nullptr},
        {5, "Korean: a cell that is not shown", "unknown", "cell", nullptr},
        {6, "Dutch: no title-and-description cell", "unknown", "none", nullptr},
        {7, "Polish: Additional is no Add label, Add translation is", "missing", "control", "Add translation"},
        {8, "Russian: a dash and Добавить", "missing", "control", nullptr},
        {9, "Swedish: a dash and a button that reads Add translation", "missing", "control", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const studio::MetadataCellState state = studio::metadata_cell_state(context, row(c.row));
        EXPECT_EQ(state.state, QString::fromLatin1(c.state));
        const std::string element = c.element;
        EXPECT_EQ(state.element.has_value(), element != "none");
        if (!state.element) continue;
        const bool is_cell = state.element->evaluate(QStringLiteral("(el) => el.classList.contains('tablecell-metadata')")).get<bool>();
        EXPECT_EQ(is_cell, element == "cell");
        if (c.control_label) {
            EXPECT_EQ(state.element->get_attribute(c.element == std::string("control") && std::string(c.control_label) == "Add"
                                                       ? QStringLiteral("aria-label")
                                                       : QStringLiteral("title")),
                      QString::fromLatin1(c.control_label));
        }
    }
}

TEST_F(RowsBrowserTest, RowFinderTakesTheButtonThenTheBestScoredRowText) {
    open(QStringLiteral("/video/tr-find/translations"));
    const studio::StudioContext context = reader_context(fake_clock);
    // A visible button named French, in any letter case, leads to its row at once.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("fRENCH"), QString())), 1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE ROW FOUND BY BUTTON | language=fRENCH")).size(), 1);
    // "English - UK" begins with the word (80); "Old English" holds it later (60).
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("English"), QString())), 2);
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE ROW FOUND BY BULK DOM | language=English | code= | index=2 | score=80")).size(), 1);
    // Two rows that read Turkish: the code as a word in the second one wins it the tie.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("Turkish"), QStringLiteral("tr"))), 5);
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("Turkish"), QString())), 4);
    // Eight hidden buttons named Greek come first: the ninth (visible) one is never looked at.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("Greek"), QString())), 6);
    EXPECT_TRUE(log->with_prefix(QStringLiteral("LANGUAGE ROW FOUND BY BUTTON | language=Greek")).isEmpty());
    // A code alone scores 10 and is never enough; an empty name skips the button lookup.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QString(), QStringLiteral("tr"))), -1);
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("Swahili"), QString())), -1);
}

TEST_F(RowsBrowserTest, RowFinderTakesTheCodeThenTheLanguagesOtherNames) {
    open(QStringLiteral("/video/tr-find-ru/translations"));
    const studio::StudioContext context = reader_context(fake_clock);
    // English names from the catalog on a Russian table: the code the row carries finds it.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("French"), QStringLiteral("fr"))), 0);
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE ROW FOUND BY CODE | language=French | code=fr | index=0")).size(), 1);
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("Portuguese (Brazil)"), QStringLiteral("pt-BR"))), 2);
    // Without a code on the row, the registry's Russian name of the language finds it.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("German"), QStringLiteral("de"))), 1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE ROW FOUND BY OTHER NAME | language=German | name=Немецкий")).size(), 1);
    // The base language is not taken for its regional variant's row, nor the other way round.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("Portuguese"), QStringLiteral("pt"))), 3);
    // A language the table does not hold stays missing.
    EXPECT_EQ(place_of(studio::find_language_row(context, page_, QStringLiteral("Italian"), QStringLiteral("it"))), -1);
}

TEST_F(RowsBrowserTest, RowFinderNeverTakesARowWhoseCodeAndNameBelongToTwoLanguages) {
    open(QStringLiteral("/video/tr-find-mixed/translations"));
    const studio::StudioContext context = reader_context(fake_clock);
    const auto find = [&](const char* name, const char* code) {
        return place_of(studio::find_language_row(context, page_, QString::fromUtf8(name), QString::fromUtf8(code)));
    };
    // The button named German leads to the row of pt-BR: neither language takes it, and nothing is
    // published for either.
    EXPECT_EQ(find("German", "de"), -1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE ROW NAMES ANOTHER LANGUAGE | language=German | code=de | index=-1 | "
                                              "found_by=button | other=pt-BR")).size(), 1);
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("LANGUAGE ROW CONFLICT | language=German | code=de")).size(), 1);
    EXPECT_TRUE(context.run_memo->row_conflicts.contains(QStringLiteral("de")));
    EXPECT_EQ(find("Portuguese (Brazil)", "pt-BR"), -1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE ROW NAMES ANOTHER LANGUAGE | language=Portuguese (Brazil) | code=pt-BR | "
                                              "index=0 | found_by=code | other=de")).size(), 1);
    ASSERT_EQ(record.logs.size(), 2u);
    EXPECT_THAT(record.logs.back().toStdString(), ::testing::HasSubstr("Portuguese (Brazil)"));
    // Looked for again in the same run, the conflict is kept, and the user is not told again.
    EXPECT_EQ(find("German", "de"), -1);
    EXPECT_TRUE(context.run_memo->row_conflicts.contains(QStringLiteral("de")));
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("LANGUAGE ROW CONFLICT | language=German | code=de")).size(), 2);
    EXPECT_EQ(record.logs.size(), 2u);
    // The row of "it" shows Spanish: the Italian row is found by its Russian name instead.
    EXPECT_EQ(find("Italian", "it"), 3);
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE ROW FOUND BY OTHER NAME | language=Italian | name=Итальянский")).size(), 1);
    // Rows whose code and name agree, and a name looked for without a code, are taken as before.
    EXPECT_EQ(find("French", "fr"), 1);
    EXPECT_EQ(find("German", ""), 0);
}

// A language the names leave missing costs one read of the rows' texts: the pass over their codes
// and shown names reads no row's text again, whether it then finds the row or not.
TEST_F(RowsBrowserTest, RowFinderReadsTheRowsTextsOnceForALanguageTheNamesLeaveMissing) {
    open(QStringLiteral("/video/tr-find-ru/translations"));
    const studio::StudioContext context = reader_context(fake_clock);
    page_->evaluate(QStringLiteral(R"(() => {
      const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'innerText');
      window.rowTextReads = 0;
      Object.defineProperty(HTMLElement.prototype, 'innerText', {configurable: true,
        get() { if (this.localName === 'ytgn-video-translation-row') window.rowTextReads += 1; return own.get.call(this); },
        set(value) { own.set.call(this, value); }});
    })"));
    const int rows = page_->locator(QStringLiteral("ytgn-video-translation-row")).count();
    struct Case {
        const char* name;
        const char* code;
        int place;
    };
    for (const Case& c : {Case{"Italian", "it", -1}, Case{"German", "de", 1}, Case{"French", "fr", 0}}) {
        SCOPED_TRACE(c.name);
        page_->evaluate(QStringLiteral("() => { window.rowTextReads = 0; }"));
        EXPECT_EQ(place_of(studio::find_language_row(context, page_, QString::fromLatin1(c.name), QString::fromLatin1(c.code))), c.place);
        EXPECT_EQ(page_->evaluate(QStringLiteral("() => window.rowTextReads")).get<int>(), rows);
    }
}

TEST_F(RowsBrowserTest, FastProbeTellsDialogsRowsAndNothing) {
    const studio::StudioContext context = reader_context(fake_clock);
    const auto probe = [&](const QString& path, const char* name, const char* code) {
        open(path);
        return studio::probe_translation_target_surface_fast(context, page_, QString::fromUtf8(name), QString::fromUtf8(code));
    };
    // One textarea of 100 characters is both title-like and description-like.
    const Json editor = probe(QStringLiteral("/video/tr-find/translations?dialog=editor"), "French", "fr");
    EXPECT_EQ(editor, Json({{"probe_ok", true}, {"surface", "metadata-editor"}, {"editable_count", 1},
                            {"title_like", true}, {"description_like", true}}));
    // A dialog comes before the row of the language.
    EXPECT_EQ(probe(QStringLiteral("/video/tr-find/translations?dialog=plain"), "French", "fr")["surface"], "language-dialog");
    // An invisible (opacity 0) dialog leaves the row.
    EXPECT_EQ(probe(QStringLiteral("/video/tr-find/translations?dialog=hidden"), "French", "")["surface"], "row");
    open(QStringLiteral("/video/tr-find/translations"));
    const auto surface = [&](const char* name, const char* code) {
        return studio::probe_translation_target_surface_fast(context, page_, QString::fromUtf8(name), QString::fromUtf8(code))["surface"];
    };
    EXPECT_EQ(surface("English", ""), "row");      // "English - UK ...": the name and a blank and more
    EXPECT_EQ(surface("", "en-gb"), "row");        // data-language-code en_GB
    EXPECT_EQ(surface("French (Canada)", ""), "none");
    EXPECT_EQ(surface("", ""), "none");            // without name and code only dialogs count
    // A failed probe is exactly the failure record.
    page_->close();
    EXPECT_EQ(studio::probe_translation_target_surface_fast(context, page_, QStringLiteral("French"), QString()),
              Json({{"probe_ok", false}, {"surface", "none"}}));
    EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATION TARGET FAST PROBE FAILED")).size(), 1);
}

}  // namespace
}  // namespace vorlenta::testing
