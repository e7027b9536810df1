// The worker's message of a run step, on the real window with the scripted worker in English: the log
// view, the footer, the run panel's activity line and the stage line show it in the interface language only when a
// table holds it whole; any other message (one holding the user's title) stays as the worker wrote it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRegularExpression>

#include "gui/main_window/run_fixture.h"
#include "gui/main_window/shell/busy_display.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

struct WorkerMessageTest : RunWindowTest {
    void TearDown() override { show_language("ru"); }
    void show_language(const char* code) {
        auto* combo = window->shell->widgets().ui_language_combo;
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(code)));
        settle();
    }
};

TEST_F(WorkerMessageTest, AMessageIsTranslatedOnlyWhenATableHoldsItWhole) {
    const QString title = QStringLiteral("Заголовки и описания своими словами");
    const struct {
        const char* status;
        QString message;
        QString shown;  // the message as the three lines show it
    } cases[] = {
        // A failure is not the footer's latest log line: the step's own text is.
        {"failed", title, title},
        {"done", title, title},
        {"working", QStringLiteral("Проверяю строку, создаю перевод и открываю редактор…"),
         QStringLiteral("Checking the row, creating the translation and opening the editor…")},
    };
    show_language("en");
    ASSERT_TRUE(window->run->start_selected_automation(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fixture.progress(Json{{"phase", "metadata"},
                              {"current", 1},
                              {"total", 1},
                              {"code", "de"},
                              {"name", "German"},
                              {"status", c.status},
                              {"message", to_utf8(c.message)}});
        settle();
        window->_refresh_workflow_activity_ui();
        const QString log_line = fixture.log_lines().last().trimmed();
        const QString footer = window->shell->widgets().easy_footer_activity_label->text();
        const QString panel = window_widget<i18n::QLabel>(*window, "localization_activity_label")->text();
        const QString stage = window_widget<i18n::QLabel>(*window, "current_stage_label")->text();
        for (const QString& line : {log_line, footer, panel, stage}) {
            EXPECT_TRUE(line.contains(c.shown)) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("Titles and descriptions своими"))) << line.toStdString();
        }
        EXPECT_TRUE(footer.startsWith(QStringLiteral("Auto-translate [Titles and descriptions] 1/1 German (de)")) ||
                    footer.startsWith(QStringLiteral("German (de) — ")))
            << footer.toStdString();
    }
    run_state().automation_running = false;
}

// A silence in a run, started on the real window: the hint names OpenAI only for a run whose routes
// may send it requests; the free Google mode (titles by Google, subtitles by Studio) and Gemini's get
// a hint that names no provider, in Russian and English.
TEST(RunSilenceHint, NamesOpenAIOnlyForARunWhoseRoutesReachIt) {
    struct Case {
        const char* name;
        const char* title_provider;  // empty: the free mode's own
        const char* hint;
    };
    const std::vector<Case> cases{{"the free Google mode", "", SILENCE_SHORT_HINT_WITHOUT_OPENAI},
                                  {"Gemini for the titles", "gemini", SILENCE_SHORT_HINT_WITHOUT_OPENAI},
                                  {"OpenAI for the titles", "openai", SILENCE_SHORT_HINT}};
    for (const Case& c : cases) {
        for (const char* language : {"ru", "en"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + language);
            RunFixture fixture;
            MainWindow& window = fixture.build_run();
            fixture.open_scanned("V", Json::array({scanned_row("en", "English", {{"is_original", true}}), scanned_row("de", "German")}));
            window_widget<i18n::QCheckBox>(window, "captions_check")->setChecked(false);
            if (*c.title_provider) {
                for (const char* combo : {"title_provider_combo", "description_provider_combo"})
                    RoutingController::_set_combo_data(window_widget<i18n::QComboBox>(window, combo), QString::fromLatin1(c.title_provider));
            }
            auto* ui_language = window.shell->widgets().ui_language_combo;
            ui_language->setCurrentIndex(ui_language->findData(QString::fromLatin1(language)));
            settle();
            fixture.clock.advance(100);  // a start time of 0.0 reads as "not started"
            fixture.answer_box(::QMessageBox::Yes);
            ASSERT_TRUE(window.run->start_selected_automation(true));
            settle();
            fixture.clock.advance(SILENCE_SHORT_SECONDS);
            window._refresh_workflow_activity_ui();
            const QString footer = window.shell->widgets().easy_footer_activity_label->text();
            EXPECT_TRUE(footer.endsWith(i18n::tr(QString::fromUtf8(c.hint)))) << footer.toStdString();
            if (c.hint != SILENCE_SHORT_HINT) {
                EXPECT_FALSE(footer.contains(QStringLiteral("OpenAI"))) << footer.toStdString();
            }
            ui_language->setCurrentIndex(ui_language->findData(QStringLiteral("ru")));
            settle();
        }
    }
}

}  // namespace
