// The window's buttons as the style sheet draws them: a disabled button looks disabled in every tone
// (plain, primary, danger, pause, next step, paused), judged by the pixels of the button itself; only
// a stop that is pending keeps its red while it cannot be pressed again.

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>

#include "gui/main_window/window_fixture.h"
#include "gui/widgets/layout_helpers.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

const QColor kDisabledFill(0xf5, 0xf7, 0xfa);

// The fill of the button as drawn: a point inside the border, left of any text.
QColor fill_of(QPushButton* button) {
    const QImage image = button->grab().toImage();
    return image.pixelColor(5, image.height() / 2);
}

struct ThemeTest : ::testing::Test {
    WindowFixture fixture;
    MainWindow* window = nullptr;

    void SetUp() override {
        window = &fixture.build();
        window->show();
        settle();
    }
    void set_flag(QPushButton* button, const char* name, bool on) {
        button->setProperty(name, on);
        repolish(button);
    }
};

TEST_F(ThemeTest, ADisabledButtonLooksDisabledInEveryTone) {
    struct Case {
        const char* what;
        QPushButton* button;
        const char* flag;  // a tone given by a property, or none
    };
    const Case cases[] = {
        {"plain (open video)", window->session->widgets().open_video_button, nullptr},
        {"primary (load videos)", window->session->widgets().load_videos_button, nullptr},
        {"primary (start)", window_widget<i18n::QPushButton>(*window, "start_button"), nullptr},
        {"danger (stop)", window_widget<i18n::QPushButton>(*window, "stop_button"), nullptr},
        {"pause", window_widget<i18n::QPushButton>(*window, "pause_button"), nullptr},
        {"next step", window->session->widgets().open_video_button, "nextAction"},
        {"paused", window_widget<i18n::QPushButton>(*window, "pause_button"), "paused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.button, nullptr);
        if (c.flag) set_flag(c.button, c.flag, true);
        c.button->setEnabled(true);
        const QImage enabled = c.button->grab().toImage();
        const QColor enabled_fill = fill_of(c.button);
        c.button->setEnabled(false);
        const QImage disabled = c.button->grab().toImage();
        EXPECT_EQ(fill_of(c.button).name(), kDisabledFill.name());
        EXPECT_NE(enabled_fill.name(), kDisabledFill.name()) << "the enabled button should not look disabled";
        EXPECT_NE(enabled, disabled);
        if (c.flag) set_flag(c.button, c.flag, false);
    }

    // The pending stop: disabled against a second press, still red.
    set_flag(window_widget<i18n::QPushButton>(*window, "stop_button"), "stopPending", true);
    window_widget<i18n::QPushButton>(*window, "stop_button")->setEnabled(false);
    EXPECT_EQ(fill_of(window_widget<i18n::QPushButton>(*window, "stop_button")).name(), QStringLiteral("#b42318"));
}

}  // namespace
