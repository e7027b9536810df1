// What a run's summary tells of the languages the window does not hand to the worker (rows Studio does
// not offer, excluded rows), and how a run ends when a phase lost the service browser; on the real
// window with the scripted worker.

#include <gtest/gtest.h>

#include "core/browser/browser_worker.h"
#include "gui/main_window/run_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// English is the source; German misses both sides; Cebuano is a row Studio's catalog does not
// offer; Akkadian is excluded from all automation and Swahili from subtitles only.
struct LeftOutRunTest : ::testing::Test {
    RunFixture fixture;
    MainWindow* window = nullptr;
    void SetUp() override {
        window = &fixture.build_run();
        const Json unavailable{{"automation_unavailable", true},
                               {"automation_unavailable_reason", "Язык отсутствует в текущем каталоге Studio."}};
        fixture.open_scanned(
            "V", Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German"),
                              scanned_row("ceb", "Cebuano", unavailable),
                              scanned_row("akk", "Akkadian",
                                          {{"translation_excluded", true}, {"caption_translation_excluded", true},
                                           {"translation_exclusion_reason", "Исключён."}}),
                              scanned_row("sw", "Swahili", {{"caption_translation_excluded", true}})}));
    }
    SessionController::State& state() { return window->session->own_state(); }
    RunController::State& run_state() { return window->run->own_state(); }
};

TEST_F(LeftOutRunTest, EveryChosenLanguageIsInTheSummaryWithItsReason) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    ASSERT_EQ(fixture.run_commands().size(), 1u);
    EXPECT_EQ(fixture.run_commands()[0].payload.at("languages"),
              Json::array({Json{{"code", "de"}, {"name", "German"}}, Json{{"code", "sw"}, {"name", "Swahili"}}}));

    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de", "sw"}}});
    const QString metadata_line =
        "Заголовки и описания: опубликовано 2, уже было 0, недоступно 1, исключено из автоматизации 1, ошибок 0.";
    EXPECT_TRUE(fixture.log_lines().contains(metadata_line)) << fixture.log_lines().join('\n').toStdString();
    const Json& filed = run_state()._workflow_results["metadata"];
    EXPECT_EQ(filed["unavailable"], Json::array({"ceb"}));
    EXPECT_EQ(filed["excluded"], (Json{{"akk", "Исключён."}}));
    fixture.timers->advance(400);
    ASSERT_EQ(fixture.run_commands().size(), 2u);

    // Neither the left-out languages nor anything else is retried: the next result ends the run.
    fixture.answer_box();
    fixture.finished(Json{{"phase", "subtitles"}, {"done", {"de"}}});
    EXPECT_EQ(fixture.run_commands().size(), 2u);
    EXPECT_TRUE(fixture.log_lines().contains("FINAL RECONCILIATION | unresolved=0 | дополнительный проход не нужен."));
    ASSERT_EQ(fixture.boxes->size(), 1u);
    const ShownBox& box = fixture.boxes->front();
    EXPECT_EQ(box.icon, ::QMessageBox::Information);
    EXPECT_EQ(box.text, QStringList({"Общий процесс локализации завершён.", metadata_line,
                                     "Субтитры: создано 1, уже было 0, недоступно 1, исключено из автоматизации 2, ошибок 0."})
                            .join('\n'));
}

// A row Studio does not offer counts, side by side, as there already ("уже было") where that side
// exists in Studio and as unavailable where it does not: Cebuano has its subtitles, Hawaiian its title
// and description. The phase lines say so in the interface language.
TEST(LeftOutRun, ARowStudioDoesNotOfferCountsAsThereOrUnavailableSideBySide) {
    const struct {
        const char* language;
        const char* metadata;
        const char* captions;
    } cases[] = {
        {"ru", "Заголовки и описания: опубликовано 1, уже было 1, недоступно 1, ошибок 0.",
         "Субтитры: создано 1, уже было 1, недоступно 1, ошибок 0."},
        {"en", "Titles and descriptions: published 1, already there 1, unavailable 1, errors 0.",
         "Subtitles: created 1, already there 1, unavailable 1, errors 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        RunFixture fixture;
        MainWindow& window = fixture.build_run();
        window.shell->widgets().ui_language_combo->setCurrentIndex(
            window.shell->widgets().ui_language_combo->findData(QString::fromLatin1(c.language)));
        const Json unavailable{{"automation_unavailable", true},
                               {"automation_unavailable_reason", "Язык отсутствует в текущем каталоге Studio."}};
        Json cebuano = unavailable;
        cebuano["captions_exists"] = true;
        Json hawaiian = unavailable;
        hawaiian["metadata_exists"] = true;
        fixture.open_scanned("V", Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German"),
                                               scanned_row("ceb", "Cebuano", cebuano), scanned_row("haw", "Hawaiian", hawaiian)}));
        ASSERT_TRUE(window.run->start_selected_automation(false));
        fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}});
        EXPECT_TRUE(fixture.log_lines().contains(QString::fromUtf8(c.metadata))) << fixture.log_lines().join('\n').toStdString();
        fixture.timers->advance(400);
        fixture.answer_box();
        fixture.finished(Json{{"phase", "subtitles"}, {"done", {"de"}}});
        EXPECT_TRUE(fixture.log_lines().contains(QString::fromUtf8(c.captions))) << fixture.log_lines().join('\n').toStdString();
    }
}

// A phase whose languages the service browser's loss left failed ends the run with its summary: no
// later phase and no final retry are sent.
TEST_F(LeftOutRunTest, APhaseThatLostTheBrowserEndsTheRunWithItsSummary) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    fixture.answer_box();
    // The browser goes while Swahili is worked on: a language the run began.
    fixture.progress(Json{{"phase", "metadata"}, {"current", 2}, {"total", 2}, {"code", "sw"}, {"name", "Swahili"}, {"status", "working"}});
    fixture.finished(Json{{"phase", "metadata"},
                          {"done", {"de"}},
                          {"failed", {{"sw", to_utf8(browser::BROWSER_GONE_STEP_TEXT)}}}});
    fixture.timers->advance(400);
    EXPECT_EQ(fixture.run_commands().size(), 1u);
    EXPECT_FALSE(run_state().automation_running);
    ASSERT_EQ(fixture.boxes->size(), 1u);
    EXPECT_EQ(fixture.boxes->front().icon, ::QMessageBox::Warning);
    // The box says the browser was lost, not that the work ended, and names the phase that never ran.
    EXPECT_EQ(fixture.boxes->front().text,
              "Общий процесс прерван: служебный браузер закрыт или неожиданно остановился.\nЗаголовки и описания: "
              "опубликовано 1, уже было 0, недоступно 1, исключено из автоматизации 1, прервано (браузер закрыт) 1, ошибок 0.\n"
              "Субтитры: создано 0, уже было 0, недоступно 1, исключено из автоматизации 2, ошибок 0.\n"
              "Не запущены этапы: Субтитры.")
        << fixture.boxes->front().text.toStdString();
    EXPECT_TRUE(fixture.log_lines().contains(
        "Служебный браузер прервал текущую операцию. Запуск остановлен; сохранённый прогресс не потерян."));
    EXPECT_EQ(fixture.worker()->commands().last(), "scan_translation_rows");
}

}  // namespace
