// Switching workspace profiles with scripted workers: the outgoing profile saved, its worker stopped
// (a worker that never stops costs no real wait) and let go, the channel data cleared, the new
// profile's settings on the controls, a reconnect 250 ms later on the new profile's folder, late
// signals of the old worker dropped, and the refusals and failures that leave things as they were.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>

#include "core/base/state_files.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/session_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// Adds a second profile to the session window. Its two settings are chosen to need translation on
// display: "sideways" is not a known mode, and "claude" is an alias that the provider list shows
// as "anthropic".
struct ProfileSwitchTest : SessionWindowTest {
    QString second;

    void SetUp() override {
        SessionWindowTest::SetUp();
        second = window->workspace_profiles->create(QStringLiteral("Второй"),
                                                    Json{{"translation_profile", "sideways"}, {"smart_ai_provider", "claude"}});
        // The profile was created straight in the store, so the combo has to be filled again.
        // Otherwise findData() in choose() would return -1 and clear the selection instead of
        // picking the profile.
        window->session->_populate_workspace_profile_combo();
        settle();
    }
    // Switches the way a user does, through the combo's change signal. Qt emits that signal only
    // when the index changes, so choosing the entry already shown triggers nothing.
    void choose(const QString& id) {
        i18n::QComboBox* combo = find_attribute<i18n::QComboBox>(*window, "workspace_profile_combo");
        combo->setCurrentIndex(combo->findData(id));
    }
    // Connected on the default profile with one video loaded.
    ScriptedBrowserWorker* connect_default() {
        // Workers made from here on neither end on stop() nor report success from a wait. The
        // setting is cleared before returning, so the worker made after a switch behaves normally.
        fixture.prepare_worker = [](ScriptedBrowserWorker& worker) {
            worker.ends_on_stop = false;
            worker.wait_answer = false;
        };
        window->session->open_browser_profile();
        ScriptedBrowserWorker* worker = fixture.worker();
        worker->emit_signal(&W::studio_ready);
        fixture.deliver();
        // Moves the fixture's timers on by 300 ms without a real wait, so work put off after the
        // login runs before the list arrives. It also leaves no timer pending, which the later
        // checks of pending delays depend on.
        fixture.timers->advance(300);
        worker->emit_signal(&W::videos_loaded,
                            Json::array({Json{{"index", 1}, {"video_id", "vidA000001"}, {"title", "Старое"}, {"source", ""}}}),
                            QStringLiteral("UCold"), true);
        fixture.deliver();
        fixture.prepare_worker = {};
        return worker;
    }
};

// An empty value stands for the default and shows "free". Matching is case-sensitive, so "FREE"
// counts as unknown and shows "custom", just as "x" does.
TEST(TranslationProfileCombo, UnknownModesShowCustom) {
    const std::vector<std::pair<QString, QString>> cases{
        {"", "free"}, {"free", "free"}, {"smart_claude", "smart_claude"}, {"custom", "custom"}, {"FREE", "custom"}, {"x", "custom"}};
    for (const auto& [stored, shown] : cases) EXPECT_EQ(translation_profile_combo_value(stored), shown) << stored.toStdString();
}

TEST_F(ProfileSwitchTest, ASwitchStopsTheOldWorkerClearsTheChannelAndReconnectsOnTheNewFolder) {
    QPointer<ScriptedBrowserWorker> old = connect_default();
    ASSERT_EQ(window->session->own_state().videos.size(), 1u);
    // Changed only in the live settings. Finding "quality" in the default profile's record after
    // the switch shows that the outgoing profile was saved before the new values replaced it.
    window->settings->set(QStringLiteral("translation_profile"), "quality");

    choose(second);
    // The stop comes last and nothing is submitted to the old worker after it. One wait follows;
    // it fails, and the switch carries on all the same.
    EXPECT_EQ(old->operations(), (QStringList{"submit:open_profile", "submit:load_videos", "stop"}));
    EXPECT_EQ(old->wait_calls(), 1);
    EXPECT_EQ(window->session->own_state().browser_worker, nullptr);
    EXPECT_FALSE(window->session->own_state()._switching_workspace_profile);
    EXPECT_EQ(window->session->own_state().active_workspace_profile_id, second);
    // A store newly opened on the same path reads what was written to disk, so this checks the
    // saved choice and not just the window's memory.
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).last_profile_id(), second);
    EXPECT_EQ(window->workspace_profiles->profile(WorkspaceProfileStore::DEFAULT_ID).settings.value("translation_profile", ""),
              "quality");
    // The id came with the video list of the old worker and belongs to the default profile; the
    // switch must not carry it over to the new one.
    EXPECT_EQ(window->workspace_profiles->profile(WorkspaceProfileStore::DEFAULT_ID).channel_id, QStringLiteral("UCold"));
    EXPECT_TRUE(window->session->own_state().videos.empty());
    EXPECT_EQ(window->session->widgets().video_table->rowCount(), 0);
    EXPECT_EQ(find_attribute<i18n::QLabel>(*window, "channel_label")->text(), QStringLiteral("Канал: не определён"));
    EXPECT_FALSE(window->session->own_state().browser_authorized);
    EXPECT_EQ(window->session->widgets().browser_status->text(), MainWindow::_status_html(QStringLiteral("не запущен"), false));
    EXPECT_EQ(window->session->widgets().connect_button->text(), QStringLiteral("Подключить YouTube"));
    EXPECT_TRUE(fixture.log_lines().contains(QStringLiteral("Переключён профиль канала: Второй")));
    // The new profile's settings: an unknown mode shows "custom", a Claude alias the Claude entry.
    EXPECT_EQ(window_widget<i18n::QComboBox>(*window, "openai_profile_combo")->currentData().toString(), QStringLiteral("custom"));
    EXPECT_EQ(window_widget<i18n::QComboBox>(*window, "smart_ai_provider_combo")->currentData().toString(), QStringLiteral("anthropic"));
    // Only the display falls back to "custom". The setting itself keeps "sideways", so a value
    // this program does not know is not lost by showing it.
    EXPECT_EQ(window->settings->get(QStringLiteral("translation_profile"), ""), Json("sideways"));
    // The second profile was created without this key, so it has to take the default, not the
    // value left over from the outgoing profile.
    EXPECT_EQ(window->settings->get(QStringLiteral("translate_captions"), Json()), PROFILE_SETTING_DEFAULTS.at("translate_captions"));
    // No save of the applied values was scheduled.
    EXPECT_FALSE(window->session->_profile_save_timer->isActive());

    // The old worker's late list and login reach nothing of the new profile.
    old->emit_signal(&W::videos_loaded, Json::array({Json{{"index", 1}, {"video_id", "vidA000001"}, {"title", "Старое"}}}),
                     QStringLiteral("UCold"), true);
    // The old thread never ended, so these signals really can arrive after the switch. Accepting
    // them would put the old channel's video and "UCold" into the second profile and mark it as
    // logged in.
    old->emit_signal(&W::studio_ready);
    fixture.deliver(old);
    EXPECT_TRUE(window->session->own_state().videos.empty());
    EXPECT_TRUE(window->workspace_profiles->profile(second).channel_id.isEmpty());
    EXPECT_FALSE(window->session->own_state().browser_authorized);

    // The list must hold exactly one delay: a second entry would mean two reconnects, and an empty
    // one that the switch left the browser unconnected.
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{250});
    fixture.timers->advance(250);
    ASSERT_NE(fixture.worker(), nullptr);
    EXPECT_NE(fixture.worker(), old.data());
    EXPECT_EQ(fixture.worker()->profile_dir, window->workspace_profiles->browser_profile_dir(second));
    EXPECT_EQ(fixture.worker()->commands(), QStringList{"open_profile"});
}

// The ticks and the subtitle route are the new profile's, each shown with its signals blocked: the
// choice is shown, not made again (nothing is written back).
TEST_F(ProfileSwitchTest, ASwitchShowsTheNewProfilesTicksAndSubtitleRoute) {
    // The values are picked against the starting state: three of the four ticks have to flip,
    // while captions stays on. The route uses the alias "claude", which must select the
    // "anthropic" entry.
    const QString ticked = window->workspace_profiles->create(
        QStringLiteral("Третий"), Json{{"translate_metadata", false}, {"translate_captions", true}, {"safe_single_language_test", true},
                                       {"show_excluded_languages", true}, {"subtitle_translation_provider", "claude"}});
    window->session->_populate_workspace_profile_combo();
    settle();
    // Checking the state before the switch makes the later checks meaningful, since a tick that
    // already had the new value would prove nothing.
    const std::vector<std::pair<const char*, bool>> before{
        {"metadata_check", true}, {"captions_check", true}, {"safe_single_test_check", false}, {"show_excluded_languages_check", false}};
    for (const auto& [name, checked] : before) EXPECT_EQ(window_widget<i18n::QCheckBox>(*window, name)->isChecked(), checked) << name;

    choose(ticked);
    ASSERT_EQ(window->session->own_state().active_workspace_profile_id, ticked);
    const std::vector<std::pair<const char*, bool>> after{
        {"metadata_check", false}, {"captions_check", true}, {"safe_single_test_check", true}, {"show_excluded_languages_check", true}};
    for (const auto& [name, checked] : after) EXPECT_EQ(window_widget<i18n::QCheckBox>(*window, name)->isChecked(), checked) << name;
    EXPECT_EQ(window_widget<i18n::QComboBox>(*window, "subtitle_provider_combo")->currentData().toString(), QStringLiteral("anthropic"));
    EXPECT_FALSE(window->session->_profile_save_timer->isActive());
}

// One rule decides the delete button: profile editing allowed (no run, no scan), no single-video
// run, a profile other than the default one. A status line shown later keeps what the rule says.
TEST_F(ProfileSwitchTest, OneRuleDecidesTheDeleteButton) {
    auto* remove = find_attribute<QAbstractButton>(*window, "profile_delete_button");
    auto* profiles = find_attribute<i18n::QComboBox>(*window, "workspace_profile_combo");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());  // the default profile
    choose(second);
    settle();
    ASSERT_EQ(window->session->own_state().active_workspace_profile_id, second);
    EXPECT_TRUE(remove->isEnabled());

    // The loading flag and the refresh are separate steps: the flag changes the condition, and the
    // refresh applies it to the controls. The same pair is used below to lift the block.
    window->scan->set_scan_loading(true);
    window->keys->_refresh_translation_provider_ui();
    EXPECT_FALSE(profiles->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // Run while the scan is still loading, because a status update that looked only at the active
    // profile would enable the button again for this non-default one.
    window->session->_update_workspace_profile_status();
    EXPECT_FALSE(remove->isEnabled());

    window->scan->set_scan_loading(false);
    window->keys->_refresh_translation_provider_ui();
    EXPECT_TRUE(profiles->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
}

TEST_F(ProfileSwitchTest, TheSameProfileOrABusyWindowSwitchesNothing) {
    ScriptedBrowserWorker* worker = connect_default();
    // The combo already shows this profile, so the worker gets no stop and keeps its two earlier
    // operations.
    choose(WorkspaceProfileStore::DEFAULT_ID);
    EXPECT_EQ(worker->operations(), (QStringList{"submit:open_profile", "submit:load_videos"}));

    // Each flag is raised alone and lowered again at the end of its round, so each of the three
    // conditions must refuse the switch by itself.
    for (bool* flag : {&window->run->own_state().automation_running, &window->run->own_state().video_batch_running, &window->scan->own_state().scan_loading}) {
        *flag = true;
        QString shown;
        answer_next_modal<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->text();
            box->accept();
        });
        choose(second);
        EXPECT_EQ(shown, QStringLiteral("Дождитесь завершения текущей операции или остановите её перед переключением профиля."));
        // choose() has already moved the combo, so the refusal must move it back. Without that the
        // combo would name a profile that is not active, and the next round's choose() would
        // change no index and open no box.
        EXPECT_EQ(find_attribute<i18n::QComboBox>(*window, "workspace_profile_combo")->currentData().toString(), WorkspaceProfileStore::DEFAULT_ID);
        EXPECT_EQ(window->session->own_state().active_workspace_profile_id, WorkspaceProfileStore::DEFAULT_ID);
        EXPECT_EQ(window->session->own_state().browser_worker, worker);
        *flag = false;
    }
    EXPECT_EQ(worker->operations(), (QStringList{"submit:open_profile", "submit:load_videos"}));
    EXPECT_EQ(fixture.timers->pending_count(), 0u);
}

TEST_F(ProfileSwitchTest, AFailedSwitchClearsItsFlagAndDoesNotReconnect) {
    // The id is not in the store, so the call throws after reconnecting was asked for. The flag
    // has to be cleared on the exception path too, or the window would go on believing that a
    // switch is in progress.
    EXPECT_ANY_THROW(window->session->_switch_workspace_profile(QStringLiteral("missing"), true));
    EXPECT_FALSE(window->session->own_state()._switching_workspace_profile);
    EXPECT_EQ(fixture.timers->pending_count(), 0u);
}

// Answers the next question or message box with `button` and keeps its text.
std::shared_ptr<QString> answer_box(QMessageBox::StandardButton button) {
    // The text is shared because the box opens only after this function has returned. The string
    // stays empty until then, so callers read it after the action that opens the box. A caller may
    // also drop the result, as the lambda holds its own reference.
    auto text = std::make_shared<QString>();
    answer_next_modal<QMessageBox>([text, button](QMessageBox* box) {
        *text = box->text();
        // button() gives null when the box has no such button. Accepting it then still closes the
        // box, so the test does not hang.
        if (QAbstractButton* chosen = box->button(button)) chosen->click();
        else box->accept();
    });
    return text;
}

TEST_F(ProfileSwitchTest, DeleteRefusesTheMainProfileFirstAndLeavesTheBrowserStopped) {
    // Two reasons to refuse now apply at once, a running automation and the main profile. The
    // expected text shows that the main profile is checked first.
    window->run->own_state().automation_running = true;
    auto shown = answer_box(QMessageBox::Ok);
    window->session->_delete_workspace_profile();
    EXPECT_EQ(*shown, QStringLiteral("Основной профиль нельзя удалить. Его можно переименовать или сбросить сохранённый вход."));
    window->run->own_state().automation_running = false;

    // Passing false switches without scheduling a reconnect, so the count of pending timers at the
    // end speaks for the deletion alone.
    window->session->_switch_workspace_profile(second, false);
    const QString folder = window->workspace_profiles->browser_profile_dir(second);
    // Gives the browser folder some content on disk, so its absence after the deletion is a real
    // result and not a folder that never existed.
    QDir().mkpath(folder + QStringLiteral("/Default"));
    window->session->_ensure_browser_worker();
    QPointer<ScriptedBrowserWorker> worker = fixture.worker();
    // Declining comes first: the profile must stay active, and the same call can then be repeated
    // with Yes.
    shown = answer_box(QMessageBox::No);
    window->session->_delete_workspace_profile();
    EXPECT_TRUE(shown->contains(QStringLiteral("Второй"))) << shown->toStdString();
    EXPECT_EQ(window->session->own_state().active_workspace_profile_id, second);

    answer_box(QMessageBox::Yes);
    window->session->_delete_workspace_profile();
    EXPECT_EQ(window->session->own_state().active_workspace_profile_id, WorkspaceProfileStore::DEFAULT_ID);
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_THROW(window->workspace_profiles->profile(second), ProfileLookupError);
    // The deletion also stops the worker that uses the folder, and a QPointer may have been
    // cleared by now, so it is checked before the recorded operations are read.
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->operations().contains(QStringLiteral("stop")));
    EXPECT_EQ(window->session->own_state().browser_worker, nullptr);
    EXPECT_TRUE(fixture.log_lines().contains(QStringLiteral("Профиль удалён: Второй")));
    EXPECT_EQ(find_attribute<i18n::QComboBox>(*window, "workspace_profile_combo")->currentData().toString(), WorkspaceProfileStore::DEFAULT_ID);
    EXPECT_EQ(fixture.timers->pending_count(), 0u) << "no reconnect after a deletion";
}

// A browser folder that another program holds: delete and reset each show the store's folder error,
// keep the profile and its record, and the window goes on.
class HeldFolderRemover : public FolderRemover {
public:
    // Counts the attempt before it can fail, so refused tries are included. Once `held` is false
    // the base class does the real removal.
    void remove_tree(const QString& path) override {
        ++attempts;
        // The three parts return in the message the user sees: "remove failed for", the path, and
        // the reason. The expected text in the test below is built from the same pieces.
        if (held) throw FileOpError("remove", path, "the folder is in use");
        FolderRemover::remove_tree(path);
    }
    bool held = true;
    int attempts = 0;
};

// Builds its own window without the profile fixture, because the remover has to be in the options
// before the window is made.
TEST(ProfileFolderFailures, DeleteAndResetShowTheFolderErrorAndKeepTheProfile) {
    SessionFixture fixture;
    // Held by the test and by the window's options together, so the test can read the attempts and
    // release the folder while the window is using it.
    auto remover = std::make_shared<HeldFolderRemover>();
    MainWindowOptions options = fixture.session_options();
    options.folder_remover = remover;
    MainWindow& window = fixture.build(std::move(options));
    settle();
    const QString second = window.workspace_profiles->create(QStringLiteral("Второй"));
    // Gives the profile a channel id that a successful reset would empty. Finding "UCsecond"
    // afterwards shows that the failed reset stopped before touching the record.
    window.workspace_profiles->update_channel_id(second, QStringLiteral("UCsecond"));
    window.session->_switch_workspace_profile(second, false);
    const QString folder = window.workspace_profiles->browser_profile_dir(second);
    QDir().mkpath(folder + QStringLiteral("/Default"));
    const QString expected = QStringLiteral("Не удалось удалить браузерный профиль ") + folder +
                             QStringLiteral(": remove failed for ") + folder + QStringLiteral(": the folder is in use");

    // Yes to the question, then the warning's text.
    const auto confirm_then_read = [](std::shared_ptr<QString> shown) {
        // Two boxes follow each other in a single call, so the second answer is registered from
        // inside the first, after Yes is clicked and before the window goes on to the removal that
        // fails.
        answer_next_modal<QMessageBox>([shown](QMessageBox* question) {
            question->button(QMessageBox::Yes)->click();
            answer_next_modal<QMessageBox>([shown](QMessageBox* box) {
                *shown = box->text();
                box->accept();
            });
        });
    };
    auto shown = std::make_shared<QString>();
    confirm_then_read(shown);
    window.session->_delete_workspace_profile();
    settle();
    EXPECT_EQ(*shown, expected);
    // One deletion uses up all the store's tries before it reports the error. This is checked
    // before the reset below, which goes through the same remover and would raise the count.
    EXPECT_EQ(remover->attempts, WorkspaceProfileStore::REMOVE_ATTEMPTS);
    EXPECT_EQ(window.session->own_state().active_workspace_profile_id, second);
    // Read through a second store on the same path, so the profile is shown to have survived on
    // disk as well as in the window.
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(second).name, QStringLiteral("Второй"));
    EXPECT_TRUE(QDir(folder + QStringLiteral("/Default")).exists());

    // A new string keeps the text of the first failure from satisfying the second check if the
    // reset opened no warning.
    shown = std::make_shared<QString>();
    confirm_then_read(shown);
    window.session->_reset_active_workspace_login();
    settle();
    EXPECT_EQ(*shown, expected);
    EXPECT_TRUE(find_attribute<i18n::QLabel>(window, "profile_status_label")->text().endsWith(QStringLiteral(" · не удалось сбросить вход")));
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(second).channel_id, QStringLiteral("UCsecond"));
    EXPECT_EQ(fixture.timers->pending_count(), 0u) << "no reconnect after a failed reset";

    // Once the folder is free the same delete goes through.
    remover->held = false;
    // The failed attempts must leave nothing behind that blocks a later one: the same window and
    // profile are used, and only the folder is now free.
    answer_box(QMessageBox::Yes);
    window.session->_delete_workspace_profile();
    EXPECT_EQ(window.session->own_state().active_workspace_profile_id, WorkspaceProfileStore::DEFAULT_ID);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(ProfileSwitchTest, ResetEmptiesTheLoginAndChannelThenReconnects) {
    // This worker never stops, so the reset also has to get past a wait that fails before it
    // clears the folder and reconnects.
    connect_default();
    const QString folder = window->workspace_profiles->browser_profile_dir(WorkspaceProfileStore::DEFAULT_ID);
    QDir().mkpath(folder + QStringLiteral("/Default"));
    answer_box(QMessageBox::Yes);
    window->session->_reset_active_workspace_login();
    // Accepts both outcomes of a reset, the folder gone or present but empty. It fails only if the
    // folder exists and still holds something, such as the "Default" directory made above.
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).isEmpty());
    EXPECT_TRUE(window->workspace_profiles->profile(WorkspaceProfileStore::DEFAULT_ID).channel_id.isEmpty());
    EXPECT_TRUE(window->session->own_state().videos.empty());
    EXPECT_EQ(window->session->own_state().browser_worker, nullptr);
    EXPECT_TRUE(find_attribute<i18n::QLabel>(*window, "profile_status_label")->text().endsWith(QStringLiteral(" · вход сброшен")));
    // Unlike a deletion, a successful reset keeps the profile active and connects it again, so the
    // user can log in anew. The delay is the same 250 ms as after a switch.
    EXPECT_EQ(fixture.timers->pending_delays(), std::vector<int>{250});
    fixture.timers->advance(250);
    ASSERT_NE(fixture.worker(), nullptr);
    EXPECT_EQ(fixture.worker()->commands(), QStringList{"open_profile"});
}

}  // namespace
