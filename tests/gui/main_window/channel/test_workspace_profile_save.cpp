// The save button of the workspace profile: it says "настройки сохранены" only when the profiles file
// was written; a refused write leaves "настройки не сохранены", an error line in the log and the
// stored profile as it was.

#include <gtest/gtest.h>

#include <QInputDialog>
#include <QMessageBox>

#include "core/base/state_files.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"
#include "gui/main_window/session_fixture.h"
#include "support/faulty_file_ops.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Clicks the same button twice with the same unsaved change, first with file operations failing
// and then with them working, so the two outcomes differ only in whether the file could be
// written.
TEST(WorkspaceProfileSave, TheButtonTellsWhetherTheProfileWasWritten) {
    SessionFixture fixture;
    MainWindow& window = fixture.build_session();
    const QString id = window.session->own_state().active_workspace_profile_id;
    const Json before = window.workspace_profiles->profile(id).settings;

    // Shared, because the test still reads the failure count after the scope that installed the
    // object has ended.
    auto ops = std::make_shared<FaultyFileOps>();
    window.settings->set(QStringLiteral("translation_profile"), "quality");
    {
        ScopedFileOps scoped(ops);
        // Both the write and the final replace are refused for the profiles file, so neither step
        // of a save can put new content in place. Other files are left out of it.
        ops->fail(FaultyFileOps::Op::Write, QStringLiteral("workspace_profiles"));
        ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("workspace_profiles"));
        find_attribute<i18n::QPushButton>(window, "profile_save_button")->click();
    }
    // Shows that the save really ran into the injected failures. Without this, the message could
    // have come from a save that was given up before touching the file.
    EXPECT_GT(ops->failures(), 0);
    EXPECT_TRUE(find_attribute<i18n::QLabel>(window, "profile_status_label")->text().endsWith(QStringLiteral(" · настройки не сохранены")))
        << find_attribute<i18n::QLabel>(window, "profile_status_label")->text().toStdString();
    QStringList lines = fixture.log_lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Не удалось сохранить профиль канала. Подробности записаны в журнал сеанса.")));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Профиль канала сохранён")));
    // A new store reads the folder afresh. Asking the window's own store would show what it holds
    // in memory, not what reached the disk.
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(id).settings, before);

    // The setting is not changed again: the refused save must have left "quality" in the window's
    // settings, so that a second click can still store it.
    find_attribute<i18n::QPushButton>(window, "profile_save_button")->click();
    EXPECT_TRUE(find_attribute<i18n::QLabel>(window, "profile_status_label")->text().endsWith(QStringLiteral(" · настройки сохранены")));
    lines = fixture.log_lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Профиль канала сохранён: настройки перевода и выбранный вход будут "
                                              "восстановлены при следующем запуске.")));
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(id).settings.value("translation_profile", ""), "quality");
}

// The save follows the last change by 500 ms on the window's timer seam, once; a switch drops it.
// The window's posts go through the same seam.
TEST(WorkspaceProfileSave, OneSaveHalfASecondAfterTheLastChange) {
    SessionFixture fixture;
    // Has to be set before the window is built, or what the window posts while it is being
    // constructed would not be held. Advancing by 0 afterwards runs those posts, so they do not
    // mix with the timing below.
    fixture.timers->hold_posts = true;
    MainWindow& window = fixture.build_session();
    fixture.timers->advance(0);
    const QString id = window.session->own_state().active_workspace_profile_id;
    // Opens the store anew on each call, so it reports what is on disk at that moment.
    const auto stored = [&] {
        return WorkspaceProfileStore(fixture.state.path()).profile(id).settings.value("translation_profile", "");
    };
    window.settings->set(QStringLiteral("translation_profile"), "quality");
    window.session->_schedule_workspace_profile_save();
    fixture.timers->advance(300);
    window.settings->set(QStringLiteral("translation_profile"), "fast");
    window.session->_schedule_workspace_profile_save();
    fixture.timers->advance(300);
    // The clock stands at 600 ms. The first change alone would have been saved at 500, but the
    // second one at 300 restarted the wait and moved the save to 800.
    EXPECT_NE(stored(), "fast");
    EXPECT_TRUE(window.session->_profile_save_timer->isActive());
    fixture.timers->advance(200);
    EXPECT_EQ(stored(), "fast");
    // At 800 ms the latest value is stored and the timer stays stopped: it fires once per burst of
    // changes.
    EXPECT_FALSE(window.session->_profile_save_timer->isActive());

    // While a switch is under way the settings may belong to either profile, so scheduling must
    // not start the timer. The flag is cleared again for the checks that follow.
    window.session->own_state()._switching_workspace_profile = true;
    window.session->_schedule_workspace_profile_save();
    EXPECT_FALSE(window.session->_profile_save_timer->isActive());
    window.session->own_state()._switching_workspace_profile = false;

    // The status line's follow-up waits on the seam too.
    const std::size_t before = fixture.timers->pending_count();
    window.session->_update_workspace_profile_status();
    // Exactly one follow-up is added, and it is the latest entry, with a delay of 0: it waits for
    // the next turn of the loop rather than running inside the call.
    EXPECT_EQ(fixture.timers->pending_count(), before + 1);
    EXPECT_EQ(fixture.timers->pending_delays().back(), 0);
}

}  // namespace

namespace {

// Types `name` into the next input dialog and accepts it.
void enter_name(const QString& name) {
    answer_next_modal<QInputDialog>([name](QInputDialog* dialog) {
        dialog->setTextValue(name);
        dialog->accept();
    });
}
// Arms an answer for the next message box and returns at once. The text is filled in only when a
// box appears, so it stays empty if none does; shared ownership keeps the string alive for both
// the handler and the test.
std::shared_ptr<QString> read_box() {
    auto shown = std::make_shared<QString>();
    answer_next_modal<QMessageBox>([shown](QMessageBox* box) {
        *shown = box->text();
        box->accept();
    });
    return shown;
}

}  // namespace

TEST(WorkspaceProfileCreateRename, RefusalsErrorsAndTheSaveBeforeCreate) {
    SessionFixture fixture;
    MainWindow& window = fixture.build_session();
    settle();
    const QString first = window.session->own_state().active_workspace_profile_id;
    // Counted before "Занято" is added below, which is why the later check expects one more.
    const std::size_t profiles = window.workspace_profiles->list_profiles().size();
    const UnexpectedModalGuard guard(QStringLiteral("profile create and rename"));

    // A busy window creates nothing and asks for no name.
    window.scan->own_state().scan_loading = true;
    // Only a message box is answered here. No name is prepared, so a name dialog would show that
    // the busy check came too late.
    auto shown = read_box();
    window.session->_create_workspace_profile();
    EXPECT_EQ(*shown, QStringLiteral("Сначала завершите текущую операцию."));
    window.scan->own_state().scan_loading = false;

    struct Case {
        const char* name;
        bool rename;
        QString entered;
        QString box;  // the warning; "" none
    };
    // Made directly in the store, so the name is taken while the active profile stays the same.
    window.workspace_profiles->create(QStringLiteral("Занято"));
    const std::vector<Case> cases = {
        {"create with an empty name", false, QStringLiteral("  "), QStringLiteral("Название профиля не может быть пустым.")},
        {"create with a taken name", false, QStringLiteral("Занято"), QStringLiteral("Профиль с таким названием уже существует.")},
        {"rename to an empty name", true, QString(), QStringLiteral("Название профиля не может быть пустым.")},
        {"rename to a taken name", true, QStringLiteral("Занято"), QStringLiteral("Профиль с таким названием уже существует.")},
    };
    const QString first_name = window.workspace_profiles->profile(first).name;
    // An unsaved change of the active profile is written before the new profile is made, even when
    // the name is then refused.
    window.settings->set(QStringLiteral("translation_profile"), "quality");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter_name(c.entered);
        // Both answers have to be armed before the call: the name dialog comes first and the
        // warning second, all within the one blocking method.
        shown = read_box();
        if (c.rename) {
            window.session->_rename_workspace_profile();
        } else {
            window.session->_create_workspace_profile();
        }
        settle();
        EXPECT_EQ(*shown, c.box);
        // A refusal must change neither the active profile nor its name, so each case starts from
        // the same state as the one before.
        EXPECT_EQ(window.session->own_state().active_workspace_profile_id, first);
        EXPECT_EQ(window.workspace_profiles->profile(first).name, first_name);
    }
    // The one extra profile is "Занято"; none of the four refused attempts added another.
    EXPECT_EQ(window.workspace_profiles->list_profiles().size(), profiles + 1);
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(first).settings.value("translation_profile", ""), "quality");

    find_attribute<i18n::QLabel>(window, "profile_status_label")->clear();
    enter_name(QStringLiteral("Новое имя"));
    window.session->_rename_workspace_profile();
    settle();
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(first).name, QStringLiteral("Новое имя"));
    // The entry in the list may show more than the bare name, so a partial match is enough.
    // findText gives -1 when nothing matches.
    EXPECT_GE(find_attribute<i18n::QComboBox>(window, "workspace_profile_combo")->findText(QStringLiteral("Новое имя"), Qt::MatchContains), 0);

    window.settings->set(QStringLiteral("translation_profile"), "fast");
    enter_name(QStringLiteral("Третий"));
    window.session->_create_workspace_profile();
    settle();
    EXPECT_NE(window.session->own_state().active_workspace_profile_id, first);
    const WorkspaceProfileStore stored(fixture.state.path());
    // The change to "fast" was not saved by hand. It has to be in the old profile, written before
    // the switch, and in the new one, which starts from the settings in use.
    EXPECT_EQ(stored.profile(first).settings.value("translation_profile", ""), "fast");
    EXPECT_EQ(stored.profile(window.session->own_state().active_workspace_profile_id).settings.value("translation_profile", ""), "fast");
    EXPECT_EQ(stored.profile(window.session->own_state().active_workspace_profile_id).name, QStringLiteral("Третий"));
}
