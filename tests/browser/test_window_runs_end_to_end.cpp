// The window's runs end to end: the program's real main window in tests/helpers/window_runner on a
// temporary state root, its real browser worker on Debian's chromium against the Studio fixture
// site, and the fake model server in this process, both recording every publication and request.
// The user's part goes in as command lines (connect, select videos, click, answer the boxes).

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/fake_model_server.h"
#include "tests/support/qt_app.h"
#include "tests/support/studio_fixture_site.h"
#include "tests/support/temp_state_root.h"
#include "tests/support/window_runner_process.h"

namespace vorlenta::testing {
namespace {

class WindowRunsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_core_application();
        ASSERT_TRUE(temp_.isValid());
        state_root_ = QDir(temp_.path()).filePath(QStringLiteral("Vorlenta Localizer"));
        QDir().mkpath(QDir(state_root_).filePath(QStringLiteral("data")));
        site_.start();
    }
    void TearDown() override { site_.stop(); }

    WindowRunnerSettings settings() {
        WindowRunnerSettings s;
        s.state_root = state_root_;
        s.site = &site_.server();
        s.model = &model_;
        return s;
    }
    // Connects Studio and waits for the channel's first page of videos.
    void connect(WindowRunnerProcess& window, int videos) {
        window.command(QStringLiteral("click connect_button"));
        ASSERT_TRUE(window.wait_for_log(QStringLiteral("Список видео загружен через Studio: %1").arg(videos))) << window.transcript();
    }

    QTemporaryDir temp_;
    QString state_root_;
    StudioFixtureSite site_;
    FakeModelServer model_;
};

TEST_F(WindowRunsEndToEnd, TheWindowAnswersItsCommandsAndConnectsStudio) {
    site_.server().set_state(QStringLiteral("content"), QStringLiteral("dict"));
    WindowRunnerProcess window;
    ASSERT_TRUE(window.start(settings())) << window.transcript();
    const Json start = window.widget(QStringLiteral("start_button"));
    ASSERT_TRUE(start.is_object()) << window.transcript();
    EXPECT_FALSE(start["text"].get<std::string>().empty());
    EXPECT_TRUE(window.round_trip(QStringLiteral("click no_such_button")));
    ASSERT_FALSE(window.events("error").empty());
    EXPECT_EQ(window.events("error").back()["text"], "no button no_such_button");

    connect(window, 5);
    EXPECT_EQ(window.status(QStringLiteral("browser_status")), QStringLiteral("авторизован"));
    ASSERT_TRUE(window.round_trip(QStringLiteral("select fixv000002 fixv000004")));
    const Json next = window.widget(QStringLiteral("review_settings_button"));
    EXPECT_EQ(next["enabled"], true) << window.transcript();
    EXPECT_EQ(next["text"], "Далее: настроить перевод");
    EXPECT_EQ(window.widget(QStringLiteral("video_queue_group"))["hidden"], false);
    EXPECT_TRUE(window.quit()) << window.transcript();
    EXPECT_TRUE(window.exited());
}

}  // namespace
}  // namespace vorlenta::testing
