// The video queue on the real window with a scripted worker: the decision after each scan, the
// checkpoints around every video, the final rescan, a stop and a worker error in each state of a
// video, the end with its report, and the start and resume with their refusals.

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QFile>

#include "core/base/disk_full.h"
#include "core/base/state_files.h"
#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "gui/main_window/batch_fixture.h"
#include "support/faulty_file_ops.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// Sums over the whole list of workers the fixture has handed out, so a scan counts even if a later
// worker replaced the one that received it. Slots without a worker are skipped. Compare scans_of
// in the test fixture below, which asks the current worker alone.
int scans_of_video(const BatchFixture& fixture, const QString& id) {
    int count = 0;
    for (const auto& worker : fixture.workers) {
        if (!worker) continue;
        for (const auto& call : worker->calls()) {
            // The payload of a scan command is the bare video id as a JSON string, so the id is
            // wrapped the same way before comparing. A scan of another video or another command to
            // the same video does not count.
            if (call.command == QLatin1String("scan_translation_rows") && call.payload == Json(to_utf8(id))) ++count;
        }
    }
    return count;
}

// The queue of three that a full disk or a lost browser ended at its first video, resumed: it starts
// again at that video and runs to its end.
void resume_runs_to_the_end(BatchFixture& local, const QString& ended = QStringLiteral("Очередь завершена. Обработано 3 из 3.")) {
    // The Yes is armed before the call because resuming asks its question inside
    // resume_video_batch. The second answer_box, armed after the call, then catches the next box,
    // which is the closing report.
    answer_box(QMessageBox::Yes);
    local.queue().resume_video_batch();
    const auto resumed = answer_box();
    // Advances in steps of 400 ms, at most 40 of them, 16000 ms on the fixture's clock, and leaves
    // as soon as the report appears. The bound turns a queue that hangs into a failed assertion
    // with the log instead of an endless loop.
    for (int step = 0; step < 40 && !resumed->shown; ++step) local.wait_ms(400);
    ASSERT_TRUE(resumed->shown) << local.log_lines().join('\n').toStdString();
    EXPECT_EQ(resumed->text, ended);
    // v1 stands twice: once from the queue that was cut short and once from the resumed one. A
    // list without the second v1 would mean that the resume skipped the interrupted video.
    EXPECT_EQ(local.opened(), (QStringList{"v1", "v1", "v2", "v3"}));
    EXPECT_FALSE(local.stored()["active"].get<bool>());
}

// The shared ground of most tests here: SetUp builds one window with a scripted run starter. Table
// tests build a separate BatchFixture for each case instead, so that the stored queue, the
// recorded starts and the pending timers of one case cannot colour the next.
struct BatchControllerTest : ::testing::Test {
    BatchFixture fixture;
    // Holds the address of the window that build_batch returned by reference. It is null until
    // SetUp has run.
    MainWindow* window = nullptr;
    void SetUp() override { window = &fixture.build_batch(); }

    SessionController::State& state() const { return window->session->own_state(); }
    RunController::State& run_state() const { return window->run->own_state(); }
    QStringList opened() const { return fixture.opened(); }
    // Counts scans on the current worker and dereferences it without a check, so it may be called
    // only once the queue has a worker.
    int scans_of(const QString& id) const {
        int count = 0;
        for (const auto& call : fixture.worker()->calls()) {
            if (call.command == QLatin1String("scan_translation_rows") && call.payload == Json(to_utf8(id))) ++count;
        }
        return count;
    }
    // Ends the queue's last step: the report box closes and the queue is cleared.
    std::shared_ptr<RecordedBox> finish_after(int ms) {
        // The answer is armed before time moves, since the report opens while the timers are being
        // run. The recorded box is returned whether or not it appeared, so a caller that cares
        // must check shown before reading its texts.
        auto box = answer_box();
        fixture.wait_ms(ms);
        return box;
    }
};

// Runs the first scan of a queue of two with different pages and settings. There are two outcomes:
// a run is started and the queue waits for it, or the video gets a result at once and the queue
// schedules the next one. Each case has its own window.
TEST_F(BatchControllerTest, TheScanStepDecidesEachVideo) {
    struct Case {
        const char* name;
        QString title;            // what the list and the page show
        Json rows;
        bool metadata_ticked;
        // An empty optional lets the scripted starter accept the run. With a refusal set, the
        // attempt is still noted in starts, which is why the refused case expects one entry there
        // although no run goes on.
        std::optional<StartRefusal> refusal;
        QString status;           // of the recorded result; "" none, "run" a started run
        QString message;
    };
    // This row carries nothing but a code and a name, which is expected to fail the check of the
    // language table. The video is then skipped with a recorded reason rather than treated as
    // having no work.
    const Json unsafe = Json::array({{{"code", "de"}, {"name", "German"}}});
    const std::vector<Case> cases = {
        {"unsafe scan", "Title", unsafe, true, {}, "scan_failed",
         "Таблица/каталог языков не прошли безопасную сверку; видео пропущено."},
        {"no source title", " ", rows_with_work(), true, {}, "scan_failed",
         "Не удалось прочитать исходный заголовок; метаданные нельзя переводить безопасно."},
        {"no title, titles unticked", " ", rows_with_work(), false, {}, "run", ""},
        {"nothing to do", "Title", rows_done(), true, {}, "nothing_to_do", "Для выбранных настроек недостающих переводов нет."},
        {"something to do", "Title", rows_with_work(), true, {}, "run", ""},
        {"a refused start", "Title", rows_with_work(), true, StartRefusal{9, "YouTube ещё создаёт исходные субтитры"},
         "scan_failed", "YouTube ещё создаёт исходные субтитры"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        window_widget<i18n::QCheckBox>(w, "metadata_check")->setChecked(c.metadata_ticked);
        // The save has to fire before the queue begins. Left waiting, its timer would appear in
        // pending_delays, which is compared exactly further down, both as empty and as the single
        // value 350.
        local.timers->advance(1000);  // the profile save of the tick
        local.studio->titles = {{"v1", c.title}, {"v2", "Второе"}};
        local.studio->rows = {{"v1", c.rows}, {"v2", rows_with_work()}};
        local.start->refuse = c.refusal;
        local.begin(2, c.title);
        local.wait_ms(200);
        ASSERT_EQ(w.session->own_state().current_video_id, "v1");
        // A started run leaves no result and no timer behind: the queue goes on when the run
        // reports its end, not after a delay. The blank title with metadata unticked belongs here,
        // because the missing source title matters only when titles are to be translated.
        if (c.status == "run") {
            EXPECT_EQ(local.start->starts, QStringList{"v1"});  // without the confirmation
            EXPECT_TRUE(w.run->own_state()._video_batch_results.empty());
            EXPECT_EQ(local.status_line(), "Видео 1/2: " + w.session->own_state().current_video_title + " — запускаю локализацию…");
            EXPECT_TRUE(local.timers->pending_delays().empty());
            continue;
        }
        ASSERT_EQ(w.run->own_state()._video_batch_results.size(), 1u);
        // A reference into the live results, good only until the queue appends the next one. It is
        // read before the 350 ms wait that begins the second video.
        const Json& result = w.run->own_state()._video_batch_results[0];
        if (c.status == "nothing_to_do") {
            EXPECT_TRUE(result["nothing_to_do"].get<bool>());
            EXPECT_TRUE(local.log_lines().contains("VIDEO BATCH VIDEO SKIP | video_id=v1 | reason=nothing_to_do"));
        } else {
            EXPECT_EQ(result["status"], "scan_failed");
            EXPECT_TRUE(local.log_lines().contains("VIDEO BATCH VIDEO SKIPPED | video_id=v1 | " + c.message));
        }
        EXPECT_EQ(result["message"], to_utf8(c.message));
        // Separates the two kinds of skip. A failed scan or a lack of work is decided before the
        // starter is asked, giving 0 attempts, while a refusal comes from the starter itself,
        // giving 1.
        EXPECT_EQ(local.start->starts.size(), c.refusal ? 1 : 0);
        // Checkpointed after the video, and the next one follows 350 ms later.
        EXPECT_EQ(local.stored()["next_index"], 1);
        EXPECT_TRUE(local.stored()["active"].get<bool>());
        EXPECT_EQ(local.stored()["results"].size(), 1u);
        EXPECT_EQ(local.progress_format(), "Очередь видео: 1 / 2");
        EXPECT_EQ(local.timers->pending_delays(), std::vector<int>{350});
        // The refusal is lifted so that v2 gets an accepted start. Checking the last entry of
        // starts keeps the assertion the same for the refused case, where v1 is already listed,
        // and for the others, where it is not.
        local.start->refuse.reset();
        local.wait_ms(350);
        EXPECT_EQ(w.session->own_state().current_video_id, "v2");
        EXPECT_EQ(local.start->starts.last(), "v2");
    }
}

// Calls the scan handler directly while the run of v1 is going. A stray scan answer at that point
// must not start a second run, record a result or touch the stored queue, so all three are
// compared with their state beforehand.
TEST_F(BatchControllerTest, ScansOfAnotherVideoOrNotAwaitedChangeNothing) {
    fixture.begin(1);
    fixture.wait_ms(200);
    ASSERT_TRUE(run_state().automation_running);
    // A copy of the whole stored record, so that a change to any of its fields is caught, not just
    // a moved next_index.
    const Json stored = fixture.stored();
    fixture.queue()._handle_video_batch_scan_ready("v1");  // no scan awaited while the run goes
    fixture.queue()._handle_video_batch_scan_ready("other");
    EXPECT_EQ(fixture.start->starts, QStringList{"v1"});
    EXPECT_TRUE(run_state()._video_batch_results.empty());
    EXPECT_EQ(fixture.stored(), stored);
}

// Follows a whole queue step by step: v1 needs a run and a final rescan, v2 has nothing to do. The
// order of the assertions mirrors the order of the timers, 200 ms to the first video and 350 ms
// after each finished one, so steps cannot be swapped freely.
TEST_F(BatchControllerTest, AQueueOfTwoWithCheckpointsFinalRescanAndReport) {
    fixture.studio->titles = {{"v1", "Первое"}, {"v2", "Второе"}};
    fixture.studio->rows = {{"v1", rows_with_work()}, {"v2", rows_done()}};
    fixture.begin(2);
    EXPECT_TRUE(fixture.log_lines().contains("VIDEO BATCH START | total=2 | start_index=0 | resumed=False"));
    EXPECT_EQ(fixture.status_line(), "Очередь видео запущена. Действий от пользователя не требуется.");
    // The index stays at -1 between the start and the first timer, since no video is under way
    // yet. The end of the test expects the same value once the queue has been cleared.
    EXPECT_EQ(run_state()._video_batch_index, -1);
    EXPECT_FALSE(window->session->widgets().video_table->isEnabled());
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{200});

    // Before the video: checkpointed at its place.
    fixture.timers->advance(200);
    // The timer was advanced without pumping, so the answers of the worker have not arrived and
    // the loading texts can still be read. The checkpoint with next_index 0 is already stored, so
    // an interruption from here on resumes at this video.
    EXPECT_EQ(fixture.stored()["next_index"], 0);
    EXPECT_TRUE(fixture.stored()["active"].get<bool>());
    EXPECT_EQ(fixture.progress_format(), "Очередь видео: 0 / 2 — загружаю видео 1");
    EXPECT_EQ(fixture.status_line(), "Видео 1/2: Видео 1 — загружаю данные Studio…");
    EXPECT_TRUE(fixture.log_lines().contains("VIDEO BATCH VIDEO START | 1/2 | video_id=v1 | title=Видео 1"));
    fixture.pump();
    ASSERT_EQ(fixture.start->starts, QStringList{"v1"});

    // The run ends: recorded, reset, and the final rescan asked for.
    run_state()._workflow_results = Json{{"metadata", {{"phase", "metadata"}}}};
    // From now on the page shows v1 as finished, as it would after a successful run, so a rescan
    // finds nothing left.
    fixture.studio->rows["v1"] = rows_done();
    // The rescan is asked for but stays unanswered, which holds the queue in its waiting state
    // long enough to inspect it. The answer is emitted by hand further down.
    fixture.studio->answer_scans = false;
    fixture.finish_run(false);
    EXPECT_FALSE(run_state().automation_running);
    EXPECT_TRUE(run_state()._workflow_phases.empty());
    EXPECT_EQ(run_state()._workflow_results, Json::object());
    EXPECT_TRUE(run_state()._video_batch_final_scan_pending);
    // One scan came before the run and one after it. A count of 1 would mean that the final check
    // was not requested.
    EXPECT_EQ(scans_of("v1"), 2);
    EXPECT_EQ(fixture.status_line(), "Видео 1/2: проверяю итоговое состояние Studio…");
    EXPECT_EQ(window->shell->own_state()._busy_message, "Очередь видео 1/2 — итоговая проверка…");
    // The busy text is one template: in English it reads English whole.
    i18n::set_language("en");
    // The busy label is rebuilt by this tick, not by the language change itself, so it is called
    // after each switch before the text is read.
    window->_advance_busy_animation();
    EXPECT_TRUE(window->session->widgets().busy_label->text().contains("Video queue 1/2 — final check…")) << window->session->widgets().busy_label->text().toStdString();
    // The language is shared by the whole process. It must go back to Russian here because the
    // assertions that follow, and the tests after this one, compare Russian texts.
    i18n::set_language("ru");
    window->_advance_busy_animation();
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "current_stage_label")->text(), "Итог запуска вторая строка");
    ASSERT_EQ(run_state()._video_batch_results.size(), 1u);
    // The result is recorded when the run ends, before the rescan answers, so a queue interrupted
    // in between keeps it. Its message is the same summary that the stage label shows.
    EXPECT_EQ(run_state()._video_batch_results[0]["message"], "Итог запуска вторая строка");
    // The title comes from the opened page, not from the list: the log line at the start of the
    // video still had the list's title, Видео 1.
    EXPECT_EQ(run_state()._video_batch_results[0]["title"], "Первое");

    // The rescan completes the result, checkpoints after the video and moves on 350 ms later.
    fixture.worker()->emit_signal(&W::translation_rows_loaded, rows_done(), QStringLiteral("v1"));
    fixture.pump();
    // A copy, so it stays valid when v2 adds its own result. The rescan fills the entry already
    // recorded instead of adding a second one, which the later count of 2 for two videos confirms.
    const Json first = run_state()._video_batch_results[0];
    EXPECT_EQ(first["remaining_metadata"], 0);
    EXPECT_EQ(first["remaining_captions"], 0);
    EXPECT_EQ(first["final_scan_safe"], true);
    EXPECT_EQ(first["source_language"], "en");
    // After the first of two videos next_index is 1 and one video remains, so the record stays
    // active and a resume would begin at v2. After the second it is 2, equal to the number of
    // videos, and the record turns inactive.
    EXPECT_EQ(fixture.stored()["next_index"], 1);
    EXPECT_TRUE(fixture.stored()["active"].get<bool>());
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{350});

    // Video 2 has nothing to do; 350 ms after it the queue completes.
    fixture.studio->answer_scans = true;
    // The same 350 ms pause leads either to the next video or to the end of the queue. This wait
    // brings v2, which is finished within it because its scan shows no work, and the 350 ms in
    // finish_after bring the report.
    fixture.wait_ms(350);
    ASSERT_EQ(run_state()._video_batch_results.size(), 2u);
    EXPECT_EQ(fixture.stored()["next_index"], 2);
    EXPECT_FALSE(fixture.stored()["active"].get<bool>());  // nothing remains
    const auto box = finish_after(350);
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->title, "Отчёт по очереди видео");
    EXPECT_EQ(box->icon, QMessageBox::Information);
    EXPECT_EQ(box->text, "Очередь завершена. Обработано 2 из 2.");
    EXPECT_EQ(box->informative, "Полный отчёт сохранён:\n" + window->video_batch_store->report_path);
    EXPECT_TRUE(box->detailed.startsWith("Очередь видео завершена. Обработано: 2 из 2."));
    EXPECT_EQ(fixture.status_line(), "Очередь завершена. Обработано 2 из 2. Отчёт: " + window->video_batch_store->report_path);
    EXPECT_EQ(fixture.progress_format(), "Очередь видео: 2 / 2 — завершена");
    // The JSON report is read back from disk, so these checks cover what was really written and
    // not just the texts in the box.
    const Json report = parse_json_utf8(read_bytes(window->video_batch_store->report_json_path).toStdString());
    EXPECT_EQ(report["processed"], 2);
    EXPECT_EQ(report["total_requested"], 2);
    EXPECT_FALSE(report["cancelled"].get<bool>());
    EXPECT_FALSE(fixture.stored()["active"].get<bool>());
    EXPECT_TRUE(fixture.stored().contains("finished_at"));
    // Unlocked and cleared; the frozen rules are gone.
    EXPECT_FALSE(run_state().video_batch_running);
    EXPECT_TRUE(window->session->widgets().video_table->isEnabled());
    EXPECT_TRUE(run_state()._video_batch_queue.empty());
    EXPECT_EQ(run_state()._video_batch_index, -1);
    EXPECT_TRUE(run_state()._video_batch_results.empty());
    EXPECT_FALSE(run_state()._video_batch_language_selection.has_value());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isVisible());
}

// A stop in each state of a video: where the queue ends, what it recorded and what it stored.
TEST_F(BatchControllerTest, AStopInEachStateEndsTheQueueStopped) {
    // BetweenVideos is the wait for a timer with no video open. FirstScan and FinalRescan wait for
    // the worker's answer and Run waits for the run's end, so each state notices the stop by
    // another path.
    enum class At { BetweenVideos, FirstScan, Run, FinalRescan };
    struct Case {
        const char* name;
        At at;
        std::size_t results;
        // False in each case listed, also for the final rescan: its answer arrives after the stop
        // and is not merged, so the recorded result has no remaining_metadata.
        bool remaining_keys;
    };
    const std::vector<Case> cases = {
        {"between videos", At::BetweenVideos, 0, false},
        {"during the first scan", At::FirstScan, 0, false},
        {"during the run", At::Run, 1, false},
        {"during the final rescan", At::FinalRescan, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        local.begin(3);
        // The stop comes before the first 200 ms timer fires, so no video has been opened. The
        // pending timer then ends the queue instead of opening v1, and the list of opened videos
        // stays empty.
        if (c.at == At::BetweenVideos) {
            local.queue().stop_video_batch();
            EXPECT_FALSE(window_widget<i18n::QPushButton>(w, "stop_video_batch_button")->isEnabled());
        } else {
            // Must be set before the wait, because the scan is requested and answered inside it.
            // For the first-scan case the answer is held back, and the queue is caught while still
            // waiting.
            local.studio->answer_scans = c.at != At::FirstScan;
            local.wait_ms(200);
            if (c.at == At::FinalRescan) {
                local.studio->answer_scans = false;
                local.finish_run(false);
                ASSERT_TRUE(w.run->own_state()._video_batch_final_scan_pending);
            }
            local.queue().stop_video_batch();
            // The stop is passed on to the run only when one is going. In the scan states there is
            // no run to stop, and the queue waits for the scan's answer instead.
            EXPECT_EQ(local.start->stops, c.at == At::Run ? QStringList{"v1"} : QStringList{});
            if (c.at == At::Run) {
                local.finish_run(true);  // the stopped run hands the video back
                // The stopped video is recorded as a result and the stored position moves past it,
                // to 1. The record is inactive although two videos remain, since a stop by the
                // user ends the queue for good, unlike an error or a closed window.
                EXPECT_EQ(local.stored()["next_index"], 1);
                EXPECT_FALSE(local.stored()["active"].get<bool>());
                EXPECT_EQ(local.timers->pending_delays(), std::vector<int>{100});
            } else {
                // The late answer offers rows with work on purpose: without the stop, the first
                // scan would go on to start a run. The queue must take it as the signal to end.
                local.worker()->emit_signal(&W::translation_rows_loaded, rows_with_work(), QStringLiteral("v1"));
            }
        }
        EXPECT_EQ(local.status_line(), "Останавливаю очередь после текущего безопасного шага…");
        EXPECT_TRUE(local.log_lines().contains("VIDEO BATCH STOP REQUESTED"));
        // Armed after the stop but before the events are pumped, because pumping delivers the
        // queued answer that leads to the report.
        auto box = answer_box();
        local.pump();
        local.wait_ms(c.at == At::Run ? 100 : 200);
        ASSERT_TRUE(box->shown);
        EXPECT_EQ(box->icon, QMessageBox::Warning);
        // Processed counts videos whose run was completed, not recorded results. The cancelled run
        // has a result yet counts as 0 of 3, while the video stopped in its final rescan had
        // finished its run and counts as 1 of 3.
        const long long finished = c.at == At::FinalRescan ? 1 : 0;
        EXPECT_EQ(box->text, QStringLiteral("Очередь остановлена. Обработано %1 из 3.").arg(finished));
        const Json report = parse_json_utf8(read_bytes(w.video_batch_store->report_json_path).toStdString());
        EXPECT_TRUE(report["cancelled"].get<bool>());
        EXPECT_EQ(report["results"].size(), c.results);
        if (c.results) {
            EXPECT_EQ(report["results"][0].contains("remaining_metadata"), c.remaining_keys);
        }
        EXPECT_FALSE(local.stored()["active"].get<bool>());
        EXPECT_EQ(local.stored()["next_index"], static_cast<long long>(c.results));
        EXPECT_EQ(local.opened(), (c.at == At::BetweenVideos ? QStringList{} : QStringList{"v1"}));
        EXPECT_FALSE(w.run->own_state().video_batch_running);
    }
}

// The window closed while a queue goes: the queue is checkpointed to resume at the video under way,
// or past it once its result is recorded, with the cause and the video; a queue being stopped is
// left as its stop stores it.
TEST_F(BatchControllerTest, AWindowClosedMidVideoCheckpointsWhereTheQueueResumes) {
    // The split follows the recorded result. During the run v1 has none and must be done again, so
    // next_index is 0. During the final rescan its result exists, so next_index is 1 and the video
    // is not repeated.
    enum class At { Run, FinalRescan, Stopping };
    const struct {
        const char* name;
        At at;
        long long next_index;
        std::size_t results;
    } cases[] = {
        {"during the run", At::Run, 0, 0},
        {"during the final rescan", At::FinalRescan, 1, 1},
        {"while the queue stops", At::Stopping, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        local.begin(3);
        local.wait_ms(200);
        ASSERT_EQ(local.start->starts, QStringList{"v1"});
        if (c.at == At::FinalRescan) {
            local.studio->answer_scans = false;
            local.finish_run(false);
            ASSERT_TRUE(w.run->own_state()._video_batch_final_scan_pending);
        }
        if (c.at == At::Stopping) local.queue().stop_video_batch();
        // Taken right before the window closes, so that the stopping case can show that closing
        // wrote nothing: the whole record is compared, not single fields.
        const Json before = local.stored();
        w.close();
        const Json stored = local.stored();
        const QString logged = "VIDEO BATCH INTERRUPTED BY WINDOW CLOSE | video_id=v1 | next_index=" + QString::number(c.next_index);
        // Here the stop outranks the close. Marking the record as interrupted would offer to
        // resume a queue that the user had just ended, so neither the mark nor the log line may
        // appear.
        if (c.at == At::Stopping) {
            EXPECT_EQ(stored, before);
            EXPECT_FALSE(stored.contains("interrupted"));
            EXPECT_TRUE(local.log_lines().filter("VIDEO BATCH INTERRUPTED BY WINDOW CLOSE").isEmpty());
            continue;
        }
        EXPECT_TRUE(stored["active"].get<bool>());
        EXPECT_EQ(stored["next_index"], c.next_index);
        EXPECT_EQ(stored["results"].size(), c.results);
        // Compared as a whole object, so an extra or missing key fails as well. The cause is the
        // controller's own constant, which keeps the test in step with it.
        EXPECT_EQ(stored["interrupted"], (Json{{"cause", BatchController::CLOSE_CAUSE}, {"video_id", "v1"}}));
        EXPECT_TRUE(local.log_lines().contains(logged)) << local.log_lines().join('\n').toStdString();
    }
}

TEST_F(BatchControllerTest, ARunThatCompletesAfterAQueueStopIsRecordedDoneAndTheQueueEndsStopped) {
    fixture.begin(2);
    fixture.wait_ms(200);
    ASSERT_TRUE(run_state().automation_running);
    // The flag is set directly instead of calling stop_video_batch, because that call would also
    // tell the run to stop. This way the run ends by itself with the stop already requested.
    run_state()._video_batch_stop_requested = true;  // the stop came while the last phase was finishing
    fixture.finish_run(false);
    ASSERT_EQ(run_state()._video_batch_results.size(), 1u);
    // The result follows how the run ended, not the flag of the queue. That is why the report
    // below says 1 of 2 processed, whereas a run that was really cancelled counts as 0.
    EXPECT_FALSE(run_state()._video_batch_results[0]["cancelled"].get<bool>());
    EXPECT_FALSE(run_state()._video_batch_final_scan_pending);  // no rescan: the queue ends
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{100});
    const auto box = finish_after(100);
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->text, "Очередь остановлена. Обработано 1 из 2.");
    EXPECT_EQ(fixture.opened(), QStringList{"v1"});
}

// A worker error in each state: the queue stops running and stays resumable where it should go on.
TEST_F(BatchControllerTest, AWorkerErrorInEachStateKeepsTheQueueResumable) {
    enum class At { FirstScan, Run, FinalRescan };
    struct Case {
        const char* name;
        At at;
        long long next_index;
    };
    const std::vector<Case> cases = {
        {"during the second video's first scan", At::FirstScan, 1},
        {"during the second video's run", At::Run, 1},
        // Its result is recorded already: a resume goes on with the third video.
        {"during the second video's final rescan", At::FinalRescan, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        // v1 has nothing to do and finishes without a run, so the error strikes at the second
        // video. A stored position of 1 or 2 can then be told apart from a record that was simply
        // never moved from 0.
        local.studio->rows = {{"v1", rows_done()}};
        local.begin(3);
        local.wait_ms(200);
        // Set during the 350 ms pause between the videos, before v2 is opened, so that its first
        // scan is the one left unanswered.
        local.studio->answer_scans = c.at != At::FirstScan;
        local.wait_ms(350);
        ASSERT_EQ(w.session->own_state().current_video_id, "v2");
        if (c.at == At::FinalRescan) {
            local.studio->answer_scans = false;
            local.finish_run(false);
        }
        local.worker()->emit_signal(&W::error, QStringLiteral("Страница Studio не ответила"));
        // The error shows a box when the event is delivered, so the answer is armed between the
        // emit and the pump. Armed later, the box would find nobody to close it.
        auto box = answer_box();
        local.pump();
        EXPECT_TRUE(box->shown);
        EXPECT_FALSE(w.run->own_state().video_batch_running);
        EXPECT_FALSE(w.run->own_state().automation_running);
        EXPECT_EQ(local.status_line(),
                  "Очередь прервана ошибкой. Прогресс сохранён; после устранения причины можно продолжить очередь.");
        EXPECT_TRUE(local.stored()["active"].get<bool>());
        // With v1 recorded, an error in the first scan or the run of v2 leaves 1 result and
        // position 1, so v2 is repeated. In the final rescan v2 is recorded too, giving 2 results
        // and position 2.
        EXPECT_EQ(local.stored()["next_index"], c.next_index);
        EXPECT_EQ(local.stored()["results"].size(), c.at == At::FinalRescan ? 2u : 1u);
        // Nothing of the queue goes on afterwards.
        local.wait_ms(1000);
        EXPECT_EQ(local.opened(), (QStringList{"v1", "v2"}));
    }
}

// Refusals numbered 7 and 8 interrupt the queue in place: no result, and the stored position stays
// at this video. The refusal numbered 9 in TheScanStepDecidesEachVideo is recorded as a skip
// instead and the queue moves on.
TEST_F(BatchControllerTest, ARefusalThatNeedsTheUserInterruptsTheQueue) {
    for (const int check : {7, 8}) {
        SCOPED_TRACE(check);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        local.start->refuse = StartRefusal{check, {}};
        local.begin(2);
        local.wait_ms(200);
        EXPECT_FALSE(w.run->own_state().video_batch_running);
        EXPECT_TRUE(w.run->own_state()._video_batch_results.empty());
        EXPECT_TRUE(local.stored()["active"].get<bool>());
        EXPECT_EQ(local.stored()["next_index"], 0);
        EXPECT_EQ(local.status_line(),
                  "Очередь прервана ошибкой. Прогресс сохранён; после устранения причины можно продолжить очередь.");
        // Waits past the usual 350 ms to show that v2 is not opened after the interruption.
        local.wait_ms(1000);
        EXPECT_EQ(local.opened(), QStringList{"v1"});
    }
}

TEST_F(BatchControllerTest, AReportThatCannotBeSavedIsNotCalledSaved) {
    fixture.studio->rows = {{"v1", rows_done()}};
    fixture.begin(1);
    fixture.wait_ms(200);
    auto ops = std::make_shared<FaultyFileOps>();
    // Installed after the video is done, so its checkpoint is already written and the fault meets
    // the closing report. The name given to fail matches the report's files and leaves the queue's
    // state file writable.
    const ScopedFileOps scoped(ops);
    ops->fail(FaultyFileOps::Op::Write, "video_batch_last_report", -1, "disk full");
    const auto box = finish_after(350);
    ASSERT_TRUE(box->shown);
    EXPECT_TRUE(box->informative.startsWith("Не удалось сохранить отчёт: ")) << box->informative.toStdString();
    EXPECT_FALSE(box->informative.contains("Полный отчёт сохранён"));
    // The full report still reaches the user through the box's details when the file cannot be
    // written. The queue is also unlocked and cleared as usual, which the last two checks cover.
    EXPECT_TRUE(box->detailed.startsWith("Очередь видео завершена. Обработано: 1 из 1."));
    EXPECT_TRUE(fixture.status_line().startsWith("Очередь завершена. Обработано 1 из 1. Не удалось сохранить отчёт: "))
        << fixture.status_line().toStdString();
    EXPECT_FALSE(fixture.status_line().contains("Отчёт: "));
    EXPECT_FALSE(run_state().video_batch_running);
    EXPECT_TRUE(run_state()._video_batch_queue.empty());
}

TEST_F(BatchControllerTest, AVideoFinishedAfterItsWorkerEndedGoesOnWithoutARescan) {
    fixture.begin(2);
    fixture.wait_ms(200);
    ASSERT_TRUE(run_state().automation_running);
    // Remembered before the run ends, so the later comparison shows that no further scan was sent
    // to a worker that could not answer it. Waiting for such an answer would leave the queue
    // hanging.
    const int scans = scans_of("v1");
    fixture.worker()->running_answer = false;  // the worker's thread has ended
    fixture.finish_run(false);
    EXPECT_FALSE(run_state()._video_batch_final_scan_pending);
    EXPECT_EQ(scans_of("v1"), scans);
    // Without a rescan the result is still recorded and the position moves past v1, so the queue
    // goes on to v2 and a resume would not repeat finished work.
    EXPECT_EQ(fixture.stored()["next_index"], 1);
    EXPECT_EQ(run_state()._video_batch_results.size(), 1u);
}

// A write that fails with something other than a standard exception.
class OddlyFailingFileOps : public FaultyFileOps {
public:
    // Takes the part of the path that marks the file whose writes fail.
    explicit OddlyFailingFileOps(QString fragment) : fragment_(std::move(fragment)) {}
    void write_file(const QString& path, const std::string& bytes) override {
        // An int does not derive from std::exception, so a handler for that type misses it and
        // only a catch-all stops it. Paths without the fragment go to the base class and are
        // written as usual.
        if (path.contains(fragment_)) throw 42;
        FaultyFileOps::write_file(path, bytes);
    }

private:
    QString fragment_;
};

// The end of the queue writes both its report and its state, and either can fail alone. Each case
// breaks one of them and checks that the box names that failure and does not blame the other file.
TEST_F(BatchControllerTest, EachFailedEndWriteIsNamedWithItsOwnError) {
    struct Case {
        const char* name;
        QString failing;  // the file whose write fails
        bool odd_error;   // not a standard exception
        QString informative_start;
        QString informative_part;
        QString status_part;
    };
    const std::vector<Case> cases = {
        {"only the queue state", "video_batch_state", false, "Полный отчёт сохранён:\n",
         "\nНе удалось сохранить состояние очереди: ", ". Отчёт: "},
        {"the report with an unknown error", "video_batch_last_report", true,
         "Не удалось сохранить отчёт: Неизвестная ошибка", "", "Не удалось сохранить отчёт: Неизвестная ошибка"},
        {"the queue state with an unknown error", "video_batch_state", true, "Полный отчёт сохранён:\n",
         "\nНе удалось сохранить состояние очереди: Неизвестная ошибка", ". Отчёт: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        local.studio->rows = {{"v1", rows_done()}};
        local.begin(1);
        local.wait_ms(200);
        // Held by the base type so that both kinds of fault can be installed the same way. The
        // thrown int comes from the override of write_file, while the ordinary fault is set on the
        // base class by name.
        std::shared_ptr<FaultyFileOps> ops;
        if (c.odd_error) {
            ops = std::make_shared<OddlyFailingFileOps>(c.failing);
        } else {
            ops = std::make_shared<FaultyFileOps>();
            ops->fail(FaultyFileOps::Op::Write, c.failing, -1, "disk full");
        }
        // In place after the first 200 ms, when v1 is done and checkpointed. What fails are
        // therefore the writes of the closing step, 350 ms later.
        const ScopedFileOps scoped(ops);
        const auto box = answer_box();
        local.wait_ms(350);
        ASSERT_TRUE(box->shown);
        EXPECT_TRUE(box->informative.startsWith(c.informative_start)) << box->informative.toStdString();
        EXPECT_TRUE(box->informative.contains(c.informative_part)) << box->informative.toStdString();
        // The text of an ordinary exception must reach the user. A thrown int carries no text, so
        // those cases expect the words for an unknown error instead.
        if (!c.odd_error) {
            EXPECT_TRUE(box->informative.contains("disk full")) << box->informative.toStdString();
        }
        EXPECT_TRUE(local.status_line().contains(c.status_part)) << local.status_line().toStdString();
        // When the state alone fails, the report was written, so its path must still be given and
        // no failure of the report may be claimed.
        if (c.failing == "video_batch_state") {
            EXPECT_TRUE(box->informative.contains(w.video_batch_store->report_path));
            EXPECT_FALSE(box->informative.contains("Не удалось сохранить отчёт"));
        }
    }
}

TEST_F(BatchControllerTest, AFailedCheckpointDoesNotStopTheQueue) {
    fixture.studio->rows = {{"v1", rows_done()}, {"v2", rows_done()}};
    fixture.begin(2);
    auto ops = std::make_shared<FaultyFileOps>();
    {
        // The block limits the fault to the first video: the file operations are restored at its
        // end, and the checkpoints of v2 succeed.
        const ScopedFileOps scoped(ops);
        ops->fail(FaultyFileOps::Op::Write, "video_batch_state", -1);
        fixture.wait_ms(200);
    }
    EXPECT_EQ(fixture.stored()["next_index"], 0);  // the stored queue lags behind
    fixture.wait_ms(350);
    EXPECT_EQ(state().current_video_id, "v2");
    // The position jumps from 0 to 2 in the stored record. A checkpoint writes where the queue now
    // stands and not a step from the last stored value, so one success makes up for the ones that
    // failed.
    EXPECT_EQ(fixture.stored()["next_index"], 2);
    // The returned box is not examined. The call closes the report, so that the queue ends inside
    // the test with its box answered.
    finish_after(350);
}

// The window's own runs inside the queue: both phases of each video, the final rescan, the report.
TEST_F(BatchControllerTest, RealRunsGoThroughTheQueue) {
    BatchFixture local;
    // Passing false leaves out the scripted starter, so the window's own run goes through its
    // phases. The other tests that depend on real phases, such as those for a full disk or a lost
    // browser, build their window the same way.
    MainWindow& w = local.build_batch(false);
    local.begin(2);
    local.wait_ms(200);
    ASSERT_TRUE(w.run->own_state().automation_running) << local.log_lines().join('\n').toStdString();
    EXPECT_TRUE(local.worker()->commands().contains("auto_translate_metadata"));
    // Within this one wait the captions phase, the end of the run, the final rescan and the
    // checkpoint all take place, which is why the checks below already find a complete result.
    local.wait_ms(400);  // the next phase follows the first
    EXPECT_TRUE(local.worker()->commands().contains("auto_translate_captions"));
    EXPECT_FALSE(w.run->own_state().automation_running);
    ASSERT_EQ(w.run->own_state()._video_batch_results.size(), 1u);
    const Json first = w.run->own_state()._video_batch_results[0];
    EXPECT_FALSE(first["cancelled"].get<bool>());
    // Each phase lists the languages it finished. The rescan afterwards is a separate source, and
    // its remaining counts of 0 confirm the result from the page.
    EXPECT_EQ(first["metadata"]["done"], Json::array({"de"}));
    EXPECT_EQ(first["captions"]["done"], Json::array({"de"}));
    EXPECT_EQ(first["remaining_metadata"], 0);  // the final rescan found it published
    EXPECT_EQ(first["remaining_captions"], 0);
    EXPECT_EQ(local.stored()["next_index"], 1);
    local.wait_ms(350);
    EXPECT_EQ(w.session->own_state().current_video_id, "v2");
    local.wait_ms(400);
    ASSERT_EQ(w.run->own_state()._video_batch_results.size(), 2u);
    const auto box = answer_box();
    local.wait_ms(350);
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->text, "Очередь завершена. Обработано 2 из 2.");
    EXPECT_FALSE(local.stored()["active"].get<bool>());
    EXPECT_EQ(local.opened(), (QStringList{"v1", "v2"}));
}

// The first video's run meets a full disk: no final rescan and no second video; the report box and
// the report open with the full disk and give the video its cut-short status, as the panel does;
// the stored queue points at that video without its result, and the guide asks for space. The next
// start, with room again, resumes at that video and runs the queue to its end.
TEST_F(BatchControllerTest, AFullDiskEndsTheQueueAfterThatVideoAndTheNextStartResumesThere) {
    BatchFixture local;
    MainWindow& w = local.build_batch(false);
    w.session->own_state().browser_authorized = true;
    const QString full = QStringLiteral("На диске не осталось места: не удалось сохранить файл в папке /data. Освободите место на "
                                        "диске; до тех пор изменения не сохраняются.");
    // The fault is keyed by video id, so v2 and v3 would run normally if the queue went on by
    // mistake, and the list of opened videos would reveal it.
    local.studio->disk_full[QStringLiteral("v1")] = full;
    local.begin(3);
    const auto report = answer_box();
    // Ends as soon as the queue stops running, after at most 20 steps of 400 ms. The exact moment
    // of the failure does not matter here, only that the queue ends by itself and shows its
    // report.
    for (int step = 0; step < 20 && w.run->own_state().video_batch_running; ++step) local.wait_ms(400);
    ASSERT_TRUE(report->shown) << local.log_lines().join('\n').toStdString();
    EXPECT_EQ(local.opened(), QStringList{"v1"});
    // The disk fills during the metadata phase, so the captions phase of the same video must not
    // begin either.
    EXPECT_FALSE(local.worker()->commands().contains("auto_translate_captions"));
    EXPECT_EQ(report->text, full + QStringLiteral("\nОчередь прервана. Обработано 0 из 3, прервано на видео 1."));
    EXPECT_EQ(report->icon, QMessageBox::Warning);
    EXPECT_TRUE(report->detailed.startsWith(full + QStringLiteral("\nОчередь видео прервана. Обработано: 0 из 3, прервано на видео 1.\n\n1. v1\n")))
        << report->detailed.toStdString();
    EXPECT_TRUE(report->detailed.contains(QStringLiteral("\n   Статус: Прервано: диск заполнен\n"))) << report->detailed.toStdString();
    EXPECT_TRUE(local.status_line().startsWith(QStringLiteral("Очередь прервана. Обработано 0 из 3, прервано на видео 1. Видео 1: Прервано: диск заполнен.")))
        << local.status_line().toStdString();
    EXPECT_EQ(local.progress_format(), QStringLiteral("Очередь видео: 0 / 3 — прервана"));
    const Json stored = local.stored();
    EXPECT_EQ(stored["active"], true) << dump_json(stored);
    // The report names v1 with its cut-short status, but the stored record leaves it out: position
    // 0 and no results. This lets the resume repeat the video without a stale entry for it.
    EXPECT_EQ(stored["next_index"], 0);
    EXPECT_EQ(stored["results"], Json::array());
    EXPECT_EQ(stored["interrupted"], (Json{{"cause", "disk_full"}, {"video_id", "v1"}}));
    w._refresh_easy_guidance();
    EXPECT_EQ(w.shell->widgets().guide_title_label->text(), QStringLiteral("Сначала освободите место на диске"));

    // Removes the fault before resuming. Left in place, v1 would end the queue a second time and
    // the helper would not see the text of a completed queue.
    local.studio->disk_full.clear();
    resume_runs_to_the_end(local);
}

// The first video's run loses the service browser, in Russian and in English: no final rescan and
// no second video; the box and the report say why and give the video its cut-short status; the
// stored queue stays active at that video, and the next start resumes there and runs to the end.
TEST(BatchBrowserLoss, ALostBrowserEndsTheQueueAfterThatVideoAndTheNextStartResumesThere) {
    // The expected texts are written out in each language instead of being run through the
    // translator, so a missing or wrong translation fails. The explanation and the status line are
    // looked up with i18n::tr.
    const struct {
        const char* language;
        const char* ending;  // the box's text after the lost browser's
        const char* header;  // the report's opening after it
        const char* titles;  // the video's line of titles and descriptions
        const char* resumed;  // the box's text once the resumed queue has ended
    } cases[] = {
        {"ru", "Очередь прервана. Обработано 0 из 3, прервано на видео 1.",
         "Очередь видео прервана. Обработано: 0 из 3, прервано на видео 1.",
         "Заголовки/описания: опубликовано 0, уже было 0, недоступно 0, не начато (запуск прерван) 1, прервано (браузер закрыт) 1, "
         "ошибок 0.",
         "Очередь завершена. Обработано 3 из 3."},
        {"en", "Queue cut short. Processed 0 of 3, cut short at video 1.",
         "The video queue was cut short. Processed: 0 of 3, cut short at video 1.",
         "Titles/descriptions: published 0, already there 0, unavailable 0, not started (run cut short) 1, cut off (browser closed) 1, "
         "errors 0.",
         "Queue completed. Processed 3 of 3."},
        {"ja", "キューを中断しました。3 本中 0 本を処理し、動画 1 で中断しました。",
         "動画キューは中断されました。処理済み: 0 / 3、中断した動画: 1。",
         "タイトル/説明: 公開 0、既存 0、利用不可 0、未着手(実行中断) 1、中断(ブラウザー終了) 1、エラー 0。",
         "キューが完了しました。3 本中 3 本を処理しました。"},
    };
    for (const auto& c : cases) {
        const char* language = c.language;
        SCOPED_TRACE(language);
        BatchFixture local;
        MainWindow& w = local.build_batch(false);
        show_in_language(w, language);
        w.session->own_state().browser_authorized = true;
        local.studio->browser_lost.insert(QStringLiteral("v1"));
        local.begin(3);
        const auto report = answer_box();
        for (int step = 0; step < 20 && w.run->own_state().video_batch_running; ++step) local.wait_ms(400);
        ASSERT_TRUE(report->shown) << local.log_lines().join('\n').toStdString();
        EXPECT_EQ(local.opened(), QStringList{"v1"});
        // Counted over all workers, so that a final rescan sent to a replacement worker would be
        // found too.
        EXPECT_EQ(scans_of_video(local, QStringLiteral("v1")), 1);  // the first scan only, no final rescan
        const QString why = QString::fromUtf8(BatchController::BROWSER_LOSS_ENDED_QUEUE_TEXT);
        EXPECT_EQ(report->text, i18n::tr(why) + QLatin1Char('\n') + QString::fromUtf8(c.ending));
        EXPECT_EQ(report->icon, QMessageBox::Warning);
        EXPECT_TRUE(report->detailed.startsWith(i18n::tr(why) + QLatin1Char('\n') + QString::fromUtf8(c.header)))
            << report->detailed.toStdString();
        // Outside Russian no line of the box holds a Russian letter but the videos' own titles ("Видео 1").
        if (QLatin1String(language) != QLatin1String("ru")) {
            for (const QString& line : (report->text + QLatin1Char('\n') + report->detailed).split(u'\n')) {
                // The titles of the test videos are Russian in any language and are cut out first.
                // The range from U+0400 to U+04FF is the Cyrillic block, so a sentence left
                // untranslated in the box fails with its own line shown.
                const QString without_titles = QString(line).remove(QRegularExpression(QStringLiteral("Видео \\d+")));
                EXPECT_FALSE(without_titles.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]")))) << line.toStdString();
            }
        }
        EXPECT_TRUE(report->detailed.contains(i18n::tr(QStringLiteral("Статус: Прервано: служебный браузер закрыт"))))
            << report->detailed.toStdString();
        // German, at which the browser went, is cut off (no error); French, never begun, is not started.
        EXPECT_TRUE(report->detailed.contains(QString::fromUtf8(c.titles))) << report->detailed.toStdString();
        EXPECT_TRUE(local.status_line().startsWith(i18n::tr(QStringLiteral("Очередь прервана")))) << local.status_line().toStdString();
        EXPECT_TRUE(local.status_line().contains(i18n::tr(QStringLiteral("Прервано: служебный браузер закрыт"))))
            << local.status_line().toStdString();
        // Reads the report through a lambda called on the spot. A missing file yields an empty
        // string, so the check below fails with a message instead of the test reading a file that
        // is not there.
        const QString saved = QFile::exists(w.video_batch_store->report_path) ? [&] {
            QFile file(w.video_batch_store->report_path);
            file.open(QIODevice::ReadOnly);
            return QString::fromUtf8(file.readAll());
        }() : QString();
        // The saved file is compared with the untranslated text: it stays Russian in each case,
        // while the box shows the translation.
        EXPECT_TRUE(saved.startsWith(why + QStringLiteral("\nОчередь видео прервана."))) << saved.toStdString();
        const Json stored = local.stored();
        EXPECT_EQ(stored["active"], true) << dump_json(stored);
        EXPECT_EQ(stored["next_index"], 0);
        EXPECT_EQ(stored["results"], Json::array());
        // The same record as after a full disk but with its own cause. Both keep position 0 and no
        // results, and both are resumed through the same helper.
        EXPECT_EQ(stored["interrupted"], (Json{{"cause", "browser_lost"}, {"video_id", "v1"}}));
        EXPECT_TRUE(local.log_lines().join('\n').contains("VIDEO BATCH INTERRUPTED | cause=browser_lost | video_id=v1 | next_index=0"));

        local.studio->browser_lost.clear();
        resume_runs_to_the_end(local, QString::fromUtf8(c.resumed));
    }
}

// A full disk that also keeps the queue's report from being written is told in the window's own
// full-disk words, in Russian and in English, never in the system's error text.
TEST(BatchFullDisk, AReportTheFullDiskKeptFromBeingWrittenIsToldInTheWindowsWords) {
    // The language is set for each case by show_in_language on a fresh window, so the expected
    // text is translated after that call and not once for both.
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        BatchFixture local;
        MainWindow& w = local.build_batch(false);
        show_in_language(w, language);
        // Built from a path inside the store's own data folder, because the message names the
        // folder. A path elsewhere would give a text that differs from the one the failed report
        // write produces.
        const QString full = disk_full_text(QDir(w.video_batch_store->data_dir).filePath(QStringLiteral("x")));
        local.studio->disk_full[QStringLiteral("v1")] = full;
        local.begin(2);
        auto ops = std::make_shared<FaultyFileOps>();
        // The run meets the full disk through the scripted Studio and the report through this
        // fault. Both are needed: the first ends the queue early, the second hits the write of its
        // report.
        ops->fail_disk_full(FaultyFileOps::Op::Write, QStringLiteral("video_batch_last_report"));
        const ScopedFileOps scoped(ops);
        const auto report = answer_box();
        for (int step = 0; step < 20 && w.run->own_state().video_batch_running; ++step) local.wait_ms(400);
        ASSERT_TRUE(report->shown) << local.log_lines().join('\n').toStdString();
        const QString told = i18n::tr(full);
        // The box and the status line are built separately, so both are searched. The two English
        // fragments are pieces of low-level error text that would show that the raw exception had
        // been passed on.
        for (const QString& text : {report->informative, local.status_line()}) {
            EXPECT_TRUE(text.contains(told)) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("No space left"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("failed for"))) << text.toStdString();
        }
    }
}

// The report counts against the languages the queue was asked to do: a chosen language Studio
// already held counts as already there, and one the user did not choose is never left over.
TEST_F(BatchControllerTest, TheReportCountsTheChosenLanguagesOnly) {
    BatchFixture local;
    MainWindow& w = local.build_batch(false);
    // German and French are chosen, Japanese is not. French already has titles and captions,
    // German has neither, and Japanese also lacks both, so each row has a different part in the
    // counts.
    w.settings->set("target_language_selection", Json{{"mode", "only"}, {"codes", {"de", "fr"}}});
    const Json source = catalog_row({{"code", "en"}, {"name", "English"}, {"is_original", true}});
    const Json french = catalog_row({{"code", "fr"}, {"name", "French"}, {"captions_exists", true}, {"metadata_exists", true}});
    const Json japanese = catalog_row({{"code", "ja"}, {"name", "Japanese"}});
    local.studio->rows["v1"] = Json::array({source, catalog_row({{"code", "de"}, {"name", "German"}}), french, japanese});
    // The rows found once the work is done: German now has both, and Japanese is still missing
    // both. If the report counted unchosen languages, it would show 1 left over in each phase.
    local.studio->rows_after["v1"] = Json::array(
        {source, catalog_row({{"code", "de"}, {"name", "German"}, {"captions_exists", true}, {"metadata_exists", true}}),
         french, japanese});
    local.begin(1);
    local.wait_ms(200);
    ASSERT_TRUE(w.run->own_state().automation_running) << local.log_lines().join('\n').toStdString();
    // The first phase is asked for German alone: French is dropped as already present and Japanese
    // as not chosen.
    EXPECT_EQ(local.worker()->calls().back().payload.at("languages"), Json::array({Json{{"code", "de"}, {"name", "German"}}}));
    const auto box = answer_box();
    local.wait_ms(400);
    local.wait_ms(350);
    ASSERT_TRUE(box->shown);
    const QStringList report = box->detailed.split('\n');
    // German is the 1 published and French the 1 already there. French is counted although it was
    // not sent to the worker, because the report measures against the chosen languages and not
    // against the work that was started.
    EXPECT_TRUE(report.contains("   Заголовки/описания: опубликовано 1, уже было 1, недоступно 0, ошибок 0.")) << box->detailed.toStdString();
    EXPECT_TRUE(report.contains("   Субтитры: создано 1, уже было 1, недоступно 0, ошибок 0.")) << box->detailed.toStdString();
    EXPECT_TRUE(report.contains("   После итоговой проверки осталось: метаданные 0, субтитры 0.")) << box->detailed.toStdString();
}

// ----- Start and resume -----

TEST_F(BatchControllerTest, StartAsksWithThePreviewThenStoresAndBegins) {
    fixture.load_videos(13);
    // Selected from v13 down to v1, the reverse of the table, so the preview and the stored queue
    // can be checked to follow the order of selection.
    for (int i = 13; i >= 1; --i) window->session->own_state()._video_selection_order << QStringLiteral("v%1").arg(i);
    window->settings->set("target_language_selection", Json{{"mode", "only"}, {"codes", {"fr", "de"}}});
    // Declining comes first, while nothing is stored yet: the empty record afterwards shows that
    // the queue is not written before the user agrees.
    auto declined = answer_box(QMessageBox::No);
    fixture.queue().start_video_batch();
    ASSERT_TRUE(declined->shown);
    EXPECT_EQ(declined->title, "Запустить очередь видео");
    const QStringList lines = declined->text.split('\n');
    EXPECT_EQ(lines[0], "Выбрано видео: 13.");
    EXPECT_EQ(lines[2], "1. Видео 13");
    // The preview lists twelve videos and sums up the rest. With 13 selected in reverse, entry 12
    // is Видео 2 and the line after it stands for the one left.
    EXPECT_EQ(lines[13], "12. Видео 2");
    EXPECT_EQ(lines[14], "…ещё 1");
    EXPECT_FALSE(run_state().video_batch_running);
    EXPECT_TRUE(fixture.stored().empty());

    auto confirmed = answer_box(QMessageBox::Yes);
    fixture.queue().start_video_batch();
    ASSERT_TRUE(confirmed->shown);
    EXPECT_TRUE(run_state().video_batch_running);
    const Json stored = fixture.stored();
    EXPECT_EQ(stored["videos"].size(), 13u);
    EXPECT_EQ(stored["videos"][0]["video_id"], "v13");
    EXPECT_EQ(stored["settings_snapshot"]["target_language_selection"]["mode"], "only");
    // The setting was given as fr, de and the frozen rule holds de, fr, so the order of the codes
    // is settled when the rule is taken, and the comparison depends on it.
    EXPECT_EQ(*run_state()._video_batch_language_selection, (Json{{"mode", "only"}, {"codes", {"de", "fr"}}}));
    // Settings changed while the queue runs do not reach it.
    window->settings->set("target_language_selection", Json{{"mode", "all"}, {"codes", Json::array()}});
    // The change to all languages is already in the settings at this point, yet the rule in effect
    // is still the frozen one. Otherwise videos of one queue could be translated into different
    // sets of languages.
    EXPECT_EQ(window->routing->_effective_language_selection_rule().codes, (QStringList{"de", "fr"}));
    EXPECT_TRUE(fixture.log_lines().contains("VIDEO BATCH START | total=13 | start_index=0 | resumed=False"));
}

TEST_F(BatchControllerTest, StartRefusalsInOrder) {
    struct Case {
        const char* name;
        bool select;
        bool tick;
        QString title;
    };
    const std::vector<Case> cases = {
        {"nothing selected", false, true, "Очередь видео"},
        {"no phase ticked", true, false, "Очередь видео"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.load_videos(2);
        // The window is shared by both cases, so each sets the selection and both ticks anew and
        // does not rely on what the previous one left.
        window->session->own_state()._video_selection_order = c.select ? QStringList{"v1"} : QStringList{};
        window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(c.tick);
        window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(c.tick);
        auto box = answer_box();
        fixture.queue().start_video_batch();
        ASSERT_TRUE(box->shown);
        EXPECT_EQ(box->title, c.title);
        EXPECT_FALSE(run_state().video_batch_running);
    }
    // While a run is active nothing is shown.
    run_state().automation_running = true;
    fixture.queue().start_video_batch();
    fixture.queue().resume_video_batch();
    EXPECT_FALSE(run_state().video_batch_running);
}

TEST_F(BatchControllerTest, ResumeOfStoredQueues) {
    const Json ten = [] {
        Json videos = Json::array();
        for (int i = 1; i <= 10; ++i) videos.push_back({{"index", i}, {"video_id", "s" + std::to_string(i)}, {"title", "Сохр " + std::to_string(i)}});
        return videos;
    }();
    struct Case {
        const char* name;
        Json record;
        QString box;  // the warning or the question shown; "" none
        bool begins;
        bool active_after;
    };
    // Builds a stored record that is valid except for what the case changes. The string among the
    // results is damage on purpose, and a resumed queue must keep the one real entry and drop it.
    auto record = [&](Json next_index, Json videos, const QString& profile = {}) {
        Json r{{"version", 1}, {"active", true}, {"profile_id", to_utf8(profile)}, {"videos", videos},
               {"results", Json::array({{{"video_id", "s1"}}, "junk"})},
               {"settings_snapshot", {{"target_language_selection", {{"mode", "only"}, {"codes", {"ja"}}}}}}};
        // A discarded value serves as the marker for a missing key, so the record can lack
        // next_index altogether instead of holding null.
        if (!next_index.is_discarded()) r["next_index"] = next_index;
        return r;
    };
    // The question counts from 1: a stored 3 gives video 4 of 10, -5 is raised to 0 and gives
    // video 1, and the digits "2" give video 3. At 10 of 10 nothing remains, so the record is
    // closed without a question. Unreadable or foreign records are left active.
    const std::vector<Case> cases = {
        {"from the fourth of ten", record(3, ten), "Найдена незавершённая очередь. Продолжить с видео 4 из 10?", true, true},
        {"next_index -5", record(-5, ten), "Найдена незавершённая очередь. Продолжить с видео 1 из 10?", true, true},
        {"next_index missing", record(Json(Json::value_t::discarded), ten),
         "Найдена незавершённая очередь. Продолжить с видео 1 из 10?", true, true},
        {"next_index as digits", record("2", ten), "Найдена незавершённая очередь. Продолжить с видео 3 из 10?", true, true},
        {"next_index at the end", record(10, ten), "", false, false},
        {"next_index not a number", record("drei", ten),
         "Сохранённую очередь не удалось восстановить: список видео пуст или повреждён.", false, true},
        {"only bad entries", record(0, Json::array({"x", {{"video_id", " "}}})),
         "Сохранённую очередь не удалось восстановить: список видео пуст или повреждён.", false, true},
        {"another profile", record(0, ten, "other-profile"),
         "Эта незавершённая очередь принадлежит другому профилю канала. Сначала переключитесь на него.", false, true},
        {"videos not a list", record(0, Json("videos")), "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        write_bytes(w.video_batch_store->state_path, QByteArray::fromStdString(dump_json(c.record)));
        // Stays null where no box is expected, and the checks of the box are skipped then.
        std::shared_ptr<RecordedBox> box;
        if (!c.box.isEmpty()) box = answer_box(QMessageBox::Yes);
        local.queue().resume_video_batch();
        local.pump();
        if (box) {
            ASSERT_TRUE(box->shown);
            EXPECT_EQ(box->text, c.box);
        }
        EXPECT_EQ(w.run->own_state().video_batch_running, c.begins);
        if (c.begins) {
            EXPECT_EQ(w.run->own_state()._video_batch_results.size(), 1u);  // only records are carried over
            EXPECT_EQ(w.run->own_state()._video_batch_queue[0].source, "Сохранённая очередь");
            EXPECT_EQ(*w.run->own_state()._video_batch_language_selection, (Json{{"mode", "only"}, {"codes", {"ja"}}}));
            EXPECT_EQ(local.status_line(), "Возобновляю сохранённую очередь…");
            // Positions count from 0 and the ids from s1, so position 3 must open s4. The start is
            // computed from the record by the batch function, which covers the negative, missing
            // and textual values as well.
            const long long start = batch::resume_start_position(c.record).value();
            local.wait_ms(200);
            EXPECT_EQ(local.opened(), QStringList{QStringLiteral("s%1").arg(start + 1)});
        }
        const Json stored = w.video_batch_store->load();
        if (!stored.empty()) {
            EXPECT_EQ(stored["active"].get<bool>(), c.active_after);
        }
    }
}

// The stored position refers to the list with its damaged entries, but the queue is built without
// them. The position has to be shifted accordingly, or a video would be skipped or done twice.
TEST_F(BatchControllerTest, ResumeAfterDamagedEntriesSkipsNoVideo) {
    auto video = [](const char* id) { return Json{{"video_id", id}, {"title", id}}; };
    struct Case {
        const char* name;
        Json videos;
        int next_index;
        QString question;
        QString first_opened;
    };
    // In the first case position 2 is s2 in the stored list; without the junk entry it is the
    // second of 3. In the second the junk comes later and nothing shifts. In the third the entry
    // at position 1 has a blank id, so the next usable one, s2, is taken as the second of 2.
    const std::vector<Case> cases = {
        {"damaged before the stored position", Json::array({video("s1"), "junk", video("s2"), video("s3")}), 2,
         "Найдена незавершённая очередь. Продолжить с видео 2 из 3?", "s2"},
        {"damaged after the stored position", Json::array({video("s1"), video("s2"), "junk", video("s3")}), 1,
         "Найдена незавершённая очередь. Продолжить с видео 2 из 3?", "s2"},
        {"damaged at the stored position", Json::array({video("s1"), {{"video_id", " "}}, video("s2")}), 1,
         "Найдена незавершённая очередь. Продолжить с видео 2 из 2?", "s2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture local;
        MainWindow& w = local.build_batch();
        // Has neither a profile id nor a settings snapshot, and is still expected to be offered
        // for resuming.
        const Json record{{"version", 1}, {"active", true}, {"videos", c.videos}, {"next_index", c.next_index},
                          {"results", Json::array({{{"video_id", "s1"}}})}};
        write_bytes(w.video_batch_store->state_path, QByteArray::fromStdString(dump_json(record)));
        const std::shared_ptr<RecordedBox> box = answer_box(QMessageBox::Yes);
        local.queue().resume_video_batch();
        local.pump();
        ASSERT_TRUE(box->shown);
        EXPECT_EQ(box->text, c.question);
        local.wait_ms(200);
        // The question could show the right number while another video is opened, so the id that
        // really opens first is checked too.
        EXPECT_EQ(local.opened(), QStringList{c.first_opened});
    }
}

}  // namespace
