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

}  // namespace
