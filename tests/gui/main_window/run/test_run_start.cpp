// The start of a run on the real window: the ten refusals in their order, the confirmation, the
// set-up with the first phase sent at once, and the queued marks on stale verdicts.

#include <gtest/gtest.h>

#include <QComboBox>

#include "core/dictionary/dictionary_store.h"
#include "core/settings/settings.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/main_window/run_fixture.h"
#include "support/faulty_file_ops.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

using RunStartTest = RunWindowTest;

// Title shared by the boxes that the info and warn helpers build. The refusal for check 9 carries
// its own title, "OpenAI SRT", so that case spells out its whole box.
const QString kTitle = QStringLiteral("Локализация");

// Table-driven: a case breaks one or more preconditions of a window that could otherwise start,
// then asks which refusal fired. Cases 1 and 2 break several at once, so the number that comes
// back proves the order of the checks and not just that a start was refused. After each refusal
// the run must still look idle and no command may have reached the worker.
TEST_F(RunStartTest, RefusalsComeInOrderAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(RunStartTest&)> setup;
        // Number of the refusal expected from _last_start_refusal(), 1 to 10 in the order the
        // start checks them.
        int check;
        // Empty means a refusal without a message box. The loop then queues no answer and requires
        // that none was shown.
        std::optional<ShownBox> box;
    };
    const auto info = [](const char* text) { return ShownBox{::QMessageBox::Information, kTitle, QString::fromUtf8(text)}; };
    const auto warn = [](const char* text) { return ShownBox{::QMessageBox::Warning, kTitle, QString::fromUtf8(text)}; };
    const std::vector<Case> cases{
        {"no phase ticked: before any other check, even without a video",
         [](RunStartTest& t) {
             // Besides unticking both phases, this case clears the video id and marks the scan
             // unsafe. The unsafe scan alone would give refusal 2, so getting 1 shows that the
             // tick boxes are looked at first.
             window_widget<i18n::QCheckBox>(*t.window, "metadata_check")->setChecked(false);
             window_widget<i18n::QCheckBox>(*t.window, "captions_check")->setChecked(false);
             t.state().current_video_id.clear();
             t.scan_state()._translation_scan_safe = false;
         },
         1, info("Поставьте хотя бы одну галочку: «Заголовки и описания» или «Субтитры».")},
        {"unsafe scan before loading and video checks",
         [](RunStartTest& t) {
             // Loading is switched on as well, which alone gives refusal 3. The expected 2
             // therefore shows that the safety verdict outranks it.
             t.scan_state()._translation_scan_safe = false;
             t.scan_state().scan_loading = true;
             t.state().current_video_id.clear();
         },
         2,
         warn("Таблица и полный каталог языков не прошли безопасную сверку. Автоматизация не будет запущена вслепую; "
              "соберите logs.zip.")},
        {"still loading", [](RunStartTest& t) { t.scan_state().scan_loading = true; }, 3,
         warn("Дождитесь полной загрузки данных видео.")},
        {"no rows", [](RunStartTest& t) { t.scan_state().translation_rows = Json::array(); }, 4,
         warn("Сначала загрузите данные выбранного видео.")},
        {"empty title with a metadata target", [](RunStartTest& t) { t.state().current_video_title = QStringLiteral("  "); },
         5, warn("Для перевода заголовков не удалось прочитать оригинальное название видео.")},
        {"a run already active: silent, after 1 to 5", [](RunStartTest& t) { t.run_state().automation_running = true; }, 6,
         std::nullopt},
        {"a needed key missing: the guidance, no box",
         [](RunStartTest& t) { t.fixture.keys->missing = {QStringLiteral("openai")}; }, 7, std::nullopt},
        {"a Claude model declined", [](RunStartTest& t) { t.fixture.guard->claude_models_ok = false; }, 8, std::nullopt},
        {"API subtitles while Studio still makes the source and no working copy",
         [](RunStartTest& t) {
             // With titles off, only the subtitle phase is left, so the missing source track
             // decides the outcome. The provider has to be changed too, because the loop resets it
             // to youtube_studio and this refusal concerns subtitles made through an API.
             window_widget<i18n::QCheckBox>(*t.window, "metadata_check")->setChecked(false);
             RoutingController::_set_combo_data(window_widget<i18n::QComboBox>(*t.window, "subtitle_provider_combo"), QStringLiteral("openai"));
             t.scan_state()._source_captions_pending = true;
         },
         9,
         ShownBox{::QMessageBox::Warning, QStringLiteral("OpenAI SRT"),
                  QStringLiteral("YouTube ещё создаёт исходные субтитры, а локальный SRT для этого видео не импортирован. "
                                 "Импортируйте SRT с компьютера или дождитесь готовой исходной дорожки Studio.")}},
        {"nothing left to do",
         [](RunStartTest& t) {
             // Both boxes stay ticked here, so the start gets past refusal 1 and finds nothing to
             // do only once it looks at the two target lists.
             t.scan_state()._pending_metadata_targets = Json::array();
             t.scan_state()._pending_caption_targets = Json::array();
         },
         10, info("Для выбранных галочек недостающих переводов не найдено.")},
    };
    // These are copies, not references: the cases write straight into the live state, and the loop
    // needs untouched values to put back.
    const SessionController::State baseline = state();
    const RunController::State run_baseline = run_state();
    const ScanController::State scan_baseline = scan_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restoring all three states before the setup keeps cases independent. Without it the
        // unsafe scan of case 2 would still be there in case 3 and give refusal 2 again.
        state() = baseline;
        run_state() = run_baseline;
        scan_state() = scan_baseline;
        // Widgets and the fixture's fakes are not part of the three restored states, so they are
        // reset by hand. Case 1 unticks both boxes, case 7 leaves a missing key, case 8 a declined
        // model and case 9 another provider.
        window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(true);
        window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(true);
        RoutingController::_set_combo_data(window_widget<i18n::QComboBox>(*window, "subtitle_provider_combo"), QStringLiteral("youtube_studio"));
        fixture.keys->missing.clear();
        fixture.keys->calls.clear();
        fixture.guard->claude_models_ok = true;
        fixture.boxes->clear();
        c.setup(*this);
        // Read after the setup, because case 6 switches the flag on itself. The later check is
        // that the refusal left the flag as the case had set it, not that it is false.
        const bool was_running = run_state().automation_running;
        // The reply has to be in place before the start is called, since the box comes up during
        // that call.
        if (c.box) fixture.answer_box();
        EXPECT_FALSE(window->run->start_selected_automation(true));
        settle();
        EXPECT_EQ(window->run->_last_start_refusal().check, c.check);
        // An assertion rather than an expectation, because front() on an empty list is undefined.
        // A mismatch ends the whole test, including the cases still to come.
        ASSERT_EQ(fixture.boxes->size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(fixture.boxes->front().icon, c.box->icon);
            EXPECT_EQ(fixture.boxes->front().title, c.box->title);
            EXPECT_EQ(fixture.boxes->front().text, c.box->text);
        }
        EXPECT_EQ(run_state().automation_running, was_running);
        // No phases and an index of -1 are the idle values. They hold for case 6 too, which sets
        // only the running flag and plans nothing.
        EXPECT_TRUE(run_state()._workflow_phases.empty());
        EXPECT_EQ(run_state()._workflow_phase_index, -1);
        EXPECT_TRUE(fixture.run_commands().empty());
        // Refusal 7 shows no box, so the recorded calls are the evidence that the user was guided.
        // The list is cleared before the setup, and comparing it whole also fixes the order of the
        // two calls.
        if (c.check == 7) {
            EXPECT_EQ(fixture.keys->calls, (QStringList{"_guide_to_openai_key", "_open_required_provider_setup"}));
        }
    }
}

// Counterpart of refusal 9: the same provider and the same pending source track, but an imported
// SRT now exists, so the start goes through with one caption command.
TEST_F(RunStartTest, SourceSubtitleCheckLetsAWorkingCopyThrough) {
    // The scan shows the catalog's Russian name; Studio's English page names the row "English".
    fixture.open_scanned("V", Json::array({scanned_row("en", "Английский", {{"is_original", true}}),
                                           scanned_row("de", "German"), scanned_row("fr", "French", {{"metadata_exists", true}})}));
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(false);
    RoutingController::_set_combo_data(window_widget<i18n::QComboBox>(*window, "subtitle_provider_combo"), QStringLiteral("openai"));
    scan_state()._source_captions_pending = true;
    const QString local = fixture.state.path() + QStringLiteral("/in.srt");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:01,000 --> 00:00:02,000\nПривет\n");
    // Closing flushes the buffered text to disk. The import opens the file by its path and could
    // otherwise find it empty or cut short.
    file.close();
    window->srt_source_store->import_local(state().active_workspace_profile_id, "V", local, "en");
    EXPECT_TRUE(window->run->start_selected_automation(false));
    const auto commands = fixture.run_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, "auto_translate_captions");
    // The expected path is the one the store gives for this profile and video, not the in.srt that
    // was picked for the import.
    EXPECT_EQ(QString::fromStdString(commands[0].payload.at("source_srt_path").get<std::string>()),
              window->srt_source_store->source_path(state().active_workspace_profile_id, "V"));
    EXPECT_EQ(commands[0].payload.at("source_language_name"), "English");
}

// A working copy that cannot be read when the run starts still goes with the caption phase: the run
// reads it itself (and fails if it still cannot) instead of downloading Studio's track over it.
TEST_F(RunStartTest, AWorkingCopyThatCannotBeReadStillGoesWithTheCaptionPhase) {
    fixture.open_scanned("V", Json::array({scanned_row("en", "Английский", {{"is_original", true}}),
                                           scanned_row("de", "German")}));
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(false);
    RoutingController::_set_combo_data(window_widget<i18n::QComboBox>(*window, "subtitle_provider_combo"), QStringLiteral("openai"));
    const QString local = fixture.state.path() + QStringLiteral("/in.srt");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:01,000 --> 00:00:02,000\nПривет\n");
    file.close();
    const QString profile = state().active_workspace_profile_id;
    window->srt_source_store->import_local(profile, "V", local, "en");
    auto ops = std::make_shared<FaultyFileOps>();
    // The fault is aimed at source.srt, while the file imported above is called in.srt. It is set
    // up only after the import, so the working copy is created normally and becomes unreadable
    // afterwards.
    ops->fail(FaultyFileOps::Op::Read, QStringLiteral("source.srt"), -1, "sharing violation");
    {
        // The block bounds the lifetime of the faulty file operations to the start call alone, so
        // the checks below run outside it.
        ScopedFileOps scoped(ops);
        EXPECT_TRUE(window->run->start_selected_automation(false));
    }
    const auto commands = fixture.run_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, "auto_translate_captions");
    // The path must still be in the payload although the file could not be read during the start.
    // Leaving it out would make the phase look like one without a working copy.
    EXPECT_EQ(QString::fromStdString(commands[0].payload.at("source_srt_path").get<std::string>()),
              window->srt_source_store->source_path(profile, "V"));
}

TEST_F(RunStartTest, DecliningTheConfirmationLeavesTheWindowAsItWas) {
    // Taken before the start so that the last check can show that a declined run does not write
    // even one log line.
    const QStringList log_before = fixture.log_lines();
    fixture.answer_box(::QMessageBox::No);
    EXPECT_FALSE(window->run->start_selected_automation(true));
    settle();
    ASSERT_EQ(fixture.boxes->size(), 1u);
    const ShownBox& box = fixture.boxes->front();
    EXPECT_EQ(box.title, "Запустить полную локализацию");
    const QStringList paragraphs = box.text.split(QStringLiteral("\n\n"));
    // Guards the indexing below. With exactly five paragraphs they are the introduction at 0,
    // titles at 1, subtitles at 2, the hand-over at 3 (size - 2) and the closing question at 4.
    ASSERT_GE(paragraphs.size(), 5);
    EXPECT_EQ(paragraphs[0], "Программа выполнит выбранные этапы последовательно в одном запуске:");
    // The two counts differ because each phase has its own targets: one language still needs
    // titles, while two need subtitles.
    EXPECT_EQ(paragraphs[1], "• Заголовки и описания: 1 язык");
    EXPECT_EQ(paragraphs[2], "• Субтитры: 2 языка");
    EXPECT_EQ(paragraphs[paragraphs.size() - 2],
              "После заголовков и описаний программа сама перейдёт к субтитрам — вторую кнопку нажимать не потребуется.");
    EXPECT_EQ(paragraphs.last(),
              "Уже опубликованные локализации будут повторно проверены и пропущены. Перезапись запрещена. Продолжить?");
    EXPECT_FALSE(box.text.contains("тестовый режим"));
    EXPECT_FALSE(run_state().automation_running);
    EXPECT_TRUE(fixture.run_commands().empty());
    EXPECT_EQ(fixture.log_lines(), log_before);
}

TEST_F(RunStartTest, OnePhaseInTestModeAndTheYesSetsTheRunUpAndSendsTheFirstPhase) {
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    window_widget<i18n::QCheckBox>(*window, "safe_single_test_check")->setChecked(true);
    // Signed in: the list could be loaded again, until the run locks the video choice.
    state().browser_authorized = true;
    window->session->lock_video_choice(false);
    // Makes the later check on this button meaningful: it is known to be enabled here, so finding
    // it disabled after the start shows that the run locked it.
    ASSERT_TRUE(window->session->widgets().load_videos_button->isEnabled());
    // Moves the clock off its initial reading before the start. Nothing advances it afterwards, so
    // the recorded start time can be compared exactly with the current reading.
    fixture.clock.advance(12.5);
    fixture.answer_box(::QMessageBox::Yes);
    EXPECT_TRUE(window->run->start_selected_automation(true));
    settle();
    const QStringList paragraphs = fixture.boxes->front().text.split(QStringLiteral("\n\n"));
    EXPECT_EQ(paragraphs.count(QStringLiteral("• Заголовки и описания: 1 язык")), 1);
    EXPECT_FALSE(fixture.boxes->front().text.contains("сама перейдёт к субтитрам"));
    // With a single phase there is no hand-over to announce, so the place before the closing
    // question holds the test-mode notice instead.
    EXPECT_EQ(paragraphs[paragraphs.size() - 2],
              "Включён тестовый режим: в каждом выбранном этапе будет обработан только 1 язык.");

    const RunController::State& s = run_state();
    EXPECT_TRUE(s.automation_running);
    EXPECT_EQ(s._workflow_phase_index, 0);
    // One phase with one language gives one step, which is also the total in the progress bar's "0
    // / 1".
    EXPECT_EQ(s._workflow_total_steps, 1);
    EXPECT_EQ(s._workflow_started_at, fixture.clock.monotonic());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "start_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QCheckBox>(*window, "metadata_check")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "pause_button")->isEnabled());
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "pause_button")->text(), "Пауза");
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "stop_button")->isEnabled());
    EXPECT_FALSE(window->session->widgets().load_videos_button->isEnabled());
    EXPECT_EQ(window_widget<i18n::QProgressBar>(*window, "progress_bar")->format(), "0 / 1");
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(), "Текущий этап 1/1: Заголовки и описания — подготовка…");
    const QStringList log = fixture.log_lines();
    ASSERT_GE(log.size(), 2);
    // Order matters: the line for the whole queue comes first, then the line for the stage being
    // sent. Counting from the end ignores whatever was logged before the start.
    EXPECT_EQ(log[log.size() - 2], "Запущена единая очередь локализации: Заголовки и описания — 1.");
    EXPECT_EQ(log.last(), "Единая очередь: этап 1/1 — Заголовки и описания, языков: 1.");
    EXPECT_EQ(s._workflow_activity_note, log.last());  // the dispatch line feeds the footer
    const auto commands = fixture.run_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, "auto_translate_metadata");
    // Compared as a whole array, so a second language or an extra field in the entry would fail.
    // German is the one language counted in the confirmation.
    EXPECT_EQ(commands[0].payload.at("languages"), Json::array({Json{{"code", "de"}, {"name", "German"}}}));
    EXPECT_EQ(commands[0].payload.at("title"), "Title");
    EXPECT_EQ(commands[0].payload.at("wait_for_source_captions"), false);
    // Pins the number of payload fields. A field added to or dropped from this command fails here
    // even if the values checked above are right, so the number must be changed along with the
    // payload.
    EXPECT_EQ(commands[0].payload.size(), 27u);
}

TEST_F(RunStartTest, StaleVerdictsOfPlannedLanguagesShowQueued) {
    // A reference into the live scan state, so the statuses written below are what the start sees.
    // Row 1 is German and row 2 French; column 5 holds subtitles and column 6 titles.
    Json& rows = scan_state().translation_rows;
    rows[1]["captions_runtime_status"] = " FAILED ";  // compared trimmed and case-folded
    rows[1]["metadata_runtime_status"] = "done";      // published: kept
    rows[2]["captions_runtime_status"] = "already";
    // Remembered before the start, because the "done" status must leave this cell's text exactly
    // as it was.
    const QString de_title_cell = fixture.cell(1, 6);
    EXPECT_TRUE(window->run->start_selected_automation(false));
    EXPECT_EQ(scan_state().translation_rows[1].value("captions_runtime_status", ""), "queued");
    EXPECT_EQ(scan_state().translation_rows[1].value("captions_runtime_message", ""), "Ожидает своей очереди в этом запуске.");
    EXPECT_EQ(fixture.cell(1, 5), "В очереди");
    EXPECT_EQ(window_widget<i18n::QTableWidget>(*window, "languages_table")->item(1, 5)->toolTip(), "Ожидает своей очереди в этом запуске.");
    EXPECT_EQ(scan_state().translation_rows[1].value("metadata_runtime_status", ""), "done");
    EXPECT_EQ(fixture.cell(1, 6), de_title_cell);
    // "already" is a verdict about something published, like "done", so it is kept where "failed"
    // is replaced.
    EXPECT_EQ(scan_state().translation_rows[2].value("captions_runtime_status", ""), "already");
}

// Calls the marking step directly with a handmade plan instead of starting a run, so the plan can
// name German in both a metadata and a metadata_catchup phase. Both phases lead to the same titles
// cell, which must end up as queued.
TEST_F(RunStartTest, ALanguagePlannedInTwoMetadataPhasesIsMarkedOnce) {
    // "stopped" is stale in the same way as "failed". Only the titles side gets a status, which
    // leaves the captions side as the control.
    scan_state().translation_rows[1]["metadata_runtime_status"] = "stopped";
    const std::vector<LanguageTarget> de{{QStringLiteral("de"), QStringLiteral("German")}};
    const AutomationPlan plan{AutomationPhasePlan(QStringLiteral("metadata"), QStringLiteral("A"), de),
                              AutomationPhasePlan(QStringLiteral("metadata_catchup"), QStringLiteral("B"), de),
                              AutomationPhasePlan(QStringLiteral("subtitles"), QStringLiteral("C"), de)};
    window->run->_mark_workflow_targets_queued(plan);
    EXPECT_EQ(scan_state().translation_rows[1].value("metadata_runtime_status", ""), "queued");
    EXPECT_EQ(fixture.cell(1, 6), "В очереди");
    // No runtime status on the captions side: the scan's cell stays.
    EXPECT_FALSE(scan_state().translation_rows[1].contains("captions_runtime_status"));
}

}  // namespace

namespace {

TEST_F(RunStartTest, TheDictionaryRulesAndStyleGuideInForceGoWithEachPayload) {
    // The rule and the instruction are both stored before the start, because the first payload is
    // put together during that call.
    window->translation_dictionary->set_entries(
        QStringLiteral("global"), {},
        Json::array({Json{{"source", "Vorlenta"}, {"action", "keep"}, {"replacement", ""}, {"note", ""}}}));
    window->settings->set(QStringLiteral("style_guide_custom_instructions"), "Короче");
    ASSERT_TRUE(window->run->start_selected_automation(false));
    const Json expected_rules = window->dictionary->_effective_dictionary_entries();
    // Without this, the comparison below would also pass if the dictionary and the payload were
    // both empty.
    ASSERT_EQ(expected_rules.size(), 1u);
    const auto commands = fixture.run_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].payload.at("dictionary_rules"), expected_rules);
    EXPECT_EQ(commands[0].payload.at("style_guide"), window->dictionary->_current_style_guide());
    // Checks the literal text as well, since the equality above would hold even if the instruction
    // had reached neither side.
    EXPECT_EQ(commands[0].payload.at("style_guide").value("style_guide_custom_instructions", ""), "Короче");
}

}  // namespace

// The confirmation's title names what the run does: both sides, the titles and descriptions alone,
// or the subtitles alone.
TEST_F(RunStartTest, TheConfirmationsTitleFitsTheRun) {
    const struct {
        bool metadata;
        bool captions;
        const char* title;
    } cases[] = {{true, true, "Запустить полную локализацию"},
                 {true, false, "Запустить перевод заголовков и описаний"},
                 {false, true, "Запустить перевод субтитров"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(c.metadata);
        window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(c.captions);
        // The box from the previous round would otherwise still be listed, and the check for
        // exactly one box would fail from the second round on.
        fixture.boxes->clear();
        // Answering No keeps the window idle between rounds. A Yes would leave a run active, and
        // the next start would be refused silently with no title to compare.
        fixture.answer_box(::QMessageBox::No);
        EXPECT_FALSE(window->run->start_selected_automation(true));
        settle();
        ASSERT_EQ(fixture.boxes->size(), 1u);
        EXPECT_EQ(fixture.boxes->front().title, QString::fromUtf8(c.title));
    }
}
