// A run of one video cut short, by a stop or by the service browser's end, on the shown window with
// the scripted worker: while its summary box is open and after it, the guide says what is left of the
// run (the languages not done, why, the next step), and the run frame says what the window is doing
// (reconnecting, reading) instead of a translation that no longer runs, in Russian and in English.

#include <gtest/gtest.h>

#include <QTest>

#include "core/browser/browser_worker.h"
#include "core/runs/unconfirmed_publication.h"
#include "gui/main_window/run_fixture.h"
#include "support/qt_printers.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

struct Shown {
    QString guide_title;
    QString guide_detail;
    QString frame_title;
    QString frame_title_refreshed;  // after the frame's own refresh, which its timer repeats
    bool frame_visible = false;
};

struct CutShortTest : RunWindowTest {
    void SetUp() override {
        RunWindowTest::SetUp();
        state().browser_authorized = true;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override { show_language("ru"); }
    void show_language(const char* code) {
        auto* combo = window->shell->widgets().ui_language_combo;
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(code)));
        settle();
    }
    Shown shown() const {
        window->_refresh_easy_guidance();
        const auto* frame = window_widget<i18n::QGroupBox>(*window, "localization_activity_group");
        const QString title = frame->title();
        window->_refresh_workflow_activity_ui();
        return {window->shell->widgets().guide_title_label->text(), window->shell->widgets().guide_detail_label->text(), title,
                frame->title(), frame->isVisible()};
    }
    // A run of "V" stopped in its titles' phase, its box answered: German and French are left.
    void stop_a_run() {
        ASSERT_TRUE(window->run->start_selected_automation(false));
        window->run->stop_automation();
        answer_summary([] {});
        fixture.finished(Json{{"phase", "metadata"}, {"video_id", "V"}, {"cancelled", true}, {"stopped", {"de"}}});
    }
    // The run's summary box, answered once `under_box` has looked at the window it covers.
    void answer_summary(std::function<void()> under_box) {
        answer_next_modal<::QMessageBox>([under_box = std::move(under_box)](::QMessageBox* box) {
            under_box();
            box->button(::QMessageBox::Ok)->click();
        });
    }
};

// German misses its title and description, French its subtitles; the stop comes in the titles'
// phase, before either is done. The run settings that hold the start button stay folded after the
// run: under the box and after it the guide names the footer's start button, which is in view.
TEST_F(CutShortTest, AStopLeavesTheGuideNamingWhatIsLeftUnderItsBoxAndAfter) {
    const struct {
        const char* language;
        const char* title;
        const char* under_box;
        const char* after;
    } cases[] = {
        {"ru", "Перевод остановлен — осталось языков: 2",
         "Осталось перевести: German, French. Закройте окно с итогом запуска, затем нажмите зелёную кнопку запуска внизу окна: "
         "перевод продолжится с оставшихся языков, уже опубликованное не повторится.",
         "Осталось перевести: German, French. Нажмите зелёную кнопку запуска внизу окна: перевод продолжится с оставшихся "
         "языков, уже опубликованное не повторится."},
        {"en", "Translation stopped — languages left: 2",
         "Still to translate: German, French. Close the window with the run's summary, then press the green start button at the "
         "bottom of the window: the translation continues with the remaining languages, and nothing already published is "
         "repeated.",
         "Still to translate: German, French. Press the green start button at the bottom of the window: the translation "
         "continues with the remaining languages, and nothing already published is repeated."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        show_language(c.language);
        ASSERT_TRUE(window->run->start_selected_automation(false));
        window->run->stop_automation();
        Shown under_box;
        answer_summary([&] { under_box = shown(); });
        fixture.finished(Json{{"phase", "metadata"}, {"video_id", "V"}, {"cancelled", true}, {"stopped", {"de"}}});
        EXPECT_EQ(under_box.guide_title, QString::fromUtf8(c.title));
        EXPECT_EQ(under_box.guide_detail, QString::fromUtf8(c.under_box));
        EXPECT_FALSE(under_box.frame_visible);
        // The start button is the next step once it can be pressed: the footer's, as the run settings
        // stay folded after the run.
        window_widget<i18n::QPushButton>(*window, "start_button")->setEnabled(true);
        const Shown after = shown();
        EXPECT_EQ(after.guide_title, QString::fromUtf8(c.title));
        EXPECT_EQ(after.guide_detail, QString::fromUtf8(c.after));
        EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "start_button")->property("nextAction").toBool());
    }
}

// The browser goes while German's title waits for Studio's confirmation: under the box the window
// reconnects, after it reads the languages again; the frame says which, the guide what is left.
TEST_F(CutShortTest, ABrowserGoneLeavesTheGuideNamingWhatIsLeftWhileTheWindowReconnectsAndReads) {
    const struct {
        const char* language;
        const char* title;
        const char* under_box;
        const char* reading;
        const char* connecting_frame;
        const char* reading_frame;
    } cases[] = {
        {"ru", "Перевод прерван: служебный браузер закрыт или остановился — осталось языков: 2",
         "Осталось перевести: German, French. Закройте окно с итогом запуска, затем нажмите зелёную кнопку запуска внизу окна: "
         "перевод продолжится с оставшихся языков, уже опубликованное не повторится.",
         "Осталось перевести: German, French. Программа сейчас переподключается к YouTube Studio или перечитывает языки — "
         "подождите, затем нажмите зелёную кнопку запуска внизу окна: перевод продолжится с оставшихся языков.",
         "ПЕРЕВОД НЕ ИДЁТ — ПОДКЛЮЧАЮСЬ К YOUTUBE STUDIO", "ПЕРЕВОД НЕ ИДЁТ — ЧИТАЮ ДАННЫЕ ИЗ YOUTUBE STUDIO"},
        {"en", "Translation cut short: the service browser was closed or stopped — languages left: 2",
         "Still to translate: German, French. Close the window with the run's summary, then press the green start button at the "
         "bottom of the window: the translation continues with the remaining languages, and nothing already published is "
         "repeated.",
         "Still to translate: German, French. The program is now reconnecting to YouTube Studio or reading the languages "
         "again — please wait, then press the green start button at the bottom of the window: the translation continues with "
         "the remaining languages.",
         "NO TRANSLATION RUNNING — CONNECTING TO YOUTUBE STUDIO", "NO TRANSLATION RUNNING — READING DATA FROM YOUTUBE STUDIO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        show_language(c.language);
        ASSERT_TRUE(window->run->start_selected_automation(false));
        Shown under_box;
        answer_summary([&] {
            // The session brings the browser back in the background while the box is open.
            window->session->_schedule_saved_login_auto_recovery();
            fixture.timers->advance(350);
            under_box = shown();
        });
        fixture.finished(Json{{"phase", "metadata"},
                              {"video_id", "V"},
                              {"failed", {{"de", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}}}});
        EXPECT_EQ(under_box.guide_title, QString::fromUtf8(c.title));
        EXPECT_EQ(under_box.guide_detail, QString::fromUtf8(c.under_box));
        EXPECT_TRUE(under_box.frame_visible);
        EXPECT_EQ(under_box.frame_title, QString::fromUtf8(c.connecting_frame));
        EXPECT_EQ(under_box.frame_title_refreshed, QString::fromUtf8(c.connecting_frame));
        // The box closed, the window reads the languages again.
        ASSERT_EQ(window->shell->own_state()._busy_message, "Обновляю итоговое состояние языков в YouTube Studio…");
        const Shown reading = shown();
        EXPECT_EQ(reading.guide_title, QString::fromUtf8(c.title));
        EXPECT_EQ(reading.guide_detail, QString::fromUtf8(c.reading));
        EXPECT_TRUE(reading.frame_visible);
        EXPECT_EQ(reading.frame_title, QString::fromUtf8(c.reading_frame));
        EXPECT_EQ(reading.frame_title_refreshed, QString::fromUtf8(c.reading_frame));
        window->_hide_busy();
        window->scan->own_state().scan_loading = false;
        window->session->own_state()._youtube_connect_flow_active = false;
    }
}

// A stop right after German's title click, its subtitles not asked for: its cell reads "not
// confirmed", and the guide does not list it as still to translate but tells it as held by Studio,
// to be read by the next run first, in Russian, English and Japanese.
TEST_F(CutShortTest, AStopWithAHeldClickDoesNotListThatLanguageAsLeft) {
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    state().videos = {VideoItem{1, QStringLiteral("V"), QStringLiteral("Title"), {}, {}}};
    window->session->_render_video_table(false);
    window->session->widgets().video_table->selectRow(0);
    settle();
    ASSERT_EQ(window->session->_selected_videos_for_batch().size(), 1u);
    for (const char* language : {"ru", "en", "ja"}) {
        SCOPED_TRACE(language);
        show_language(language);
        ASSERT_TRUE(window->run->start_selected_automation(false));
        fixture.progress(Json{{"phase", "metadata"}, {"current", 1}, {"total", 1}, {"code", "de"}, {"name", "German"},
                              {"status", browser::UNCONFIRMED_STATUS}, {"message", to_utf8(STOP_UNCONFIRMED_TEXT)}});
        window->run->stop_automation();
        answer_summary([] {});
        fixture.finished(Json{{"phase", "metadata"}, {"video_id", "V"}, {"cancelled", true}, {"failed", {{"de", to_utf8(STOP_UNCONFIRMED_TEXT)}}}});
        ASSERT_FALSE(run_state().automation_running);
        EXPECT_EQ(fixture.cell(1, 6), i18n::tr(QStringLiteral("Не подтверждено")));
        const Shown after = shown();
        EXPECT_EQ(after.guide_title,
                  i18n::trf(QStringLiteral("YouTube Studio ещё не подтвердил публикацию — языков: {n}"), {{QStringLiteral("n"), 1}}));
        EXPECT_TRUE(after.guide_detail.contains(i18n::display_language_name(QStringLiteral("German"), QStringLiteral("de"))))
            << after.guide_detail.toStdString();
    }
}

// The guide's account of a cut-short run belongs to its video: another video opened since has its
// own guide, and the cut-short video opened again has the account back.
TEST_F(CutShortTest, TheCutShortGuideFollowsOnlyItsOwnVideo) {
    stop_a_run();
    const QString cut_short = QStringLiteral("Перевод остановлен — осталось языков: 2");
    ASSERT_EQ(shown().guide_title, cut_short);
    const Json rows = Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German"),
                                   scanned_row("fr", "French", {{"metadata_exists", true}})});
    fixture.open_scanned("W", rows);
    EXPECT_NE(shown().guide_title, cut_short);
    fixture.open_scanned("V", rows);
    EXPECT_EQ(shown().guide_title, cut_short);
}

// Once the window is idle after a cut-short run, what blocks the next start is named first: a key
// the chosen routes need, in Russian and in English; and while the start button cannot be pressed,
// the guide sends the user to no button.
TEST_F(CutShortTest, AMissingKeyIsNamedBeforeWhatIsLeftAndADisabledStartIsNotOffered) {
    stop_a_run();
    window_widget<i18n::QPushButton>(*window, "start_button")->setEnabled(false);
    Shown idle = shown();
    EXPECT_EQ(idle.guide_title, QStringLiteral("Перевод остановлен — осталось языков: 2"));
    EXPECT_EQ(idle.guide_detail, QStringLiteral("Осталось перевести: German, French. Как только кнопка запуска станет доступна, перевод "
                                                "можно продолжить с оставшихся языков, уже опубликованное не повторится."));
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "start_button")->property("nextAction").toBool());
    EXPECT_TRUE(window->shell->widgets().easy_footer_action_button->isHidden());

    fixture.keys->missing = {QStringLiteral("gemini")};
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        show_language(language);
        idle = shown();
        EXPECT_EQ(idle.guide_title, i18n::tr(QStringLiteral("Шаг 3 — подключите Gemini")));
    }
}

}  // namespace

namespace {

// A new run of the cut-short video takes the account away at its start: a run that an error then
// ends before its own end (the browser's error, no summary) does not bring the earlier run's
// languages back.
TEST_F(CutShortTest, ANewRunStartedOnTheVideoEndsTheEarlierAccount) {
    stop_a_run();
    const QString cut_short = QStringLiteral("Перевод остановлен — осталось языков: 2");
    ASSERT_EQ(shown().guide_title, cut_short);
    ASSERT_TRUE(window->run->start_selected_automation(false));
    window->run->end_running_operation(QStringLiteral("Служебный браузер прервал текущую операцию."));
    settle();
    EXPECT_NE(shown().guide_title, cut_short);
}

}  // namespace
