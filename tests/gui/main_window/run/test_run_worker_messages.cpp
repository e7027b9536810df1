// The worker's message of a run step, on the real window with the scripted worker in English: the log
// view, the footer, the run panel's activity line and the stage line show it in the interface language only when a
// table holds it whole; any other message (one holding the user's title) stays as the worker wrote it.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "gui/main_window/run_fixture.h"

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

}  // namespace
