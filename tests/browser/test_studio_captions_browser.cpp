// The subtitle controls of Studio's translations page in Debian's chromium on the caption fixture
// pages: the subtitle cell's state and whether a track reads published (a draft never does), the
// uploaded-subtitles add control of the details dialog and its closing, the caption editor's
// closing and the false empty-subtitles warning, the publish loop over its ways and outcomes, and
// the upload of an SRT file through a file chooser, a with-timing step or the page's file input.

#include <QFile>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/runs/captions/source_srt_commands.h"
#include "core/studio/captions/caption_auto_translate.h"
#include "core/studio/captions/caption_controls.h"
#include "core/studio/captions/caption_publish.h"
#include "core/studio/captions/caption_upload.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/subtitles/srt_document.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Carries the two things these tests share: the address of a fixture page whose content is a JSON
// spec in the query, and the video that the spec belongs to. A test describes rows, dialog and
// editor in the spec, drives the page through the studio functions, then checks what the page
// recorded in the browser and what the fixture server recorded for video_.
class CaptionsBrowserTest : public StudioReaderTest {
protected:
    // The video that the server checks ask about. page_path moves it, so it names the video of the
    // last address built, which need not be the page now in front.
    QString video_ = caption_fixture_video(1);

    // Builds the address and, as a side effect, switches video_ to the given video. Call it before
    // set_caption_track or a server count that uses video_, or those would touch the previous
    // case's video. The spec is percent-encoded because JSON quotes, braces, spaces and non-ASCII
    // labels cannot stand raw in a query; the encoded form is plain ASCII, which is why fromLatin1
    // is enough.
    QString page_path(int video, const Json& spec) {
        video_ = caption_fixture_video(video);
        return QStringLiteral("/video/%1/translations?spec=").arg(video_) +
               QString::fromLatin1(QUrl::toPercentEncoding(from_utf8(dump_json(spec))));
    }
    // Leaves video_ on the opened video, so server checks can follow directly.
    void open_spec(int video, const Json& spec) { open(page_path(video, spec)); }
    // A locator is looked up only when it is used, so asking for a code with no row is no error
    // here: count() gives 0 and the readers under test must cope with it.
    playwright::Locator row(const char* code) {
        return page_->locator(QStringLiteral("ytgn-video-translation-row[data-language-code='%1']").arg(QLatin1String(code)));
    }
    // The list lives in the page's window and goes with the document, so it must be read before
    // the next navigation. Entries also pile up while one page stays open, which matters where
    // several steps share a page.
    QStringList actions() {
        QStringList out;
        for (const Json& action : run(QStringLiteral("() => window.fixtureActions"))) out.append(from_utf8(action.get<std::string>()));
        return out;
    }
    // For scripts run only for their effect on the page; the result is dropped.
    void call(const char* script) { run(QString::fromLatin1(script)); }
    // Another Studio page, off the translations page.
    void leave() {
        // Waits for the load event, so the next step starts from a finished page that has no
        // translations table.
        page_->goto_url(url(QStringLiteral("/channel/UCfixtureChannel01")), {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
    }
    // The French row that most specs start from. Keys in extra win over the defaults, since update
    // overwrites: {"cell", "none"} adds a cell kind, while a "code" in extra would replace "fr".
    static Json french(const Json& extra = Json::object()) {
        Json row{{"code", "fr"}, {"name", "French"}};
        row.update(extra);
        return row;
    }
};

// Reads thirteen kinds of subtitle cell from a single page load. Two separate answers are checked
// for each row: what the cell offers (a track, an add button or nothing readable) and whether the
// track counts as published. A row can have a track and still not be published, as c2 and c4 do.
TEST_F(CaptionsBrowserTest, SubtitleCellStatesAndPublishedReading) {
    struct Case {
        const char* code;
        Json row;
        const char* state;
        const char* element;  // "cell", "button" or "" (none)
        bool published;
    };
    // The pairs worth keeping apart: c3 reads published from upper-case Russian text, so letter
    // case must not matter; d4 holds the word "published" twice and still reads false, so a plain
    // substring search would break it. In c8 to d2 the state is unknown although the cell itself
    // is returned; only d3 returns no element at all.
    const std::vector<Case> cases{
        {"c1", {{"cell", "published"}}, "exists", "cell", true},
        {"c2", {{"cell", "draft"}}, "exists", "cell", false},
        {"c3", {{"cell", "published"}, {"publishedText", "ОПУБЛИКОВАНО"}}, "exists", "cell", true},
        {"c4", {{"cell", "editonly"}}, "exists", "cell", false},
        {"c5", {{"cell", "classonly"}}, "exists", "cell", true},
        {"c6", {{"cell", "add"}}, "add", "button", false},
        {"c7", {{"cell", "aria"}}, "add", "button", false},
        {"c8", {{"cell", "blank"}}, "unknown", "cell", false},
        {"c9", {{"cell", "ariadisabled"}}, "unknown", "cell", false},
        {"d1", {{"cell", "two"}}, "unknown", "cell", false},
        {"d2", {{"cell", "none"}}, "unknown", "cell", false},
        {"d3", {{"cell", "nocell"}}, "unknown", "", false},
        {"d4", {{"cell", "published"}, {"publishedText", "Not published yet (unpublished)"}}, "exists", "cell", false},
    };
    Json rows = Json::array();
    // The codes are made up and differ per case because row() finds a row by its code. The entry
    // is a copy, so the table of cases stays as written for the second loop.
    for (const Case& c : cases) {
        Json entry = c.row;
        entry["code"] = c.code;
        entry["name"] = std::string("Language ") + c.code;
        rows.push_back(entry);
    }
    open_spec(1, Json{{"rows", rows}});
    const studio::StudioContext context = reader_context(fake_clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The element is optional and belongs to the state: for "add" it is the button to press,
        // for the other states the cell, if there is one.
        const auto [state, element] = studio::captions_cell_state(context, row(c.code));
        EXPECT_EQ(state, QLatin1String(c.state));
        // Reduces the element to the word used in the table. No element gives the empty string
        // (d3), a BUTTON tag gives "button" (c6, c7), and any other tag counts as "cell". HTML
        // documents report tagName in capitals, hence the upper-case comparison.
        const QString kind = !element ? QString()
                             : element->evaluate(QStringLiteral("e => e.tagName")).get<std::string>() == "BUTTON"
                                 ? QStringLiteral("button")
                                 : QStringLiteral("cell");
        EXPECT_EQ(kind, QLatin1String(c.element));
        // Asked separately from the state, since "exists" alone does not settle it: c1 and c2
        // share state and element and differ only here.
        EXPECT_EQ(studio::caption_row_is_published(context, row(c.code)), c.published);
    }
    // A row that is gone reads as not published.
    EXPECT_FALSE(studio::caption_row_is_published(context, row("zz")));
}

// Checks both ways of finding the dialog's add button: by known selectors, which leave a log line,
// and by the text of the subtitles label and the button's word, which leave none. A found button
// is then pressed, so a wrong match would show up as a missing action or an editor that stays
// closed.
TEST_F(CaptionsBrowserTest, AddControlOfUploadedSubtitlesInTheDialog) {
    struct Case {
        Json dialog;
        const char* lang;
        bool found;
        const char* structural_selector;  // the logged selector, or ""
    };
    // The label cases mark the limits of the text match. Case and repeated spaces are ignored
    // ("UPLOADED    subtitles" is found), but the whole text must match: "Uploaded subtitles (2)"
    // and the word "Add subtitles" are not. The levels value bounds the search, with 8 still found
    // and 9 not.
    const std::vector<Case> cases{
        {{{"add", "structural"}}, "en", true, "#language-details-text-button-subtitles button"},
        {{{"add", "structural-disabled"}}, "en", true, ".manual-subtitles-row .language-details-actions button"},
        {{{"add", "label"}}, "en", true, ""},
        {{{"add", "label"}, {"label", "UPLOADED    subtitles"}, {"levels", 3}}, "en", true, ""},
        {{{"add", "label"}, {"label", "Uploaded subtitles (2)"}}, "en", false, ""},
        {{{"add", "label"}}, "ru", true, ""},
        {{{"add", "label"}, {"label", "字幕"}}, "ja", true, ""},
        {{{"add", "label"}, {"word", "Add subtitles"}}, "en", false, ""},
        {{{"add", "label"}, {"word", "ADD"}}, "en", true, ""},
        {{{"add", "label"}, {"levels", 8}}, "en", true, ""},
        {{{"add", "label"}, {"levels", 9}}, "en", false, ""},
        {{{"add", "label"}, {"twin", true}}, "en", true, ""},
    };
    // A separate video per case, from 2 for the first to 13 for the twelfth.
    int video = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(dump_json(c.dialog) + " " + c.lang);
        // The selector lines are compared below as a complete list, so a line left from an earlier
        // case would fail the label cases, which expect none.
        log->clear();
        // A row without an add control of its own, so that only the dialog's can be found.
        open_spec(video++, Json{{"lang", c.lang}, {"rows", Json::array({french({{"cell", "none"}})})}, {"dialog", c.dialog}});
        // The dialog is opened by the page's own script rather than through the row, so the case
        // depends on the button search alone.
        call("() => window.fixtureOpenDialog('fr')");
        const studio::StudioContext context = reader_context(fake_clock);
        // last() takes the newest dialog element in document order, should the page hold more than
        // one.
        const std::optional<playwright::Locator> button =
            studio::find_subtitles_add_button(context, page_->locator(QStringLiteral("ytgn-language-dialog")).last());
        // A mismatch ends the whole test here, so the click below is reached only with the outcome
        // that the case expects.
        ASSERT_EQ(button.has_value(), c.found);
        const QStringList structural = log->with_prefix(QStringLiteral("CAPTION ADD FOUND STRUCTURALLY | selector="));
        // Tests the first character: an empty string begins with the terminator, which is false,
        // so "" means that no structural line may be logged.
        if (*c.structural_selector)
            EXPECT_EQ(structural, QStringList{QStringLiteral("CAPTION ADD FOUND STRUCTURALLY | selector=") +
                                              QLatin1String(c.structural_selector)});
        else
            EXPECT_TRUE(structural.isEmpty());
        // In the cases without a button the empty result was the whole check.
        if (!button) continue;
        // Pressing it proves that the locator points at the working control, which the has_value
        // check alone cannot show.
        button->click();
        EXPECT_THAT(actions(), Contains("dialog-add"));
        EXPECT_TRUE(studio::caption_editor_is_visible(page_));
    }
}

// Covers closing from the least to the most difficult: no dialog, a dialog with a cancel button,
// an editor that asks about discarding changes, and a dialog that has no close control.
TEST_F(CaptionsBrowserTest, ClosingTheDetailsDialogAndTheEditor) {
    // Russian first: the same page serves the "ru" pass of the loop below, so it carries the
    // discard question from the start.
    open_spec(20, Json{{"lang", "ru"}, {"rows", Json::array({french()})}, {"editor", {{"discard", true}}}});
    const studio::StudioContext context = reader_context(fake_clock);
    // No dialog: nothing is pressed.
    EXPECT_FALSE(studio::close_language_details_dialog(context, page_));
    // A stray Escape with no dialog open could close something else on the page, so the false
    // result must come without a key press.
    EXPECT_THAT(actions(), Not(Contains("escape")));
    call("() => window.fixtureOpenDialog('fr')");
    // The language name passed here is used for the log line checked below; the later call without
    // a name closes a dialog as well.
    EXPECT_TRUE(studio::close_language_details_dialog(context, page_, QStringLiteral("French")));
    EXPECT_THAT(actions(), Contains("dialog-cancel"));
    EXPECT_EQ(log->with_prefix(QStringLiteral("LANGUAGE DETAILS CLOSE | language=French | selector=.ytgn-language-dialog-cancel button"))
                  .size(),
              1);

    // The editor's close button, Escape, and the whole-name discard button of the page's language
    // ("Выйти", not the longer one; "Discard changes", not "Keep editing").
    EXPECT_FALSE(studio::caption_editor_is_visible(page_));
    // Both languages go through the same steps, because the discard button is recognised by its
    // words and those differ per page language.
    for (const char* lang : {"ru", "en"}) {
        SCOPED_TRACE(lang);
        // The Russian page is already open, so only the English pass loads a new one. The
        // std::string makes this a comparison of text; two char pointers would compare addresses.
        if (lang != std::string("ru")) open_spec(14, Json{{"lang", lang}, {"rows", Json::array({french()})}, {"editor", {{"discard", true}}}});
        call("() => window.fixtureOpenEditor('fr')");
        EXPECT_TRUE(studio::caption_editor_is_visible(page_));
        // Returns nothing, so the outcome is read from the page: the editor is gone, the discard
        // button was pressed and its lookalike was not.
        studio::close_caption_editor(context, page_);
        EXPECT_FALSE(studio::caption_editor_is_visible(page_));
        EXPECT_THAT(actions(), Contains("editor-close"));
        EXPECT_THAT(actions(), Contains("discard"));
        EXPECT_THAT(actions(), Not(Contains("discard-wrong")));
    }

    // A dialog without close controls goes by Escape.
    open_spec(21, Json{{"rows", Json::array({french()})}, {"dialog", {{"close", false}}}});
    call("() => window.fixtureOpenDialog('fr')");
    // True here means that the dialog went away, not that a button was found: this one is closed
    // by the key alone.
    EXPECT_TRUE(studio::close_language_details_dialog(context, page_));
    EXPECT_THAT(actions(), Contains("escape"));
    // Checks the page itself beside the return value, since an Escape that was sent but ignored
    // would still be in the action list.
    EXPECT_EQ(page_->locator(QStringLiteral("ytgn-language-dialog")).count(), 0);
}

// Studio can warn that subtitles are empty when they are not. The handler must press Continue with
// real pointer input and tell its caller to publish again, even when the warning does not visibly
// go away. Only a stop turns that answer into false.
TEST_F(CaptionsBrowserTest, EmptySubtitlesWarningIsContinued) {
    struct Case {
        const char* mode;
        const char* line;
    };
    // In "stay" the dialog remains, and the log line says so, yet the loop below expects true for
    // it as for the others: the caller is meant to publish again either way.
    const std::vector<Case> cases{{"dismiss", "EMPTY SUBTITLES WARNING | dialog dismissed"},
                                  {"stay", "EMPTY SUBTITLES WARNING | dismissal not confirmed; republish anyway"},
                                  {"bare", "EMPTY SUBTITLES WARNING | dialog dismissed"},
                                  // Continue answers a real pointer only: a script's click() would leave the warning up.
                                  {"mouse", "EMPTY SUBTITLES WARNING | dialog dismissed"}};
    int video = 22;
    ScaledClock clock(10.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        log->clear();
        open_spec(video++, Json{{"rows", Json::array({french()})}, {"editor", {{"warning", c.mode}}}});
        const studio::StudioContext context = reader_context(clock);
        // With no warning on the page the handler must do nothing and say false, otherwise a
        // caller would count a recovery that never took place.
        EXPECT_FALSE(studio::continue_after_empty_subtitles_warning(context, page_));
        // This click comes from a script on purpose: it only brings the warning up. The pointer
        // rule under test concerns the Continue button.
        call("() => { window.fixtureOpenEditor('fr'); document.querySelector('#publish-button').click(); }");
        // Makes sure that the warning is really up; without it, a false from the next call could
        // not be told from a warning that never appeared.
        ASSERT_TRUE(studio::find_empty_subtitles_warning(context, page_).has_value());
        QStringList stages;
        EXPECT_TRUE(studio::continue_after_empty_subtitles_warning(context, page_, [&](const QString& m) { stages << m; }));
        EXPECT_THAT(actions(), Contains("continue"));
        // The page records this action for a click that did not come from real input, so its
        // absence shows that no scripted click was used as a shortcut.
        EXPECT_THAT(actions(), ::testing::Not(Contains("continue-untrusted")));
        EXPECT_EQ(log->with_prefix(QLatin1String(c.line)).size(), 1);
        EXPECT_EQ(log->with_prefix(QStringLiteral("EMPTY SUBTITLES WARNING | Continue clicked | method=playwright-locator")).size(), 1);
        // An exact list rather than a contains check: the user is told once per warning, not once
        // per wait step.
        EXPECT_EQ(stages, QStringList{QStringLiteral("YouTube ошибочно считает субтитры пустыми. Нажимаю «Продолжить» и повторяю публикацию…")});
    }
    // A cancel during the dismissal wait.
    open_spec(video++, Json{{"rows", Json::array({french()})}, {"editor", {{"warning", "stay"}}}});
    // The same "stay" warning that gave true in the loop. Only the stop set on the next line
    // differs, so the false result can come from nothing else.
    call("() => { window.fixtureOpenEditor('fr'); document.querySelector('#publish-button').click(); }");
    cancel_.set();
    EXPECT_FALSE(studio::continue_after_empty_subtitles_warning(reader_context(clock), page_));
}

// Runs the publish loop through each way of finding the button and each way that Studio can answer
// a click. It checks three accounts of the same event against each other: the function's result
// with its failure reason, the log with its click count, and the server's number of publications.
TEST_F(CaptionsBrowserTest, PublishLoopWaysAndOutcomes) {
    struct Case {
        Json editor;
        const char* cell;
        bool published;
        int attempts;  // clicks logged
        const char* last_line;
    };
    // Four clicks is the most the loop makes. With "clicks" 2 the page needs two presses, so
    // attempts=2; "dismiss" also takes two, because the first press only raises the warning.
    // "draft" and "close-only" stop after one click, since the editor has closed and there is
    // nothing left to press, while "draft-stays" keeps the editor and uses up all four.
    const std::vector<Case> cases{
        {{{"way", "selector"}}, "add", true, 1, "CAPTION PUBLISH VERIFIED | editor_closed=true | attempts=1 | warnings=0"},
        {{{"way", "label"}, {"clicks", 2}}, "add", true, 2, "CAPTION PUBLISH VERIFIED | editor_closed=true | attempts=2"},
        {{{"way", "row"}}, "rowpublish", true, 1, "CAPTION PUBLISH VERIFIED | editor_closed=true | attempts=1"},
        {{{"way", "deep"}, {"clicks", 4}, {"delayMs", 100}}, "add", true, 4, "CAPTION PUBLISH VERIFIED | editor_closed=true | attempts=4"},
        {{{"warning", "dismiss"}}, "add", true, 2, "CAPTION PUBLISH VERIFIED | editor_closed=true | attempts=2 | warnings=1"},
        {{{"warning", "always"}}, "add", false, 4, "EMPTY SUBTITLES WARNING | recovery limit reached"},
        {{{"result", "never"}}, "add", false, 4, "CAPTION PUBLISH FAILED | attempts=4 | warning_recoveries=0"},
        // A track left as a draft, or an editor closed without publishing, is not published.
        {{{"result", "draft"}}, "add", false, 1, "CAPTION PUBLISH FAILED | attempts=1 | warning_recoveries=0"},
        {{{"result", "close-only"}}, "add", false, 1, "CAPTION PUBLISH FAILED | attempts=1 | warning_recoveries=0"},
        // Every click saves a draft and the editor stays: four clicks, nothing published.
        {{{"result", "draft-stays"}}, "add", false, 4, "CAPTION PUBLISH FAILED | attempts=4 | warning_recoveries=0"},
    };
    int video = 30;
    // Slow enough that four clicks fit the publish budget on a loaded machine.
    FastClock clock(20.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(dump_json(c.editor));
        log->clear();
        // The row's cell kind is part of the case: in the "row" way the publish control sits in
        // the table row rather than in the editor.
        open_spec(video++, Json{{"rows", Json::array({french({{"cell", c.cell}})})}, {"editor", c.editor}});
        call("() => window.fixtureOpenEditor('fr')");
        QStringList stages;
        const studio::StudioContext context = reader_context(clock);
        // The out parameter tells the caller why publishing failed, which the bool cannot. It must
        // stay None on success, as checked below.
        studio::CaptionPublishFailure failure = studio::CaptionPublishFailure::None;
        // The row is given directly, so the name and code that follow the stage callback are left
        // empty. The last call of this test does the reverse.
        EXPECT_EQ(studio::click_publish_after_auto_translate(context, page_, row("fr"), [&](const QString& m) { stages << m; }, {}, {},
                                                            &failure),
                  c.published);
        // value() with a default covers the cases that have no "warning" key, where indexing the
        // const object would not be allowed.
        const bool warnings = c.editor.value("warning", std::string()) == "always";
        // Two kinds of failure are kept apart: repeated empty-subtitles warnings, and everything
        // else that Studio did not confirm, a leftover draft and a closed editor included. The
        // upload and translation messages differ along the same line.
        EXPECT_EQ(failure, c.published ? studio::CaptionPublishFailure::None
                           : warnings  ? studio::CaptionPublishFailure::EmptyWarnings
                                       : studio::CaptionPublishFailure::Unconfirmed);
        // The last warning is closed, not continued: nothing is left over the editor.
        EXPECT_FALSE(studio::find_empty_subtitles_warning(context, page_).has_value());
        // Cancel is pressed only after the last permitted warning. In the "dismiss" case the
        // single warning is continued, so the action must be absent there.
        EXPECT_EQ(actions().contains(QStringLiteral("warning-cancel")), warnings);
        EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION PUBLISH CLICK | ")).size(), c.attempts);
        // The expected line is a prefix that must occur exactly once. On a mismatch the complete
        // log is printed, since the line that was written instead usually explains the failure.
        EXPECT_EQ(log->with_prefix(QLatin1String(c.last_line)).size(), 1) << log->with_prefix(QString()).join(u'\n').toStdString();
        // Repeated clicks must not publish twice: even the case that needs four clicks leaves a
        // count of 1.
        EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), c.published ? 1 : 0);
        // The count of 0 cannot tell "nothing saved" from "saved as a draft", so the track itself
        // is read for this case.
        if (c.editor.value("result", std::string()) == "draft-stays") {
            EXPECT_EQ(caption_track(server(), video_, QStringLiteral("fr")), "draft");
        }
        // Picks the two cases with a "clicks" key by looking for the word in the dumped JSON. The
        // warning and "never" cases also reach a second click, but their messages to the user are
        // not checked here.
        if (c.attempts >= 2 && QString::fromStdString(dump_json(c.editor)).contains(QLatin1String("clicks"))) {
            EXPECT_THAT(stages, Contains(QStringLiteral("Повторяю публикацию субтитров, попытка 2…")));
        }
    }
    // Editor gone and nothing to click while the row reads published: verified without a click.
    log->clear();
    // The track is set before the page is opened, so that the table is drawn with it.
    set_caption_track(server(), caption_fixture_video(40), QStringLiteral("fr"), QStringLiteral("published"));
    open_spec(40, Json{{"rows", Json::array({french()})}});
    // No row locator is passed, so the language has to be found from its name and code, and the
    // published row is enough for a true result.
    EXPECT_TRUE(studio::click_publish_after_auto_translate(reader_context(clock), page_, std::nullopt, {}, QStringLiteral("French"),
                                                          QStringLiteral("fr")));
    EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION PUBLISH VERIFIED WITHOUT NEW CLICK")).size(), 1);
}

// Follows a file from disk to the fixture server through three kinds of upload control, then the
// cases where nothing may be sent: an existing track, a file with the wrong extension and a
// control that opens no file choice.
TEST_F(CaptionsBrowserTest, UploadOfAnSrtFileIntoALanguage) {
    // The upper-case extension is deliberate: the check on the file name must ignore letter case.
    const QString srt = state_.file(QStringLiteral("fr.SRT"));
    write_bytes(srt, fixture_valid_srt());
    struct Case {
        Json editor;
        bool row_add;
        const char* way;  // the action the page saw
    };
    // The last column names an action that proves the path taken: the editor opened from the row,
    // the dialog's add button used when the row has none, and an upload control that did nothing,
    // so the file had to go through the page's input.
    const std::vector<Case> cases{{{{"upload", "chooser"}}, true, "editor-open:fr"},
                                  {{{"upload", "timing"}}, false, "dialog-add"},
                                  {{{"upload", "input"}, {"panel", "late"}}, true, "upload-nothing"}};
    int video = 41;
    SystemClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(dump_json(c.editor));
        // Progress is checked per case below, so records of the previous upload must go first.
        record = {};
        const QString path = page_path(video++, Json{{"rows", Json::array({french({{"rowAdd", c.row_add}})})}, {"editor", c.editor}});
        // The number was already advanced when the path was built, so the first case gives 42 - 42
        // = 0 and the second 43 - 42 = 1.
        const int index = video - 42;
        // Only the first case starts on the translations page. The others start elsewhere, so the
        // upload has to navigate by itself, and the message about returning to the languages page
        // must appear for exactly those.
        if (index == 0)
            open(path);  // already on the translations page
        else
            leave();
        const studio::StudioContext context = reader_context(clock);
        // The 3 and 6 are the position and total shown to the user; each progress record must
        // carry them unchanged.
        const auto [status, message] =
            studio::upload_srt_to_language(context, page_, url(path), QStringLiteral("fr"), QStringLiteral("French"), srt, 3, 6);
        EXPECT_EQ(status, QStringLiteral("done")) << message.toStdString();
        EXPECT_EQ(message, QStringLiteral("SRT загружен и опубликован."));
        EXPECT_THAT(actions(), Contains(QLatin1String(c.way)));
        // Compares whole contents, so a file that was cut short or re-encoded on the way would
        // fail although the status says done.
        EXPECT_EQ(caption_uploaded(server(), video_, QStringLiteral("fr")), fixture_valid_srt());
        EXPECT_EQ(caption_track(server(), video_, QStringLiteral("fr")), QStringLiteral("published"));
        EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), 1);
        QStringList messages;
        for (const Json& progress : record.progress) {
            EXPECT_EQ(progress["current"], 3);
            EXPECT_EQ(progress["total"], 6);
            messages << from_utf8(progress["message"].get<std::string>());
        }
        // Ties the message to a real navigation: a user who is already on the page must not be
        // told of a return.
        EXPECT_EQ(messages.contains(QStringLiteral("Возвращаюсь на страницу языков…")), index != 0);
        EXPECT_THAT(messages, Contains(QStringLiteral("Проверяю импорт и публикую субтитры…")));
    }

    // An existing track, published or draft, is never replaced.
    for (const char* track : {"published", "draft"}) {
        // Both kinds of track must block the upload: replacing a draft would destroy somebody's
        // unfinished work just as replacing a published track would.
        SCOPED_TRACE(track);
        leave();
        // Must come before set_caption_track, which uses the video_ that this call selects.
        const QString path = page_path(video++, Json{{"rows", Json::array({french()})}});
        set_caption_track(server(), video_, QStringLiteral("fr"), QLatin1String(track));
        // Without position and total, as a caller outside a numbered run would call it.
        const auto [status, message] = studio::upload_srt_to_language(reader_context(clock), page_, url(path), QStringLiteral("fr"),
                                                                      QStringLiteral("French"), srt);
        // "already" is a status of its own: nothing was done, but nothing failed either.
        EXPECT_EQ(status, QStringLiteral("already"));
        // A draft is kept, but it is called a draft.
        EXPECT_EQ(message, track == std::string("draft") ? QString::fromUtf8(studio::CAPTION_DRAFT_MESSAGE)
                                                         : QStringLiteral("Субтитры уже существуют; перезапись запрещена."));
        // The server has received no file, so the refusal came before the upload and not after it.
        EXPECT_TRUE(caption_uploaded(server(), video_, QStringLiteral("fr")).isEmpty());
    }

    // A file of another kind is refused once the editor is open, before its upload control is pressed.
    const QString text_file = state_.file(QStringLiteral("fr.txt"));
    // The bytes are valid SRT, so the refusal can only come from the extension.
    write_bytes(text_file, fixture_valid_srt());
    leave();
    const QString path = page_path(video++, Json{{"rows", Json::array({french()})}});
    // Caught by hand rather than with EXPECT_THROW because the message is compared as well,
    // including the path that it ends with.
    try {
        studio::upload_srt_to_language(reader_context(clock), page_, url(path), QStringLiteral("fr"), QStringLiteral("French"),
                                       text_file);
        // Reached only when the call returns normally; without it, a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const SrtValidationError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("SRT-файл не найден: ") + text_file);
    }
    // Shows how far the call went: the editor was open, and still no file reached the server.
    EXPECT_THAT(actions(), Contains("editor-open:fr"));
    EXPECT_TRUE(caption_uploaded(server(), video_, QStringLiteral("fr")).isEmpty());

    // An upload control that opens nothing and no file input.
    leave();
    // Differs from the "input" case above, where the file input on the page rescued the upload.
    // With neither a chooser nor an input there is nothing to hand the file to, so the call must
    // throw instead of returning a status.
    const QString bare = page_path(video++, Json{{"rows", Json::array({french()})}, {"editor", {{"upload", "none-input"}}}});
    try {
        studio::upload_srt_to_language(reader_context(clock), page_, url(bare), QStringLiteral("fr"), QStringLiteral("French"), srt);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("YouTube Studio не открыл выбор файла SRT."));
    }
}

// The driver announces a chooser only after it has asked the page about the chooser's input, which
// can come after the click's own answer. With pauses that take no real time, the upload still goes
// through the chooser the click opened, not the page's file input.
TEST_F(CaptionsBrowserTest, AChooserAnnouncedAfterTheClicksAnswerStillTakesTheFile) {
    const QString srt = state_.file(QStringLiteral("fr.srt"));
    write_bytes(srt, fixture_valid_srt());
    SystemClock clock;
    // Only the choosing step gets this clock. Opening the editor needs real pauses for the page to
    // load and draw, so it keeps the system clock.
    FakeClock instant;
    // Which message arrives first is a matter of timing, so one good run proves little; five fresh
    // pages make a wrong order more likely to show.
    for (int video = 95; video < 100; ++video) {
        SCOPED_TRACE(video);
        leave();
        const QString path = page_path(video, Json{{"rows", Json::array({french({{"rowAdd", true}})})}, {"editor", {{"upload", "chooser"}}}});
        // The first half of the upload on its own. Splitting it here lets the two halves run on
        // different clocks.
        const studio::CaptionEditorOpening opening = studio::open_caption_editor_for_upload(
            reader_context(clock), page_, url(path), QStringLiteral("fr"), QStringLiteral("French"));
        // The next call needs an open editor, so any other status ends the test with the message
        // that explains it.
        ASSERT_EQ(opening.status, QStringLiteral("ready")) << opening.message.toStdString();
        studio::choose_srt_file_in_editor(reader_context(instant), page_, srt);
        // The page's change handler records the file within the driver's call.
        EXPECT_THAT(actions(), Contains(QStringLiteral("file:fr.srt")));
    }
}

// A publication can be confirmed after the publish loop has given up. The upload must then look
// again before it reports failure, on the page in front if that is enough and on a fresh load if
// not, and must not publish a second time.
TEST_F(CaptionsBrowserTest, AnUploadThatStudioConfirmsAfterTheBudgetIsReadAgain) {
    const QString srt = state_.file(QStringLiteral("fr.srt"));
    write_bytes(srt, fixture_valid_srt());
    struct Case {
        Json editor;
        const char* status;
        const char* message;
        int reloads;
    };
    // The last column counts loads made by the call itself. A table that already shows the track
    // costs none; a stale table or a failure costs exactly one, so a failure is reported only
    // after a fresh page has been read.
    const std::vector<Case> cases{
        // Studio lands the publication as its editor is closed.
        {{{"result", "late"}}, "done", "SRT загружен; YouTube Studio подтвердил публикацию позже обычного.", 0},
        // Studio closes the editor at once and its table shows the track only on a fresh page.
        {{{"result", "late"}, {"lateClose", true}, {"stale", true}}, "done",
         "SRT загружен; YouTube Studio подтвердил публикацию позже обычного.", 1},
        // Studio lands the publication as this call closes the editor, and its table shows the
        // track only on a fresh page.
        {{{"result", "late"}, {"stale", true}}, "done", "SRT загружен; YouTube Studio подтвердил публикацию позже обычного.", 1},
        // The editor this call closed is read again on a fresh page before the upload is given up.
        {{{"result", "never"}}, "failed", "SRT выбран, но публикация не была подтверждена YouTube Studio.", 1},
        {{{"warning", "always"}, {"modal", true}}, "failed",
         "SRT выбран, но YouTube Studio раз за разом предупреждал о пустых субтитрах; публикация не подтверждена.", 1},
    };
    int video = 15;
    FastClock clock(40.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(dump_json(c.editor));
        // A copy, because the upload way is added to it and the const case must stay as written.
        Json editor = c.editor;
        editor["upload"] = "input";  // no file chooser to wait for in real time
        const QString path = page_path(video++, Json{{"rows", Json::array({french()})}, {"editor", editor}});
        open(path);
        // Taken after the test's own visit, so the difference below holds only the loads made by
        // the upload.
        const int loads = caption_page_loads(server(), video_);
        const auto [status, message] =
            studio::upload_srt_to_language(reader_context(clock), page_, url(path), QStringLiteral("fr"), QStringLiteral("French"), srt);
        EXPECT_EQ(status, QLatin1String(c.status));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        // The late case has to end with a count of 1: a second publish after the late confirmation
        // would make it 2.
        EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), status == QLatin1String("done") ? 1 : 0);
        EXPECT_EQ(caption_page_loads(server(), video_) - loads, c.reloads);
        // Failed or not, the editor and the warning must be gone, or they would cover the table
        // for the next language.
        EXPECT_FALSE(studio::caption_editor_is_visible(page_));
        EXPECT_FALSE(studio::find_empty_subtitles_warning(reader_context(clock), page_).has_value());
    }
}

// A retry may find a track in Studio that the run itself put there. The memo passed between tries
// is what tells it apart from somebody else's: the same published track gives "done" with
// publish_started and "already" without it.
TEST_F(CaptionsBrowserTest, ARetryReadsTheTrackItsOwnPublishLeft) {
    struct Case {
        const char* track;  // in Studio before the call
        Json editor;
        bool publish_started;
        const char* status;
        const char* message;
        int publications;
    };
    // The last column counts publications made during the call. Where the track was set up as
    // published beforehand it stays 0, since set_caption_track does not count as one.
    const std::vector<Case> cases{
        // This run's publication landed: nothing is published again.
        {"published", Json::object(), true, "done", "YouTube Studio подтвердил публикацию субтитров при повторной проверке.", 0},
        // This run's draft is opened and published.
        {"draft", Json::object(), true, "done", "Черновик субтитров опубликован.", 1},
        {"draft", {{"result", "draft-stays"}}, true, "failed", "Субтитры остались черновиком: YouTube Studio не подтвердил их публикацию.",
         0},
        // A track that was there before is kept; a draft is called a draft.
        {"draft", Json::object(), false, "already", studio::CAPTION_DRAFT_MESSAGE, 0},
        {"published", Json::object(), false, "already", "Субтитры уже существуют.", 0},
    };
    int video = 60;
    FastClock clock(40.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.track) + dump_json(c.editor) + (c.publish_started ? " started" : ""));
        const QString path = page_path(video++, Json{{"rows", Json::array({french()})}, {"editor", c.editor}});
        set_caption_track(server(), video_, QStringLiteral("fr"), QLatin1String(c.track));
        open(path);
        // Fresh for each case, since it carries what earlier tries of one language have learned.
        studio::CaptionAttemptMemo memo;
        // Set directly to stand for an earlier try that had pressed publish.
        memo.publish_started = c.publish_started;
        const auto [status, message] = studio::translate_one_caption(reader_context(clock), page_, url(path), QStringLiteral("fr"),
                                                                     QStringLiteral("French"), 1, 1, {.memo = &memo});
        EXPECT_EQ(status, QLatin1String(c.status));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), c.publications);
        // Only the draft that was there before this run sets the flag. The run's own draft is
        // finished instead of being noted as foreign, so the two draft cases with publish_started
        // leave it false.
        EXPECT_EQ(memo.draft_found, !c.publish_started && c.track == std::string("draft"));
        EXPECT_FALSE(studio::caption_editor_is_visible(page_));
        // No case may start a new translation: that would write over the track which is already
        // there.
        EXPECT_THAT(actions(), Not(Contains("auto-translate")));
    }
}

// Here the open page is out of date: it was drawn before the track appeared, so its table still
// shows French without subtitles. Acting on it would add the language's subtitles again, so the
// call must read a fresh page first or, where it may not navigate, hand that task back.
TEST_F(CaptionsBrowserTest, AnUnreadPublishIsReadOnAFreshPageBeforeAnythingIsAdded) {
    struct Case {
        bool navigation;
        const char* status;
        const char* message;
        int loads;
    };
    const std::vector<Case> cases{
        {true, "done", "YouTube Studio подтвердил публикацию субтитров при повторной проверке.", 1},
        // A try that must stay on the page does nothing and leaves the fresh page to its caller.
        {false, studio::CAPTION_REREAD_STATUS, "own publish not yet read on a fresh page", 0},
    };
    int video = 66;
    FastClock clock(40.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.navigation ? "navigation" : "no navigation");
        const QString path = page_path(video++, Json{{"rows", Json::array({french()})}});
        open(path);
        // Studio took this run's publication after the page in front was drawn.
        set_caption_track(server(), video_, QStringLiteral("fr"), QStringLiteral("published"));
        // Counted after the first visit, so the allowed case gives 1 for its one reload and the
        // other gives 0.
        const int loads = caption_page_loads(server(), video_);
        studio::CaptionAttemptMemo memo;
        // Records the publish as the real publishing code would, through the function rather than
        // by setting the field.
        studio::note_publish_started(&memo);
        const auto [status, message] =
            studio::translate_one_caption(reader_context(clock), page_, url(path), QStringLiteral("fr"), QStringLiteral("French"), 1, 1,
                                          {.allow_page_navigation = c.navigation, .table_timeout_ms = 8000, .memo = &memo});
        EXPECT_EQ(status, QLatin1String(c.status));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(caption_page_loads(server(), video_) - loads, c.loads);
        // The debt is settled once a fresh page has been read. When navigation is not allowed it
        // stays in the memo, so the next try knows that it must reload before it does anything
        // else.
        EXPECT_EQ(memo.reread_pending, !c.navigation);
        EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), 0);
        // The stale table invites adding subtitles; an editor opened here would mean that the call
        // believed it.
        EXPECT_THAT(actions(), Not(Contains(QStringLiteral("editor-open:fr"))));
    }
}

// Takes one language through Studio's own translation from start to result, with the watchdog that
// surrounds the translation and the progress reported to the user.
TEST_F(CaptionsBrowserTest, OneLanguageThroughStudioAutoTranslation) {
    struct Case {
        Json row;
        Json editor;
        const char* status;
        const char* message;
        int armed;
        bool editor_left;
    };
    // The watchdog column is 0 where no translation is started: the button is inactive or a track
    // exists. Every other case arms it once, the failing ones included.
    const std::vector<Case> cases{
        {{{"cell", "track"}}, Json::object(), "done", "Субтитры переведены и опубликованы.", 1, false},
        {{{"cell", "track"}, {"rowAdd", false}}, {{"way", "label"}}, "done", "Субтитры переведены и опубликованы.", 1, false},
        {{{"cell", "track"}}, {{"auto", "disabled"}}, "unavailable", "Внутренняя кнопка YouTube «Перевести» неактивна.", 0, false},
        {{{"cell", "published"}}, Json::object(), "already", "Субтитры уже существуют.", 0, false},
        // A track Studio keeps as a draft is not a translated language.
        {{{"cell", "track"}}, {{"result", "draft"}}, "failed", "Автоперевод запущен, но YouTube Studio не подтвердил публикацию за 120 секунд.", 1,
         false},
        // Studio confirms after the budget, once its English discard question is answered.
        {{{"cell", "track"}}, {{"result", "late"}, {"discard", true}}, "done", "YouTube Studio подтвердил публикацию субтитров позже обычного.",
         1, false},
        // The fourth warning is closed before giving up, and the message says why.
        {{{"cell", "track"}}, {{"warning", "always"}, {"modal", true}}, "failed",
         "YouTube Studio раз за разом предупреждал о пустых субтитрах; публикация не подтверждена.", 1, false},
    };
    int video = 50;
    FastClock clock(40.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(dump_json(c.row) + dump_json(c.editor));
        record = {};
        open_spec(video++, Json{{"rows", Json::array({french(c.row)})}, {"editor", c.editor}});
        // Not const like the other contexts, because the two watchdog callbacks are replaced
        // below.
        studio::StudioContext context = reader_context(clock);
        int armed = 0;
        int disarmed = 0;
        // Checks the arguments at the moment of the call. The 180 seconds leave room beyond the
        // 120 that the failure message names.
        context.arm_caption_watchdog = [&](const QString& code, const QString& name, double seconds) {
            ++armed;
            EXPECT_EQ(code, QStringLiteral("fr"));
            EXPECT_EQ(name, QStringLiteral("French"));
            EXPECT_EQ(seconds, 180.0);
        };
        context.disarm_caption_watchdog = [&] { ++disarmed; };
        // The number was already advanced, so video - 1 is the open page: 51 - 1 = 50 in the first
        // case. page_path sets video_ to that same video again, so the server checks below still
        // ask about the right one.
        const auto [status, message] =
            studio::translate_one_caption(context, page_, url(page_path(video - 1, Json::object())), QStringLiteral("fr"),
                                          QStringLiteral("French"), 2, 5);
        EXPECT_EQ(status, QLatin1String(c.status));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(armed, c.armed);
        // Equal numbers mean that the watchdog was released on failure as well as on success; one
        // left armed could go off during the next language.
        EXPECT_EQ(disarmed, c.armed);
        EXPECT_EQ(studio::caption_editor_is_visible(page_), c.editor_left);
        EXPECT_FALSE(studio::find_empty_subtitles_warning(context, page_).has_value());
        EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), QLatin1String(c.status) == QLatin1String("done") ? 1 : 0);
        // The call was given position 2 of 5, so it has to report. The unnumbered call below is
        // the opposite case.
        EXPECT_FALSE(record.progress.empty());
    }
    // Unnumbered calls report nothing; a retry that may not navigate fails off the translations page.
    record = {};
    // Puts the browser on another page, so the refusal below comes from the missing translations
    // page and not from the state of a row.
    leave();
    const auto [status, message] = studio::translate_one_caption(reader_context(clock), page_, url(page_path(59, Json::object())),
                                                                 QStringLiteral("fr"), QStringLiteral("French"), 0, 0,
                                                                 {.allow_page_navigation = false});
    EXPECT_EQ(status, QStringLiteral("failed"));
    EXPECT_EQ(message, QStringLiteral("Локальная повторная попытка: страница переводов Studio сейчас неактивна."));
    EXPECT_TRUE(record.progress.empty());
}

// Before a missing language is added, the table is asked whether the video has any subtitles to
// translate from. Only a clear no stops the row from being added; a table that cannot be read, or
// says nothing, leads on to the usual attempt.
TEST_F(CaptionsBrowserTest, ALanguageMissingFromATableWithoutSubtitlesIsNeverAdded) {
    struct Case {
        const char* name;
        const char* original_cell;  // the source language's subtitle cell
        const char* status;
        const char* message;
        bool row_added;
    };
    // original_cell has two special values that leave the table without rows: "" also makes the
    // page say that there are no translations, while "-" leaves it silent. The two end
    // differently: the first adds no row, the second does.
    const std::vector<Case> cases{
        // Studio's translation has nothing to translate: its button would be inactive.
        {"no track at all", "track", "unavailable", "У видео нет субтитров, которые YouTube мог бы перевести; строка языка не добавлена.",
         false},
        // Not even a row: the table says it has no translations.
        {"no row at all", "", "unavailable", "У видео нет субтитров, которые YouTube мог бы перевести; строка языка не добавлена.", false},
        // A table without rows that says nothing proves nothing: the row is added as before.
        {"no row and no word", "-", "unavailable", "Внутренняя кнопка YouTube «Перевести» неактивна.", true},
        {"a source track", "published", "done", "Субтитры переведены и опубликованы.", true},
        // A cell that cannot be read proves nothing: the row is added as before.
        {"an unreadable source cell", "blank", "unavailable", "Внутренняя кнопка YouTube «Перевести» неактивна.", true},
    };
    int video = 84;
    FastClock clock(40.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json original{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", c.original_cell}};
        // Studio's auto-translate is inactive exactly where there is no source track.
        const Json editor = std::string(c.original_cell) == "published" ? Json::object() : Json{{"auto", "disabled"}};
        // Looks at the first character only: the terminator for "" and the dash for "-". No other
        // value in the table starts with either.
        const bool rowless = *c.original_cell == '\0' || *c.original_cell == '-';
        // French is offered in the picker in all cases, so where no row is added, that was a
        // decision and not a lack of choice.
        Json spec{{"rows", rowless ? Json::array() : Json::array({original})},
                  {"picker", Json::array({Json{{"code", "fr"}, {"name", "French"}}})},
                  {"editor", editor}};
        if (*c.original_cell == '\0') spec["emptyText"] = "No translations yet";
        const QString path = page_path(video++, spec);
        open(path);
        const auto [status, message] =
            studio::translate_one_caption(reader_context(clock), page_, url(path), QStringLiteral("fr"), QStringLiteral("French"), 1, 1);
        EXPECT_EQ(status, QLatin1String(c.status));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        // Two views of the same rule: the page took no request to add the row, and the table holds
        // none afterwards.
        EXPECT_EQ(actions().contains(QStringLiteral("row-added:fr")), c.row_added);
        EXPECT_EQ(row("fr").count(), c.row_added ? 1 : 0);
        EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), status == QLatin1String("done") ? 1 : 0);
        EXPECT_FALSE(studio::caption_editor_is_visible(page_));
    }
}

// When the row step fails, its status is written for the code that handles rows and not for a user
// waiting for subtitles. The caption step must translate it: no retry prefix and no remark about
// the language list may reach the message.
TEST_F(CaptionsBrowserTest, ALanguageWhoseRowCannotBeHadFailsInWordsAboutSubtitles) {
    // The picker shows French taken while the table has no row for it.
    FastClock clock(40.0);
    // The source language has a published track, so the lack of subtitles cannot be the reason for
    // the failure.
    const Json original{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}};
    const QString path = page_path(89, Json{{"rows", Json::array({original})},
                                            {"picker", Json::array({Json{{"code", "fr"}, {"name", "French"}}})},
                                            {"pickerTaken", Json::array({"fr"})}});
    open(path);
    // Fails instead of throwing, so a run over many languages could go on with the next one.
    const auto [status, message] =
        studio::translate_one_caption(reader_context(clock), page_, url(path), QStringLiteral("fr"), QStringLiteral("French"), 1, 1);
    EXPECT_EQ(status, QStringLiteral("failed"));
    EXPECT_THAT(message.toStdString(), HasSubstr("субтитр"));
    EXPECT_THAT(message.toStdString(), Not(HasSubstr(studio::ROW_STATUS_RETRY_PREFIX)));
    EXPECT_THAT(message.toStdString(), Not(HasSubstr("список языков (")));
    EXPECT_EQ(row("fr").count(), 0);
    EXPECT_EQ(caption_publish_count(server(), video_, QStringLiteral("fr")), 0);
    // Each of the row step's own statuses gets the subtitle step's words; a stop stays a stop.
    for (const char* raw : {studio::ROW_STATUS_PICKER_MISSING, studio::ROW_STATUS_PICKER_UNFILLED, studio::ROW_STATUS_NOT_SHOWN,
                            studio::ROW_STATUS_ROW_CONFLICT, "confirmed-unavailable:Язык не найден", "retry-publish:x"}) {
        SCOPED_TRACE(raw);
        // The result must mention subtitles and differ from the raw text, also for the two
        // statuses that carry their own words after a colon.
        const QString text = studio::caption_row_failure_text(QString::fromUtf8(raw));
        EXPECT_THAT(text.toStdString(), HasSubstr("субтитр"));
        EXPECT_NE(text, QString::fromUtf8(raw));
    }
    // Passed through unchanged, so a caller that compares the text with the stop status still
    // recognises it.
    EXPECT_EQ(studio::caption_row_failure_text(QString::fromUtf8(studio::ROW_STATUS_STOPPED)), QString::fromUtf8(studio::ROW_STATUS_STOPPED));
}

// Drives the two commands through their JSON payloads: first the ones that must be refused, then a
// download, an upload and a repeated upload. Results come back through a callback, and refusals
// are thrown.
TEST_F(CaptionsBrowserTest, SourceSrtCommands) {
    ScaledClock clock(10.0);
    const studio::StudioContext context = reader_context(clock);
    // Results are collected in lists rather than single values, so that a callback made twice or
    // not at all would show in the size.
    std::vector<Json> downloaded;
    std::vector<Json> uploaded;
    const auto down = [&](const Json& payload) {
        captions::download_source_srt_command(context, page_, payload, [&](const Json& r) { downloaded.push_back(r); });
    };
    const auto up = [&](const Json& payload) {
        captions::upload_source_srt_command(context, page_, payload, [&](const Json& r) { uploaded.push_back(r); });
    };
    // Payloads refused before the page is used; an id outside Studio's form never becomes an address or a path.
    const std::size_t before = server().requests().size();
    const QString destination = state_.file(QStringLiteral("src/source.srt"));
    // A destination of blanks counts as missing.
    EXPECT_EQ(error_of([&] { down(Json{{"video_id", "dl-menu-valid"}, {"destination", "  "}}); }),
              QStringLiteral("Для скачивания SRT нужны videoId и путь назначения."));
    EXPECT_EQ(error_of([&] { down(Json{{"video_id", "../../../../x"}, {"destination", to_utf8(destination)}}); }),
              QStringLiteral("Для скачивания SRT нужны videoId и путь назначения."));
    EXPECT_EQ(error_of([&] { up(Json{{"video_id", "../../x"}, {"srt_path", "/tmp/a.srt"}, {"source_language_code", "en"}}); }),
              QStringLiteral("Для загрузки исходного SRT нужны videoId и SRT-файл."));
    // The id and the file path pass here, so the check reaches the language: a blank name without
    // a code names no language.
    EXPECT_EQ(error_of([&] { up(Json{{"video_id", "capfix58"}, {"srt_path", "/tmp/a.srt"}, {"source_language_name", " "}}); }),
              QStringLiteral("Не удалось определить исходный язык видео в Studio."));
    EXPECT_EQ(server().requests().size(), before);
    EXPECT_FALSE(QFile::exists(destination));

    // Two tolerated inputs at once: blanks around the id are trimmed, as the result's id shows,
    // and a language code that is not a string is taken as none, which gives an empty
    // source_language.
    down(Json{{"video_id", " dl-menu-valid "}, {"destination", to_utf8(destination)}, {"source_language_code", false}});
    // Stops the test when there is no result, since the next line reads the first element.
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloaded[0], Json({{"video_id", "dl-menu-valid"},
                                   {"path", to_utf8(destination)},
                                   {"cue_count", 2},
                                   {"warnings", Json::array()},
                                   {"source_language", ""}}));

    // The source language by its code alone: the code is also the name.
    const QString srt = state_.file(QStringLiteral("source.srt"));
    write_bytes(srt, fixture_valid_srt());
    page_path(58, Json::object());
    // The name is "en" too: with only a code in the payload the command uses it as the name, and
    // the row has to match that.
    const Json row{{"code", "en"}, {"name", "en"}, {"original", true}};
    open_spec(58, Json{{"rows", Json::array({row})}});
    // The blanks around the code must be trimmed, since the result below carries "en" both as code
    // and as name.
    up(Json{{"video_id", "capfix58"}, {"srt_path", to_utf8(srt)}, {"source_language_code", " en "}});
    ASSERT_EQ(uploaded.size(), 1u);
    EXPECT_EQ(uploaded[0], Json({{"video_id", "capfix58"},
                                 {"language_code", "en"},
                                 {"language_name", "en"},
                                 {"status", "done"},
                                 {"message", "SRT загружен и опубликован."}}));
    // Read by the literal id from the payload, which is the same video that open_spec(58) opened.
    EXPECT_EQ(caption_uploaded(server(), QStringLiteral("capfix58"), QStringLiteral("en")), fixture_valid_srt());
    // Once there, the track is never replaced.
    up(Json{{"video_id", "capfix58"}, {"srt_path", to_utf8(srt)}, {"source_language_code", "en"}});
    // The repeated call still reports a result, so the caller can tell "already" from silence.
    ASSERT_EQ(uploaded.size(), 2u);
    EXPECT_EQ(uploaded[1]["status"], "already");
    // Still 1 after two commands: the second published nothing.
    EXPECT_EQ(caption_publish_count(server(), QStringLiteral("capfix58"), QStringLiteral("en")), 1);
}

}  // namespace
}  // namespace vorlenta::testing
