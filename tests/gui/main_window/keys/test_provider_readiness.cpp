// The readiness display on the real window: the readiness line and the key-required card for each
// route and key set, the model rows the routes show, the lock during a run, and the key status lines
// for keys taken from the environment.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/settings/secret_protection.h"
#include "core/settings/secret_store.h"
#include "gui/main_window/keys/provider_keys.h"
#include "gui/main_window/keys/provider_readiness.h"
#include "gui/main_window/routing_rig.h"
#include "gui/widgets/collapsible_section.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

const char* key_value(const char* name) {
    if (qstrcmp(name, "OPENAI_API_KEY") == 0) return TEST_OPENAI_KEY;
    if (qstrcmp(name, "ANTHROPIC_API_KEY") == 0) return TEST_CLAUDE_KEY;
    return TEST_GEMINI_KEY;
}

Json custom(Json extra) {
    Json settings{{"translation_profile", "custom"}};
    settings.update(extra);
    return settings;
}

TEST(ReadinessLine, RowsInOrderWithTheCard) {
    struct Case {
        Json settings;
        std::vector<const char*> keys;
        const char* line;
        const char* style;
        const char* card_title;  // null: the card is hidden (it then carries the OpenAI texts)
    };
    const char* warning = READINESS_WARNING_STYLE;
    const char* ready = READINESS_READY_STYLE;
    const Case cases[] = {
        {Json{{"translation_profile", "smart"}}, {}, "⚠ Подключите Gemini API — программа откроет Google AI Studio и проведёт по шагам.",
         warning, "Перед запуском подключите Gemini API"},
        // Gemini before Claude before OpenAI.
        {custom({{"title_translation_provider", "gemini"}, {"description_translation_provider", "anthropic"},
                 {"subtitle_translation_provider", "openai"}}),
         {}, "⚠ Подключите Gemini API — программа откроет Google AI Studio и проведёт по шагам.", warning,
         "Перед запуском подключите Gemini API"},
        {Json{{"translation_profile", "claude"}}, {"OPENAI_API_KEY"},
         "⚠ Для выбранного режима нужен Claude API key (оплачивается отдельно от подписки Claude).", warning,
         "Перед запуском подключите Claude API"},
        {Json{{"translation_profile", "economy"}}, {}, "⚠ Для выбранного режима нужен OpenAI API key.", warning,
         "Перед запуском подключите OpenAI API key"},
        {Json{{"translation_profile", "smart_claude"}}, {"ANTHROPIC_API_KEY", "GEMINI_API_KEY"},
         "✓ Smart готов: Claude для важных языков + Gemini для быстрого длинного хвоста.", ready, nullptr},
        {Json{{"translation_profile", "smart_claude"}}, {"ANTHROPIC_API_KEY"},
         "✓ Smart готов: Claude для важных групп; длинный хвост — Google с резервом Claude.", ready, nullptr},
        {Json{{"translation_profile", "smart"}}, {"OPENAI_API_KEY", "GEMINI_API_KEY"},
         "✓ Smart готов: OpenAI для важных языков + Gemini для быстрого длинного хвоста.", ready, nullptr},
        {Json{{"translation_profile", "smart"}}, {"GEMINI_API_KEY"},
         "✓ Smart готов: Gemini переведёт все группы; Google останется бесплатным резервом.", ready, nullptr},
        {Json{{"translation_profile", "smart"}}, {"OPENAI_API_KEY"},
         "✓ Smart готов: OpenAI для важных групп; длинный хвост — Google с резервом OpenAI.", ready, nullptr},
        {Json{{"translation_profile", "gemini"}}, {"GEMINI_API_KEY"}, "✓ Gemini API подключён и готов к переводу.", ready, nullptr},
        // Titles unticked: nothing is missing, the Gemini route still asks for its key.
        {Json{{"translation_profile", "gemini"}, {"translate_metadata", false}}, {}, "⚠ Подключите Gemini API.", warning, nullptr},
        {Json{{"translation_profile", "claude"}}, {"ANTHROPIC_API_KEY"}, "✓ Claude API подключён и готов.", ready, nullptr},
        {Json{{"translation_profile", "economy"}}, {"OPENAI_API_KEY"}, "✓ OpenAI подключён и готов.", ready, nullptr},
        {custom({{"subtitle_translation_provider", "openai"}, {"translate_captions", false}}), {}, "⚠ Подключите OpenAI API key.",
         warning, nullptr},
        {Json{{"translation_profile", "free"}}, {"OPENAI_API_KEY"}, "AI API для выбранного бесплатного режима не требуется.",
         READINESS_NEUTRAL_STYLE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        RoutingRig rig;
        for (const char* name : c.keys) rig.environment.set(name, key_value(name));
        MainWindow& window = rig.build(c.settings);
        EXPECT_EQ(window_widget<i18n::QLabel>(window, "easy_openai_state_label")->text(), QString::fromUtf8(c.line));
        EXPECT_EQ(window_widget<i18n::QLabel>(window, "easy_openai_state_label")->styleSheet(), QString::fromLatin1(c.style));
        EXPECT_EQ(!window_widget<QFrame>(window, "openai_key_required_card")->isHidden(), c.card_title != nullptr);
        EXPECT_EQ(window_widget<i18n::QPushButton>(window, "openai_key_setup_button")->isEnabled(), c.card_title != nullptr);
        EXPECT_EQ(window_widget<i18n::QLabel>(window, "openai_key_required_title")->text(),
                  QString::fromUtf8(c.card_title ? c.card_title : "Перед запуском подключите OpenAI API key"));
        EXPECT_TRUE(window_widget<i18n::QLabel>(window, "openai_key_required_reason")->text().endsWith(QStringLiteral(". После проверки программа сама вернёт вас к запуску.")));
    }
}

TEST(ReadinessLine, TheCardGivesTheReasonsInOrder) {
    RoutingRig rig;
    MainWindow& window = rig.build(custom({{"title_translation_provider", "gemini"},
                                           {"description_translation_provider", "anthropic"},
                                           {"subtitle_translation_provider", "openai"}}));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "openai_key_required_reason")->text(),
              QStringLiteral("для заголовков/описаний выбран Gemini API; субтитры выбраны через OpenAI SRT; для заголовков/описаний "
                             "выбран Claude API. После проверки программа сама вернёт вас к запуску."));
    EXPECT_EQ(window_widget<i18n::QPushButton>(window, "openai_key_setup_button")->text(), QStringLiteral("Подключить Gemini бесплатно"));
}

// The card shown once the window is up (a route that needs a key chosen later) is shown whole: the
// run settings around it grow to hold it, and the Translation tab's scroll areas bring it into view.
TEST(ReadinessLine, ACardShownLaterIsShownWhole) {
    RoutingRig rig;
    MainWindow& window = rig.build(Json{{"translation_profile", "free"}});
    window.resize(1300, 950);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.shell->widgets().tabs->setCurrentIndex(1);
    settle(10);
    window_widget<CollapsibleSection>(window, "translation_setup_section")->setExpanded(true);
    settle(10);
    QFrame* card = window_widget<QFrame>(window, "openai_key_required_card");
    ASSERT_TRUE(card->isHidden());

    window_widget<i18n::QComboBox>(window, "openai_profile_combo")->setCurrentIndex(window_widget<i18n::QComboBox>(window, "openai_profile_combo")->findData(QStringLiteral("economy")));
    window.routing->_refresh_translation_provider_ui();
    settle(10);
    ASSERT_TRUE(card->isVisible());
    EXPECT_GE(card->height(), card->minimumSizeHint().height());
    EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect());

    // Guided to it from far down the tab: it is scrolled into view whole.
    window_widget<QScrollArea>(window, "translation_controls_scroll")->verticalScrollBar()->setValue(
        window_widget<QScrollArea>(window, "translation_controls_scroll")->verticalScrollBar()->maximum());
    guide_to_key_required_card(window, *window.keys);
    settle(10);
    EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect());
}

TEST(RouteWidgets, ModelRowsFollowTheRoutesAndARunLocksTheControls) {
    RoutingRig rig;
    rig.environment.set("GEMINI_API_KEY", TEST_GEMINI_KEY);
    MainWindow& window = rig.build(custom({{"title_translation_provider", "openai"},
                                           {"description_translation_provider", "anthropic"},
                                           {"subtitle_translation_provider", "anthropic"},
                                           {"english_bridge_mode", "direct"}}));
    const auto shown = [&](QWidget* widget) { return !widget->isHidden(); };
    EXPECT_TRUE(shown(window_widget<i18n::QComboBox>(window, "openai_title_model_combo")));
    EXPECT_FALSE(shown(window_widget<i18n::QComboBox>(window, "anthropic_title_model_combo")));
    EXPECT_TRUE(shown(window_widget<i18n::QComboBox>(window, "anthropic_description_model_combo")));
    EXPECT_FALSE(shown(window_widget<i18n::QComboBox>(window, "openai_description_model_combo")));
    EXPECT_TRUE(shown(window_widget<QWidget>(window, "title_model_label")) && shown(window_widget<QWidget>(window, "description_model_label")) && shown(window_widget<QWidget>(window, "subtitle_model_label")));
    EXPECT_TRUE(shown(window_widget<i18n::QComboBox>(window, "anthropic_subtitle_model_combo")));
    EXPECT_FALSE(shown(window_widget<i18n::QComboBox>(window, "openai_subtitle_model_combo")));
    EXPECT_FALSE(shown(window_widget<i18n::QComboBox>(window, "smart_premium_model_combo")) || shown(window_widget<QWidget>(window, "smart_premium_label")) || shown(window_widget<i18n::QComboBox>(window, "smart_ai_provider_combo")));
    // A stored Gemini key keeps the Gemini row in view, not enabled.
    EXPECT_TRUE(shown(window_widget<i18n::QComboBox>(window, "gemini_model_combo")));
    EXPECT_FALSE(window_widget<i18n::QComboBox>(window, "gemini_model_combo")->isEnabled());
    EXPECT_TRUE(shown(window_widget<i18n::QGroupBox>(window, "srt_source_group")) && shown(window_widget<i18n::QLabel>(window, "openai_srt_note")));
    EXPECT_TRUE(window_widget<i18n::QLabel>(window, "openai_srt_note")->text().startsWith(QStringLiteral("Claude API берёт SRT")));
    EXPECT_FALSE(window_widget<i18n::QComboBox>(window, "english_bridge_model_combo")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QComboBox>(window, "anthropic_bridge_model_combo")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QComboBox>(window, "title_provider_combo")->isEnabled());
    // No video open: the SRT buttons wait.
    EXPECT_FALSE(window_widget<i18n::QPushButton>(window, "import_srt_button")->isEnabled());

    window.session->own_state().current_video_id = QStringLiteral("vid1");
    const QString header = window_widget<CollapsibleSection>(window, "translation_setup_section")->header_button->text();
    window.run->own_state().automation_running = true;
    window.routing->_refresh_translation_provider_ui();
    for (QWidget* widget : std::initializer_list<QWidget*>{window_widget<i18n::QComboBox>(window, "openai_profile_combo"), window_widget<i18n::QComboBox>(window, "title_provider_combo"), window_widget<i18n::QComboBox>(window, "subtitle_provider_combo"),
                                                           window_widget<i18n::QComboBox>(window, "openai_title_model_combo"), window_widget<i18n::QComboBox>(window, "anthropic_description_model_combo"),
                                                           window_widget<i18n::QComboBox>(window, "english_bridge_combo"), window_widget<i18n::QLineEdit>(window, "openai_key_input"), window_widget<i18n::QPushButton>(window, "openai_test_button"),
                                                           window_widget<i18n::QPushButton>(window, "import_srt_button"), window.attribute_widget(QStringLiteral("style_guide_button"))}) {
        EXPECT_FALSE(widget->isEnabled()) << widget->property(ATTRIBUTE_PROPERTY).toString().toStdString();
    }
    EXPECT_TRUE(shown(window_widget<i18n::QComboBox>(window, "openai_title_model_combo")));
    rig.choose("subtitle_provider_combo", QStringLiteral("youtube_studio"));
    EXPECT_EQ(window_widget<CollapsibleSection>(window, "translation_setup_section")->header_button->text(), header);

    window.run->own_state().automation_running = false;
    window.routing->_refresh_translation_provider_ui();
    // A video open without Studio: only the import of the three SRT buttons.
    rig.choose("subtitle_provider_combo", QStringLiteral("openai"));
    EXPECT_TRUE(window_widget<i18n::QPushButton>(window, "import_srt_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(window, "download_srt_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(window, "upload_source_srt_button")->isEnabled());
    EXPECT_NE(window_widget<CollapsibleSection>(window, "translation_setup_section")->header_button->text(), header);
    // Wide enough for its text.
    EXPECT_GE(window_widget<i18n::QPushButton>(window, "advanced_settings_button")->minimumWidth(), 180);
    EXPECT_EQ(window_widget<i18n::QPushButton>(window, "advanced_settings_button")->text(), QStringLiteral("Расширенные AI настройки"));
}

TEST(KeyStatus, StoredKeysSayTheyAreProtected) {
    RoutingRig rig;
    MainWindow& window = rig.build();
    window.openai_secret_store->set(QString::fromLatin1(TEST_OPENAI_KEY));
    window.gemini_secret_store->set(QString::fromLatin1(TEST_GEMINI_KEY));
    window.routing->_refresh_translation_provider_ui();
    const QString source = stored_key_source_label();
    // What protects them here: on Linux the program's own encryption, never Windows DPAPI.
    const QString protection = secret_protection_display_name();
    EXPECT_EQ(protection, QStringLiteral("AES-256-GCM (user_secret.key)"));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "openai_key_status")->text(), QStringLiteral("OpenAI API key сохранён (") + source + QStringLiteral("). Защищён ") +
                                                       protection + QStringLiteral(" и не попадает в logs.zip."));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "gemini_key_status")->text(), QStringLiteral("✓ Gemini подключён (") + source +
                                                       QStringLiteral(") · gemini-3.5-flash-lite. Ключ защищён ") + protection +
                                                       QStringLiteral("."));
    // The same lines in another language, with the same name.
    window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(QStringLiteral("en")));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "openai_key_status")->text(),
              QStringLiteral("OpenAI API key saved (") + source + QStringLiteral("). Protected by ") + protection +
                  QStringLiteral(" and never included in logs.zip."));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "gemini_key_status")->text(), QStringLiteral("✓ Gemini connected (") + source +
                                                       QStringLiteral(") · gemini-3.5-flash-lite. The key is protected by ") +
                                                       protection + QStringLiteral("."));
}

TEST(KeyStatus, KeysFromTheEnvironmentClaimNoProtection) {
    RoutingRig rig;
    rig.environment.set("OPENAI_API_KEY", TEST_OPENAI_KEY);
    rig.environment.set("GOOGLE_API_KEY", TEST_GEMINI_KEY);
    MainWindow& window = rig.build();
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "openai_key_status")->text(), QStringLiteral("OpenAI API key сохранён (OPENAI_API_KEY). Не попадает в logs.zip."));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "openai_key_status")->styleSheet(), QString::fromLatin1(KEY_STORED_STYLE));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "gemini_key_status")->text(), QStringLiteral("✓ Gemini подключён (GOOGLE_API_KEY) · gemini-3.5-flash-lite."));
    EXPECT_EQ(window_widget<i18n::QPushButton>(window, "gemini_setup_button")->text(), QStringLiteral("Gemini подключён ✓"));

    RoutingRig bare;
    MainWindow& none = bare.build();
    EXPECT_EQ(window_widget<i18n::QLabel>(none, "openai_key_status")->text(),
              QStringLiteral("OpenAI не подключён. Это нормально, если выбран Gemini/Google и OpenAI SRT не используется."));
    EXPECT_EQ(window_widget<i18n::QLabel>(none, "openai_key_status")->styleSheet(), QString::fromLatin1(KEY_NOT_STORED_STYLE));
    EXPECT_EQ(window_widget<i18n::QPushButton>(none, "gemini_setup_button")->text(), QStringLiteral("Подключить Gemini бесплатно"));
}

}  // namespace
