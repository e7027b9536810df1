// The save button of the workspace profile: it says "настройки сохранены" only when the profiles file
// was written; a refused write leaves "настройки не сохранены", an error line in the log and the
// stored profile as it was.

#include <gtest/gtest.h>

#include "core/base/state_files.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"
#include "session_fixture.h"
#include "support/faulty_file_ops.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(WorkspaceProfileSave, TheButtonTellsWhetherTheProfileWasWritten) {
    SessionFixture fixture;
    MainWindow& window = fixture.build_session();
    const QString id = window.state.active_workspace_profile_id;
    const Json before = window.workspace_profiles->profile(id).settings;

    auto ops = std::make_shared<FaultyFileOps>();
    window.settings->set(QStringLiteral("translation_profile"), "quality");
    {
        ScopedFileOps scoped(ops);
        ops->fail(FaultyFileOps::Op::Write, QStringLiteral("workspace_profiles"));
        ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("workspace_profiles"));
        window.ui.profile_save_button->click();
    }
    EXPECT_GT(ops->failures(), 0);
    EXPECT_TRUE(window.ui.profile_status_label->text().endsWith(QStringLiteral(" · настройки не сохранены")))
        << window.ui.profile_status_label->text().toStdString();
    QStringList lines = fixture.log_lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Не удалось сохранить профиль канала. Подробности записаны в журнал сеанса.")));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Профиль канала сохранён")));
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(id).settings, before);

    window.ui.profile_save_button->click();
    EXPECT_TRUE(window.ui.profile_status_label->text().endsWith(QStringLiteral(" · настройки сохранены")));
    lines = fixture.log_lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Профиль канала сохранён: настройки перевода и выбранный вход будут "
                                              "восстановлены при следующем запуске.")));
    EXPECT_EQ(WorkspaceProfileStore(fixture.state.path()).profile(id).settings.value("translation_profile", ""), "quality");
}

// The save follows the last change by 500 ms on the window's timer seam, once; a switch drops it.
// The window's posts go through the same seam.
TEST(WorkspaceProfileSave, OneSaveHalfASecondAfterTheLastChange) {
    SessionFixture fixture;
    fixture.timers->hold_posts = true;
    MainWindow& window = fixture.build_session();
    fixture.timers->advance(0);
    const QString id = window.state.active_workspace_profile_id;
    const auto stored = [&] {
        return WorkspaceProfileStore(fixture.state.path()).profile(id).settings.value("translation_profile", "");
    };
    window.settings->set(QStringLiteral("translation_profile"), "quality");
    window.session->_schedule_workspace_profile_save();
    fixture.timers->advance(300);
    window.settings->set(QStringLiteral("translation_profile"), "fast");
    window.session->_schedule_workspace_profile_save();
    fixture.timers->advance(300);
    EXPECT_NE(stored(), "fast");
    EXPECT_TRUE(window._profile_save_timer->isActive());
    fixture.timers->advance(200);
    EXPECT_EQ(stored(), "fast");
    EXPECT_FALSE(window._profile_save_timer->isActive());

    window.state._switching_workspace_profile = true;
    window.session->_schedule_workspace_profile_save();
    EXPECT_FALSE(window._profile_save_timer->isActive());
    window.state._switching_workspace_profile = false;

    // The status line's follow-up waits on the seam too.
    const std::size_t before = fixture.timers->pending_count();
    window.session->_update_workspace_profile_status();
    EXPECT_EQ(fixture.timers->pending_count(), before + 1);
    EXPECT_EQ(fixture.timers->pending_delays().back(), 0);
}

}  // namespace
