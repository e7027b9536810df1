// Languages whose publication Studio has not confirmed, on the real window with the scripted worker,
// in Russian, English and Japanese: the guide tells them as left and read again by the next run
// (never as done or unavailable), and a rescan keeps a live "not confirmed" cell.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/browser/browser_worker.h"
#include "core/runs/automation_state.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/metadata/access/generated_localization.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/studio/captions/caption_publish.h"
#include "gui/main_window/run_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

struct UnconfirmedGuideTest : RunWindowTest, ::testing::WithParamInterface<const char*> {
    void TearDown() override { show_language("ru"); }
    void show_language(const char* code) {
        auto* combo = window->shell->widgets().ui_language_combo;
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(code)));
        settle();
    }
    void step(const char* phase, const char* code, const char* name, const char* status, const QString& message) {
        fixture.progress(Json{{"phase", phase}, {"current", 1}, {"total", 2}, {"code", code},
                              {"name", name},   {"status", status}, {"message", to_utf8(message)}});
    }
    void rescan(const Json& rows) {
        fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::translation_rows_loaded, rows, QStringLiteral("V"));
        fixture.deliver();
        settle();
    }
};

// French's subtitles were published but Studio has not confirmed them: after the run and a rescan
// whose table shows them not yet, the cell reads "not confirmed" and the guide names French as left,
// the next run reading its row first, whether the start button can be pressed or not.
TEST_P(UnconfirmedGuideTest, TheGuideTellsANotConfirmedCaptionAsLeftAndReadAgain) {
    show_language(GetParam());
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(false);
    ASSERT_TRUE(window->run->start_selected_automation(false));
    step("subtitles", "de", "German", "done", QStringLiteral("ok"));
    step("subtitles", "fr", "French", "working", QStringLiteral("Начинаю обработку языка…"));
    step("subtitles", "fr", "French", "failed", QString::fromUtf8(studio::CAPTION_UNCONFIRMED_MESSAGE));
    const QString not_confirmed = i18n::tr(QStringLiteral("Не подтверждено"));
    EXPECT_EQ(fixture.cell(2, 5), not_confirmed);
    fixture.answer_box();
    const Json result{{"phase", "subtitles"}, {"video_id", "V"}, {"done", {"de"}}, {"failed", {{"fr", studio::CAPTION_UNCONFIRMED_MESSAGE}}}};
    fixture.finished(result);
    // A pass after the planned one, if the run makes one, finds the same.
    for (int pass = 0; pass < 3 && run_state().automation_running; ++pass) {
        fixture.timers->advance(400);
        fixture.finished(result);
    }
    ASSERT_FALSE(run_state().automation_running);
    rescan(Json::array({scanned_row("en", "English", {{"is_original", true}}),
                        scanned_row("de", "German", {{"metadata_exists", true}, {"captions_exists", true}}),
                        scanned_row("fr", "French", {{"metadata_exists", true}})}));
    EXPECT_EQ(fixture.cell(2, 5), not_confirmed);

    window->_hide_busy();
    window->scan->own_state().scan_loading = false;
    // Signed in, with the video chosen in the list.
    state().browser_authorized = true;
    state().videos = {VideoItem{1, QStringLiteral("V"), QStringLiteral("Title"), {}, {}}};
    window->session->_render_video_table(false);
    window->session->widgets().video_table->selectRow(0);
    settle();
    ASSERT_EQ(window->session->_selected_videos_for_batch().size(), 1u);
    const QVariantHash languages{
        {QStringLiteral("languages"), i18n::display_language_name(QStringLiteral("French"), QStringLiteral("fr"))}};
    const QString title = i18n::trf(QStringLiteral("YouTube Studio ещё не подтвердил публикацию — языков: {n}"), {{QStringLiteral("n"), 1}});
    auto* start = window_widget<i18n::QPushButton>(*window, "start_button");
    start->setEnabled(false);
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), title);
    EXPECT_EQ(window->shell->widgets().guide_detail_label->text(),
              i18n::trf(QStringLiteral("Не подтверждено: {languages}. Следующий запуск сначала проверит в YouTube Studio, что там "
                                       "опубликовано; уже опубликованное не повторится. Можно выбрать другое видео или изменить, что "
                                       "переводить."),
                        languages));
    EXPECT_TRUE(window->shell->widgets().easy_footer_action_button->isHidden());
    // With the start button to press, the guide sends the user to it, never to a start "all set": the
    // footer's, as the run settings stay folded after the run.
    start->setEnabled(true);
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), title);
    EXPECT_EQ(window->shell->widgets().guide_detail_label->text(),
              i18n::trf(QStringLiteral("Не подтверждено: {languages}. Нажмите зелёную кнопку запуска внизу окна: запуск сначала "
                                       "проверит в YouTube Studio, что там опубликовано; уже опубликованное не повторится."),
                        languages));
    EXPECT_TRUE(start->property("nextAction").toBool());
    if (QString::fromLatin1(GetParam()) == QLatin1String("en")) {
        EXPECT_EQ(title, QStringLiteral("YouTube Studio has not confirmed the publication yet — languages: 1"));
    }

    // A rescan that shows them published ends the account.
    rescan(Json::array({scanned_row("en", "English", {{"is_original", true}}),
                        scanned_row("de", "German", {{"metadata_exists", true}, {"captions_exists", true}}),
                        scanned_row("fr", "French", {{"metadata_exists", true}, {"captions_exists", true}})}));
    window->_refresh_easy_guidance();
    EXPECT_NE(window->shell->widgets().guide_title_label->text(), title);
}

// German's titles were clicked when the service browser closed: its live "not confirmed" cell stays
// so through a rescan whose table does not show them yet.
TEST_P(UnconfirmedGuideTest, ARescanKeepsALiveNotConfirmedCell) {
    show_language(GetParam());
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    ASSERT_TRUE(window->run->start_selected_automation(false));
    step("metadata", "de", "German", "working", QStringLiteral("Проверяю строку…"));
    step("metadata", "de", "German", browser::UNCONFIRMED_STATUS, browser::BROWSER_GONE_UNCONFIRMED_TEXT);
    const QString not_confirmed = i18n::tr(QStringLiteral("Не подтверждено"));
    EXPECT_EQ(fixture.cell(1, 6), not_confirmed);
    rescan(Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German"),
                        scanned_row("fr", "French", {{"metadata_exists", true}})}));
    EXPECT_EQ(fixture.cell(1, 6), not_confirmed);
}

// German's titles were clicked when the service browser closed, and a rescan then finds them in
// Studio: the cell no longer reads "not confirmed" but shows the titles there, as a table read
// without that run shows them.
TEST_P(UnconfirmedGuideTest, ARescanThatFindsTheTitlesEndsTheNotConfirmedCell) {
    show_language(GetParam());
    const Json found = Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German", {{"metadata_exists", true}}),
                                    scanned_row("fr", "French", {{"metadata_exists", true}})});
    // The cell of titles Studio shows, on another video read without a run.
    fixture.open_scanned("W", found);
    const QString there = fixture.cell(1, 6);
    fixture.open_scanned("V", Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German"),
                                           scanned_row("fr", "French", {{"metadata_exists", true}})}));
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    ASSERT_TRUE(window->run->start_selected_automation(false));
    step("metadata", "de", "German", "working", QStringLiteral("Проверяю строку…"));
    step("metadata", "de", "German", browser::UNCONFIRMED_STATUS, browser::BROWSER_GONE_UNCONFIRMED_TEXT);
    const QString not_confirmed = i18n::tr(QStringLiteral("Не подтверждено"));
    ASSERT_EQ(fixture.cell(1, 6), not_confirmed);
    ASSERT_NE(there, not_confirmed);
    rescan(found);
    EXPECT_EQ(fixture.cell(1, 6), there);
}

// Before any run of this window, the video's stored state holds German's title click of 30 s ago
// and French's subtitle click of 100 s ago, neither shown by Studio yet (the window was closed
// within their hold): both cells read "not confirmed", and with the video chosen the guide says
// Studio has not shown them yet and that the next run may wait up to the longer hold's time left,
// which counts down; once the holds are over the guide tells them as not confirmed only.
TEST_P(UnconfirmedGuideTest, HeldClicksOfTheStoredStateAreToldBeforeARun) {
    show_language(GetParam());
    const QDateTime now = fixture.clock.now_utc();
    Json stored = AutomationStateStore::new_state(QStringLiteral("V"));
    Json record = Json::object();
    metadata::note_held_publication(record, QString(), QString(), QStringLiteral("Titel"), QStringLiteral("Beschreibung"),
                                    now.addSecs(-30));
    stored[metadata::GENERATED_LOCALIZATIONS_KEY] = Json{{"de", record}};
    Json clicks = Json::object();
    captions::record_publish_click(clicks, QStringLiteral("fr"), {captions::CaptionClickKind::AutoTranslation, now.addSecs(-100)});
    captions::store_publish_clicks(stored, clicks);
    window->automation_state_store->save(stored);
    rescan(Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German"),
                        scanned_row("fr", "French", {{"metadata_exists", true}})}));
    const QString not_confirmed = i18n::tr(QStringLiteral("Не подтверждено"));
    EXPECT_EQ(fixture.cell(1, 6), not_confirmed);
    EXPECT_EQ(fixture.cell(2, 5), not_confirmed);

    state().browser_authorized = true;
    state().videos = {VideoItem{1, QStringLiteral("V"), QStringLiteral("Title"), {}, {}}};
    window->session->_render_video_table(false);
    window->session->widgets().video_table->selectRow(0);
    settle();
    window_widget<i18n::QPushButton>(*window, "start_button")->setEnabled(false);
    window->_refresh_easy_guidance();
    const WindowShell::Widgets& shell = window->shell->widgets();
    EXPECT_EQ(shell.guide_title_label->text(),
              i18n::trf(QStringLiteral("YouTube Studio ещё не показал опубликованное — языков: {n}"), {{QStringLiteral("n"), 2}}));
    EXPECT_TRUE(shell.guide_detail_label->text().contains(QStringLiteral("13:20"))) << shell.guide_detail_label->text().toStdString();
    // A whole sentence in the interface language, with no Russian words left in it.
    if (QString::fromLatin1(GetParam()) != QLatin1String("ru")) {
        const QString detail = shell.guide_detail_label->text();
        EXPECT_FALSE(std::any_of(detail.begin(), detail.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
            << detail.toStdString();
    }
    fixture.clock.advance(100);
    window->_refresh_easy_guidance();
    EXPECT_TRUE(shell.guide_detail_label->text().contains(QStringLiteral("11:40"))) << shell.guide_detail_label->text().toStdString();
    fixture.clock.advance(800);
    window->_refresh_easy_guidance();
    EXPECT_EQ(shell.guide_title_label->text(),
              i18n::trf(QStringLiteral("YouTube Studio ещё не подтвердил публикацию — языков: {n}"), {{QStringLiteral("n"), 2}}));
}

INSTANTIATE_TEST_SUITE_P(InThreeLanguages, UnconfirmedGuideTest, ::testing::Values("ru", "en", "ja"));

}  // namespace
