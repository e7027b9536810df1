// The guided steps on a built window: the step bar, the guide card, the next-action highlight and the
// sticky footer that repeats it, and the guided buttons (start, next step, advanced settings, stop).

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <map>

#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/runs/video_batch.h"
#include "gui/main_window/shell/busy_display.h"
#include "gui/main_window/shell/guidance.h"
#include "gui/main_window/scan/scan_controller.h"
#include "support/qt_printers.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

VideoItem video(const char* id) { return {1, QString::fromLatin1(id), QStringLiteral("Видео ") + QString::fromLatin1(id), {}, {}}; }

// The start step's detail by the start button in view: the footer's green one or the run settings'
// blue one.
const struct StartStepTexts {
    const char* language;
    const char* footer;
    const char* blue;
} kStartStepTexts[] = {
    {"ru", "Проверьте выбранный режим и нажмите зелёную кнопку запуска внизу окна.",
     "Проверьте выбранный режим и нажмите синюю кнопку запуска."},
    {"en", "Check the selected mode and press the green start button at the bottom of the window.",
     "Check the selected mode and press the blue start button."},
};

struct GuidanceTest : ::testing::Test {
    WindowFixture fixture;
    MainWindow* window = nullptr;

    void SetUp() override {
        window = &fixture.build();
        window->shell->_easy_guide_timer->stop();  // each test refreshes at the moments it chooses
        settle();
    }
    // Three videos chosen and the translation tab shown, with the start button enabled.
    void ready_to_start() {
        window->session->own_state().browser_authorized = true;
        window->session->own_state().videos = {video("a1")};
        fixture.session->selected = {video("a1"), video("b2"), video("c3")};
        window->shell->widgets().tabs->setCurrentIndex(1);
        fixture.routing->start_enabled = true;
        window_widget<i18n::QPushButton>(*window, "start_button")->setEnabled(true);
    }
    void show_language(const char* code) {
        window->shell->widgets().ui_language_combo->setCurrentIndex(
            window->shell->widgets().ui_language_combo->findData(QString::fromLatin1(code)));
        settle();
    }
    QStringList step_names() const {
        QStringList names;
        for (auto* label : window->shell->widgets().easy_step_labels) names << label->objectName();
        return names;
    }
};

TEST_F(GuidanceTest, VideosListedButNoneSelectedPointsAtTheTable) {
    window->session->own_state().browser_authorized = true;
    window->session->own_state().videos = {video("a1")};
    window->shell->widgets().tabs->setCurrentIndex(1);
    window->_refresh_easy_guidance();
    EXPECT_EQ(step_names(), (QStringList{"StepDone", "StepActive", "StepIdle", "StepIdle"}));
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Шаг 2 — выберите видео"));
    EXPECT_TRUE(window->session->widgets().video_table->property("nextActionTarget").toBool());
    EXPECT_FALSE(window->shell->widgets().easy_footer_action_button->isHidden());
    EXPECT_EQ(window->shell->widgets().easy_footer_action_button->text(), QStringLiteral("Показать список видео"));
    EXPECT_EQ(window->shell->widgets().easy_footer_title_label->text(), QStringLiteral("Сначала выберите видео в таблице"));
    QTest::mouseClick(window->shell->widgets().easy_footer_action_button, Qt::LeftButton);
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 0);

    // The highlight moves: the table loses it, the next button gets it.
    fixture.session->selected = {video("a1")};
    window_widget<i18n::QPushButton>(*window, "review_settings_button")->setEnabled(true);
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Видео выбрано"));
    EXPECT_FALSE(window->session->widgets().video_table->property("nextActionTarget").toBool());
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "review_settings_button")->property("nextAction").toBool());
    EXPECT_EQ(window->shell->widgets().easy_footer_action_button->text(), QStringLiteral("Далее: настроить перевод"));
    EXPECT_EQ(window->shell->widgets().easy_footer_title_label->text(), QStringLiteral("Следующий шаг:"));
    QTest::mouseClick(window->shell->widgets().easy_footer_action_button, Qt::LeftButton);
    EXPECT_EQ(fixture.session->calls.filter(QStringLiteral("_open_video_item")), QStringList{"_open_video_item:a1"});

    // Three videos while the video tab shows, then on the translation tab the key and start rows.
    fixture.session->selected = {video("a1"), video("b2"), video("c3")};
    window->shell->widgets().tabs->setCurrentIndex(0);
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Видео выбрано: 3"));
    window->shell->widgets().tabs->setCurrentIndex(1);
    fixture.keys->missing = {anthropic::ANTHROPIC_PROVIDER_ID};
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Шаг 3 — подключите Claude API"));
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "openai_key_setup_button")->property("nextAction").toBool());
    fixture.keys->missing.clear();
    fixture.routing->start_enabled = true;
    window_widget<i18n::QPushButton>(*window, "start_button")->setEnabled(true);
    window->_refresh_easy_guidance();
    EXPECT_EQ(step_names(), (QStringList{"StepDone", "StepDone", "StepDone", "StepActive"}));
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Шаг 4 — всё готово"));
    EXPECT_EQ(window->shell->widgets().easy_footer_action_button->text(), QStringLiteral("ПЕРЕВЕСТИ ВЫБРАННОЕ"));
}

// The start step names the start button the user can see: the blue one of the run settings while
// they are unfolded, the footer's green one while they are folded away.
TEST_F(GuidanceTest, TheStartStepNamesTheStartButtonInView) {
    ready_to_start();
    auto* section = find_attribute<CollapsibleSection>(*window, "translation_setup_section");
    ASSERT_NE(section, nullptr);
    for (const auto& c : kStartStepTexts) {
        show_language(c.language);
        section->setExpanded(false);
        window->_refresh_easy_guidance();
        EXPECT_EQ(window->shell->widgets().guide_detail_label->text(), QString::fromUtf8(c.footer));
        EXPECT_FALSE(window->shell->widgets().easy_footer_action_button->isHidden());
        EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "start_button")->property("nextAction").toBool());
        section->setExpanded(true);
        window->_refresh_easy_guidance();
        EXPECT_EQ(window->shell->widgets().guide_detail_label->text(), QString::fromUtf8(c.blue));
    }
    section->setExpanded(false);
}

// One video open and its run ready, with the Video tab in front: the start button sits on the
// Translation tab behind it, so the guide names the tab to open, on the shown window and in each
// language; with the Translation tab in front it names the blue button itself.
TEST_F(GuidanceTest, TheStartStepOnTheVideoTabNamesTheTabToOpen) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ready_to_start();
    fixture.session->selected = {video("a1")};
    window->session->own_state().current_video_id = QStringLiteral("a1");
    window->scan->own_state()._translation_scan_safe = true;
    find_attribute<CollapsibleSection>(*window, "translation_setup_section")->setExpanded(true);
    const std::map<std::string, const char*> tab_to_open{
        {"ru", "Откройте вкладку «Перевод», проверьте выбранный режим и нажмите синюю кнопку запуска."},
        {"en", "Open the “Translation” tab, check the selected mode and press the blue start button."}};
    for (const auto& c : kStartStepTexts) {
        SCOPED_TRACE(c.language);
        show_language(c.language);
        window->shell->widgets().tabs->setCurrentIndex(0);
        settle();
        window->_refresh_easy_guidance();
        EXPECT_EQ(window->shell->widgets().guide_title_label->text(), i18n::tr(QStringLiteral("Шаг 4 — всё готово")));
        EXPECT_EQ(window->shell->widgets().guide_detail_label->text(), QString::fromUtf8(tab_to_open.at(c.language)));
        // In front, the start button itself is named: the blue one, or the footer's while it is
        // scrolled out of the shown window's view.
        window->shell->widgets().tabs->setCurrentIndex(1);
        settle();
        window->_refresh_easy_guidance();
        const QString in_front = window->shell->widgets().guide_detail_label->text();
        EXPECT_TRUE(in_front == QString::fromUtf8(c.blue) || in_front == QString::fromUtf8(c.footer)) << in_front.toStdString();
    }
    find_attribute<CollapsibleSection>(*window, "translation_setup_section")->setExpanded(false);
}

// Unfolded but scrolled out of its area's view, the start button is out of sight as well: the guide
// names the footer's button until the blue one is back in view.
TEST_F(GuidanceTest, AStartButtonScrolledOutOfViewIsNotTheOneTheGuideNames) {
    window->resize(1100, 620);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ready_to_start();
    auto* start = window_widget<i18n::QPushButton>(*window, "start_button");
    auto* section = find_attribute<CollapsibleSection>(*window, "translation_setup_section");
    ASSERT_NE(section, nullptr);
    section->setExpanded(true);
    settle();
    std::vector<QScrollArea*> areas;  // the areas the button lies in, the inner one first
    for (QWidget* parent = start->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) areas.push_back(area);
    }
    ASSERT_FALSE(areas.empty());
    // Scrolls an area that can scroll to whichever end leaves the button outside its view.
    const auto scroll_away = [&] {
        for (QScrollArea* area : areas) {
            QScrollBar* bar = area->verticalScrollBar();
            for (const int end : {bar->maximum(), bar->minimum()}) {
                bar->setValue(end);
                settle();
                if (start->visibleRegion().isEmpty()) return true;
            }
        }
        return false;
    };
    for (const auto& c : kStartStepTexts) {
        SCOPED_TRACE(c.language);
        show_language(c.language);
        ASSERT_TRUE(scroll_away());
        window->_refresh_easy_guidance();
        EXPECT_EQ(window->shell->widgets().guide_detail_label->text(), QString::fromUtf8(c.footer));
        EXPECT_FALSE(window->shell->widgets().easy_footer_action_button->isHidden());
        // Brought back into view in every area it lies in, the inner one first.
        for (QScrollArea* area : areas) area->ensureWidgetVisible(start);
        settle();
        ASSERT_FALSE(start->visibleRegion().isEmpty());
        window->_refresh_easy_guidance();
        EXPECT_EQ(window->shell->widgets().guide_detail_label->text(), QString::fromUtf8(c.blue));
    }
    section->setExpanded(false);
}

// A stored queue of this profile is offered by its resume button on either tab: with the video tab in
// the back, the guide names the tab to open, and the footer repeats the button.
TEST_F(GuidanceTest, AnUnfinishedQueueIsOfferedOnEitherTab) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->session->own_state().browser_authorized = true;
    window->session->own_state().videos = {video("a1")};
    window->video_batch_store->start(Json::array({{{"video_id", "a1"}, {"title", "t"}}}), QString());
    window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->show();
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Есть незавершённая очередь"));
    EXPECT_EQ(window->shell->widgets().easy_footer_action_button->text(), QStringLiteral("Продолжить очередь"));
    // On the translation tab the button is in the back: the guide names its tab, never a step as if all were set.
    window->shell->widgets().tabs->setCurrentIndex(1);
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Есть незавершённая очередь"));
    EXPECT_TRUE(window->shell->widgets().guide_detail_label->text().startsWith(QStringLiteral("Откройте вкладку «Видео» и нажмите «")))
        << window->shell->widgets().guide_detail_label->text().toStdString();
    EXPECT_EQ(window->shell->widgets().easy_footer_action_button->text(), QStringLiteral("Продолжить очередь"));
    // A queue of another profile is not offered; an unreadable file offers none and logs nothing.
    window->shell->widgets().tabs->setCurrentIndex(0);
    window->video_batch_store->start(Json::array({{{"video_id", "a1"}}}), QStringLiteral("0123456789ab"));
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Шаг 2 — выберите видео"));
    write_bytes(window->video_batch_store->state_path, "{not json");
    for (int i = 0; i < 20; ++i) window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Шаг 2 — выберите видео"));
}

TEST_F(GuidanceTest, FooterHidesItsActionForNoTargetAndShowsTheRunWhileOneGoes) {
    window->shell->own_state().ui_busy = true;
    window->_refresh_easy_guidance();
    EXPECT_TRUE(window->shell->widgets().easy_footer_action_button->isHidden());
    EXPECT_EQ(window->shell->widgets().easy_footer_title_label->text(), QStringLiteral("Программа работает — подождите"));
    window->shell->own_state().ui_busy = false;
    window->session->own_state().browser_authorized = true;
    window->_refresh_easy_guidance();  // no videos, the load button disabled: no target
    EXPECT_TRUE(window->shell->widgets().easy_footer_action_button->isHidden());
    EXPECT_EQ(window->shell->widgets().easy_footer_title_label->text(), QStringLiteral("Программа подскажет следующий шаг здесь"));
    // A target button with an empty text is offered as "Продолжить"; one disabled meanwhile is not pressed.
    window->session->widgets().load_videos_button->setEnabled(true);
    window->session->widgets().load_videos_button->setText(QString());
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().easy_footer_action_button->text(), QStringLiteral("Продолжить"));
    EXPECT_GE(window->shell->widgets().easy_footer_action_button->minimumWidth(), 190);
    window->session->widgets().load_videos_button->setEnabled(false);
    window->shell->_easy_footer_action_clicked();
    // While a run goes, the footer shows it.
    window->run->own_state().automation_running = true;
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), QStringLiteral("Перевод выполняется"));
    EXPECT_TRUE(window->shell->widgets().easy_footer->property("running").toBool());
    EXPECT_TRUE(window->shell->widgets().easy_footer_action_button->isHidden());
    EXPECT_TRUE(window->shell->widgets().easy_footer_title_label->text().contains(QStringLiteral("ПЕРЕВОД ИДЁТ")));
    window->shell->_easy_footer_stop_clicked();
    window->run->own_state().automation_running = false;
    window->run->own_state().video_batch_running = true;
    window->shell->_easy_footer_stop_clicked();
    window->run->own_state().video_batch_running = false;
    window->shell->_easy_footer_stop_clicked();
    EXPECT_EQ(fixture.run->calls, (QStringList{"stop_automation", "stop_video_batch"}));
}

TEST_F(GuidanceTest, StartButtonOpensScansStartsOrAsksForTheKey) {
    QPushButton* start = window_widget<i18n::QPushButton>(*window, "start_button");
    start->setEnabled(true);
    fixture.keys->missing = {QStringLiteral("openai")};
    start->click();
    EXPECT_EQ(fixture.keys->calls, (QStringList{"_guide_to_openai_key", "_open_required_provider_setup"}));
    fixture.keys->missing.clear();
    fixture.session->selected = {video("a1"), video("b2")};
    start->click();
    fixture.session->selected = {video("a1")};
    start->click();  // not the opened video
    window->session->own_state().current_video_id = QStringLiteral("a1");
    start->click();  // opened but not safely scanned
    window->scan->own_state()._translation_scan_safe = true;
    start->click();
    EXPECT_EQ(fixture.run->calls, (QStringList{"start_video_batch", "start_selected_automation"}));
    EXPECT_EQ(fixture.session->calls.filter(QStringLiteral("_open_video_item")),
              (QStringList{"_open_video_item:a1", "_open_video_item:a1"}));
}

TEST_F(GuidanceTest, NextStepWithSeveralVideosPreparesTheQueue) {
    answer_next_modal<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->text(), QStringLiteral("Сначала выберите одно или несколько видео."));
        box->accept();
    });
    window->_open_easy_translation_step();
    // One video chosen: it is opened, and the tab stays.
    fixture.session->selected = {video("c3")};
    window->_open_easy_translation_step();
    EXPECT_EQ(fixture.session->calls.filter(QStringLiteral("_open_video_item")), (QStringList{"_open_video_item:c3"}));
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 0);
    fixture.session->selected = {video("a1"), video("b2")};
    window->_open_easy_translation_step();
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 1);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->text(), QStringLiteral("Очередь: выбрано 2 видео"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "selected_video_label")->toolTip(), QStringLiteral("Очередь: выбрано 2 видео"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "summary_label")->text(),
              QStringLiteral("Каждое видео будет открыто, проверено и обработано по очереди в сохранённом порядке."));
    // Advanced settings: the settings tab, and the Gemini button when that key is missing.
    fixture.keys->missing = {QStringLiteral("gemini")};
    window->_open_advanced_settings();
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 2);
}

}  // namespace

namespace {

// The colour a rendered button is filled with, just inside its left edge.
QColor fill_of(QWidget* button) {
    const QImage image = button->grab().toImage();
    return image.pixelColor(6, image.height() / 2);
}

}  // namespace

// A guide text that names the colour of the button it points at names the colour the button has.
TEST_F(GuidanceTest, AGuideNamesTheColourOfTheButtonItPointsAt) {
    struct Case {
        const char* row;
        GuidanceInputs in;
    };
    GuidanceInputs login;
    login.browser_login_pending = true;
    GuidanceInputs connect;
    GuidanceInputs load;
    load.browser_authorized = true;
    load.load_videos_enabled = true;
    GuidanceInputs several = load;
    several.videos_loaded = true;
    several.selected = 2;
    GuidanceInputs one = several;
    one.selected = 1;
    GuidanceInputs start = one;
    start.current_matches = true;
    start.translation_scan_safe = true;
    start.start_enabled = true;
    // Folded away, the start button is out of sight: the guide means the footer's button.
    GuidanceInputs folded = start;
    folded.start_button_out_of_view = true;
    const Case cases[] = {{"3a", login}, {"3b", connect}, {"5", load}, {"7", several}, {"8", one}, {"11", start}, {"11", folded}};
    const std::map<GuidanceTarget, QPushButton*> buttons{{GuidanceTarget::ConnectButton, window->session->widgets().connect_button},
                                                      {GuidanceTarget::LoadVideosButton, window->session->widgets().load_videos_button},
                                                      {GuidanceTarget::ReviewSettingsButton, window_widget<i18n::QPushButton>(*window, "review_settings_button")},
                                                      {GuidanceTarget::StartButton, window_widget<i18n::QPushButton>(*window, "start_button")}};
    for (const Case& c : cases) {
        const GuidanceDecision decision = evaluate_guidance(c.in);
        ASSERT_EQ(decision.row, QString::fromLatin1(c.row));
        const auto found = buttons.find(decision.target);
        QPushButton* button = found == buttons.end() ? nullptr : found->second;
        ASSERT_NE(button, nullptr) << c.row;
        button->setEnabled(true);
        window->_set_easy_next_target(decision.target);
        if (c.in.start_button_out_of_view) button = window->shell->widgets().easy_footer_action_button;
        const QColor fill = fill_of(button);
        if (decision.detail.contains(QStringLiteral("зелён"))) {
            EXPECT_GT(fill.green(), fill.blue()) << c.row << ": " << fill.name().toStdString();
        } else if (decision.detail.contains(QStringLiteral("син"))) {
            EXPECT_GT(fill.blue(), fill.green()) << c.row << ": " << fill.name().toStdString();
        } else {
            ADD_FAILURE() << c.row << " names no colour: " << decision.detail.toStdString();
        }
    }
    window->_set_easy_next_target(GuidanceTarget::None);
}

// The sign-in and list rows send the user to their button only while it can be pressed, in Russian,
// English and Japanese: the connect button folded away is named as the footer's green one, which
// repeats it; a sign-in check under way (the button disabled) and a list button that cannot be
// pressed are waited for, with no button named or marked.
TEST_F(GuidanceTest, TheSignInAndListRowsNameNoDisabledOrFoldedButton) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* connect = window->session->widgets().connect_button;
    auto* section = window->session->widgets().connection_section;
    auto* load = window->session->widgets().load_videos_button;
    const WindowShell::Widgets& shell = window->shell->widgets();
    for (const char* language : {"ru", "en", "ja"}) {
        SCOPED_TRACE(language);
        show_language(language);
        window->session->own_state().browser_authorized = false;
        window->session->own_state().browser_login_pending = false;
        connect->setEnabled(true);
        section->setExpanded(false);
        window->_refresh_easy_guidance();
        EXPECT_EQ(shell.guide_title_label->text(), i18n::tr(QStringLiteral("Шаг 1 — подключите YouTube")));
        EXPECT_EQ(shell.guide_detail_label->text(), i18n::tr(QStringLiteral("Нажмите зелёную кнопку внизу окна. При первом запуске "
                                                                            "программа сама откроет служебный браузер для входа.")));
        EXPECT_EQ(shell.easy_footer_action_button->text(), connect->text());
        EXPECT_FALSE(shell.easy_footer_action_button->isHidden());
        section->setExpanded(true);
        settle();
        window->_refresh_easy_guidance();
        EXPECT_EQ(shell.guide_detail_label->text(), i18n::tr(QStringLiteral("Нажмите синюю кнопку. При первом запуске программа сама "
                                                                            "откроет служебный браузер для входа.")));

        // The sign-in is being checked: the connect button reads "checking" and cannot be pressed.
        window->session->_browser_login_required();
        ASSERT_FALSE(connect->isEnabled());
        window->_refresh_easy_guidance();
        EXPECT_EQ(shell.guide_title_label->text(), i18n::tr(QStringLiteral("Войдите в Google — дальше программа проверит вход сама")));
        EXPECT_EQ(shell.guide_detail_label->text(),
                  i18n::tr(QStringLiteral("Закончите вход в открытом служебном браузере и вернитесь в программу. Обычно продолжение "
                                          "произойдёт автоматически; программа сейчас проверяет вход — подождите.")));
        EXPECT_TRUE(shell.easy_footer_action_button->isHidden());
        EXPECT_FALSE(connect->property("nextAction").toBool());

        // Signed in without a list, its button disabled: no button to press yet.
        window->session->own_state().browser_login_pending = false;
        window->session->own_state().browser_authorized = true;
        window->session->own_state().videos.clear();
        load->setEnabled(false);
        window->_refresh_easy_guidance();
        EXPECT_EQ(shell.guide_title_label->text(), i18n::tr(QStringLiteral("Шаг 2 — получите список видео")));
        EXPECT_EQ(shell.guide_detail_label->text(),
                  i18n::tr(QStringLiteral("Кнопка чтения списка видео сейчас недоступна. Как только она станет доступна, нажмите её — "
                                          "программа прочитает последние видео из YouTube Studio.")));
        EXPECT_TRUE(shell.easy_footer_action_button->isHidden());
        load->setEnabled(true);
        window->_refresh_easy_guidance();
        EXPECT_EQ(shell.easy_footer_action_button->text(), load->text());
    }
}
