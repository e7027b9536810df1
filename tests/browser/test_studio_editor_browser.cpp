// Studio's title-and-description editor in Debian's chromium on the fixture site: finding dialogs and
// exact buttons, opening the editor through the language's details dialog or its cell, writing both
// fields through a field model that ignores direct writes, validation, publishing (light and
// shadow-only controls), the published wait against what the server received, closing, and the
// caption editor's upload control and empty-subtitles warning.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>

#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/metadata_cell_state.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "core/studio/record_values.h"
#include "core/studio/studio_dialogs.h"
#include "core/studio/page_readers/target_surface_probe.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "tests/support/studio_picker_rig.h"

namespace vorlenta::testing {
namespace {

class EditorBrowserTest : public StudioPickerTest {
protected:
    void open_page(int number, const QString& query, const char* added = R"(["fr"])") {
        server().set_state(QStringLiteral("pk_added"), QString::fromLatin1(added));
        open_picker_page(number, query);
    }
    playwright::Locator row_of(const char* code) {
        return page_->locator(QStringLiteral("ytgn-video-translation-row[data-language-code='%1']").arg(QString::fromLatin1(code)));
    }
    QString surface(const studio::StudioContext& context) {
        return field_text(studio::probe_translation_target_surface_fast(context, page_, QString(), QString()), "surface");
    }
    ScaledClock fast_clock{6.0};
};

TEST_F(EditorBrowserTest, DetailsDialogOpensTheEditorByEachRoute) {
    struct Case {
        const char* details;      // the query of the page
        const char* open_log;     // the line that tells how the dialog opened
        const char* add_source;   // how the editor's Add was clicked
    };
    const Case cases[] = {
        {"one", "LANGUAGE DETAILS OPEN | language=French | target=1 | attempt=dom", "source=language-dialog"},
        {"two", "LANGUAGE DETAILS OPEN | language=French | target=1 | attempt=dom", "source=deep-dialog"},
        {"second", "LANGUAGE DETAILS OPEN | language=French | target=1 | attempt=2", "source=language-dialog"},
        // On a Russian Studio the subtitle section's Добавить comes last and is passed over as well.
        {"two&lang=ru", "LANGUAGE DETAILS OPEN | language=French | target=1 | attempt=dom", "source=deep-dialog"},
    };
    int number = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        log->clear();
        open_page(number++, QStringLiteral("details=") + QString::fromLatin1(c.details));
        const studio::StudioContext context = reader_context(fast_clock);
        EXPECT_TRUE(studio::open_existing_language_metadata_editor(context, page_, row_of("fr"), QStringLiteral("French")));
        EXPECT_EQ(log->with_prefix(QString::fromLatin1(c.open_log)).size(), 1);
        EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA ADD CLICK | language=French | ") + QString::fromLatin1(c.add_source)).size(), 1);
        EXPECT_EQ(surface(context), QStringLiteral("metadata-editor"));
        const Json snapshot = studio::metadata_editor_snapshot(page_);
        EXPECT_EQ(snapshot.at("title").at("maxLength"), 100);
        EXPECT_EQ(snapshot.at("description").at("tag"), "textarea");
        EXPECT_GE(snapshot.at("title").at("score").get<int>(), studio::METADATA_FIELD_MIN_SCORE);
    }
    // The cell's own Add control leads to the editor as well.
    open_page(number, QStringLiteral("details=one"));
    const studio::StudioContext context = reader_context(fast_clock);
    const studio::MetadataCellState cell = studio::metadata_cell_state(context, row_of("fr"));
    ASSERT_EQ(cell.state, QStringLiteral("missing"));
    ASSERT_TRUE(cell.element);
    EXPECT_TRUE(studio::open_metadata_editor(context, page_, *cell.element, QStringLiteral("French")));
    EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA EDITOR OPEN | language=French | path=cell")).size(), 1);
}

TEST_F(EditorBrowserTest, FieldsArePublishedThroughAModelThatIgnoresDirectWrites) {
    for (const char* update : {"light", "shadow"}) {
        SCOPED_TRACE(update);
        server().set_state(QStringLiteral("pk_published"), QString());
        open_page(update[0] == 'l' ? 70 : 71, QStringLiteral("update=") + QString::fromLatin1(update) + QStringLiteral("&lang=ru"));
        const studio::StudioContext context = reader_context(fast_clock);
        ASSERT_TRUE(studio::open_existing_language_metadata_editor(context, page_, row_of("fr"), QStringLiteral("French")));
        // A direct write is ignored by the page's model.
        page_->evaluate(QStringLiteral("() => { document.querySelector('ytgn-language-dialog input').value = 'direct'; }"));
        EXPECT_EQ(studio::metadata_field_values(page_), std::make_pair(QString(), QString()));
        EXPECT_FALSE(studio::click_metadata_publish(context, page_)) << "the update control is disabled until the editor is dirty";

        const QString title = QStringLiteral("Un titre « exact »");
        const QString description = QStringLiteral("Ligne 1\nLigne 2 — fin");
        const Json set_title = studio::set_deep_metadata_field(page_, QStringLiteral("title"), title);
        EXPECT_TRUE(field_truth(set_title, "ok")) << set_title.dump();
        EXPECT_EQ(set_title.at("maxLength"), 100);
        EXPECT_TRUE(field_truth(studio::set_deep_metadata_field(page_, QStringLiteral("description"), description), "ok"));
        EXPECT_EQ(studio::metadata_field_values(page_), std::make_pair(title, description));
        EXPECT_TRUE(studio::metadata_editor_validation_messages(page_).isEmpty());

        EXPECT_TRUE(studio::click_metadata_publish(context, page_));
        EXPECT_EQ(log->with_prefix(update[0] == 'l' ? QStringLiteral("METADATA PUBLISH CLICK DOM")
                                                    : QStringLiteral("METADATA PUBLISH CLICK STRUCTURAL")).size(), 1);
        // The confirmation comes on the page's own timer: the wait gets its budget in real time, which a
        // loaded machine needs, and still ends as soon as the row reads published.
        EXPECT_TRUE(studio::wait_metadata_published(reader_context(system_clock()), page_, QStringLiteral("French"), QStringLiteral("fr")))
            << "actions: " << actions().join(QStringLiteral(", ")).toStdString()
            << "\nrows: " << page_->evaluate(QStringLiteral("() => document.getElementById('rows').innerText")).dump()
            << "\nserver: " << to_utf8(server().state(QStringLiteral("pk_published")));
        const Json received = parse_json_utf8(to_utf8(server().state(QStringLiteral("pk_published"))));
        EXPECT_EQ(received.at("fr"), Json({{"title", to_utf8(title)}, {"description", to_utf8(description)}}));
        log->clear();
    }
}

TEST_F(EditorBrowserTest, ValidationErrorsAndClosingWithoutSaving) {
    open_page(72, QStringLiteral("details=one"));
    const studio::StudioContext context = reader_context(fast_clock);
    ASSERT_TRUE(studio::open_existing_language_metadata_editor(context, page_, row_of("fr"), QStringLiteral("French")));
    EXPECT_TRUE(field_truth(studio::set_deep_metadata_field(page_, QStringLiteral("title"), QString(120, u'T')), "ok"));
    EXPECT_EQ(studio::metadata_editor_validation_messages(page_), QStringList{QStringLiteral("Title is too long")});
    // No field scores for a kind when none shows: nothing is written.
    studio::close_metadata_editor(context, page_);
    EXPECT_TRUE(actions().contains(QStringLiteral("cancel")));
    EXPECT_TRUE(actions().contains(QStringLiteral("discard")));
    EXPECT_EQ(surface(context), QStringLiteral("none"));
    const Json missing = studio::set_deep_metadata_field(page_, QStringLiteral("title"), QStringLiteral("x"));
    EXPECT_EQ(missing, Json({{"ok", false}, {"reason", "field_not_found"}, {"bestScore", 0}}));
    // Nothing to close: no click.
    const int before = actions().size();
    studio::close_metadata_editor(context, page_);
    EXPECT_EQ(actions().size(), before);
    // The published wait gives up when the cell never fills.
    EXPECT_FALSE(studio::wait_metadata_published(context, page_, QStringLiteral("French"), QStringLiteral("fr"), 1.0));
    // A snapshot keeps the editor record and masks a key in the message.
    studio::capture_metadata_dom_snapshot(context, page_, QStringLiteral("pk-72"), QStringLiteral("fr"), QStringLiteral("French"),
                                          QStringLiteral("fill_failed"), QStringLiteral("key sk-abcdefghijklmnopqrstuvwx1234"));
    QFile metadata(context.diagnostics_dir + QStringLiteral("/metadata_dom_last/metadata.json"));
    ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
    const Json written = parse_json_utf8(metadata.readAll().toStdString());
    EXPECT_EQ(written.at("stage"), "fill_failed");
    EXPECT_THAT(written.at("message").get<std::string>(), ::testing::Not(::testing::HasSubstr("abcdefghijklmnop")));
    EXPECT_TRUE(written.contains("editor"));
    EXPECT_TRUE(QFile::exists(context.diagnostics_dir + QStringLiteral("/metadata_dom_last/page.png")));
}

TEST_F(EditorBrowserTest, DialogAndExactButtonFinders) {
    open_page(73, QStringLiteral("details=one&lang=ru"));
    const studio::StudioContext context = reader_context(fast_clock);
    EXPECT_FALSE(studio::visible_dialog_containing(page_).has_value());
    ASSERT_TRUE(studio::open_language_details_dialog(context, page_, row_of("fr"), QStringLiteral("French")).has_value());
    EXPECT_TRUE(studio::visible_dialog_containing(page_, QStringLiteral("  НАЗВАНИЕ   и\u00a0описание ")).has_value());
    EXPECT_FALSE(studio::visible_dialog_containing(page_, QStringLiteral("uploaded subtitles")).has_value());
    // The first label that has a visible, enabled button wins; labels match whole, in any case.
    const std::optional<playwright::Locator> close = studio::visible_exact_button(page_, {QStringLiteral("Discard"), QStringLiteral("закрыть")});
    ASSERT_TRUE(close);
    EXPECT_EQ(close->inner_text(), QStringLiteral("Закрыть"));
    EXPECT_FALSE(studio::visible_exact_button(page_, {QStringLiteral("Закры")}).has_value());
    EXPECT_FALSE(studio::visible_exact_button(page_, {}).has_value());
    // A row without any click target, and a cancelled run: no dialog, each with its own line.
    log->clear();
    EXPECT_FALSE(studio::open_language_details_dialog(context, page_, row_of("xx"), QStringLiteral("Nothing")).has_value());
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE DETAILS OPEN FAILED | language=Nothing | no clickable target")).size(), 1);
    cancel_.set();
    EXPECT_FALSE(studio::open_language_details_dialog(context, page_, row_of("fr"), QStringLiteral("French")).has_value());
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE DETAILS OPEN ABORTED BY USER | language=French")).size(), 1);
    // Publishing with the run cancelled touches nothing.
    EXPECT_FALSE(studio::click_metadata_publish(context, page_));
    EXPECT_TRUE(log->with_prefix(QStringLiteral("METADATA PUBLISH")).isEmpty());
}

TEST_F(EditorBrowserTest, CaptionEditorUploadControlAndEmptySubtitlesWarning) {
    // The caption editor: its visible upload control by label, the disabled one passed over.
    open_page(74, QStringLiteral("captions=editor"));
    ASSERT_TRUE(studio::visible_dialog_containing(page_, QStringLiteral("subtitles")).has_value());
    const std::optional<playwright::Locator> upload = studio::visible_exact_button(page_, {QStringLiteral("upload FILE")});
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->get_attribute(QStringLiteral("id")), QStringLiteral("upload-button"));
    upload->click();
    EXPECT_TRUE(actions().contains(QStringLiteral("upload:true")));
    // The warning that the subtitles are empty, found by its text whatever the case and spacing.
    open_page(75, QStringLiteral("captions=empty&lang=ru"));
    const std::optional<playwright::Locator> warning = studio::visible_dialog_containing(page_, QStringLiteral("ЭТИ  субтитры\nпусты"));
    ASSERT_TRUE(warning);
    EXPECT_FALSE(studio::visible_exact_button(page_, {QStringLiteral("Продолжить ещё")}).has_value());
    const std::optional<playwright::Locator> go_on = studio::visible_exact_button(page_, {QStringLiteral("Продолжить")});
    ASSERT_TRUE(go_on);
    go_on->click();
    EXPECT_TRUE(actions().contains(QStringLiteral("continue")));
}

}  // namespace
}  // namespace vorlenta::testing
