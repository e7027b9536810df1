// The browser worker in the window, with scripted workers made by the window's factory: one worker
// per profile folder made only while none runs, its eighteen signals each reaching its slot once and
// in order, a released worker's late signals dropped, and a worker that never stops.

#include <gtest/gtest.h>

#include <QMessageBox>

#include "core/settings/workspace_profiles.h"
#include "gui/main_window/session_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// Adds an exact counter to the shared session fixture: count() matches whole log lines, not
// substrings, so a line that carries a folder path has to be passed in full.
struct BrowserSessionTest : SessionWindowTest {
    int log_count(const QString& text) const { return static_cast<int>(fixture.log_lines().count(text)); }
};

// The test calls _ensure_browser_worker() twice. The first call must leave the complete trace of a
// start (worker, status, busy display, log line), and the second must leave none, because the
// thread is still running.
TEST_F(BrowserSessionTest, EnsureMakesOneStartedWorkerOnTheActiveProfileFolder) {
    const QString folder = window->workspace_profiles->browser_profile_dir(WorkspaceProfileStore::DEFAULT_ID);
    const QString start_line = QStringLiteral("Запускаю отдельный профиль служебного браузера: ") + folder;
    window->session->_ensure_browser_worker();
    ASSERT_EQ(fixture.workers.size(), 1u);
    ScriptedBrowserWorker* worker = fixture.worker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->profile_dir, folder);
    EXPECT_TRUE(worker->isRunning());
    // The worker has no QObject parent, so tearing down the window's object tree cannot delete it.
    // Destroying a QThread object whose thread still runs aborts the program.
    EXPECT_EQ(worker->parent(), nullptr);
    EXPECT_EQ(fixture.browser_status(), QStringLiteral("запуск…"));
    EXPECT_TRUE(window->shell->own_state().ui_busy);
    EXPECT_EQ(window->shell->own_state()._busy_scope, QStringLiteral("connection"));
    EXPECT_EQ(window->shell->own_state()._busy_message, QStringLiteral("Запускаю служебный браузер и подключаю профиль…"));
    EXPECT_EQ(log_count(start_line), 1);

    // While the thread runs a second call changes nothing: no worker, no status, no busy, no line.
    window->_hide_busy();
    // Status and busy display are first moved away from what a start leaves behind. If the second
    // call went through the start path again, "запуск…" and the busy flag would come back and the
    // checks below would catch it.
    window->_set_browser_status(QStringLiteral("подключено"), true);
    window->session->_ensure_browser_worker();
    EXPECT_EQ(fixture.workers.size(), 1u);
    EXPECT_EQ(fixture.worker(), worker);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_EQ(fixture.browser_status(), QStringLiteral("подключено"));
    EXPECT_EQ(log_count(start_line), 1);
    // Ensuring a worker only starts its thread. Nothing has been submitted to it at this point, so
    // opening the profile is a separate step for the caller.
    EXPECT_TRUE(worker->calls().empty());

    // Ready before any Studio page: the browser can be shown.
    find_attribute<i18n::QPushButton>(*window, "show_browser_button")->setEnabled(false);
    // The button was just disabled by hand, so finding it enabled after deliver() can only come
    // from the ready signal and not from an earlier state.
    worker->emit_signal(&W::ready);
    fixture.deliver();
    EXPECT_TRUE(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->isEnabled());
    EXPECT_EQ(log_count(QStringLiteral("Браузерный поток готов.")), 1);
}

// All eighteen signals are emitted first and delivered together. Ten of them, and the error as the
// eleventh, leave an entry in fixture.reached; the others are checked through the log.
TEST_F(BrowserSessionTest, EachSignalReachesItsSlotOnceInEmissionOrder) {
    window->session->_ensure_browser_worker();
    ScriptedBrowserWorker* worker = fixture.worker();
    ASSERT_NE(worker, nullptr);
    // Twice, to show that every signal is connected once.
    window->session->_ensure_browser_worker();
    find_attribute<i18n::QPushButton>(*window, "show_browser_button")->setEnabled(false);

    const Json video{{"index", 1}, {"video_id", "vid001"}, {"title", "Первое"}, {"published_at", ""}, {"source", "Браузер"}};
    worker->emit_signal(&W::log, QStringLiteral("строка журнала"));
    worker->emit_signal(&W::ready);
    worker->emit_signal(&W::login_required);
    worker->emit_signal(&W::studio_ready);
    worker->emit_signal(&W::browser_closed);
    worker->emit_signal(&W::videos_loaded, Json::array({video}), QStringLiteral("UCchannel"), true);
    worker->emit_signal(&W::video_details_loaded, Json{{"video_id", "vid001"}});
    worker->emit_signal(&W::video_page_ready, QStringLiteral("vid001"));
    // Two empty rows are enough here: the recorded entry carries the row count and the video id,
    // giving "rows:2:vid001".
    worker->emit_signal(&W::translation_rows_loaded, Json::array({Json::object(), Json::object()}), QStringLiteral("vid001"));
    worker->emit_signal(&W::srt_downloaded, Json::object());
    worker->emit_signal(&W::srt_uploaded, Json::object());
    worker->emit_signal(&W::dictionary_source_progress, Json::object());
    worker->emit_signal(&W::dictionary_sources_collected, Json::object());
    worker->emit_signal(&W::openai_usage, Json{{"model", "gpt"}});
    worker->emit_signal(&W::automation_progress, Json::object());
    worker->emit_signal(&W::automation_finished, Json::object());
    worker->emit_signal(&W::diagnostic_created, QStringLiteral("/tmp/diag"));
    worker->emit_signal(&W::error, QStringLiteral("Не удалось запустить браузер: нет"));
    QString box_text;
    // The answer has to be registered before deliver(), because the error's message box opens
    // during delivery and a modal box with nobody to close it would hold up the test.
    answer_next_modal<QMessageBox>([&box_text](QMessageBox* box) {
        box_text = box->text();
        box->accept();
    });
    fixture.deliver();
    EXPECT_TRUE(box_text.contains(QStringLiteral("Не удалось запустить браузер: нет"))) << box_text.toStdString();

    // Comparing the whole list checks three things at once: a signal connected twice would add an
    // entry, a missing connection would drop one, and a changed order would move one. The error
    // signal appears as "dictionary_error", so the dictionary side hears of it as well.
    EXPECT_EQ(*fixture.reached,
              (QStringList{"details:vid001", "page_ready:vid001", "rows:2:vid001", "srt_downloaded",
                           "srt_uploaded", "dictionary_progress", "dictionary_collected", "openai_usage",
                           "automation_progress", "automation_finished", "dictionary_error"}));
    const QStringList lines = fixture.log_lines();
    const QStringList expected{QStringLiteral("строка журнала"), QStringLiteral("Браузерный поток готов."),
                               QStringLiteral("Снимок браузерной ошибки: /tmp/diag")};
    // Starting at -1 makes the first search begin at index 0, and each later one begins just after
    // the previous match. If the first line is found at 3, the second is looked for from 4. A
    // missing line gives -1, which is never greater than `at`, so the assertion stops the test
    // there.
    qsizetype at = -1;
    for (const QString& line : expected) {
        const qsizetype found = lines.indexOf(line, at + 1);
        ASSERT_GT(found, at) << line.toStdString() << "\n" << lines.join('\n').toStdString();
        // The ordered search alone would accept a repeated line; the count shows that the signal
        // was logged a single time.
        EXPECT_EQ(lines.count(line), 1) << line.toStdString();
        at = found;
    }
    // The error comes last and ends the connection flow with its busy display.
    EXPECT_TRUE(lines.last().contains(QStringLiteral("Не удалось запустить браузер: нет"))) << lines.last().toStdString();
    EXPECT_FALSE(window->shell->own_state().ui_busy);
}

// The dictionary assistant's scan goes to the window's current worker, through one port per worker.
TEST_F(BrowserSessionTest, TheDictionaryScanReachesTheCurrentWorker) {
    EXPECT_EQ(window->dictionary->browser_worker(), nullptr);
    // Asking the dictionary for a port is enough to make the window's worker; the test never calls
    // the session's own ensure method. Later lookups must return this same port object, which the
    // pointer comparison below checks.
    DictionaryScanPort* port = window->dictionary->ensure_browser_worker();
    ScriptedBrowserWorker* worker = fixture.worker();
    ASSERT_NE(worker, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(window->dictionary->browser_worker(), port);
    port->submit(QStringLiteral("collect_dictionary_sources"), Json{{"video_ids", Json::array({"vid001"})}});
    port->cancel_dictionary_scan();
    fixture.deliver();
    // Submitted work is recorded as "submit:" plus the operation name, while the cancel is
    // recorded under its own name. The order shows that the cancel did not overtake the scan.
    EXPECT_EQ(worker->operations(),
              (QStringList{QStringLiteral("submit:collect_dictionary_sources"), QStringLiteral("cancel_dictionary_scan")}));
    EXPECT_EQ(worker->calls().front().payload, (Json{{"video_ids", Json::array({"vid001"})}}));
}

TEST_F(BrowserSessionTest, AnEndedWorkerIsReplacedByOneOnTheProfileActiveNow) {
    window->session->_ensure_browser_worker();
    // QPointer becomes null when the object is deleted, so the test can observe the release
    // without touching a dangling pointer.
    QPointer<ScriptedBrowserWorker> first = fixture.worker();
    ASSERT_TRUE(first);
    // A start failure: the worker reports and its thread ends.
    first->emit_signal(&W::error, QStringLiteral("Не удалось запустить браузер: занято"));
    answer_next_modal<QMessageBox>([](QMessageBox* box) { box->accept(); });
    // The thread must have ended before the worker may be deleted. The error is then delivered and
    // settle() lets the remaining events run, after which the pointer is expected to be null.
    ASSERT_TRUE(first->end_now());
    fixture.deliver(first);
    settle();
    EXPECT_FALSE(first) << "an ended worker is released once its thread has finished";

    const QString other = window->workspace_profiles->create(QStringLiteral("Второй"));
    // The active id is written directly, without a profile switch. The folder of the next worker
    // therefore shows that _ensure_browser_worker() reads the id at the moment of the call.
    window->session->own_state().active_workspace_profile_id = other;
    window->session->_ensure_browser_worker();
    ASSERT_EQ(fixture.workers.size(), 2u);
    ASSERT_NE(fixture.worker(), nullptr);
    EXPECT_EQ(fixture.worker()->profile_dir, window->workspace_profiles->browser_profile_dir(other));
    // This rules out an empty success: if both profiles shared one folder, the check above would
    // pass even for a worker on the old profile.
    EXPECT_NE(fixture.worker()->profile_dir, window->workspace_profiles->browser_profile_dir(WorkspaceProfileStore::DEFAULT_ID));
}

TEST_F(BrowserSessionTest, AReleasedWorkersSessionSignalsAreDroppedItsRecordsKept) {
    window->session->_ensure_browser_worker();
    ScriptedBrowserWorker* old = fixture.worker();
    ASSERT_NE(old, nullptr);
    // With this off, stop() does not end the thread, so the old worker is still alive and able to
    // emit after the window has let go of it.
    old->ends_on_stop = false;
    // A profile change lets the worker go before it stops; its late signals still arrive.
    window->session->own_state().browser_worker = nullptr;
    old->stop();
    find_attribute<i18n::QPushButton>(*window, "show_browser_button")->setEnabled(false);
    old->emit_signal(&W::ready);
    old->emit_signal(&W::video_page_ready, QStringLiteral("vid001"));
    old->emit_signal(&W::automation_finished, Json::object());
    old->emit_signal(&W::log, QStringLiteral("поздняя строка"));
    old->emit_signal(&W::openai_usage, Json::object());
    old->emit_signal(&W::diagnostic_created, QStringLiteral("/tmp/late"));
    old->emit_signal(&W::error, QStringLiteral("поздняя ошибка"));
    {
        // No answer is registered for this delivery. The guard is there to report any box that
        // opens, since an error from a released worker must not interrupt the user.
        const UnexpectedModalGuard guard(QStringLiteral("a released worker's error reached the window"));
        fixture.deliver(old);
    }

    // The late signals fall into two groups. Usage, log lines and diagnostic paths are records of
    // work that took place and are kept; ready, page_ready, automation_finished and error describe
    // a session that is no longer the window's and must change nothing.
    EXPECT_EQ(*fixture.reached, QStringList{"openai_usage"});
    EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->isEnabled());
    const QStringList lines = fixture.log_lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("поздняя строка")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Снимок браузерной ошибки: /tmp/late")));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("поздняя ошибка")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Браузерный поток готов.")));

    // The next connect makes the new profile's worker although the old thread still runs.
    window->session->_ensure_browser_worker();
    EXPECT_EQ(fixture.workers.size(), 2u);
    EXPECT_NE(fixture.worker(), old);
}

TEST_F(BrowserSessionTest, AWorkerThatNeverStopsCostsTheCloseNoRealWait) {
    // A real wait would cost the whole deadline; the close's own work stays far below it even on a
    // loaded machine.
    MainWindowOptions options = fixture.session_options({});
    // The limit and the threshold below work as a pair: a real wait would take 5000 ms and break
    // the 2500 ms bound, which still leaves ample room for the rest of the close.
    options.worker_stop_wait_ms = 5000;
    fixture.window.reset();
    window = &fixture.build(std::move(options));
    window->shell->_easy_guide_timer->stop();
    window->shell->_workflow_ui_timer->stop();
    // Set before the worker is made, since the fixture applies it to new workers. This one ignores
    // stop() and answers the wait with false at once, as if the deadline had passed.
    fixture.prepare_worker = [](ScriptedBrowserWorker& worker) {
        worker.ends_on_stop = false;
        worker.wait_answer = false;
    };
    window->session->_ensure_browser_worker();
    ScriptedBrowserWorker* worker = fixture.worker();
    ASSERT_NE(worker, nullptr);
    QElapsedTimer timer;
    timer.start();
    window->close();
    EXPECT_LT(timer.elapsed(), 2500);
    // The close asks the worker to stop once and waits for it once; it must not retry after the
    // failed wait.
    EXPECT_EQ(worker->operations(), QStringList{"stop"});
    EXPECT_EQ(worker->wait_calls(), 1);
    // The qualified call asks QThread itself. The thread has to be still running here, otherwise
    // the test would have measured the close of a worker that did stop.
    EXPECT_TRUE(worker->QThread::isRunning());
}

}  // namespace
