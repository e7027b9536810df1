// The one read, once the service browser is back, of the languages a run left not confirmed because
// the user closed the browser: on the real window with the scripted worker, the read corrects the
// stage line and the table of the video it read while that video is open, and leaves a video opened
// since as that video shows itself.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/browser/browser_worker.h"
#include "core/runs/metadata/run/run_later_read.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "gui/main_window/run_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

const QString kCutShortLine = QStringLiteral("Общий процесс прерван: служебный браузер закрыт или неожиданно остановился.");

struct LaterReadTest : RunWindowTest {
    // The run on V ends as its browser closes while German's title and description wait for Studio.
    void cut_short_by_the_browsers_close() {
        ASSERT_TRUE(window->run->start_selected_automation(false));
        fixture.answer_box();
        fixture.finished(Json{{"phase", "metadata"},
                              {"video_id", "V"},
                              {"failed", {{"de", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}}}});
        ASSERT_EQ(fixture.boxes->size(), 1u);
        ASSERT_TRUE(fixture.boxes->front().text.startsWith(kCutShortLine)) << fixture.boxes->front().text.toStdString();
    }
    // The browser is back: the read is sent, and Studio's row shows German published.
    void read_back() {
        window->run->read_unconfirmed_when_browser_back();
        ASSERT_TRUE(fixture.commands().contains(QString::fromLatin1(metadata::READ_UNCONFIRMED_COMMAND)));
        window->run->_publications_read(
            Json{{"video_id", "V"}, {"languages", Json::array({Json{{"code", "de"}, {"name", "German"}, {"status", "done"}}})}});
    }
    QString stage_line() const { return window_widget<i18n::QLabel>(*window, "current_stage_label")->text(); }
    QString guide_title() const {
        window->_refresh_easy_guidance();
        return window->shell->widgets().guide_title_label->text();
    }
};

TEST_F(LaterReadTest, TheReadVideoStillOpenTakesTheCorrectedSummaryAndCells) {
    cut_short_by_the_browsers_close();
    QSignalSpy cells(window->run.get(), &RunController::live_progress);
    read_back();
    EXPECT_TRUE(stage_line().startsWith(kCutShortLine + QStringLiteral(" Заголовки и описания: опубликовано 1,"))) << stage_line().toStdString();
    ASSERT_EQ(cells.size(), 1);
    EXPECT_EQ(cells.front().at(1).toString(), "de");
    EXPECT_EQ(fixture.cell(1, 6), "Опубликовано ✓");
}

TEST_F(LaterReadTest, AnotherVideoOpenedSinceKeepsItsStageLineAndCells) {
    cut_short_by_the_browsers_close();
    fixture.open_scanned("W", Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German")}));
    const QString stage_before = stage_line();
    const QString cell_before = fixture.cell(1, 6);
    QSignalSpy cells(window->run.get(), &RunController::live_progress);
    read_back();
    EXPECT_EQ(stage_line(), stage_before);
    EXPECT_EQ(cells.size(), 0);
    EXPECT_EQ(fixture.cell(1, 6), cell_before);
}

// A run of the titles alone, its one language left with Studio to confirm: the guide does not list
// it as still to translate, neither before the read nor once the read confirms it.
TEST_F(LaterReadTest, TheGuideDoesNotListALanguageHeldByStudioAsLeft) {
    state().browser_authorized = true;
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    cut_short_by_the_browsers_close();
    EXPECT_FALSE(guide_title().startsWith(QStringLiteral("Перевод прерван"))) << guide_title().toStdString();
    read_back();
    EXPECT_FALSE(guide_title().startsWith(QStringLiteral("Перевод прерван"))) << guide_title().toStdString();
    EXPECT_EQ(fixture.cell(1, 6), "Опубликовано ✓");
}

// The same run, whose read finds that Studio did not take German's titles: German is left to
// translate, and the guide lists it so.
TEST_F(LaterReadTest, AReadThatFindsTheHeldLanguageNotTakenListsItAsLeft) {
    state().browser_authorized = true;
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    cut_short_by_the_browsers_close();
    window->run->read_unconfirmed_when_browser_back();
    window->run->_publications_read(
        Json{{"video_id", "V"},
             {"languages", Json::array({Json{{"code", "de"}, {"name", "German"}, {"status", "cut_off"}, {"read", "not_published"},
                                             {"message", to_utf8(BROWSER_GONE_CUT_OFF_TEXT)}}})}});
    window->_hide_busy();
    window->scan->own_state().scan_loading = false;
    EXPECT_EQ(guide_title(), QStringLiteral("Перевод прерван: служебный браузер закрыт или остановился — осталось языков: 1"));
}

// A stop while German's title waits for Studio: the read after the stop, answered while the box is
// open, corrects the stage line, and the line keeps the corrected summary once the box closes.
TEST_F(LaterReadTest, AfterAStopTheStageLineKeepsTheCorrectedSummaryOnceTheBoxCloses) {
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    ASSERT_TRUE(window->run->start_selected_automation(false));
    window->run->stop_automation();
    bool read_under_box = false;
    answer_next_modal<::QMessageBox>([this, &read_under_box](::QMessageBox* box) {
        read_under_box = fixture.commands().contains(QString::fromLatin1(metadata::READ_UNCONFIRMED_COMMAND));
        window->run->_publications_read(
            Json{{"video_id", "V"}, {"languages", Json::array({Json{{"code", "de"}, {"name", "German"}, {"status", "done"}}})}});
        box->button(::QMessageBox::Ok)->click();
    });
    fixture.finished(Json{{"phase", "metadata"},
                          {"video_id", "V"},
                          {"cancelled", true},
                          {"failed", {{"de", to_utf8(STOP_UNCONFIRMED_TEXT)}}}});
    ASSERT_TRUE(read_under_box);
    EXPECT_TRUE(stage_line().startsWith(QStringLiteral("Общий процесс остановлен пользователем. Заголовки и описания: опубликовано 1,")))
        << stage_line().toStdString();
}

// What the read found is what the log, the stage line and the cell tell: a row read within the click's
// hold that does not show the texts yet is told as read, not as a row that could not be read; a row read
// past the hold without them is told cut off by the browser's close, as the run told it, never as a
// language not processed or an error.
TEST(LaterReadOutcome, TheLogAndCellsTellWhatTheRowShowed) {
    struct Case {
        const char* name;
        bool after_stop;
        Json language;
        QString logged;
        QString cell;  // empty: the cell is not corrected
    };
    const QString not_confirmed = QStringLiteral("Не подтверждено");
    const std::vector<Case> cases{
        {"stop, not shown yet", true,
         Json{{"code", "de"}, {"name", "German"}, {"status", "unconfirmed"}, {"read", "not_shown_yet"},
              {"message", to_utf8(STOP_UNCONFIRMED_TEXT)}},
         QStringLiteral("Строка German (de) прочитана после остановки: Studio пока не показывает отправленные тексты, язык остаётся "
                        "неподтверждённым, следующий запуск проверит его."),
         {}},
        {"browser back, not shown yet", false,
         Json{{"code", "de"}, {"name", "German"}, {"status", "unconfirmed"}, {"read", "not_shown_yet"},
              {"message", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}},
         QStringLiteral("Строка German (de) прочитана после возврата браузера: Studio пока не показывает отправленные тексты, язык "
                        "остаётся неподтверждённым, следующий запуск проверит его."),
         {}},
        {"browser back, past the hold", false,
         Json{{"code", "de"}, {"name", "German"}, {"status", "cut_off"}, {"read", "not_published"},
              {"message", to_utf8(BROWSER_GONE_CUT_OFF_TEXT)}},
         QStringLiteral("Строка German (de) прочитана после возврата браузера: Studio не получила перевод, язык прерван закрытием "
                        "браузера; следующий запуск проверит его строку и продолжит."),
         QStringLiteral("Прерван")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run;
        MainWindow& w = run.build_run();
        window_widget<i18n::QCheckBox>(w, "captions_check")->setChecked(false);
        run.open_scanned("V", Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German")}));
        ASSERT_TRUE(w.run->start_selected_automation(false));
        if (c.after_stop) w.run->stop_automation();
        const Json filed = to_utf8(c.after_stop ? STOP_UNCONFIRMED_TEXT : browser::BROWSER_GONE_UNCONFIRMED_TEXT);
        run.progress(Json{{"phase", "metadata"}, {"current", 1}, {"total", 1}, {"code", "de"}, {"name", "German"},
                          {"status", "failed"}, {"message", filed}});
        run.answer_box();
        run.finished(Json{{"phase", "metadata"}, {"video_id", "V"}, {"cancelled", c.after_stop}, {"failed", {{"de", filed}}}});
        ASSERT_EQ(run.cell(1, 6), not_confirmed);
        if (!c.after_stop) w.run->read_unconfirmed_when_browser_back();
        ASSERT_TRUE(run.commands().contains(QString::fromLatin1(metadata::READ_UNCONFIRMED_COMMAND)));
        w.run->_publications_read(Json{{"video_id", "V"}, {"languages", Json::array({c.language})}});

        const QStringList lines = run.log_lines();
        EXPECT_TRUE(lines.contains(c.logged)) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("не удалось прочитать")));
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("не обработан")));
        EXPECT_EQ(run.cell(1, 6), c.cell.isEmpty() ? not_confirmed : c.cell);
        if (!c.cell.isEmpty()) {
            const QString stage = window_widget<i18n::QLabel>(w, "current_stage_label")->text();
            EXPECT_TRUE(stage.contains(QStringLiteral("прервано (браузер закрыт) 1, ошибок 0."))) << stage.toStdString();
        }
    }
}

}  // namespace
