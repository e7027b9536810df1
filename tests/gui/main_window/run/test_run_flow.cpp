// A run on the real window with the scripted worker: dispatch with both payloads, progress on the
// bar, stage line and queue line, phase completion and chaining through the 400 ms timer, the final
// retry pass, the summary box and the rescan, pause and stop with their button states.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/browser/browser_worker.h"
#include "core/runs/not_reached.h"
#include "core/studio/captions/caption_publish.h"
#include "gui/main_window/run_fixture.h"
#include "support/log_capture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Builds a phase of made-up languages x0, x1 and so on, for tests that need only a phase name and
// a step count: plan_of("metadata", 3) holds x0, x1 and x2, and total() gives 3. The progress
// records sent against such a plan may name other codes, such as de, because the bar works from
// counts and not from the plan's languages.
AutomationPhasePlan plan_of(const char* phase, int targets) {
    std::vector<LanguageTarget> list;
    for (int i = 0; i < targets; ++i) list.push_back({QStringLiteral("x%1").arg(i), QStringLiteral("X%1").arg(i)});
    return AutomationPhasePlan(QString::fromUtf8(phase), phase_label(QString::fromUtf8(phase)), list);
}

// Compares only the last tail.size() lines, in order and without gaps, so whatever the window
// logged earlier does not matter. A list shorter than the tail does not match; an empty tail
// matches any list.
bool ends_with(const QStringList& lines, const QStringList& tail) {
    return lines.size() >= tail.size() && lines.mid(lines.size() - tail.size()) == tail;
}

// Tests take one of two ways into a run. start_selected_automation builds the plan from the
// window's rows and submits the first phase to the scripted worker. running() writes the run state
// directly and submits nothing, so a test can choose phases and index freely. After running() a
// test takes automation_running down again, by hand or by bringing the run to its end.
struct RunFlowTest : RunWindowTest {
    // The worker's record of requests in the order they came: submissions read as "submit:" plus
    // the command, control calls as bare names such as "pause", "resume" and "cancel_automation".
    // Tests take a copy before an action and compare it afterwards to prove that nothing was sent.
    QStringList operations() const { return fixture.worker()->operations(); }
    // A run set up by hand on `phases`, dispatched at `index`.
    void running(AutomationPlan phases, int index) {
        // The steps are summed before the plan is moved into the run state, since the moved-from
        // vector can no longer be counted on. An empty plan gives 0 steps; tests pair it with
        // index -1 to mean that no phase is active.
        int total = 0;
        for (const auto& phase : phases) total += phase.total();
        run_state()._workflow_phases = std::move(phases);
        run_state()._workflow_total_steps = total;
        run_state()._workflow_phase_index = index;
        run_state().automation_running = true;
    }
};

// The parallel pipeline's line of a metadata phase is composed from the result's counts: each takes its
// own plural form, in Russian and in the interface language.
TEST_F(RunFlowTest, TheParallelPipelineLineGivesEachCountItsPluralForm) {
    // The counts are chosen to reach different plural forms in one line: 4 takes the Russian
    // "поля", 3 takes "языка были", 1 takes the singular "успел", and 0 must still be printed.
    // English needs "4 fields", "3 languages were" and a bare "1".
    const Json pipeline{{"submitted", 4}, {"fields_applied", 4}, {"ready_before_needed", 3}, {"grace_ready", 1}, {"deadline_miss", 0}};
    ASSERT_TRUE(window->run->start_selected_automation(false));
    LogCapture log;
    // English is set only while the result is handled, so one event yields both texts: the
    // captured session log must stay Russian, while the log view gets the line in English. The
    // view is read after the switch back to Russian, so its line must keep the language it was
    // added in.
    i18n::set_language("en");
    fixture.finished(Json{{"phase", "metadata"}, {"video_id", "V"}, {"done", {"de"}}, {"parallel_pipeline", pipeline}});
    i18n::set_language("ru");
    // The prefix searched for is the entire Russian sentence, so one match proves both its wording
    // and that the line is logged once.
    EXPECT_EQ(log->with_prefix(QStringLiteral(
                  "UI | Параллельный конвейер: реально применено 4 заранее подготовленных поля; 3 языка были готовы до очереди "
                  "Studio, 1 успел в короткое окно ожидания; просрочили подготовку 0. YouTube Studio всё время работал одним "
                  "безопасным потоком.")).size(), 1);
    EXPECT_TRUE(fixture.log_lines().contains(
        "Parallel pipeline: actually applied 4 fields prepared in advance; 3 languages were ready before their turn in Studio, "
        "1 made it within the short waiting window; preparation ran late for 0. YouTube Studio worked in one safe thread all along."))
        << fixture.log_lines().join(u'\n').toStdString();
}

// Follows one run from start to rescan. The plan is German's metadata (1 step) plus subtitles for
// German and French (2 steps), 3 in all; French's unavailable subtitles later add a retry phase of
// 1 step, making 4.
TEST_F(RunFlowTest, PhasesChainWithTheFinalRetryThenTheSummaryAndOneRescan) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    // The start submits the first phase only. Each later phase is submitted after the result of
    // the one before it has arrived and the 400 ms timer has run out.
    ASSERT_EQ(fixture.run_commands().size(), 1u);

    fixture.finished(Json{{"phase", "metadata"}, {"video_id", "V"}, {"done", {"de"}}});
    // French's title and description were in Studio before the run: the phase's own line counts them
    // as the run's summary does.
    const QString metadata_line = "Заголовки и описания: опубликовано 1, уже было 1, недоступно 0, ошибок 0.";
    const QString metadata_summary = metadata_line;
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(), metadata_line + " Автоматически перехожу к этапу «Субтитры»…");
    // The phase's own totals come first, then the notice of the next phase; the test looks at the
    // end of the log because the start of the run has already written lines there.
    EXPECT_TRUE(ends_with(fixture.log_lines(),
        QStringList{metadata_line, "Этап завершён. Без участия пользователя запускаю следующий: Субтитры."}));
    // The finished phase moves the bar by its own size, 1 of 1 + 2 steps. The format set on
    // completion has no stage suffix; that one comes with progress records, as "4 / 4   (этап
    // 3/3)" further down shows.
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->value(), 1);
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), "1 / 3");
    EXPECT_EQ(run_state()._workflow_phase_index, 0);  // until the next dispatch
    // 399 ms and then 1 ms pin the gap exactly: nothing may be submitted before the 400th
    // millisecond, and the submission must come on it.
    fixture.timers->advance(399);
    EXPECT_EQ(fixture.run_commands().size(), 1u);
    // The payload is built at the dispatch: a model chosen in the gap is the one sent.
    window_widget<i18n::QComboBox>(*window, "openai_subtitle_model_combo")->addItem(QStringLiteral("chosen"), QStringLiteral("gpt-chosen"));
    // The entry just added is the last one, hence count() - 1. Its shown text and its data differ
    // on purpose, so the payload check below proves that the data, "gpt-chosen", is what gets
    // sent.
    window_widget<i18n::QComboBox>(*window, "openai_subtitle_model_combo")->setCurrentIndex(window_widget<i18n::QComboBox>(*window, "openai_subtitle_model_combo")->count() - 1);
    fixture.timers->advance(1);
    auto commands = fixture.run_commands();
    ASSERT_EQ(commands.size(), 2u);
    const Json& captions = commands[1].payload;
    EXPECT_EQ(commands[1].command, "auto_translate_captions");
    // Pins the number of keys in the subtitles payload, so adding or dropping one fails here even
    // if no other check looks at that key. Whoever changes the payload has to change this number
    // too.
    EXPECT_EQ(captions.size(), 12u);
    EXPECT_EQ(captions.at("languages"),
              Json::array({Json{{"code", "de"}, {"name", "German"}}, Json{{"code", "fr"}, {"name", "French"}}}));
    EXPECT_EQ(captions.at("openai_subtitle_model"), "gpt-chosen");
    EXPECT_EQ(captions.at("source_srt_path"), "");  // no working copy
    // The destination is filled even though there is no source file yet: it is the path the store
    // gives for the active profile and this video, so source and destination must not be assumed
    // to be empty together.
    EXPECT_EQ(QString::fromStdString(captions.at("source_srt_destination").get<std::string>()),
              window->srt_source_store->source_path(state().active_workspace_profile_id, "V"));
    EXPECT_TRUE(QString::fromStdString(captions.at("translated_srt_dir").get<std::string>()).endsWith("/V/translated"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(), "Текущий этап 2/2: Субтитры — подготовка…");

    // French stays unavailable: one retry phase for it, appended once.
    fixture.finished(Json{{"phase", "subtitles"}, {"done", {"de"}}, {"unavailable", {"fr"}}});
    // The retry is decided when the last planned phase ends. Only French is still open, so the
    // plan grows from 2 phases to 3 and the steps from 3 to 4; German, already done, is not sent
    // again.
    EXPECT_EQ(run_state()._workflow_phases.size(), 3u);
    EXPECT_EQ(run_state()._workflow_total_steps, 4);
    EXPECT_TRUE(ends_with(fixture.log_lines(), QStringList{
        "Субтитры: создано 1, уже было 0, недоступно 1, ошибок 0.",
        "FINAL RECONCILIATION START | Субтитры — финальная повторная попытка: 1. Сначала повторяю бесплатную "
        "публикацию/Studio-операции из кэша; новый AI-кандидат нужен только для реального Quality-блока metadata.",
        "Этап завершён. Без участия пользователя запускаю следующий: Субтитры — финальная повторная попытка."}));
    // The appended phase goes through the same 400 ms gap as a planned one. Comparing the full
    // list of pending delays also proves that no timer from the first gap is left over.
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{400});
    fixture.timers->advance(400);
    commands = fixture.run_commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[2].payload.at("languages"), Json::array({Json{{"code", "fr"}, {"name", "French"}}}));

    // The record counts 1 of 1 and names its side only as "subtitles", yet it belongs to the retry
    // phase, the third of the plan. With 1 + 2 steps before it, its one finished step gives 4 of
    // 4.
    fixture.progress(Json{{"phase", "subtitles"}, {"current", 1}, {"total", 1}, {"code", "fr"}, {"name", "French"},
                          {"status", "done"}, {"message", "ok"}});
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), "4 / 4   (этап 3/3)");
    EXPECT_EQ(fixture.cell(2, 5), "Опубликовано ✓");  // the cell takes the worker's own phase

    // While the box is open the run is already reset and the rescan not yet sent.
    bool running_under_box = true;
    // Both flags start as true, the value the checks reject, so a box handler that did not run
    // would fail the test instead of passing it.
    bool rescan_before_close = true;
    // The handler has to be in place before the last result is delivered, because the box opens
    // while that result is being handled and the code after it runs only once the box has been
    // answered.
    answer_next_modal<::QMessageBox>([&](::QMessageBox* shown) {
        fixture.boxes->push_back({shown->icon(), shown->windowTitle(), shown->text()});
        running_under_box = run_state().automation_running;
        rescan_before_close = fixture.worker()->commands().contains("scan_translation_rows");
        shown->button(::QMessageBox::Ok)->click();
    });
    fixture.finished(Json{{"phase", "subtitles"}, {"done", {"fr"}}});
    EXPECT_FALSE(running_under_box);
    EXPECT_FALSE(rescan_before_close);
    ASSERT_EQ(fixture.boxes->size(), 1u);
    const ShownBox& box = fixture.boxes->front();
    EXPECT_EQ(box.icon, ::QMessageBox::Information);
    EXPECT_EQ(box.title, "Локализация");
    // The summary joins the first pass with its retry: 1 subtitle from each makes "создано 2", and
    // French no longer counts as unavailable because the retry closed it. The last line tells how
    // many languages the retry took.
    const QStringList lines{"Общий процесс локализации завершён.", metadata_summary,
                            "Субтитры: создано 2, уже было 0, недоступно 0, ошибок 0.",
                            "Финальная повторная попытка субтитров: обработан 1 незакрытый язык."};
    EXPECT_EQ(box.text, lines.join('\n'));
    // The same four lines are shown in three places with different separators: line breaks in the
    // box, " | " in the log and spaces on the stage label.
    EXPECT_TRUE(fixture.log_lines().contains(lines.join(" | ")));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(), lines.join(' '));
    // This line belongs to runs that needed no extra pass, so it must be missing here; the run
    // with its retry boxes unticked further down expects it.
    EXPECT_EQ(fixture.log_lines().count("FINAL RECONCILIATION | unresolved=0 | дополнительный проход не нужен."), 0);
    // From here on the state is that of a window ready for another run: no phases, no results, and
    // the retry flag down. Were that flag left up, the next run would get no retry pass of its
    // own.
    EXPECT_FALSE(window->run->own_state().automation_running);
    EXPECT_TRUE(window->run->own_state()._workflow_phases.empty());
    EXPECT_TRUE(window->run->own_state()._workflow_results.empty());
    EXPECT_FALSE(window->run->own_state()._workflow_final_reconciliation_added);
    EXPECT_EQ(window->run->own_state()._workflow_started_at, 0.0);
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "pause_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "stop_button")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QCheckBox>(*window, "metadata_check")->isEnabled());
    // The rescan goes out once the box has been closed. The flag, the busy text and the worker's
    // last call must agree that it is under way, and its payload is the plain video id rather than
    // an object.
    EXPECT_TRUE(scan_state().scan_loading);
    EXPECT_EQ(window->shell->own_state()._busy_message, "Обновляю итоговое состояние языков в YouTube Studio…");
    const auto calls = fixture.worker()->calls();
    EXPECT_EQ(calls.back().command, "scan_translation_rows");
    EXPECT_EQ(calls.back().payload, Json("V"));
}

// The summary box counts in the form its count takes and lists the phases a stop left unstarted
// with the interface language's own separator; the stage line shows the same lines and the session
// log keeps them in Russian.
TEST_F(RunFlowTest, TheSummaryCountsAndListsInTheInterfaceLanguage) {
    // Russian and English each run with 1 and 2 because the form changes between them. Japanese
    // has one form for both but lists the phases with its own mark "、" in place of a comma and a
    // space, so a separator fixed in code would show up there.
    const struct {
        const char* language;
        int retried;
        const char* retry_line;
        const char* unstarted_line;
    } cases[] = {
        {"ru", 1, "Финальная повторная попытка метаданных: обработан 1 незакрытый язык.",
         "Не запущены этапы: Субтитры, Субтитры — финальная повторная попытка."},
        {"ru", 2, "Финальная повторная попытка метаданных: обработано 2 незакрытых языка.",
         "Не запущены этапы: Субтитры, Субтитры — финальная повторная попытка."},
        {"en", 1, "Final metadata retry: processed 1 unfinished language.", "Stages not started: Subtitles, Subtitles — final retry."},
        {"en", 2, "Final metadata retry: processed 2 unfinished languages.", "Stages not started: Subtitles, Subtitles — final retry."},
        {"de", 1, "Letzter Metadaten-Wiederholungsversuch: 1 offene Sprache bearbeitet.",
         "Nicht gestartete Etappen: Untertitel, Untertitel — letzter Wiederholungsversuch."},
        {"ja", 1, "メタデータの最終再試行: 未完了の 1 言語を処理しました。", "開始されなかったステージ: 字幕、字幕 — 最終再試行。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.retried));
        window->shell->widgets().ui_language_combo->setCurrentIndex(
            window->shell->widgets().ui_language_combo->findData(QString::fromLatin1(c.language)));
        settle();
        // Index 1 says that the second phase was the last to be started, so the two subtitle
        // phases behind it are the ones the summary must list as not started.
        running({plan_of("metadata", 1), plan_of("metadata_final_retry", 2), plan_of("subtitles", 1), plan_of("subtitles_final_retry", 1)}, 1);
        Json retried = Json::array();
        for (int i = 0; i < c.retried; ++i) retried.push_back("l" + std::to_string(i));
        // Results are kept under the plan's phase names. The number in the retry line comes from
        // the languages in the retry's own result, here l0 or l0 and l1, although the planned
        // retry phase has 2 languages in each case.
        run_state()._workflow_results = Json{{"metadata", {{"phase", "metadata"}, {"done", {"de"}}}},
                                             {"metadata_final_retry", {{"phase", "metadata_final_retry"}, {"done", retried}}}};
        LogCapture log;
        // The list of boxes is shared by all rounds of the loop; without clearing it the check for
        // a single box would fail from the second round on.
        fixture.boxes->clear();
        fixture.answer_box();
        window->run->_finish_selected_automation(true);
        ASSERT_EQ(fixture.boxes->size(), 1u);
        const QStringList lines = fixture.boxes->front().text.split(u'\n');
        // The four lines are the headline of the stop, the metadata totals, the retry line and the
        // phases not started. Subtitles have no result here and therefore no totals line, which is
        // why the fixed indexes 2 and 3 work.
        ASSERT_EQ(lines.size(), 4) << fixture.boxes->front().text.toStdString();
        EXPECT_EQ(lines[2], QString::fromUtf8(c.retry_line));
        EXPECT_EQ(lines[3], QString::fromUtf8(c.unstarted_line));
        // The stop's own line follows the summary on the stage; the summary itself went to the log.
        const QStringList logged = log->with_prefix(QStringLiteral("UI | Общий процесс остановлен пользователем. | "));
        ASSERT_EQ(logged.size(), 1);
        // The log is Russian in every round, whatever c.language is, so only the count decides
        // which form to expect.
        EXPECT_TRUE(logged.front().contains(c.retried == 1 ? QStringLiteral(" | Финальная повторная попытка метаданных: обработан 1 незакрытый язык. | ")
                                                           : QStringLiteral(" | Финальная повторная попытка метаданных: обработано 2 незакрытых языка. | ")))
            << logged.front().toStdString();
    }
    window->shell->widgets().ui_language_combo->setCurrentIndex(0);
    settle();
}

// A record tells its side and its own count but not which phase of the plan it belongs to. The
// window has to find that phase and add the steps of the phases before it. The current phase is
// taken if its side fits, else another one of that side.
TEST_F(RunFlowTest, ProgressLandsOnTheRunPhaseOfItsSide) {
    struct Case {
        const char* name;
        int index;
        Json record;
        int value;
        int maximum;
        QString format;
        QString stage_start;
    };
    // The phases start at steps 0, 20 and 30 of 35. Two of them are metadata phases, so the side
    // alone does not tell where a metadata record belongs.
    const AutomationPlan plan{plan_of("metadata", 20), plan_of("subtitles", 10), plan_of("metadata_catchup", 5)};
    // In the catch-up phase 3 gives 30 + 3 = 33, but the same record in the first phase gives 3. A
    // count of 25 is cut to the phase's 20, so that it does not run into the next phase. Subtitles
    // at index 2 land on the second phase: 20 + 4 = 24, with the count sent as text. An unreadable
    // count gives 20 + 0.
    const std::vector<Case> cases{
        {"catch-up", 2, Json{{"phase", "metadata"}, {"current", 3}, {"total", 5}}, 33, 35, "33 / 35   (этап 3/3)",
         "Текущий этап 3/3: Заголовки и описания — отложенный второй проход. "},
        {"first pass", 0, Json{{"phase", "metadata"}, {"current", 3}, {"total", 5}}, 3, 35, "3 / 35   (этап 1/3)",
         "Текущий этап 1/3: Заголовки и описания. "},
        {"beyond the phase's total", 0, Json{{"phase", "metadata"}, {"current", 25}, {"total", 25}}, 20, 35,
         "20 / 35   (этап 1/3)", "Текущий этап 1/3"},
        {"other side found by search", 2, Json{{"phase", "subtitles"}, {"current", "4"}, {"total", 10}}, 24, 35,
         "24 / 35   (этап 2/3)", "Текущий этап 2/3: Субтитры. "},
        {"no phase key counts as subtitles; bad counts as 0", 1, Json{{"current", "abc"}, {"total", Json()}}, 20, 35,
         "20 / 35   (этап 2/3)", "Текущий этап 2/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run state is written anew for each case, so no phase index carries over from the
        // case before.
        running(plan, c.index);
        window->run->_automation_progress(c.record);
        EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->value(), c.value);
        EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->maximum(), c.maximum);
        EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), c.format);
        EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "current_stage_label")->text().startsWith(c.stage_start))
            << window_widget<i18n::QLabel>(*window, "current_stage_label")->text().toStdString();
    }

    // Without phases the event's own counts; a bar never below 1.
    running({}, -1);
    // running() has raised the flag; with it lowered the record arrives while no run is active,
    // and the bar, the label and the log must still follow it.
    run_state().automation_running = false;
    window->run->_automation_progress(Json{{"phase", "metadata"}, {"current", 2}, {"total", 0}, {"code", "de"},
                                           {"name", "German"}, {"status", "failed"}, {"message", "boom"}});
    // A QProgressBar whose minimum and maximum are both 0 turns into a busy indicator, so the
    // maximum is held at 1 for a total of 0. The value is cut to that total, so a current of 2
    // shows as 0, and the text still gives the real total.
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->maximum(), 1);
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->value(), 0);
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), "0 / 0");
    EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "current_stage_label")->text().startsWith("Текущий этап: German (de) — ошибка. boom"));
    EXPECT_EQ(run_state()._workflow_activity_note, "German (de) — ошибка. boom");  // no run: the language note stays
    // Unlike the bar, the log line keeps the record's own numbers, 2/0, uncut.
    EXPECT_EQ(fixture.log_lines().last(), "Автоперевод [Заголовки и описания] 2/0 German (de): ошибка. boom");

    // Not a record: nothing changes, the time stamp included.
    fixture.clock.advance(30);
    // The clock has moved 30 seconds since the last record, so a stamp renewed by one of the
    // values below would differ from this one. Without that step a rewrite with the same time
    // would go unnoticed.
    const double stamp = run_state()._last_progress_at;
    const QString format = window_widget<i18n::QProgressBar>(*window, "progress_bar")->format();
    for (const Json& junk : {Json::array({1, 2}), Json("text"), Json()}) window->run->_automation_progress(junk);
    EXPECT_EQ(run_state()._last_progress_at, stamp);
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), format);
}

// The bar counts the languages whose step has ended: the one a record names while it is queued or
// being worked on is not done yet.
TEST_F(RunFlowTest, TheBarCountsWhatIsDoneNotWhatIsStarted) {
    // current is the record's one-based position in its phase and value the number of finished
    // steps expected on the bar.
    struct Case {
        int current;
        const char* status;
        int value;
        QString format;
    };
    // For "working" and "queued" the named language does not count, so the value is current - 1: 4
    // gives 3. Other statuses count it, "failed" included, because that step has ended too. The
    // status is matched without regard to case or outer spaces, as " Working " shows, and a
    // current of 0 stays at 0 instead of going to -1.
    const std::vector<Case> cases{
        {1, "working", 0, "0 / 6   (этап 1/2)"}, {1, "done", 1, "1 / 6   (этап 1/2)"},
        {2, "queued", 1, "1 / 6   (этап 1/2)"}, {2, " Working ", 1, "1 / 6   (этап 1/2)"},
        {2, "failed", 2, "2 / 6   (этап 1/2)"}, {4, "working", 3, "3 / 6   (этап 1/2)"},
        {4, "already", 4, "4 / 6   (этап 1/2)"}, {0, "working", 0, "0 / 6   (этап 1/2)"},
    };
    // One run serves all the cases, and the last one brings the bar from 4 back to 0: the value is
    // worked out from each record and not added up over them.
    running({plan_of("metadata", 4), plan_of("subtitles", 2)}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + c.status);
        window->run->_automation_progress(Json{{"phase", "metadata"}, {"current", c.current}, {"total", 4}, {"code", "de"},
                                               {"name", "German"}, {"status", c.status}});
        EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->value(), c.value);
        EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), c.format);
    }
    // The second phase's first language at work: the first phase's four are done, no more.
    run_state()._workflow_phase_index = 1;
    // Four steps lie before the second phase, and its first language is still at work: 4 + (1 - 1)
    // = 4.
    window->run->_automation_progress(Json{{"phase", "subtitles"}, {"current", 1}, {"total", 2}, {"status", "working"}});
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), "4 / 6   (этап 2/2)");
    // Outside a plan the record's own count, done steps alike.
    running({}, -1);
    window->run->_automation_progress(Json{{"phase", "metadata"}, {"current", 1}, {"total", 2}, {"status", "working"}});
    // With no plan there is no stage suffix and no offset: 1 - 1 = 0 of the record's own 2.
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), "0 / 2");
    run_state().automation_running = false;
}

// The count line over the table counts what is still to localize and follows the run's results
// when the run ends, before any rescan.
TEST_F(RunFlowTest, TheCountLineFollowsTheRunsResults) {
    EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "languages_count_label")->text().contains("К локализации метаданных: 1."))
        << window_widget<i18n::QLabel>(*window, "languages_count_label")->text().toStdString();
    // Before the run only German lacks a title and description, hence the count of 1 above; French
    // has them already.
    ASSERT_TRUE(window->run->start_selected_automation(false));
    fixture.progress(Json{{"phase", "metadata"}, {"current", 1}, {"total", 1}, {"code", "de"}, {"name", "German"},
                          {"status", "done"}, {"message", "ok"}});
    fixture.answer_box();
    // The run is ended directly and no phase result is delivered, so German can have left the
    // count only through its progress record. The argument true ends the run as stopped.
    window->run->_finish_selected_automation(true);
    EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "languages_count_label")->text().contains("К локализации метаданных: 0."))
        << window_widget<i18n::QLabel>(*window, "languages_count_label")->text().toStdString();
}

// During a run the panel's activity line and the footer show the latest step as the log view shows
// it: the phase, the language and the status in the interface language.
TEST_F(RunFlowTest, TheActivityLineShowsTheLatestStepInTheInterfaceLanguage) {
    // The name is sent in Russian on purpose. The English line must say "German", so the window
    // has to translate the name itself; an English name in the record would hide a missing
    // translation. With an empty message the line ends after the status.
    const Json done{{"phase", "metadata"}, {"current", 1}, {"total", 2}, {"code", "de"}, {"name", "Немецкий"},
                    {"status", "done"}, {"message", ""}};
    // A caption Studio has not confirmed yet is told as not confirmed, not as an error, and the log
    // view shows the worker's message in the interface language too.
    const Json unconfirmed{{"phase", "subtitles"}, {"current", 2}, {"total", 2}, {"code", "fr"}, {"name", "Французский"},
                           {"status", "failed"}, {"message", studio::CAPTION_UNCONFIRMED_MESSAGE}};
    const QString russian_note = QString::fromUtf8(studio::CAPTION_UNCONFIRMED_MESSAGE);
    // record refers to the two objects above, which outlive the loop. Each is shown in Russian and
    // then in English, and the language is switched before the record is sent, so the line is
    // added in the language it is checked in.
    const struct {
        const char* language;
        const Json& record;
        QString line;
    } cases[] = {
        {"ru", done, "Автоперевод [Заголовки и описания] 1/2 Немецкий (de): готово."},
        {"en", done, "Auto-translate [Titles and descriptions] 1/2 German (de): done."},
        {"ru", unconfirmed, "Автоперевод [Субтитры] 2/2 Французский (fr): не подтверждено. " + russian_note},
        {"en", unconfirmed,
         "Auto-translate [Subtitles] 2/2 French (fr): not confirmed. YouTube Studio has not confirmed the subtitle publication "
         "yet; the next run will check this language again."},
    };
    ASSERT_TRUE(window->run->start_selected_automation(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        window->shell->widgets().ui_language_combo->setCurrentIndex(
            window->shell->widgets().ui_language_combo->findData(QString::fromLatin1(c.language)));
        fixture.progress(c.record);
        settle();
        window->_refresh_workflow_activity_ui();
        EXPECT_EQ(fixture.log_lines().last().trimmed(), c.line);
        EXPECT_EQ(window->shell->widgets().easy_footer_activity_label->text(), c.line);
        const QString panel = window_widget<i18n::QLabel>(*window, "localization_activity_label")->text();
        // The panel holds rich text, so the line is compared together with its closing tag: this
        // proves that the latest step stands at the very end.
        EXPECT_TRUE(panel.endsWith(c.line + "</span>")) << panel.toStdString();
        if (QString::fromLatin1(c.language) != "ru") {
            for (const QString& text : {panel, window->shell->widgets().easy_footer_title_label->text()}) {
                // The range is the Unicode block for Cyrillic. One such letter left in the panel
                // or in the footer's headline means that a piece of text went untranslated.
                EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]")))) << text.toStdString();
            }
        }
    }
    fixture.answer_box();
    window->run->_finish_selected_automation(true);
}

// Six records give one error, one warning and four information lines. Only the exact "failed" is
// an error: "Failed" is logged as information, since the level is chosen from the status as
// written, unlike the bar's count. A caption that waits for confirmation also comes as "failed",
// but its message lowers it to a warning.
TEST_F(RunFlowTest, OnlyAFailedStepIsLoggedAtErrorLevel) {
    LogCapture capture;
    for (const char* status : {"failed", "Failed", "quality_blocked", "stopped", "unavailable"}) {
        window->run->_automation_progress(
            Json{{"phase", "metadata"}, {"current", 1}, {"total", 2}, {"code", "de"}, {"name", "German"}, {"status", status}});
    }
    window->run->_automation_progress(Json{{"phase", "subtitles"}, {"current", 2}, {"total", 2}, {"code", "fr"}, {"name", "French"},
                                           {"status", "failed"}, {"message", studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE}});
    // The log uses the raw phase and status words, "metadata" and "failed", not the labels the
    // user sees. The text ends in a space because the record has no message to follow the full
    // stop.
    EXPECT_EQ(capture->messages(LogLevel::Error, "UI | Автоперевод ["),
              QStringList{"UI | Автоперевод [metadata] 1/2 German (de): failed. "});
    EXPECT_EQ(capture->messages(LogLevel::Warning, "UI | Автоперевод [").size(), 1);
    EXPECT_EQ(capture->messages(LogLevel::Info, "UI | Автоперевод [").size(), 4);
}

// A language the service browser's loss cut off after it was begun is logged as its cell tells it:
// cut off, at warning level, never as a failure; one never begun as not started.
TEST_F(RunFlowTest, ALanguageCutOffIsLoggedAsCutOffNotAsFailed) {
    running({plan_of("metadata", 2)}, 0);
    LogCapture capture;
    const Json gone = to_utf8(browser::BROWSER_GONE_STEP_TEXT);
    // This record alone sets the two languages apart: both fail later with the same status and
    // message, but German has been seen at work and becomes cut_off, while French has not and
    // becomes not_reached. The window must therefore remember which languages were begun.
    window->run->_automation_progress(
        Json{{"phase", "metadata"}, {"current", 1}, {"total", 2}, {"code", "de"}, {"name", "German"}, {"status", "working"}});
    window->run->_automation_progress(
        Json{{"phase", "metadata"}, {"current", 1}, {"total", 2}, {"code", "de"}, {"name", "German"}, {"status", "failed"}, {"message", gone}});
    window->run->_automation_progress(
        Json{{"phase", "metadata"}, {"current", 2}, {"total", 2}, {"code", "fr"}, {"name", "French"}, {"status", "failed"}, {"message", gone}});
    EXPECT_TRUE(capture->messages(LogLevel::Error, "UI | Автоперевод [").isEmpty()) << capture->messages(LogLevel::Error, "UI | Автоперевод [").join('\n').toStdString();
    // Comparing the whole list proves there are just these two warnings; the "working" record adds
    // none. The worker's message is replaced by the text that fits each language's state, so one
    // message from the worker leads to two explanations.
    EXPECT_EQ(capture->messages(LogLevel::Warning, "UI | Автоперевод ["),
              (QStringList{QStringLiteral("UI | Автоперевод [metadata] 1/2 German (de): cut_off. ") + BROWSER_GONE_CUT_OFF_TEXT,
                           QStringLiteral("UI | Автоперевод [metadata] 2/2 French (fr): not_reached. ") + BROWSER_GONE_NOT_REACHED_TEXT}));
    fixture.answer_box();
    window->run->_finish_selected_automation(true);
}

TEST_F(RunFlowTest, AQueueVideoShowsItsPlaceInTheQueueLine) {
    running({plan_of("metadata", 9)}, 0);
    run_state().video_batch_running = true;
    // Only the number of queued videos matters here, so the items are left empty.
    run_state()._video_batch_queue = {VideoItem{}, VideoItem{}, VideoItem{}};
    // The index counts from 0: index 1 is the second video. The bar therefore shows 1 of 3 videos
    // finished, while the text next to it names video 2. The "4/9" is the record's own position
    // and is not reduced for a step still at work.
    run_state()._video_batch_index = 1;
    // With no title to show, the status line falls back to the video's id, "V".
    state().current_video_title.clear();
    window->run->_automation_progress(Json{{"phase", "metadata"}, {"current", 4}, {"total", 9}, {"code", "de"},
                                           {"name", "German"}, {"status", "working"}, {"message", "m"}});
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "video_batch_progress")->format(), "Очередь видео: 1 / 3 — сейчас видео 2, этап 4/9");
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_batch_status_label")->text(), "Видео 2/3: V. German (de) — в работе. m");
    // The Translation tab says which video of the queue is at work, in the interface language too.
    EXPECT_FALSE(window_widget<i18n::QLabel>(*window, "localization_video_place_label")->isHidden());
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "localization_video_place_label")->text(), "Видео 2 из 3");
    // No new record is sent after the switch: the label has to translate itself when the language
    // changes, keeping its numbers 2 and 3.
    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("en")));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "localization_video_place_label")->text(), "Video 2 of 3");
    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("ru")));
    // Without a queue it goes.
    run_state().video_batch_running = false;
    // Lowering the queue flag is followed by another record, because the labels of the queue are
    // brought up to date when progress arrives.
    window->run->_automation_progress(Json{{"phase", "metadata"}, {"current", 5}, {"total", 9}, {"status", "working"}});
    EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "localization_video_place_label")->isHidden());
    window->run->own_state().automation_running = false;
}

// The worker reports only the side, "metadata", while the plan may hold several phases of that
// side. A result is therefore filed under the name of the phase at the current index, here
// metadata_catchup; filing it by the worker's word would mix it with the first pass.
TEST_F(RunFlowTest, ResultsAreFiledUnderTheRunPhaseAndALaterOneReplacesIt) {
    running({plan_of("metadata", 1), plan_of("subtitles", 1), plan_of("metadata_catchup", 1), plan_of("subtitles_final_retry", 1)}, 2);
    // The index moves on at the next dispatch, not when a result arrives. The timers are not
    // advanced between the two calls, so both results belong to the phase at index 2, and the
    // second replaces the first as a whole: run_stat is gone afterwards.
    fixture.finished(Json{{"phase", "metadata"}, {"done", {"x0"}}, {"run_stat", 7}});
    fixture.finished(Json{{"phase", "metadata"}, {"already", {"x0"}}});
    const Json& results = run_state()._workflow_results;
    ASSERT_TRUE(results.contains("metadata_catchup"));
    EXPECT_FALSE(results.contains("metadata"));
    EXPECT_EQ(results.at("metadata_catchup").at("phase"), "metadata_catchup");
    EXPECT_EQ(results.at("metadata_catchup").at("already"), Json::array({"x0"}));
    EXPECT_FALSE(results.at("metadata_catchup").contains("run_stat"));
    // The steps up to the end of the third phase are 1 + 1 + 1 = 3. A repeated result does not
    // make it 4, so the number follows the place in the plan and is not raised with each result.
    EXPECT_EQ(run_state()._workflow_completed_steps, 3);
    // Not a record: filed as a bare subtitles result at index 3's side.
    run_state()._workflow_phase_index = 3;
    fixture.answer_box();
    // Index 3 is the last phase, so even a value that is not an object must bring the run to its
    // end with one summary box instead of leaving it waiting.
    window->run->_automation_finished(Json("junk"));
    settle();
    EXPECT_EQ(fixture.boxes->size(), 1u);
}

// The retry takes languages from the results of the phases already run and adds at most one phase
// for each side. The plan is laid out by hand with four real languages, each standing for one way
// of staying open.
TEST_F(RunFlowTest, TheFinalRetryPassIsAskedOnceAndTakesOnlyWhatStaysOpen) {
    running({AutomationPhasePlan(QStringLiteral("metadata"), QStringLiteral("M"),
                                 {{QStringLiteral("de"), QStringLiteral("German")},
                                  {QStringLiteral("fr"), QStringLiteral("French")},
                                  {QStringLiteral("it"), QStringLiteral("Italian")}}),
             AutomationPhasePlan(QStringLiteral("subtitles"), QStringLiteral("S"),
                                 {{QStringLiteral("ja"), QStringLiteral("Japanese")}})},
            1);
    // German failed for a reason worth another try, and French was held back by the quality check,
    // so both are retried. Italian also sits under "failed", but its reason is the text of a
    // user's stop and it is left out. Japanese is "unavailable", which comes as a plain list
    // without reasons.
    run_state()._workflow_results = Json{
        {"metadata", {{"phase", "metadata"},
                      {"failed", {{"de", "provider error"}, {"it", "Перевод остановлен пользователем."}}},
                      {"quality_blocked", {{"fr", "reason"}}}}},
        {"subtitles", {{"phase", "subtitles"}, {"unavailable", {"ja"}}}}};
    // The ticked boxes decide which sides may be retried, so the box is set here rather than taken
    // as the fixture left it.
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(true);
    EXPECT_TRUE(window->run->_append_final_reconciliation_if_needed());
    ASSERT_EQ(run_state()._workflow_phases.size(), 4u);
    EXPECT_EQ(run_state()._workflow_phases[2].phase(), "metadata_final_retry");
    EXPECT_EQ(run_state()._workflow_phases[2].total(), 2);  // de, fr; the user stop is not retried
    EXPECT_EQ(run_state()._workflow_phases[3].phase(), "subtitles_final_retry");
    // The planned 3 + 1 steps grow by 2 for metadata and 1 for subtitles, 7 in all. The index
    // below stays at 1, so the next dispatch moves on to the first of the added phases.
    EXPECT_EQ(run_state()._workflow_total_steps, 7);
    EXPECT_EQ(run_state()._workflow_phase_index, 1);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(),
              "Финальная проверка: нашлись незакрытые языки. Автоматически запускаю ещё одну попытку без участия "
              "пользователя…");
    const QStringList log = fixture.log_lines();
    // The results still hold the same open languages, so it is the flag
    // _workflow_final_reconciliation_added that makes this call return false. It keeps a run from
    // adding retry after retry for a language that does not succeed.
    EXPECT_FALSE(window->run->_append_final_reconciliation_if_needed());
    EXPECT_EQ(fixture.log_lines(), log);  // a second call logs nothing

    // The captions box unticked: no subtitle retry, whatever failed there.
    run_state()._workflow_final_reconciliation_added = false;
    // Takes off both retry phases and leaves the two planned ones. With the flag lowered as well,
    // the next call can decide afresh, this time with subtitles unticked.
    run_state()._workflow_phases.erase(run_state()._workflow_phases.begin() + 2, run_state()._workflow_phases.end());
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    EXPECT_TRUE(window->run->_append_final_reconciliation_if_needed());
    EXPECT_EQ(run_state()._workflow_phases.back().phase(), "metadata_final_retry");
    run_state().automation_running = false;
}

TEST_F(RunFlowTest, PauseTogglesAndHoldsTheNextPhaseToo) {
    const QStringList before = operations();
    window->run->toggle_automation_pause();  // no run: nothing
    EXPECT_EQ(operations(), before);

    ASSERT_TRUE(window->run->start_selected_automation(false));
    window->run->toggle_automation_pause();
    settle();
    // The pause is passed to the worker as soon as the user asks for it; the window's own texts
    // change along with it.
    EXPECT_EQ(operations().last(), "pause");
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "pause_button")->text(), "▶ Продолжить");
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "pause_button")->property("paused").toBool());
    EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "current_stage_label")->text().startsWith("ПАУЗА включена."));
    EXPECT_EQ(run_state()._workflow_activity_note, "Автоперевод поставлен на паузу.");

    // The first phase ends while paused; the next one is sent 400 ms later and the pause sent again
    // after it, so the worker holds it as well.
    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}});
    fixture.timers->advance(400);
    // The last two operations are compared in order, because a pause recorded before the
    // submission would not prove that the new phase is held too.
    QStringList tail = operations().mid(operations().size() - 2);
    EXPECT_EQ(tail, (QStringList{"submit:auto_translate_captions", "pause"}));
    EXPECT_TRUE(run_state().automation_paused);

    // The same method resumes when the run is already paused. The button goes back to its running
    // text with the sign "Ⅱ", which differs from the plain "Пауза" it has when no run is active.
    window->run->toggle_automation_pause();
    EXPECT_EQ(operations().last(), "resume");
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "pause_button")->text(), "Ⅱ Пауза");
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "pause_button")->property("paused").toBool());
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(), "Пауза снята — программа продолжила работу.");
}

// A paused run says it is paused: its clock stands still until it goes on, and the guidance names
// the pause. The run's headline and panel end with the run, before its report is shown.
TEST_F(RunFlowTest, APausedRunHoldsItsClockAndItsPanelEndsWithTheRun) {
    // Both helpers read the label anew on each call, since its text changes during the test;
    // guide() also refreshes the guidance first, so that it reflects the present state.
    const auto headline = [this] { return window->shell->widgets().easy_footer_title_label->text(); };
    const auto guide = [this] {
        window->_refresh_easy_guidance();
        return window->shell->widgets().guide_title_label->text();
    };
    fixture.clock.advance(100);  // a start time of 0.0 reads as "not started"
    ASSERT_TRUE(window->run->start_selected_automation(false));
    fixture.clock.advance(10);
    // Moving the test clock does not repaint anything by itself, so the refresh that normally
    // follows the timer is called by hand before each look at the headline.
    window->_refresh_workflow_activity_ui();
    EXPECT_TRUE(headline().endsWith(" • 00:10")) << headline().toStdString();
    EXPECT_EQ(guide(), "Перевод выполняется");

    window->run->toggle_automation_pause();
    fixture.clock.advance(30);
    window->_refresh_workflow_activity_ui();
    // By now 40 seconds have passed since the start, 30 of them in the pause, so the headline
    // stays at 00:10.
    EXPECT_EQ(headline(), "Ⅱ ПЕРЕВОД НА ПАУЗЕ • 00:10");
    EXPECT_EQ(guide(), "Перевод на паузе");

    window->run->toggle_automation_pause();
    fixture.clock.advance(5);
    window->_refresh_workflow_activity_ui();
    // 45 seconds since the start less the 30 in the pause gives 00:15. Had the pause merely frozen
    // the display, the time would jump to 00:45 here.
    EXPECT_TRUE(headline().endsWith(" ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ • 00:15")) << headline().toStdString();
    EXPECT_EQ(guide(), "Перевод выполняется");

    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}});
    fixture.timers->advance(400);
    QString headline_under_box;
    bool panel_under_box = true;
    answer_next_modal<::QMessageBox>([&](::QMessageBox* shown) {
        headline_under_box = headline();
        // isVisibleTo asks whether the panel would be seen if the window were shown, so the answer
        // does not depend on the window being on the screen.
        panel_under_box = window_widget<i18n::QGroupBox>(*window, "localization_activity_group")->isVisibleTo(window);
        shown->button(::QMessageBox::Ok)->click();
    });
    fixture.finished(Json{{"phase", "subtitles"}, {"done", {"de", "fr"}}});
    EXPECT_FALSE(headline_under_box.contains("ПЕРЕВОД")) << headline_under_box.toStdString();
    // An empty text would pass the check above as well, so this one proves that the handler ran
    // and found a headline.
    EXPECT_FALSE(headline_under_box.isEmpty());
    EXPECT_FALSE(panel_under_box);
}

// The first phase has ended and the next waits for its 400 ms timer, so no command is at work that
// could answer the stop. The run has to notice the stop by itself when the timer fires. It is
// paused first to show that a stop also ends the pause.
TEST_F(RunFlowTest, AStopInTheGapEndsTheRunAsStoppedWithoutTheNextPhase) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    window->run->toggle_automation_pause();
    // The empty "stopped" list does not make this a stopped phase: the run goes on to the gap
    // before the next one.
    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}, {"stopped", Json::array()}});
    window->run->stop_automation();
    EXPECT_FALSE(run_state().automation_paused);
    EXPECT_TRUE(run_state()._workflow_stop_requested);
    EXPECT_EQ(operations().last(), "cancel_automation");
    // One row for each button that must change at a stop: its text, the property its style depends
    // on and that property's value. The stop button exists twice, on the panel and in the footer,
    // and both have to agree.
    struct Look {
        i18n::QPushButton* button;
        QString text;
        const char* property;
        bool value;
    };
    for (const Look& look : {Look{window_widget<i18n::QPushButton>(*window, "pause_button"), "Ⅱ Пауза", "paused", false},
                             Look{window_widget<i18n::QPushButton>(*window, "stop_button"), "■ Останавливаю…", "stopPending", true},
                             Look{window->shell->widgets().easy_footer_stop_button, "■ Останавливаю…", "stopPending", true}}) {
        SCOPED_TRACE(look.text.toStdString());
        EXPECT_FALSE(look.button->isEnabled());
        EXPECT_EQ(look.button->text(), look.text);
        EXPECT_EQ(look.button->property(look.property).toBool(), look.value);
    }
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(), "■ ОСТАНАВЛИВАЮ… Новые запросы уже запрещены.");
    const QStringList log = fixture.log_lines();
    const QStringList ops = operations();
    window->run->stop_automation();  // final: a second stop changes nothing
    window->run->toggle_automation_pause();
    EXPECT_EQ(fixture.log_lines(), log);
    EXPECT_EQ(operations(), ops);

    fixture.answer_box();
    // The timer was set before the stop and still fires. It must find the stop request and finish
    // the run with its summary instead of submitting the subtitles, so the count of run commands
    // stays at 1.
    fixture.timers->advance(400);
    settle();
    ASSERT_EQ(fixture.boxes->size(), 1u);
    EXPECT_EQ(fixture.boxes->front().icon, ::QMessageBox::Information);
    // The phase that ended keeps its totals, and the one that was waiting is named as not started.
    EXPECT_EQ(fixture.boxes->front().text,
              "Общий процесс остановлен пользователем.\n"
              "Заголовки и описания: опубликовано 1, уже было 1, недоступно 0, ошибок 0.\n"
              "Не запущены этапы: Субтитры.");
    EXPECT_EQ(fixture.run_commands().size(), 1u);
    EXPECT_FALSE(operations().contains("submit:scan_translation_rows") &&
                 operations().lastIndexOf("submit:scan_translation_rows") > ops.size());
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(),
              "Остановлено пользователем. Можно сразу продолжить оставшиеся переводы.");
    EXPECT_FALSE(scan_state().scan_loading);
    // Once the run is over the buttons return to their resting texts and stopPending is lowered;
    // otherwise the next run would begin with a button that says it is stopping.
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "stop_button")->text(), "Остановить");
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "stop_button")->property("stopPending").toBool());
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "pause_button")->text(), "Пауза");
}

TEST_F(RunFlowTest, AStopAfterTheNextPhaseWasQueuedReachesItAndACancelledResultEndsTheRun) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}});
    fixture.timers->advance(400);
    window->run->stop_automation();
    // The cancel comes after the submission, so the worker keeps it for that command.
    const QStringList ops = operations();
    EXPECT_GT(ops.lastIndexOf("cancel_automation"), ops.lastIndexOf("submit:auto_translate_captions"));
    fixture.answer_box();
    // Both languages are left open, yet no retry phase is added: a cancelled result goes straight
    // to the summary. Nothing is listed as not started, because subtitles were the last phase and
    // had been submitted.
    fixture.finished(Json{{"phase", "subtitles"}, {"cancelled", true}, {"stopped", {"de", "fr"}}});
    ASSERT_EQ(fixture.boxes->size(), 1u);
    EXPECT_EQ(fixture.boxes->front().icon, ::QMessageBox::Information);
    EXPECT_TRUE(fixture.boxes->front().text.startsWith("Общий процесс остановлен пользователем."));
    EXPECT_FALSE(fixture.boxes->front().text.contains("Не запущены"));
    EXPECT_FALSE(run_state().automation_running);
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), "1 / 3");  // not advanced by the cancelled phase
}

TEST_F(RunFlowTest, ACompletedRunWithAFailureShowsTheWarningIcon) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    // German's failure in the first phase does not stop the run; the subtitles phase follows as
    // planned, and the failure is weighed at the end.
    fixture.finished(Json{{"phase", "metadata"}, {"failed", {{"de", "boom"}}}});
    fixture.timers->advance(400);
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(false);  // as if unticked: no retry pass on that side
    // Unticked boxes take both sides out of the retry, so the next result opens the summary at
    // once. They also explain the line "unresolved=0" in spite of German's failure: only ticked
    // sides are counted.
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    fixture.answer_box();
    fixture.finished(Json{{"phase", "subtitles"}, {"done", {"de", "fr"}}});
    ASSERT_EQ(fixture.boxes->size(), 1u);
    // One failed language anywhere in the run is enough for the warning icon, even though the last
    // phase went through completely.
    EXPECT_EQ(fixture.boxes->front().icon, ::QMessageBox::Warning);
    EXPECT_TRUE(fixture.log_lines().contains("FINAL RECONCILIATION | unresolved=0 | дополнительный проход не нужен."));
}

}  // namespace

namespace {

TEST_F(RunFlowTest, ASignInPageDuringAPhaseEndsTheRunAtOnce) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    // The signal comes from the worker, and deliver() brings it to the window. The run ends right
    // there, without a summary box and without waiting for the phase's result.
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::login_required);
    fixture.deliver();
    EXPECT_FALSE(run_state().automation_running);
    EXPECT_TRUE(run_state()._workflow_phases.empty());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "stop_button")->isEnabled());
    EXPECT_TRUE(fixture.log_lines().contains(
        "Служебный браузер прервал текущую операцию. Запуск остановлен; сохранённый прогресс не потерян."));
    // A result that still arrives for the ended run changes nothing: no summary box, no rescan.
    const QStringList ops = operations();
    // The worker may still finish the phase it was working on. With no active run its result must
    // not be filed, open a box or set the 400 ms timer; it leaves only the log line checked below.
    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}});
    fixture.timers->advance(400);
    EXPECT_EQ(operations(), ops);
    EXPECT_TRUE(fixture.boxes->empty());
    EXPECT_TRUE(run_state()._workflow_results.empty());
    EXPECT_EQ(fixture.log_lines().last(), "AUTOMATION RESULT IGNORED | reason=no_active_run");
}

}  // namespace

namespace {

TEST_F(RunFlowTest, AWorkerErrorEndsTheRunAndLeavesNothingToStop) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    // The run is paused first, so the error has to clear the pause along with the run; a pause
    // left behind would carry over into the next one.
    window->run->toggle_automation_pause();
    // An error opens a box of its own, with the critical icon, so an answer has to be ready before
    // the signal is delivered.
    fixture.answer_box();
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::error, QStringLiteral("Studio не ответила"));
    fixture.deliver();
    ASSERT_EQ(fixture.boxes->size(), 1u);
    EXPECT_EQ(fixture.boxes->front().icon, ::QMessageBox::Critical);
    EXPECT_FALSE(run_state().automation_running);
    EXPECT_FALSE(run_state().automation_paused);
    EXPECT_EQ(run_state()._workflow_activity_note, "Ошибка: Studio не ответила");
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "pause_button")->text(), "Пауза");
    const QStringList ops = operations();
    // Neither call may reach the worker once the run is over: a cancel or a pause sent now would
    // have no phase of this run to act on.
    window->run->stop_automation();
    window->run->toggle_automation_pause();
    EXPECT_EQ(operations(), ops);
}

}  // namespace

namespace {

// A worker whose thread has ended answers nothing: a phase that cannot be sent ends the run as
// failed, and a stop ends it at once.
TEST_F(RunFlowTest, ARunWhoseWorkerHasGoneEndsInsteadOfWaiting) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    fixture.finished(Json{{"phase", "metadata"}, {"done", {"de"}}});
    // From here the worker reports that it is no longer running. The first result has already
    // arrived, so the loss is met at the next dispatch, when the 400 ms timer fires.
    fixture.worker()->running_answer = false;
    fixture.answer_box();
    fixture.timers->advance(400);
    settle();
    EXPECT_FALSE(run_state().automation_running);
    ASSERT_EQ(fixture.boxes->size(), 1u);
    EXPECT_EQ(fixture.boxes->front().icon, ::QMessageBox::Warning);
    // The phase that could not be sent is not recorded as a command. The window ends the run
    // itself with a warning, since no result could arrive to end it.
    EXPECT_EQ(fixture.run_commands().size(), 1u);
    const QStringList log = fixture.log_lines();
    EXPECT_TRUE(log.filter(" не отправлен: браузер недоступен. Запуск завершён с ошибкой.").size() == 1)
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(", языков: ").size() == 1) << log.join('\n').toStdString();  // only the sent phase
}

// Here the stop itself finds the worker gone. No cancel is sent, as the unchanged operations show,
// and the run ends within the call. It is told as the user's stop, not as a failure.
TEST_F(RunFlowTest, AStopWithTheWorkerGoneEndsTheRunTheWindowShows) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    fixture.worker()->running_answer = false;
    const QStringList ops = operations();
    fixture.answer_box();
    window->run->stop_automation();
    settle();
    EXPECT_FALSE(run_state().automation_running);
    EXPECT_EQ(operations(), ops);
    ASSERT_EQ(fixture.boxes->size(), 1u);
    EXPECT_TRUE(fixture.boxes->front().text.startsWith("Общий процесс остановлен пользователем."));
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "stop_button")->text(), "Остановить");
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "stop_button")->isEnabled());
    EXPECT_TRUE(fixture.log_lines().contains("Остановка: браузер недоступен, запуск завершён без ответа обработчика."));
}

// A stop sent to a live worker that never answers: the run ends once the worker's thread ends, or
// at the latest when the wait for the answer is over; a late answer is then dropped.
struct StopWithoutAnswer : RunFlowTest {
    // Runs the two ways in which a stop can stay unanswered: with true the worker's thread ends,
    // with false the full waiting time passes. What the user sees must be the same in both; only
    // the log line tells them apart.
    void check(bool thread_ends) {
        ASSERT_TRUE(window->run->start_selected_automation(false));
        window->run->stop_automation();
        settle();
        // The worker is still alive, so the stop does not end the run yet: the button shows that
        // the stop is pending, and the window waits for an answer.
        EXPECT_TRUE(run_state().automation_running);
        EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "stop_button")->text(), "■ Останавливаю…");
        fixture.answer_box();
        if (thread_ends) {
            ASSERT_TRUE(fixture.worker()->end_now());
        } else {
            // One millisecond before the limit the run must still be waiting; the last one ends
            // it. This pins the limit to STOP_ANSWER_TIMEOUT_MS itself, while the expected log
            // text below speaks of 30 seconds, so the two belong together.
            fixture.timers->advance(RunController::STOP_ANSWER_TIMEOUT_MS - 1);
            settle();
            EXPECT_TRUE(run_state().automation_running);
            fixture.timers->advance(1);
        }
        fixture.deliver();
        settle();
        EXPECT_FALSE(run_state().automation_running);
        ASSERT_EQ(fixture.boxes->size(), 1u);
        EXPECT_TRUE(fixture.boxes->front().text.startsWith("Общий процесс остановлен пользователем."));
        EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "stop_button")->text(), "Остановить");
        EXPECT_TRUE(fixture.log_lines().contains(
            thread_ends ? "Остановка: браузерный поток завершился без ответа, запуск завершён."
                        : "Остановка: обработчик не ответил за 30 секунд, запуск завершён без его ответа."))
            << fixture.log_lines().join('\n').toStdString();
        // Only a worker that is still alive can answer late, so this part is for the timeout
        // alone. The run has already shown its summary, and the late result must not bring up a
        // second one.
        if (!thread_ends) {
            fixture.finished(Json{{"phase", "metadata"}, {"cancelled", true}});
            EXPECT_TRUE(fixture.log_lines().contains("AUTOMATION RESULT IGNORED | reason=no_active_run"));
            EXPECT_EQ(fixture.boxes->size(), 1u);
        }
    }
};

TEST_F(StopWithoutAnswer, TheRunEndsWhenTheWorkersThreadEnds) { check(true); }
TEST_F(StopWithoutAnswer, TheRunEndsWhenTheWaitForTheAnswerIsOver) { check(false); }

// The wait for an answer belongs to its own stop: an earlier run's stop, answered in time, does not
// end a later run that a stop of its own is waiting on.
TEST_F(StopWithoutAnswer, AnEarlierStopsWaitDoesNotEndALaterRun) {
    ASSERT_TRUE(window->run->start_selected_automation(false));
    window->run->stop_automation();
    fixture.answer_box();
    // The first stop is answered at once, long before its limit. The wait that belongs to it must
    // end here too, or it would strike the next run.
    fixture.finished(Json{{"phase", "metadata"}, {"cancelled", true}});
    ASSERT_FALSE(run_state().automation_running);
    // Empties the list so that the check further down speaks only of the second run's box.
    fixture.boxes->clear();

    // Puts the two stops 1000 ms apart, so that their limits also fall 1000 ms apart and can be
    // told from each other.
    fixture.timers->advance(1000);
    ASSERT_TRUE(window->run->start_selected_automation(false));
    window->run->stop_automation();
    settle();
    const QString gave_up = "Остановка: обработчик не ответил за 30 секунд, запуск завершён без его ответа.";
    fixture.answer_box();
    // Counted from the first stop, 1000 + (limit - 1000) is exactly that stop's limit. A wait left
    // over from it would end the second run at this moment, though the second stop has 1000 ms to
    // go.
    fixture.timers->advance(RunController::STOP_ANSWER_TIMEOUT_MS - 1000);
    settle();
    EXPECT_TRUE(run_state().automation_running);
    EXPECT_FALSE(fixture.log_lines().contains(gave_up));
    // The answer prepared above has not been used: no box has opened so far.
    EXPECT_TRUE(fixture.boxes->empty());
    // These last 1000 ms complete the second stop's own wait, and now the run must end. Finding
    // the log line exactly once shows that only this wait ran out.
    fixture.timers->advance(1000);
    settle();
    EXPECT_FALSE(run_state().automation_running);
    EXPECT_EQ(fixture.log_lines().count(gave_up), 1);
}

}  // namespace
