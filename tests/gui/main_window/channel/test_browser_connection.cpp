// The connection to YouTube Studio with a scripted worker: the check and its payload, the login wait,
// the connected state with its first list page, re-checks after closes (at most two per check, one
// pending at a time), the background check after a connected browser closed, the reset, and the
// show/hide toggle.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>

#include "core/settings/workspace_profiles.h"
#include "gui/main_window/session_fixture.h"
#include "gui/widgets/collapsible_section.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// The real session controller, with the list request recorded.
class ListRecordingSession : public SessionController {
public:
    // The record is a shared handle to the fixture's own list, so what this controller appends is
    // what a test reads through fixture.reached.
    ListRecordingSession(MainWindow& window, SlotRecord record) : SessionController(window), record_(std::move(record)) {}
    // Appends its name in place of the real request, so a test can tell when and how often the
    // window asked for the list without a worker having to answer it.
    void load_videos_browser() override { *record_ << "load_videos_browser"; }

private:
    SlotRecord record_;
};

// Drives the connection by hand from two sides: signal() plays the worker's replies, and
// fixture.timers moves the delayed steps. Nothing runs on real time, so a test can look at the
// window just before and just after a delay ends.
struct ConnectionTest : ::testing::Test {
    SessionFixture fixture;
    MainWindow* window = nullptr;

    void SetUp() override {
        // Copied out first so that the factory lambda holds the handle by value. The controller it
        // builds then writes to the same list that the tests read.
        auto record = fixture.reached;
        window = &fixture.build_session(
            [record](MainWindow& w) { return std::make_unique<ListRecordingSession>(w, record); });
    }
    // Dereferences without a check, so a test has to make the window create its worker first,
    // through open_browser_profile() or _ensure_browser_worker().
    ScriptedBrowserWorker& worker() { return *fixture.worker(); }
    // The connection check's payloads sent so far.
    std::vector<Json> checks() {
        // Rebuilt from the worker's call log on each use, in sending order: size() is the number
        // of checks so far and back() is the latest one. Other commands in the log are skipped.
        std::vector<Json> out;
        for (const auto& call : worker().calls()) {
            if (call.command == QStringLiteral("open_profile")) out.push_back(call.payload);
        }
        return out;
    }
    // Emitting alone changes nothing in the window; deliver() lets the window handle the signal.
    // It takes signals without arguments, so the error signal, which carries a text, goes through
    // emit_signal() directly, as does a test that needs two signals waiting at once.
    void signal(void (W::*sig)()) {
        worker().emit_signal(sig);
        fixture.deliver();
    }
    // Compares the whole rendered markup, so the text and the judgement must both match. In these
    // tests nullopt goes with a check or wait in progress, true with a confirmed sign-in, and
    // false with a closed or failed browser.
    void expect_status(const char* text, std::optional<bool> ok) {
        EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html(QString::fromUtf8(text), ok)) << text;
    }
    QString connect_text() const { return window->session->widgets().connect_button->text(); }
    // Counts log lines equal to the whole text, not lines that contain it. The log is not cleared
    // during a test, so the counts add up over repeated steps.
    int log_count(const QString& text) const { return static_cast<int>(fixture.log_lines().count(text)); }
    // Brings the window to the connected state with the first list request already out of the way:
    // 300 ms is past its 250 ms delay, and the record is then emptied. Only the record is emptied;
    // earlier checks and log lines still count.
    void connect_once() {
        window->session->open_browser_profile();
        signal(&W::studio_ready);
        fixture.timers->advance(300);
        fixture.reached->clear();
    }
};

// The exact payload of a connection check. The number is the retry count when the check is sent: 0
// for a fresh check, 1 or 2 for a re-check after closes. The check stays off screen because show
// is false.
const Json attempt(int n) { return Json{{"show", false}, {"_ui_connection_attempt", n}}; }

TEST_F(ConnectionTest, TheFirstCheckConnectsAndLoadsTheFirstPageOnce) {
    // Starts on another tab, so that the switch to tab 0 after connecting can be seen.
    window->shell->widgets().tabs->setCurrentIndex(1);
    window->session->open_browser_profile();
    EXPECT_EQ(checks(), std::vector<Json>{attempt(0)});
    expect_status("проверяю вход…", std::nullopt);
    EXPECT_EQ(connect_text(), QStringLiteral("Проверяю…"));
    // The scope says whose busy state this is. Studio ready ends the "connection" one, while the
    // "video-list" one set further down outlives the same signal.
    EXPECT_EQ(window->shell->own_state()._busy_scope, QStringLiteral("connection"));
    EXPECT_EQ(window->shell->own_state()._busy_message, QStringLiteral("Подключаюсь к YouTube Studio…"));

    // A second click while the check runs sends nothing.
    window->session->open_browser_profile();
    // Still one check: the repeated click is answered with a log line instead of a second payload.
    EXPECT_EQ(checks().size(), 1u);
    EXPECT_EQ(log_count(QStringLiteral("Проверка YouTube уже выполняется автоматически; повторный клик не требуется.")), 1);

    signal(&W::studio_ready);
    EXPECT_TRUE(window->session->own_state().browser_authorized);
    EXPECT_FALSE(window->session->own_state()._youtube_connect_flow_active);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    expect_status("авторизован", true);
    EXPECT_EQ(connect_text(), QStringLiteral("Studio подключена"));
    EXPECT_TRUE(window->session->widgets().connect_button->isEnabled());
    EXPECT_TRUE(window->session->widgets().load_videos_button->isEnabled());
    EXPECT_TRUE(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->isEnabled());
    EXPECT_EQ(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->text(), QStringLiteral("Показать браузер"));
    EXPECT_EQ(find_attribute<CollapsibleSection>(*window, "connection_section")->header_button->text(), QStringLiteral("✓ 1. YouTube подключён"));
    EXPECT_FALSE(find_attribute<CollapsibleSection>(*window, "connection_section")->isExpanded());
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 0);
    // Checks both sides of the delay: 249 ms after Studio is ready nothing has been requested, and
    // one more millisecond, 250 in all, sends the request.
    fixture.timers->advance(249);
    EXPECT_TRUE(fixture.reached->isEmpty());
    fixture.timers->advance(1);
    EXPECT_EQ(*fixture.reached, QStringList{"load_videos_browser"});

    // Studio ready again (after an opened video page): no tab switch, no list, a list's busy stays.
    window->shell->widgets().tabs->setCurrentIndex(1);
    window->_show_busy(QStringLiteral("Загружаю список"), {}, QStringLiteral("video-list"));
    signal(&W::studio_ready);
    // Twice the 250 ms list delay, so a second request would have shown up in the record by now.
    fixture.timers->advance(500);
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 1);
    EXPECT_EQ(*fixture.reached, QStringList{"load_videos_browser"});
    EXPECT_TRUE(window->shell->own_state().ui_busy);
}

TEST_F(ConnectionTest, TheFirstConnectionWithVideosLoadedShowsThemButRequestsNoList) {
    // One entry is enough to make the list count as loaded. It is put straight into the session's
    // state, with no list request that would blur the record.
    window->session->own_state().videos.push_back(VideoItem{1, QStringLiteral("vid001"), QStringLiteral("Первое"), {}, {}});
    window->shell->widgets().tabs->setCurrentIndex(1);
    window->session->open_browser_profile();
    signal(&W::studio_ready);
    // Waits well past the 250 ms at which the request would go out, so the empty record means that
    // none was scheduled.
    fixture.timers->advance(500);
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 0);
    EXPECT_TRUE(fixture.reached->isEmpty());
}

TEST_F(ConnectionTest, ThreeClosesInOneCheckRetryTwiceThenReset) {
    window->session->open_browser_profile();
    worker().close_cause = browser::BrowserCloseCause::ClosedByUser;
    const QString retry = QStringLiteral("Служебный браузер закрылся во время восстановления. Повторяю проверку автоматически (");
    // Here n is both the expected retry count and the number in the payload. For n = 1 there is
    // one check before the delay ends and attempt(1) after it; for n = 2 there are two before it
    // and attempt(2) after it.
    for (int n = 1; n <= 2; ++n) {
        signal(&W::browser_closed);
        EXPECT_EQ(window->session->own_state()._youtube_connect_retry_count, n);
        EXPECT_TRUE(window->session->own_state()._youtube_connect_retry_scheduled);
        expect_status("восстанавливаю сохранённый вход…", std::nullopt);
        EXPECT_EQ(connect_text(), QStringLiteral("Проверяю…"));
        EXPECT_FALSE(window->session->widgets().connect_button->isEnabled());
        EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->isEnabled());
        // The re-check comes 450 ms after the close. At 449 ms the number of checks is still n,
        // the first one plus the n - 1 re-checks of earlier passes.
        fixture.timers->advance(449);
        EXPECT_EQ(checks().size(), static_cast<std::size_t>(n));
        fixture.timers->advance(1);
        EXPECT_EQ(checks().back(), attempt(n));
        EXPECT_EQ(log_count(retry + QString::number(n) + QStringLiteral("/2).")), 1);
        EXPECT_TRUE(find_attribute<i18n::QLabel>(*window, "profile_status_label")->text().endsWith(QStringLiteral("восстанавливаю сохранённый вход YouTube")));
    }
    // Puts the window into the state of a running automation, with pause enabled and an option
    // locked, so the reset after the third close has something to undo. Without this the
    // expectations on these controls could hold by themselves.
    window->run->own_state().automation_running = true;
    window_widget<i18n::QPushButton>(*window, "pause_button")->setEnabled(true);
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->setEnabled(false);
    signal(&W::browser_closed);
    // The first check and two re-checks make three. The close that follows finds the retry count
    // at its limit of 2 and ends the check instead of adding a fourth.
    EXPECT_EQ(checks().size(), 3u);
    EXPECT_FALSE(window->session->own_state()._youtube_connect_flow_active);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    expect_status("служебный браузер закрыт", false);
    EXPECT_EQ(connect_text(), QStringLiteral("Подключить YouTube"));
    EXPECT_TRUE(window->session->widgets().connect_button->isEnabled());
    EXPECT_FALSE(window->session->widgets().load_videos_button->isEnabled());
    EXPECT_EQ(find_attribute<CollapsibleSection>(*window, "connection_section")->header_button->text(), QStringLiteral("1. Подключите YouTube"));
    EXPECT_TRUE(find_attribute<CollapsibleSection>(*window, "connection_section")->isExpanded());
    EXPECT_FALSE(window->run->own_state().automation_running);
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "pause_button")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QCheckBox>(*window, "metadata_check")->isEnabled());
    EXPECT_EQ(log_count(QStringLiteral("Служебный Chrome закрыт до подтверждённой авторизации. Для продолжения требуется "
                                       "подключение YouTube.")),
              1);
    // An empty timer queue shows that no re-check is still to come, which the count of checks
    // above could not show, as it was taken right after the close.
    EXPECT_EQ(fixture.timers->pending_count(), 0u);
}

TEST_F(ConnectionTest, TwoClosesAtOnceScheduleOneRecheck) {
    window->session->open_browser_profile();
    window->_hide_busy();
    signal(&W::login_required);
    // Both closes are emitted before a single deliver(), so the second is handled while the
    // re-check for the first is still waiting. Calling signal() twice would let the window finish
    // with the first one before the second was emitted.
    worker().emit_signal(&W::browser_closed);
    worker().emit_signal(&W::browser_closed);
    fixture.deliver();
    // Each close counts towards the limit, but they share one timer. The payload takes the count
    // at sending time, so the re-check goes out as attempt(2) and there is no attempt(1).
    EXPECT_EQ(window->session->own_state()._youtube_connect_retry_count, 2);
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{450});
    // After a login wait the status speaks of restoring the login window; a close during a plain
    // check speaks of restoring the saved sign-in.
    expect_status("восстанавливаю окно входа…", std::nullopt);
    fixture.timers->advance(450);
    EXPECT_EQ(checks(), (std::vector<Json>{attempt(0), attempt(2)}));
}

TEST_F(ConnectionTest, TheLoginWaitShowsTheBrowserAndAConnectStartsANewCheck) {
    window->session->open_browser_profile();
    signal(&W::login_required);
    // The login wait releases the busy state but keeps the check active. A close during the wait
    // is therefore still treated as part of the check and leads to a re-check.
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_TRUE(window->session->own_state().browser_login_pending);
    EXPECT_TRUE(window->session->own_state()._youtube_connect_flow_active);
    expect_status("войдите в Google в открытом служебном браузере", std::nullopt);
    EXPECT_FALSE(window->session->widgets().connect_button->isEnabled());
    EXPECT_EQ(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->text(), QStringLiteral("Скрыть браузер"));
    EXPECT_TRUE(find_attribute<i18n::QLabel>(*window, "profile_status_label")->text().endsWith(QStringLiteral("ожидается вход в Google; продолжение автоматическое")));
    // A list request calls the connect again during the wait: a fresh check.
    window->session->open_browser_profile();
    // The second payload has number 0, not 1: a connect during the login wait starts the count
    // again. While the first check is still busy the same call would send nothing.
    EXPECT_EQ(checks(), (std::vector<Json>{attempt(0), attempt(0)}));
}

TEST_F(ConnectionTest, AConnectedCloseChecksTheSavedLoginInTheBackground) {
    connect_once();
    signal(&W::browser_closed);
    // Until the background check is sent the window goes on showing the connected state; what
    // tells the user of the work is the two disabled buttons and the profile line.
    EXPECT_TRUE(window->session->own_state().browser_authorized);
    EXPECT_TRUE(window->session->own_state()._youtube_connect_background_recovery);
    expect_status("авторизован", true);
    EXPECT_EQ(connect_text(), QStringLiteral("Studio подключена"));
    EXPECT_FALSE(window->session->widgets().connect_button->isEnabled());
    EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->isEnabled());
    EXPECT_TRUE(find_attribute<i18n::QLabel>(*window, "profile_status_label")->text().endsWith(QStringLiteral("проверяю сохранённый вход YouTube в фоне")));
    // The background check has its own delay of 350 ms, shorter than the 450 ms between re-checks
    // within a running check.
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{350});
    fixture.timers->advance(349);
    EXPECT_EQ(checks().size(), 1u);
    fixture.timers->advance(1);
    // Numbered 0 because this close starts a new check; it does not use up one of the two retries.
    EXPECT_EQ(checks().back(), attempt(0));
    expect_status("проверяю вход…", std::nullopt);
    // The worker answers the check with Studio: connected again, no tab switch and no list.
    window->shell->widgets().tabs->setCurrentIndex(1);
    signal(&W::studio_ready);
    // Long enough for the 250 ms list request to appear if the reconnect had scheduled one. The
    // record was emptied by connect_once(), so it would hold just requests made since then.
    fixture.timers->advance(500);
    EXPECT_FALSE(window->session->own_state()._youtube_connect_flow_active);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 1);
    EXPECT_TRUE(fixture.reached->isEmpty());
}

// The notices name the user only where the worker saw the user close the browser.
TEST_F(ConnectionTest, TheCloseNoticesTellAUserCloseFromAnUnexpectedStop) {
    // These texts are matched as whole log lines, so each must agree with the notice to the last
    // character.
    const QString by_user = QStringLiteral("Служебный Chrome закрыт пользователем. Восстанавливаю его в фоне и проверяю "
                                           "сохранённую авторизацию автоматически — повторный клик не требуется.");
    const QString stopped = QStringLiteral("Служебный Chrome неожиданно остановился. Восстанавливаю его в фоне и проверяю "
                                           "сохранённую авторизацию автоматически — повторный клик не требуется.");
    const QString reset_by_user = QStringLiteral("Служебный Chrome закрыт до подтверждённой авторизации. Для продолжения "
                                                 "требуется подключение YouTube.");
    const QString reset_stopped = QStringLiteral("Служебный Chrome неожиданно остановился до подтверждённой авторизации. "
                                                 "Для продолжения требуется подключение YouTube.");
    // The expected counts are running totals, because the log keeps the lines of the earlier pass.
    // After the unexpected stop the totals are 0 and 1; the user's close then adds one of its own,
    // which gives 1 and 1.
    const struct {
        browser::BrowserCloseCause cause;
        int by_user, stopped;
    } cases[] = {{browser::BrowserCloseCause::Unexpected, 0, 1}, {browser::BrowserCloseCause::ClosedByUser, 1, 1}};
    for (const auto& c : cases) {
        connect_once();
        // Set before the signal, so the cause is in place when the window handles the close and
        // picks its notice.
        worker().close_cause = c.cause;
        signal(&W::browser_closed);
        EXPECT_EQ(log_count(by_user), c.by_user);
        EXPECT_EQ(log_count(stopped), c.stopped);
        // Finishes the recovery before the next pass: 350 ms sends the background check, Studio
        // answers it, and 500 ms runs out the timers that may follow.
        fixture.timers->advance(350);
        signal(&W::studio_ready);
        fixture.timers->advance(500);
    }
    // A close that ends the checks: the reset notice follows the same judgement.
    for (const auto& c : cases) {
        // With recovery suppressed, a close after connecting goes straight to the reset and its
        // notice. The same table fits this loop because neither reset notice has been logged
        // before it.
        window->session->own_state()._browser_auto_recovery_suppressed = true;
        connect_once();
        worker().close_cause = c.cause;
        signal(&W::browser_closed);
        EXPECT_EQ(log_count(reset_by_user), c.by_user);
        EXPECT_EQ(log_count(reset_stopped), c.stopped);
    }
}

TEST_F(ConnectionTest, NoBackgroundCheckWhileClosingOrSuppressed) {
    // Each pass sets exactly one of the two flags, which shows that either one alone is enough to
    // stop the background check.
    for (bool closing : {true, false}) {
        connect_once();
        // Taken after connecting, since each pass adds a check of its own; the comparison below is
        // with this number and not with a fixed one.
        const std::size_t sent = checks().size();
        window->session->own_state()._application_closing = closing;
        window->session->own_state()._browser_auto_recovery_suppressed = !closing;
        signal(&W::browser_closed);
        EXPECT_FALSE(window->session->own_state()._youtube_connect_flow_active) << closing;
        expect_status("служебный браузер закрыт", false);
        // Longer than both the 350 ms background delay and the 450 ms retry delay, so a check
        // scheduled by either path would have been sent.
        fixture.timers->advance(500);
        EXPECT_EQ(checks().size(), sent);
        // Both flags are cleared here because the next pass calls connect_once() before it sets
        // them again.
        window->session->own_state()._application_closing = false;
        window->session->own_state()._browser_auto_recovery_suppressed = false;
    }
}

TEST_F(ConnectionTest, TheToggleShowsAndHidesAndFallsBackToOpeningTheProfile) {
    // No check is started in this test, so the worker has to be created directly before its
    // recorded operations can be read.
    window->session->_ensure_browser_worker();
    window->session->toggle_browser_profile();
    EXPECT_EQ(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->text(), QStringLiteral("Скрыть браузер"));
    window->session->toggle_browser_profile();
    EXPECT_EQ(find_attribute<i18n::QPushButton>(*window, "show_browser_button")->text(), QStringLiteral("Показать браузер"));
    // Showing and hiding are recorded as worker operations, apart from the commands that calls()
    // returns. The fallback below is therefore looked up in calls().
    EXPECT_EQ(worker().operations(), (QStringList{"show", "hide"}));
    EXPECT_EQ(log_count(QStringLiteral("Служебный браузер показан.")), 1);
    EXPECT_EQ(log_count(QStringLiteral("Служебный браузер скрыт за пределы экрана.")), 1);

    // No window found: showing opens the profile on screen.
    worker().visibility_answer = false;
    // The browser was hidden by the second toggle, so this third one is a request to show it. As
    // the worker reports no success, the profile is opened with show set to true and without an
    // attempt number, unlike a connection check.
    window->session->toggle_browser_profile();
    EXPECT_EQ(worker().calls().back().payload, (Json{{"show", true}}));
    EXPECT_TRUE(window->session->own_state().browser_window_visible);
}

// A browser that cannot start ends the check: the section says so, with the worker's reason and what
// to do, in the interface language, and the profile line does not claim a sign-in that never was.
TEST_F(ConnectionTest, AFailedStartEndsTheCheckAndSaysWhyAndWhatToDo) {
    // What the program writes into the folder before every start, and nothing a browser left.
    const QString folder = window->workspace_profiles->browser_profile_dir(window->session->own_state().active_workspace_profile_id);
    // The path includes Default, so that the preferences file below can be created inside it;
    // QFile does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(folder + "/Default"));
    QFile mark(folder + "/Default/Preferences");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write(R"({"profile":{"exit_type":"Normal","exited_cleanly":true}})");
    mark.close();

    window->session->open_browser_profile();
    worker().emit_signal(&W::error, browser::START_ERROR_PREFIX + "spawn chromium EACCES\nCall log:\n  - launching");
    // The error is handled inside deliver(), and its box opens there. The answer has to be
    // arranged before that call, or nothing would close the box.
    answer_next_modal<QMessageBox>([](QMessageBox* box) { box->accept(); });
    fixture.deliver();

    EXPECT_FALSE(window->session->own_state()._youtube_connect_flow_active);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    expect_status("служебный браузер не запустился", false);
    EXPECT_EQ(connect_text(), QStringLiteral("Подключить YouTube"));
    EXPECT_TRUE(window->session->widgets().connect_button->isEnabled());
    i18n::QLabel* hint = find_attribute<i18n::QLabel>(*window, "next_action_label");
    EXPECT_TRUE(hint->isVisibleTo(window));
    // The hint shows the worker's reason without the prefix and cut at the first line break:
    // "spawn chromium EACCES" stays, and the call log after it is dropped.
    EXPECT_TRUE(hint->text().startsWith("Причина: spawn chromium EACCES\nЧто сделать: ")) << hint->text().toStdString();
    EXPECT_FALSE(hint->text().contains("Call log"));
    const QString profile_line = find_attribute<i18n::QLabel>(*window, "profile_status_label")->text();
    EXPECT_TRUE(profile_line.contains(" · вход Google ещё не сохранён")) << profile_line.toStdString();
    EXPECT_TRUE(profile_line.endsWith(" · служебный браузер не запустился")) << profile_line.toStdString();

    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("en")));
    settle();
    // No new signal has arrived since the failure, so this text can come only from the window
    // rendering its current status again in the new language. The hint below is the same label,
    // read again through the pointer taken earlier.
    EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html("the service browser did not start", false));
    EXPECT_EQ(connect_text(), QStringLiteral("Connect YouTube"));
    EXPECT_TRUE(hint->text().startsWith("Reason: spawn chromium EACCES\nWhat to do: ")) << hint->text().toStdString();
    EXPECT_TRUE(find_attribute<i18n::QLabel>(*window, "profile_status_label")->text().contains("Google sign-in not saved yet"))
        << find_attribute<i18n::QLabel>(*window, "profile_status_label")->text().toStdString();

    // A folder that a browser ran in is no sign-in seen; the next check takes the hint away.
    QFile state_file(folder + "/Local State");
    // Opening for writing is enough to create the file; it stays empty, and the profile line must
    // still not take its presence for a sign-in.
    ASSERT_TRUE(state_file.open(QIODevice::WriteOnly));
    state_file.close();
    // Changing files in the folder tells the window nothing, so the line has to be worked out
    // again before it is read.
    window->session->_update_workspace_profile_status();
    EXPECT_TRUE(find_attribute<i18n::QLabel>(*window, "profile_status_label")->text().contains("Google sign-in not saved yet"));
    window->session->open_browser_profile();
    EXPECT_FALSE(hint->isVisibleTo(window));
}

// The profile line says the sign-in is saved only once one was seen: by this program, or recorded
// for the profile earlier. A browser folder that only reached Google's sign-in page does not count,
// and a reset of the sign-in forgets the record.
TEST_F(ConnectionTest, TheProfileLineSaysSavedOnlyOnceASignInWasSeen) {
    const QString id = window->session->own_state().active_workspace_profile_id;
    const QString folder = window->workspace_profiles->browser_profile_dir(id);
    // A cache folder and a state file stand for a profile that a browser has run in without anyone
    // signing in.
    ASSERT_TRUE(QDir().mkpath(folder + "/Default/Cache"));
    QFile state_file(folder + "/Local State");
    ASSERT_TRUE(state_file.open(QIODevice::WriteOnly));
    state_file.close();
    // Refreshes the line before reading it, so each expectation also sees changes made behind the
    // window's back, such as a flag written directly or a record cleared in the store.
    const auto line = [&] {
        window->session->_update_workspace_profile_status();
        return find_attribute<i18n::QLabel>(*window, "profile_status_label")->text();
    };
    EXPECT_TRUE(line().contains(" · вход Google ещё не сохранён")) << line().toStdString();

    window->session->open_browser_profile();
    signal(&W::login_required);
    EXPECT_TRUE(line().contains(" · вход Google ещё не сохранён")) << line().toStdString();

    signal(&W::studio_ready);
    EXPECT_TRUE(line().contains(" · вход Google сохранён")) << line().toStdString();
    // Reads through a new store on the same state root, so the record must have been written to
    // disk and not just be held in the window's own store.
    EXPECT_FALSE(WorkspaceProfileStore(fixture.state.path()).profile(id).login_seen_at.isEmpty());

    // Recorded for the profile: it holds without a connection in this session.
    window->session->own_state().browser_authorized = false;
    EXPECT_TRUE(line().contains(" · вход Google сохранён")) << line().toStdString();

    window->workspace_profiles->clear_browser_login(id);
    EXPECT_TRUE(WorkspaceProfileStore(fixture.state.path()).profile(id).login_seen_at.isEmpty());
    // The connected flag was already switched off above, so once the record is gone nothing is
    // left to support the claim of a saved sign-in.
    EXPECT_TRUE(line().contains(" · вход Google ещё не сохранён")) << line().toStdString();
}

// A close that ends the checks says the sign-in is saved by the same rule as the profile line: never
// for a profile that was never seen signed in or whose sign-in was reset, in every language.
TEST_F(ConnectionTest, TheCloseTextSaysSavedOnlyWhenTheProfileLineDoes) {
    const QString id = window->session->own_state().active_workspace_profile_id;
    // Reads the line as it stands, without refreshing it, because the text under test is the one
    // that the close itself wrote.
    const auto line = [&] { return find_attribute<i18n::QLabel>(*window, "profile_status_label")->text(); };
    // The user closes the browser until the window gives up its checks.
    const auto close_for_good = [&] {
        // Keeps a close after connecting from starting a background check, so that such a close
        // ends at the first pass of the loop. During a check, two closes may lead to re-checks and
        // the third ends it, hence three passes at most.
        window->session->own_state()._browser_auto_recovery_suppressed = true;
        for (int close = 0; close < 3; ++close) {
            signal(&W::browser_closed);
            if (!window->session->own_state()._youtube_connect_flow_active) break;
            // Runs out the retry delay, so the next close meets a re-check that has been sent and
            // not one still waiting.
            fixture.timers->advance(450);
        }
        window->session->own_state()._browser_auto_recovery_suppressed = false;
        // A failure here leaves only the lambda, and the test body goes on; the language in the
        // later messages helps to tell which case it was.
        ASSERT_FALSE(window->session->own_state()._youtube_connect_flow_active);
    };
    const struct {
        const char* language;
        const char* never_saved;  // the line's end
        const char* saved;
    } cases[] = {
        {"ru", " · вход Google ещё не сохранён · служебный браузер закрыт",
         " · вход Google сохранён · служебный браузер закрыт; вход сохранён в профиле"},
        {"en", " · Google sign-in not saved yet · service browser closed",
         " · Google sign-in saved · service browser closed; the sign-in is saved in the profile"},
    };
    // The steps in a pass build on each other: closed before a sign-in, closed after one, closed
    // after the record was cleared. That last clearing also gives the next language a profile with
    // no sign-in recorded.
    for (const auto& c : cases) {
        window->shell->widgets().ui_language_combo->setCurrentIndex(
            window->shell->widgets().ui_language_combo->findData(QString::fromLatin1(c.language)));
        settle();
        // Closed before any sign-in.
        window->session->open_browser_profile();
        signal(&W::login_required);
        close_for_good();
        EXPECT_TRUE(line().endsWith(QString::fromUtf8(c.never_saved))) << c.language << ": " << line().toStdString();

        // Seeing Studio ready records the sign-in for the profile, which is what changes the text
        // of the next close.
        connect_once();
        close_for_good();
        EXPECT_TRUE(line().endsWith(QString::fromUtf8(c.saved))) << c.language << ": " << line().toStdString();

        // Signed out: the record is gone, and so is the claim.
        window->workspace_profiles->clear_browser_login(id);
        // Clearing the record does not rewrite the line that is read here, so another check has to
        // be started and closed to get a new text.
        window->session->open_browser_profile();
        signal(&W::login_required);
        close_for_good();
        EXPECT_TRUE(line().endsWith(QString::fromUtf8(c.never_saved))) << c.language << ": " << line().toStdString();
    }
}

// Studio out of reach: the check ends; the status, the section and a box say in the interface
// language that Studio could not be reached and what to do; the browser's words reach the log only.
// Every status follows a later language switch, the short ones too.
TEST_F(ConnectionTest, StudioOutOfReachEndsTheCheckInTheUsersLanguage) {
    // The language is switched before the check starts, so the texts below are produced in English
    // from the beginning and are not translated afterwards.
    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("en")));
    settle();
    window->session->open_browser_profile();
    EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html("checking the sign-in…", std::nullopt));

    QString box_text;
    // The prefix tells the window which failure this is; what follows it is the browser's own
    // wording, which the expectations below look for in the log and rule out in the profile line.
    worker().emit_signal(&W::error, browser::STUDIO_UNREACHABLE_PREFIX +
                                        "page.goto: net::ERR_NAME_NOT_RESOLVED at https://studio.youtube.com/?hl=en");
    // Capturing by reference works because the box opens and closes inside deliver() below, while
    // box_text is still in scope.
    answer_next_modal<QMessageBox>([&](QMessageBox* box) {
        box_text = box->text();
        box->accept();
    });
    fixture.deliver();
    EXPECT_EQ(box_text, QStringLiteral("Could not reach YouTube Studio. Check your internet connection and press "
                                       "“Connect YouTube” again."));
    EXPECT_FALSE(window->session->own_state()._youtube_connect_flow_active);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html("no connection to YouTube Studio", false));
    EXPECT_EQ(connect_text(), QStringLiteral("Connect YouTube"));
    EXPECT_TRUE(window->session->widgets().connect_button->isEnabled());
    const QString log = fixture.log_lines().join(u'\n');
    EXPECT_TRUE(log.contains("YouTube Studio did not open: page.goto: net::ERR_NAME_NOT_RESOLVED at ")) << log.toStdString();
    const QString profile_status = find_attribute<i18n::QLabel>(*window, "profile_status_label")->text();
    EXPECT_FALSE(profile_status.contains("net::")) << profile_status.toStdString();

    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("ja")));
    settle();
    // The failed status is kept in a form that can be translated again: it changes to Japanese
    // with no new signal from the worker.
    EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html("YouTube Studio に接続できません", false));
    // The failure ended the earlier check, so this call starts a new one instead of being turned
    // away as a repeated click.
    window->session->open_browser_profile();
    EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html("ログインを確認しています…", std::nullopt));
    signal(&W::studio_ready);
    EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html("ログイン済み", true));
}

}  // namespace
