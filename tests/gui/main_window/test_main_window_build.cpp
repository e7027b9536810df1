// Building the main window from settings files: the merge of the active workspace profile, the state
// every widget starts in, that no change slot runs, that settings.json is written only where the
// build may write it, and what settings of the wrong type or shape give.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>

#include <atomic>

#include "core/base/state_files.h"
#include "core/dictionary/dictionary_store.h"
#include "core/i18n/i18n.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/main_window/shell/section_layout.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Counts the writes of settings.json (through its temporary sibling) while it is installed.
class CountingFileOps : public FaultyFileOps {
public:
    // The count goes up before the base class runs, so a write that then fails is still counted.
    // Only the suffix is compared: a path ending in "settings.tmp" counts, "settings.json" itself
    // does not.
    void write_file(const QString& path, const std::string& bytes) override {
        if (path.endsWith(QStringLiteral("settings.tmp"))) ++settings_writes;
        FaultyFileOps::write_file(path, bytes);
    }
    // Atomic, so a write from another thread would be counted without a data race. It keeps its
    // value after the operations are uninstalled, and a test that builds several windows has to
    // zero it itself.
    std::atomic<int> settings_writes{0};
};

// GoogleTest makes a new instance for each test, so the fixture and the write counter start fresh
// every time.
struct BuildTest : ::testing::Test {
    WindowFixture fixture;
    std::shared_ptr<CountingFileOps> ops = std::make_shared<CountingFileOps>();

    // Builds with every file operation counted; the profile store is written before that.
    MainWindow& build_counted() {
        // The guard lives until the return, so the count covers the build alone. The returned
        // reference stays good because the fixture owns the window.
        ScopedFileOps scoped(ops);
        return fixture.build();
    }
    // Must run before the build. The store here is a temporary on the same state directory, gone
    // by the time the window opens its own.
    void store_profile_settings(const Json& settings) {
        WorkspaceProfileStore store(fixture.state.path());
        store.update_settings(WorkspaceProfileStore::DEFAULT_ID, settings);
    }
    // Joins what the four fakes recorded into a new list, so the fakes' own records stay
    // untouched. Names starting with "_refresh_" or "_save_active" are dropped, which means an
    // empty result says nothing about those calls; any other recorded call remains and fails the
    // test.
    QStringList slot_calls() const {
        QStringList calls = fixture.session->calls + fixture.routing->calls + fixture.keys->calls + fixture.run->calls;
        calls.removeIf([](const QString& call) {
            return call.startsWith(QStringLiteral("_refresh_")) || call.startsWith(QStringLiteral("_save_active"));
        });
        return calls;
    }
};

TEST_F(BuildTest, StoredProfileSettingsAreLaidOverTheDefaultsWithOneWrite) {
    // One key that belongs to a profile and two global ones. The model must be replaced by the
    // merge, while the language and the page size must survive it.
    fixture.write_settings({{"ui_language", "en"}, {"openai_title_model", "gpt-5.6-sol"}, {"video_page_size", 100}});
    {
        // A profile made with its own map: stored keys outside the per-profile ones are merged too.
        WorkspaceProfileStore store(fixture.state.path());
        // Nothing else here selects the new profile, so the test relies on create() also making it
        // the active one. The enclosing block closes this store before the window is built.
        store.create(QStringLiteral("Второй канал"), {{"translation_profile", "quality"}, {"not_a_profile_key", "kept"}});
    }
    MainWindow& window = build_counted();
    const Json settings = fixture.read_settings();
    EXPECT_EQ(settings["translation_profile"], "quality");
    EXPECT_EQ(settings["not_a_profile_key"], "kept");
    // Keys the profile does not store take their defaults, over what the file had.
    EXPECT_EQ(settings["openai_title_model"], "gpt-5.4-mini");
    // Neither the file nor the profile holds this key, so its presence shows that the merge writes
    // out defaults as well as stored values.
    EXPECT_EQ(settings["translate_captions"], true);
    EXPECT_EQ(settings["ui_language"], "en");      // a global key stays
    EXPECT_EQ(settings["video_page_size"], 100);
    // The whole merge is saved in one go. A save per key, or one set off by filling a widget,
    // would raise the count above 1.
    EXPECT_EQ(ops->settings_writes, 1);
    EXPECT_EQ(window.shell->own_state().ui_language, QStringLiteral("en"));
    // The value reached the widgets in the same build, not only the file: the combo was filled
    // after the merge.
    EXPECT_EQ(window_widget<i18n::QComboBox>(window, "openai_profile_combo")->currentData().toString(), QStringLiteral("quality"));
    // Filling a combo or ticking a box normally emits Qt's change signals. An empty list shows
    // that none of them reached a recorded handler during the build.
    EXPECT_TRUE(slot_calls().isEmpty()) << slot_calls().join(", ").toStdString();
    EXPECT_TRUE(find_attribute<i18n::QPushButton>(window, "profile_delete_button")->isEnabled());  // not the built-in profile
}

TEST_F(BuildTest, FirstStartMergesNothingAndSeedsTheProfileAfterTheBuild) {
    // No profile is stored beforehand, which is what makes this a first start: there is nothing to
    // lay over the file.
    fixture.write_settings({{"translate_metadata", false}, {"dictionary_project_id", ""}});
    MainWindow& window = build_counted();
    // The profile store is written during this build, but the counter looks only at the temporary
    // of settings.json, so seeding does not show up here.
    EXPECT_EQ(ops->settings_writes, 0);
    EXPECT_FALSE(window_widget<i18n::QCheckBox>(window, "metadata_check")->isChecked());
    // The file has no translate_captions, so the box shows the default, true; the metadata box
    // above shows the stored false.
    EXPECT_TRUE(window_widget<i18n::QCheckBox>(window, "captions_check")->isChecked());
    const WorkspaceProfile profile = window.workspace_profiles->profile(WorkspaceProfileStore::DEFAULT_ID);
    // The seed is a snapshot of the live settings, so it carries the user's false for
    // translate_metadata along with the defaults. Seeding before the settings are loaded would
    // break this equality.
    EXPECT_EQ(profile.settings, WorkspaceProfileStore::snapshot_settings(*window.settings));
    EXPECT_EQ(profile.settings["translate_metadata"], false);
    EXPECT_FALSE(fixture.read_settings().contains("translate_captions"));  // nothing written back
}

// The test writes no settings of its own, so these are the values a window has with nothing chosen
// yet.
TEST_F(BuildTest, WindowFrameAndEveryWidgetStartInTheirStates) {
    MainWindow& window = fixture.build();
    // The version appears in three expectations of this test: the title, the badge and the
    // start-up log line. A version change has to touch all of them.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorlenta Localizer — Только браузер v0.8.74"));
    EXPECT_EQ(window.size(), QSize(1260, 880));
    EXPECT_EQ(window.minimumSize(), QSize(960, 680));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("VersionBadge"))->text(), QStringLiteral("Только браузер  •  v0.8.74"));
    // Every attribute widget exists and carries its name.
    for (const char* name : {"main_scroll", "ui_language_combo", "guide_title_label", "main_splitter", "connection_section",
                             "workspace_profile_combo", "busy_group", "tabs", "video_table", "video_page_size_combo",
                             "video_queue_table", "localization_splitter", "translation_setup_section", "openai_profile_combo",
                             "translation_extras_section", "dictionary_project_combo", "start_button", "languages_table",
                             "translator_section", "anthropic_bridge_model_combo", "english_bridge_combo", "log_box",
                             "workspace_section", "easy_footer", "easy_footer_action_button"}) {
        // A missing name is reported and the loop goes on, so one run lists every widget that was
        // lost or renamed.
        EXPECT_NE(fixture.attribute(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(window.shell->widgets().easy_step_labels.size(), 4);
    EXPECT_EQ(window.shell->widgets().easy_step_labels[0]->objectName(), QStringLiteral("StepActive"));
    EXPECT_EQ(window.shell->widgets().easy_step_labels[3]->objectName(), QStringLiteral("StepIdle"));
    EXPECT_EQ(window.shell->widgets().easy_step_labels[1]->text(), QStringLiteral("2  Выбрать видео"));
    const QStringList tabs{"1  Видео", "2  Перевод", "3  Настройки", "Помощь"};
    // Any other count ends the test here, before the loop reads the tab texts by index.
    ASSERT_EQ(window.shell->widgets().tabs->count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window.shell->widgets().tabs->tabText(i), tabs[i]);
    EXPECT_EQ(window.shell->widgets().support_tab_index, 3);
    // The language chooser: Russian first, then by code, each with its data.
    QStringList codes;
    for (int i = 0; i < window.shell->widgets().ui_language_combo->count(); ++i) codes << window.shell->widgets().ui_language_combo->itemData(i).toString();
    EXPECT_EQ(codes, (QStringList{"ru", "de", "en", "es", "ja", "pt-br"}));
    EXPECT_FALSE(window.shell->widgets().ui_language_combo->itemIcon(0).isNull());

    EXPECT_TRUE(find_attribute<CollapsibleSection>(window, "connection_section")->isExpanded());
    EXPECT_FALSE(window_widget<CollapsibleSection>(window, "translation_setup_section")->isExpanded());
    EXPECT_FALSE(window_widget<CollapsibleSection>(window, "translation_extras_section")->isExpanded());
    EXPECT_TRUE(window.shell->widgets().workspace_section->isExpanded());
    // isHidden() reports the widget's own hidden flag. isVisible() would also be false for a
    // widget whose parent is not shown, such as one on a background tab, and could not tell the
    // two apart.
    EXPECT_TRUE(find_attribute<QFrame>(window, "profile_tools_frame")->isHidden());
    EXPECT_TRUE(find_attribute<i18n::QLabel>(window, "next_action_label")->isHidden());
    EXPECT_FALSE(find_attribute<i18n::QPushButton>(window, "show_browser_button")->isEnabled());
    EXPECT_EQ(find_attribute<i18n::QPushButton>(window, "show_browser_button")->text(), QStringLiteral("Показать браузер"));
    EXPECT_FALSE(find_attribute<i18n::QPushButton>(window, "profile_delete_button")->isEnabled());  // the built-in profile
    EXPECT_TRUE(window.session->widgets().busy_group->isHidden());
    // The timer already has its interval but must not run while the busy group is hidden.
    EXPECT_FALSE(window.session->widgets()._busy_timer->isActive());
    EXPECT_EQ(window.session->widgets()._busy_timer->interval(), 280);
    EXPECT_FALSE(window.session->widgets().load_videos_button->isEnabled());
    EXPECT_TRUE(window.session->widgets().open_video_button->isHidden());
    EXPECT_TRUE(find_attribute<i18n::QSpinBox>(window, "index_spin")->isHidden());
    EXPECT_EQ(window.session->widgets().video_table->columnCount(), 5);
    EXPECT_TRUE(window.session->widgets().video_table->verticalHeader()->isHidden());
    EXPECT_EQ(window.session->widgets().video_table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Column 2, descending, is the default sort. The fallback cases further down expect the same
    // column, and a stored "title_asc" moves the indicator to column 1, ascending.
    EXPECT_EQ(window.session->widgets().video_table->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(window.session->widgets().video_table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A dynamic property that was never set also reads as false, so this accepts both an explicit
    // false and no value at all.
    EXPECT_FALSE(find_attribute<i18n::QLabel>(window, "video_selection_help_label")->property("active").toBool());
    EXPECT_TRUE(window_widget<i18n::QPushButton>(window, "resume_video_batch_button")->isHidden());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(window, "review_settings_button")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(window, "video_queue_group")->isHidden());
    EXPECT_EQ(window_widget<i18n::QTableWidget>(window, "video_queue_table")->selectionMode(), QAbstractItemView::SingleSelection);
    for (QWidget* button : {static_cast<QWidget*>(window_widget<i18n::QPushButton>(window, "start_button")), static_cast<QWidget*>(window_widget<i18n::QPushButton>(window, "pause_button")),
                            static_cast<QWidget*>(window_widget<i18n::QPushButton>(window, "stop_button"))}) {
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_TRUE(window_widget<i18n::QPushButton>(window, "anthropic_billing_button")->isHidden());
    EXPECT_EQ(window_widget<i18n::QProgressBar>(window, "progress_bar")->format(), QStringLiteral("Готово к запуску"));
    QHeaderView* languages = window_widget<i18n::QTableWidget>(window, "languages_table")->horizontalHeader();
    EXPECT_EQ(window_widget<i18n::QTableWidget>(window, "languages_table")->columnCount(), 7);
    // A Fixed column cannot be dragged by the user, an Interactive one can, and the Stretch column
    // takes the width the others leave. The sizes checked for 5 and 6 are therefore only starting
    // widths.
    EXPECT_EQ(languages->sectionResizeMode(3), QHeaderView::Fixed);
    EXPECT_EQ(languages->sectionSize(4), 76);
    EXPECT_EQ(languages->sectionResizeMode(5), QHeaderView::Interactive);
    EXPECT_EQ(languages->sectionSize(5), 225);
    EXPECT_EQ(languages->sectionSize(6), 245);
    EXPECT_EQ(languages->sectionResizeMode(1), QHeaderView::Stretch);
    // Three states let the header box show a partial mark besides on and off.
    EXPECT_TRUE(window_widget<i18n::QCheckBox>(window, "table_captions_all")->isTristate());
    EXPECT_EQ(window_widget<QScrollArea>(window, "translation_controls_scroll")->verticalScrollBar()->singleStep(), 36);
    EXPECT_EQ(window_widget<QScrollArea>(window, "translation_controls_scroll")->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(window_widget<CollapsibleSection>(window, "translator_section")->isExpanded());
    EXPECT_EQ(window_widget<i18n::QLineEdit>(window, "openai_key_input")->echoMode(), ::QLineEdit::Password);
    // The number is part of the label, so the expected text has to follow the count of excluded
    // languages.
    EXPECT_EQ(window_widget<i18n::QCheckBox>(window, "show_excluded_languages_check")->text(), QStringLiteral("Показывать исключённые нестабильные языки (33)"));
    // The id comes from the fixture's diagnostics object, so the label and the diagnostics must
    // name the same session.
    EXPECT_EQ(window.shell->widgets().session_label->text(), QStringLiteral("Сессия: ") + fixture.diagnostics->session_id);
    EXPECT_TRUE(window.shell->widgets().log_box->isReadOnly());
    EXPECT_FALSE(window.shell->widgets().easy_footer->property("running").toBool());
    EXPECT_TRUE(window.shell->widgets().easy_footer_action_button->property("nextAction").toBool());
    EXPECT_TRUE(window.shell->widgets().easy_footer_pause_button->isHidden());
    EXPECT_TRUE(window.shell->widgets().easy_footer_action_button->isHidden());
    EXPECT_FALSE(window.shell->widgets().support_report_button->isHidden());
    EXPECT_EQ(window.shell->widgets().main_splitter->count(), 2);
    // The workspace sits at index 1, below the connection section at index 0. The fold test relies
    // on this order.
    EXPECT_EQ(window.shell->widgets().main_splitter->widget(1), window.shell->widgets().workspace_section);
    // The start-up lines, and the timers started last.
    EXPECT_TRUE(window.shell->widgets().log_box->toPlainText().contains(QStringLiteral("] Программа запущена. Browser-only ветка 0.8.74.")));
    EXPECT_TRUE(window.session->widgets().browser_status->text().contains(QStringLiteral("не запущен")));
    // Intervals are in milliseconds: 450 is just under half a second, 1000 is one second and
    // 300000 is five minutes.
    EXPECT_EQ(window.shell->_easy_guide_timer->interval(), 450);
    EXPECT_TRUE(window.shell->_easy_guide_timer->isActive());
    EXPECT_EQ(window.shell->_workflow_ui_timer->interval(), 1000);
    EXPECT_EQ(window._raw_log_heartbeat_timer->interval(), 300000);
    // A running save timer would mean that the build itself had been taken for a change by the
    // user and had queued a profile save.
    EXPECT_FALSE(window.session->_profile_save_timer->isActive());
    EXPECT_TRUE(slot_calls().isEmpty()) << slot_calls().join(", ").toStdString();
}

// The language, page size, sort, quality profile and SRT provider a window shows by default.
void expect_first_defaults(MainWindow& w) {
    // Shared by the two cases that spoil all five of these keys, one with wrong types and one with
    // unknown ids, so both must end at the same values.
    EXPECT_EQ(w.shell->own_state().ui_language, QStringLiteral("ru"));
    EXPECT_EQ(find_attribute<i18n::QComboBox>(w, "video_page_size_combo")->currentData().toInt(), 30);
    EXPECT_EQ(w.session->widgets().video_table->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(window_widget<i18n::QComboBox>(w, "openai_profile_combo")->currentData().toString(), QStringLiteral("free"));
    EXPECT_EQ(window_widget<i18n::QComboBox>(w, "subtitle_provider_combo")->currentData().toString(), QStringLiteral("youtube_studio"));
}

// Settings of the wrong type or shape for the keys the build reads: each widget falls back.
TEST_F(BuildTest, SettingsOfAnyShapeFallBackAndAreNotWritten) {
    // Each case is one settings file and the checks for the window built from it; the name labels
    // any failure through the trace.
    struct Fixture {
        const char* name;
        Json settings;
        std::function<void(MainWindow&)> check;
    };
    const Fixture fixtures[] = {
        {"numbers, lists and null",
         {{"ui_language", 5}, {"video_page_size", Json::array({100})}, {"video_sort_mode", nullptr},
          {"translation_profile", Json::object()}, {"subtitle_translation_provider", 7}, {"translation_extras_expanded", nullptr},
          {"translate_metadata", 0}, {"translate_captions", Json::array()}, {"title_translation_provider", Json::array()},
          {"gemini_model", 12}, {"openai_title_model", nullptr}, {"smart_ai_provider", false}, {"english_bridge_mode", 3},
          {"safe_single_language_test", Json::array({1})}, {"show_excluded_languages", 0.0}},
         [](MainWindow& w) {
             expect_first_defaults(w);
             EXPECT_FALSE(window_widget<CollapsibleSection>(w, "translation_extras_section")->isExpanded());
             // The flags follow the truth of the stored value instead of going back to their
             // defaults. Captions are on by default, yet an empty list unticks them; 0 and 0.0
             // also count as off, while the list [1] ticks the single-language test.
             EXPECT_FALSE(window_widget<i18n::QCheckBox>(w, "metadata_check")->isChecked());
             EXPECT_FALSE(window_widget<i18n::QCheckBox>(w, "captions_check")->isChecked());
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "title_provider_combo")->currentData().toString(), QStringLiteral("google"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "gemini_model_combo")->currentData().toString(), QStringLiteral("gemini-3.5-flash-lite"));
             // Not the gpt-5.4-mini that the profile merge writes for a missing key: a null here,
             // like the unknown "gpt-4" for subtitles in the last case, shows gpt-5.4-nano.
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "openai_title_model_combo")->currentData().toString(), QStringLiteral("gpt-5.4-nano"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "smart_ai_provider_combo")->currentData().toString(), QStringLiteral("openai"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "english_bridge_combo")->currentData().toString(), QStringLiteral("auto"));
             EXPECT_TRUE(window_widget<i18n::QCheckBox>(w, "safe_single_test_check")->isChecked());
             EXPECT_FALSE(window_widget<i18n::QCheckBox>(w, "show_excluded_languages_check")->isChecked());
         }},
        {"text numbers and yes flags",
         {{"video_page_size", "200"}, {"video_sort_mode", "title_asc"}, {"translation_extras_expanded", "yes"},
          {"translate_metadata", "yes"}, {"translation_provider", "openai"}, {"openai_profile", "quality"},
          {"subtitle_translation_provider", "  Claude "}, {"smart_ai_provider", "ANTHROPIC"}, {"english_bridge_mode", "direct"},
          {"openai_description_model", "gpt-5.6-terra"}, {"show_excluded_languages", "false"}},
         [](MainWindow& w) {
             // Text holding a number is accepted: "200" selects the 200 item. Being a number is
             // not enough, though, as 75 in the last case falls back to 30 because it is not an
             // offered size.
             EXPECT_EQ(find_attribute<i18n::QComboBox>(w, "video_page_size_combo")->currentData().toInt(), 200);
             EXPECT_EQ(w.session->widgets().video_table->horizontalHeader()->sortIndicatorSection(), 1);
             EXPECT_EQ(w.session->widgets().video_table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
             EXPECT_TRUE(window_widget<CollapsibleSection>(w, "translation_extras_section")->isExpanded());
             EXPECT_TRUE(window_widget<i18n::QCheckBox>(w, "metadata_check")->isChecked());
             // This case stores openai_profile and no translation_profile, and the combo still
             // shows quality, so the one key stands in when the other is absent.
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "openai_profile_combo")->currentData().toString(), QStringLiteral("quality"));
             // No title_translation_provider is stored here, and the result is openai, not the
             // google that an unusable value for that key gives.
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "title_provider_combo")->currentData().toString(), QStringLiteral("openai"));
             // Spaces and letter case are ignored and "claude" is taken as another name for the
             // provider: "  Claude " here and "ANTHROPIC" below end at the same id.
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "subtitle_provider_combo")->currentData().toString(), anthropic::ANTHROPIC_PROVIDER_ID);
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "smart_ai_provider_combo")->currentData().toString(), anthropic::ANTHROPIC_PROVIDER_ID);
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "english_bridge_combo")->currentData().toString(), QStringLiteral("direct"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "openai_description_model_combo")->currentData().toString(), QStringLiteral("gpt-5.6-terra"));
             EXPECT_TRUE(window_widget<i18n::QCheckBox>(w, "show_excluded_languages_check")->isChecked());  // any text that is set counts as set
         }},
        {"unknown ids and page sizes",
         {{"ui_language", "xx"}, {"video_page_size", 75}, {"video_sort_mode", "views_desc"}, {"translation_profile", "premium"},
          {"subtitle_translation_provider", "gemini"}, {"title_translation_provider", "mixed"},
          {"description_translation_provider", "deepl"}, {"openai_subtitle_model", "gpt-4"}, {"gemini_model", "gemini-9"},
          {"smart_ai_provider", "gemini"}, {"anthropic_title_model", "claude-x-1"}, {"anthropic_bridge_model", "not valid!"}},
         [](MainWindow& w) {
             // Here the types are right and only the values are unknown, such as "xx" for the
             // language, so each lookup has to miss cleanly and take its default.
             expect_first_defaults(w);
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "title_provider_combo")->currentData().toString(), QStringLiteral("google"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "description_provider_combo")->currentData().toString(), QStringLiteral("google"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "openai_subtitle_model_combo")->currentData().toString(), QStringLiteral("gpt-5.4-nano"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "gemini_model_combo")->currentData().toString(), QStringLiteral("gemini-3.5-flash-lite"));
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "smart_ai_provider_combo")->currentData().toString(), QStringLiteral("openai"));
             // A valid stored Claude model the catalog does not list gets an item of its own.
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "anthropic_title_model_combo")->currentData().toString(), QStringLiteral("claude-x-1"));
             // The malformed id gets no item at all, unlike "claude-x-1" above, so the extra item
             // depends on the shape of the name.
             EXPECT_EQ(window_widget<i18n::QComboBox>(w, "anthropic_bridge_model_combo")->findData(QStringLiteral("not valid!")), -1);
         }},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        // A fixture per case gives each window its own settings file and state. The fixture of the
        // test class is not built here, which is why build_counted() is not used.
        WindowFixture local;
        local.write_settings(f.settings);
        // The cases share one counter; zeroing it ties a wrong count to the case that caused it.
        ops->settings_writes = 0;
        {
            ScopedFileOps scoped(ops);
            local.build();
        }
        f.check(*local.window);
        EXPECT_EQ(ops->settings_writes, 0);
        // The odd values stay in the file as they were. The fallbacks exist only in the window, so
        // opening it does not replace what was stored.
        EXPECT_EQ(local.read_settings(), f.settings);
    }
}

TEST_F(BuildTest, AStaleDictionaryProjectFallsBackAndIsTheOnlyWrite) {
    // An id that no project in this state has: the only project is created below and gets its own
    // id.
    fixture.write_settings({{"dictionary_project_id", "0123456789ab"}});
    {
        // With a real project in the list, falling back to the first project and falling back to
        // none give different results, and only the second is accepted.
        TranslationDictionaryStore dictionary(fixture.state.path());
        const QString kept = dictionary.create_project(WorkspaceProfileStore::DEFAULT_ID, QStringLiteral("Серия «Рим»"));
        (void)kept;
    }
    MainWindow& window = build_counted();
    // Two items: the entry for no project at index 0 and the created project at index 1.
    EXPECT_EQ(window.dictionary->dictionary_project_combo()->count(), 2);
    EXPECT_EQ(window.dictionary->dictionary_project_combo()->currentIndex(), 0);
    EXPECT_EQ(window.dictionary->dictionary_project_combo()->itemText(1), QStringLiteral("Серия «Рим»"));
    // The stale id is replaced by the empty one in the file too, so the next start does not meet
    // it again. That is the single write counted below.
    EXPECT_EQ(fixture.read_settings()["dictionary_project_id"], "");
    EXPECT_EQ(ops->settings_writes, 1);
    EXPECT_TRUE(slot_calls().isEmpty());
}

TEST_F(BuildTest, SettingsThatRefuseWritesStillOpenTheWindow) {
    // Stored before the faults are installed, so the profile is intact and the merge has a value
    // that differs from the default to apply.
    store_profile_settings({{"translation_profile", "gemini"}});
    fixture.write_settings({{"ui_language", "de"}});
    auto faulty = std::make_shared<FaultyFileOps>();
    faulty->fail(FaultyFileOps::Op::Read, QStringLiteral("settings.json"));
    // The file is replaced by renaming its temporary sibling. Refusing only the rename lets the
    // temporary be written and still leaves settings.json as it was.
    faulty->fail(FaultyFileOps::Op::Rename, QStringLiteral("settings.json"));
    LogCapture log;
    {
        // The faults end with this block, so the check of the file's content afterwards is not
        // affected by them.
        ScopedFileOps scoped(faulty);
        fixture.build();
    }
    // Exactly one entry: the failure is reported, and reported once.
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("WORKSPACE PROFILE MERGE SAVE FAILED")).size(), 1);
    // The merged values are in force for the session, though the file keeps its content.
    EXPECT_EQ(window_widget<i18n::QComboBox>(*fixture.window, "openai_profile_combo")->currentData().toString(), QStringLiteral("gemini"));
    EXPECT_EQ(fixture.read_settings(), Json({{"ui_language", "de"}}));
}

// A profile file that cannot be read is kept as it is, and the window still opens on the default
// profile.
TEST_F(BuildTest, AProfileFileThatCannotBeReadIsKeptAndTheWindowStillOpens) {
    store_profile_settings({{"translation_profile", "gemini"}});
    const QString profiles = fixture.state.data(QStringLiteral("workspace_profiles.json"));
    // The raw bytes are taken before the build. Comparing them later also catches a rewrite that
    // keeps the same values but changes the formatting.
    const QByteArray stored = read_bytes(profiles);
    auto faulty = std::make_shared<FaultyFileOps>();
    // Only reading fails; writing this file would succeed. Unchanged bytes therefore show that the
    // build held back from seeding over a file it could not read.
    faulty->fail(FaultyFileOps::Op::Read, QStringLiteral("workspace_profiles.json"));
    LogCapture log;
    {
        ScopedFileOps scoped(faulty);
        fixture.build();
    }
    ASSERT_TRUE(fixture.window);
    // The skipped seed is logged as a failed save, so the kept file does not go unnoticed.
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("WORKSPACE PROFILE SEED SAVE FAILED")).size(), 1);
    EXPECT_EQ(read_bytes(profiles), stored);
}

// Folding either section of the main splitter leaves it its header's height and lowers the
// splitter's floor; unfolding it gives it its height and its floor back.
TEST_F(BuildTest, AFoldedSplitterSectionKeepsItsHeaderAndLowersTheSplitterFloor) {
    MainWindow& window = fixture.build();
    QSplitter* splitter = window.shell->widgets().main_splitter;
    for (const auto& [name, index] : {std::pair{"connection_section", 0}, std::pair{"workspace_section", 1}}) {
        SCOPED_TRACE(name);
        auto* section = find_attribute<CollapsibleSection>(window, name);
        ASSERT_TRUE(section && section->isExpanded());
        ASSERT_EQ(splitter->indexOf(section), index);
        // QSplitter scales the requested sizes to the height it has, so 300 and 700 act as a 3 to
        // 7 ratio. Both sections start with more than their header, which gives the fold something
        // to take away.
        splitter->setSizes({300, 700});
        settle();
        // The reference values are read after the posted events have run; taken earlier, they
        // could still be those from before setSizes().
        const QList<int> open = splitter->sizes();
        const int open_floor = splitter->minimumHeight();
        section->setExpanded(false);
        settle();  // the fold's last steps are posted
        const QList<int> folded = splitter->sizes();
        EXPECT_EQ(folded[index], section->collapsedHeight());
        EXPECT_GT(open[index], folded[index]);
        EXPECT_LT(splitter->minimumHeight(), open_floor);
        // Unfolding also restores the starting state for the next section in the loop, which must
        // be found expanded.
        section->setExpanded(true);
        settle();
        // The height only has to exceed the header's, since the exact split may differ after the
        // round trip. The floor must come back to the same number.
        EXPECT_GT(splitter->sizes()[index], section->collapsedHeight());
        EXPECT_EQ(splitter->minimumHeight(), open_floor);
    }
}

TEST_F(BuildTest, StoredSplitterStatesThatDoNotFitGiveTheDefaultSizes) {
    // A genuine state from a splitter of another kind: horizontal with three panes, where the
    // window's is vertical with two. Qt stores the orientation, handle width and collapsible flag
    // in the state, so restoring it blindly would turn the window's splitter on its side.
    QSplitter foreign(Qt::Horizontal);
    foreign.addWidget(new QWidget);
    foreign.addWidget(new QWidget);
    foreign.addWidget(new QWidget);
    const std::string foreign_state = foreign.saveState().toBase64().toStdString();
    for (const Json& stored : {Json(""), Json("not base64 ***"), Json(foreign_state), Json(12345), Json::array()}) {
        WindowFixture local;
        local.write_settings({{"layout_main_splitter", stored}, {"layout_localization_splitter", stored},
                              {"section_workspace_last_size", "lots"}});
        MainWindow& window = local.build();
        // Asks for an even split first, so the uneven sizes expected below must come from the
        // restore and not be left over from the build.
        window.shell->widgets().main_splitter->setSizes({1, 1});
        window.shell->_restore_layout_state();
        EXPECT_EQ(window.shell->widgets().main_splitter->orientation(), Qt::Vertical) << stored.dump();
        EXPECT_FALSE(window.shell->widgets().main_splitter->childrenCollapsible());
        EXPECT_EQ(window.shell->widgets().main_splitter->handleWidth(), 5);
        // The foreign state is one that QSplitter can read, so its pane sizes are not pinned. For
        // it only the orientation, the collapsible flag and the handle width are checked.
        if (stored != Json(foreign_state)) {
            const QList<int> sizes = window.shell->widgets().main_splitter->sizes();
            ASSERT_EQ(sizes.size(), 2);
            EXPECT_GT(sizes[1], sizes[0]) << stored.dump();  // 150 : 690
        }
        // A last size stored as text counts as none: the workspace asks its default height.
        window.shell->widgets().workspace_section->setExpanded(false);
        window.shell->widgets().workspace_section->setExpanded(true);
    }
    // Text of nothing but spaces counts as no state, so the caller gets an empty array.
    EXPECT_TRUE(WindowShell::_decode_splitter_state(Json("  ")).isEmpty());
    EXPECT_EQ(WindowShell::_decode_splitter_state(Json("aGVsbG8=")), QByteArray("hello"));
    // The euro sign is outside the base64 alphabet and is skipped; the remaining "aGVsbG8="
    // decodes to "hello" as above.
    EXPECT_EQ(WindowShell::_decode_splitter_state(Json("aGVs€bG8=")), QByteArray("hello"));
}

}  // namespace
