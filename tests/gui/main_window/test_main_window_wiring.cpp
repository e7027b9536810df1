// How the window joins its areas: every need of every area is filled once the window is built, an
// unset need that an area asks fails loudly (here: the asking test), the areas that follow an
// announcement of another area follow it (the dictionary after a profile switch and a language
// switch), and no area keeps its widgets while the window's tree goes.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QComboBox>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "core/dictionary/dictionary_store.h"
#include "core/settings/workspace_profiles.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/session_fixture.h"
#include "gui/main_window/shell/shell_needs.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

template <typename Needs>
QStringList unfilled(const Needs& needs, std::size_t& counted) {
    QStringList names;
    const std::vector<const NeedBase*> found = NeedBase::needs_within(&needs, sizeof(Needs));
    counted = found.size();
    for (const NeedBase* need : found) {
        if (!need->filled()) names << QString::fromUtf8(need->name());
    }
    return names;
}

// The failures that `body` reports, held back from the test.
QStringList failures_of(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    QStringList messages;
    for (int i = 0; i < results.size(); ++i) messages << QString::fromUtf8(results.GetTestPartResult(i).message());
    return messages;
}

TEST(AreaWiring, EveryNeedOfEveryAreaIsFilledOnceTheWindowIsBuilt) {
    WindowFixture fixture;
    MainWindow& window = fixture.build();
    const auto check = [](const char* area, const auto& needs) {
        std::size_t counted = 0;
        const QStringList names = unfilled(needs, counted);
        EXPECT_GT(counted, 0u) << area;
        EXPECT_TRUE(names.isEmpty()) << area << " needs left unfilled: " << names.join(QStringLiteral(", ")).toStdString();
        return counted;
    };
    std::size_t total = 0;
    total += check("shell", window.shell->needs);
    total += check("channel", window.session->needs);
    total += check("scan", window.scan->needs);
    total += check("run", window.run->needs);
    total += check("routing", window.routing->needs);
    total += check("keys", window.keys->needs);
    total += check("dictionary", window.dictionary->needs);
    // Every need alive is one of these areas': none lies outside them.
    EXPECT_EQ(NeedBase::needs_within(nullptr, SIZE_MAX).size(), total);
}

TEST(AreaWiring, AnUnsetNeedThatIsAskedFailsTheTest) {
    Need<int(int)> doubled{"doubled"};
    int answer = -1;
    const QStringList failures = failures_of([&] { answer = ask(doubled, 4); });
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().contains(QStringLiteral("\"doubled\", which the window left unset"))) << failures.front().toStdString();
    doubled = [](int value) { return value * 2; };
    EXPECT_EQ(ask(doubled, 4), 8);
    // A copy answers as the need does and is a need of its own under the same name.
    const Need<int(int)> copy = doubled;
    EXPECT_EQ(ask(copy, 5), 10);
    EXPECT_STREQ(copy.name(), "doubled");
}

// The window's need left unset by a test: the first area that asks it fails that test, by the need's
// name (the dictionary too, which asks its needs as every area does rather than calling them).
TEST(AreaWiring, AnAreaAskingANeedTheWindowLeftUnsetFailsTheTest) {
    struct Case {
        const char* need;
        std::function<void(MainWindow&)> unset;
        std::function<void(MainWindow&)> ask;
    };
    const std::vector<Case> cases{
        {"opened_video_id", [](MainWindow& w) { w.scan->needs.opened_video_id = nullptr; },
         [](MainWindow& w) { w.scan->_refresh_srt_source_status(); }},
        {"profile_id", [](MainWindow& w) { w.dictionary->needs.profile_id = nullptr; },
         [](MainWindow& w) { w.dictionary->follow_workspace_profile(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.need);
        WindowFixture fixture;
        MainWindow& window = fixture.build();
        c.unset(window);
        const QStringList failures = failures_of([&] { c.ask(window); });
        ASSERT_FALSE(failures.isEmpty());
        const QString quoted = QLatin1Char('"') + QString::fromLatin1(c.need) + QLatin1Char('"');
        for (const QString& failure : failures) EXPECT_TRUE(failure.contains(quoted)) << failure.toStdString();
    }
}

// Whether every widget pointer of `widgets` is null (a record of pointers only).
template <typename Widgets>
bool all_forgotten(const Widgets& widgets) {
    const Widgets none{};
    return std::memcmp(&widgets, &none, sizeof(Widgets)) == 0;
}

class ForgettingRun : public RunController {
public:
    using RunController::RunController;
    bool widgets_forgotten() const { return all_forgotten(widgets_); }
    bool widgets_built() const { return widgets_.start_button != nullptr && widgets_.video_queue_table != nullptr; }
};

class ForgettingDictionary : public DictionaryController {
public:
    using DictionaryController::DictionaryController;
    bool widgets_forgotten() const { return all_forgotten(widgets_); }
    bool widgets_built() const { return widgets_.project_combo != nullptr && widgets_.style_button != nullptr; }
};

// While the widget tree is destroyed, no area holds a pointer to one of its widgets.
TEST(AreaWiring, TheWindowLetsGoOfEveryAreasWidgetsBeforeItsTreeGoes) {
    WindowFixture fixture;
    MainWindowOptions options = fixture.scripted_options();
    options.controllers.run = [](MainWindow& w) { return std::make_unique<ForgettingRun>(w); };
    options.controllers.dictionary = [](MainWindow& w) { return std::make_unique<ForgettingDictionary>(w); };
    MainWindow& window = fixture.build(std::move(options));
    auto& run = dynamic_cast<ForgettingRun&>(*window.run);
    auto& dictionary = dynamic_cast<ForgettingDictionary&>(*window.dictionary);
    ASSERT_TRUE(run.widgets_built());
    ASSERT_TRUE(dictionary.widgets_built());
    std::optional<std::pair<bool, bool>> forgotten;
    QObject::connect(window.centralWidget(), &QObject::destroyed, [&] {
        forgotten = std::pair{run.widgets_forgotten(), dictionary.widgets_forgotten()};
    });
    fixture.window.reset();
    ASSERT_TRUE(forgotten.has_value());
    EXPECT_TRUE(forgotten->first) << "run";
    EXPECT_TRUE(forgotten->second) << "dictionary";
}

struct ProfileFollowTest : SessionWindowTest {};

// The dictionary shows the project stored in the settings of the profile switched to.
TEST_F(ProfileFollowTest, TheDictionaryFollowsAProfileSwitch) {
    const QString second = window->workspace_profiles->create(QStringLiteral("Второй"), Json::object());
    const QString project = window->translation_dictionary->create_project(second, QStringLiteral("Сериал"));
    window->workspace_profiles->update_settings(second, Json{{"dictionary_project_id", to_utf8(project)}});
    window->session->_populate_workspace_profile_combo();
    settle();
    auto* dictionary_combo = find_attribute<QComboBox>(*window, "dictionary_project_combo");
    ASSERT_NE(dictionary_combo, nullptr);
    EXPECT_EQ(dictionary_combo->findData(project), -1);

    auto* profiles = find_attribute<QComboBox>(*window, "workspace_profile_combo");
    profiles->setCurrentIndex(profiles->findData(second));
    settle();

    ASSERT_EQ(window->session->own_state().active_workspace_profile_id, second);
    EXPECT_EQ(dictionary_combo->currentData().toString(), project);
    EXPECT_EQ(dictionary_combo->currentText(), QStringLiteral("Сериал"));
}

// After a language switch the dictionary's summaries read as the dictionary composes them in the
// new language.
TEST(AreaWiring, TheDictionarySummariesAreRedoneAfterALanguageSwitch) {
    WindowFixture fixture;
    // A guide in force, whose summary the dictionary composes of its parts.
    fixture.write_settings(Json{{"style_guide_enabled", true}, {"style_guide_title_max_chars", 70},
                                {"style_guide_banned_words", "шок"}, {"title_translation_provider", "google"},
                                {"description_translation_provider", "google"}});
    MainWindow& window = fixture.build();
    auto* dictionary_status = find_attribute<QLabel>(window, "dictionary_status_label");
    auto* style_status = find_attribute<QLabel>(window, "style_guide_status_label");
    ASSERT_NE(dictionary_status, nullptr);
    ASSERT_NE(style_status, nullptr);
    const QString russian_style = style_status->text();

    QComboBox* languages = window.shell->widgets().ui_language_combo;
    languages->setCurrentIndex(languages->findData(QStringLiteral("en")));
    settle();

    const QString shown_dictionary = dictionary_status->text();
    const QString shown_style = style_status->text();
    EXPECT_NE(shown_style, russian_style);
    EXPECT_TRUE(shown_style.startsWith(QStringLiteral("Title: "))) << shown_style.toStdString();
    window.dictionary->_refresh_dictionary_summary();
    window.dictionary->_refresh_style_guide_summary();
    EXPECT_EQ(shown_dictionary, dictionary_status->text());
    EXPECT_EQ(shown_style, style_status->text());
    languages->setCurrentIndex(languages->findData(QStringLiteral("ru")));
    settle();
}

}  // namespace
