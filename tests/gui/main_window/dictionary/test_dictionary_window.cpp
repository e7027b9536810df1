// The dictionary card in the real main window: the window's controller hands the card its store,
// settings and widgets, the run payload's rules come from the store, and the assistant's refusals
// show over the window.

#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include "core/dictionary/dictionary_store.h"
#include "core/settings/settings.h"
#include "gui/dialogs/channel_style_guide_dialog.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/window_fixture.h"
#include "support/test_paths.h"

namespace vorlenta {
namespace {

using testing::answer_next_modal;

class DictionaryWindowTest : public ::testing::Test, public testing::WindowFixture {
protected:
    void SetUp() override {
        QFile fixture(vorlenta::testing::fixtures_path("/dictionary/translation_dictionary.json"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        testing::write_bytes(state.data(QStringLiteral("translation_dictionary.json")), fixture.readAll());
    }
};

TEST_F(DictionaryWindowTest, TheCardShowsTheStoreOfTheActiveProfile) {
    write_settings(Json{{"dictionary_project_id", "aaaaaaaaaaaa"}, {"ui_language", "ru"}});
    MainWindow& w = build();
    const QString profile = w.session->own_state().active_workspace_profile_id;
    // The stored project belongs to another channel profile: no project, and the setting follows.
    EXPECT_EQ(w.dictionary->dictionary_project_combo()->currentIndex(), 0);
    EXPECT_EQ(w.settings->get("dictionary_project_id"), "");
    EXPECT_EQ(w.dictionary->dictionary_status_label()->text(), "Действует правил: 4 · общих 4 · канал 0");
    EXPECT_EQ(w.dictionary->dictionary_status_label()->styleSheet(), "color: #15803d; font-weight: 700;");
    EXPECT_EQ(w.dictionary->style_guide_status_label()->styleSheet(), "color: #64748b;");
    EXPECT_EQ(w.dictionary->_effective_dictionary_entries().size(), 4u);

    const QString id = w.translation_dictionary->create_project(profile, "Serie");
    w.translation_dictionary->set_entries("project", profile, Json::array({Json{{"source", "Gondor"}}}), id);
    w.dictionary->_populate_dictionary_project_combo(id);
    EXPECT_EQ(w.dictionary->dictionary_project_combo()->currentText(), "Serie");
    EXPECT_EQ(w.dictionary->dictionary_status_label()->text(), "Действует правил: 5 · общих 4 · канал 0 · проект: Serie");
    w.dictionary->_dictionary_project_changed(w.dictionary->dictionary_project_combo()->currentIndex());
    EXPECT_EQ(w.settings->get("dictionary_project_id"), to_utf8(id));
    EXPECT_EQ(json_string(w.dictionary->_effective_dictionary_entries().back()["source"]), "Gondor");

    // The AI button follows the window's state; the assistant refuses over the window.
    w.dictionary->_refresh_dictionary_ai_button_state();
    EXPECT_FALSE(w.dictionary->dictionary_ai_button()->isEnabled());
    QString shown;
    answer_next_modal<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    w.dictionary->_open_dictionary_ai_assistant();
    EXPECT_EQ(shown, "Сначала подключите YouTube Studio.");
}

// A first start: the settings hold no style keys, the profile the window saves holds the guide's
// defaults, and the style dialog shows those same values.
TEST_F(DictionaryWindowTest, TheStyleDialogShowsWhatTheProfileStores) {
    MainWindow& w = build();
    const Json profiles = parse_json_utf8(testing::read_bytes(state.data(QStringLiteral("workspace_profiles.json"))).toStdString());
    EXPECT_NE(profiles.dump().find("\"style_guide_title_numbers_first\":true"), std::string::npos) << profiles.dump();
    std::optional<bool> numbers_first;
    std::optional<int> title_limit;
    answer_next_modal<ChannelStyleGuideDialog>([&](ChannelStyleGuideDialog* dialog) {
        numbers_first = dialog->numbers_first->isChecked();
        title_limit = dialog->title_limit->value();
        dialog->reject();
    });
    w.dictionary->_open_style_guide_dialog();
    EXPECT_EQ(numbers_first, std::optional<bool>(true));
    EXPECT_EQ(title_limit, std::optional<int>(99));
}

}  // namespace
}  // namespace vorlenta
