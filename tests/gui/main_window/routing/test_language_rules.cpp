// The per-phase target-language rules on the real window: stored rules of every shape, the rules
// frozen for a running queue, where the choices come from, and the choose-languages dialog.

#include <gtest/gtest.h>

#include <QListWidget>

#include <functional>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "gui/dialogs/language_selection_dialog.h"
#include "gui/main_window/routing_rig.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Builds a rule in its stored form, for example mode "only" with codes ["de"]. Without codes,
// "only" lets no language through and "all" lets each one through.
Json rule(const char* mode, Json codes = Json::array()) { return Json{{"mode", mode}, {"codes", std::move(codes)}}; }

// The codes run x0, x1 and so on, so none equals a language the tests ask about and the length of
// the list alone decides the outcome.
Json many_codes(int count) {
    Json codes = Json::array();
    for (int i = 0; i < count; ++i) codes.push_back("x" + std::to_string(i));
    return codes;
}

TEST(PhaseRules, StoredRulesOfEveryShape) {
    // The rows below are filled by position: the stored settings, the code asked about, then the
    // answers expected for titles and for subtitles.
    struct Case {
        const char* name;
        Json settings;
        const char* code;
        bool metadata;
        bool subtitles;
    };
    // With nothing stored a named language passes, while a stored rule of the wrong shape denies:
    // an unknown mode, codes that are not a list, or too many of them. The two long exclude lists
    // do not hold fr, so fr passes at 1000 codes and is refused at 1001 by the count alone. A
    // per-phase map with one entry leaves the other phase closed. Case, outer spaces and the
    // underscore in pt_BR make no difference to a match.
    const Case cases[] = {
        {"nothing stored", Json::object(), "de", true, true},
        {"nothing stored, empty code", Json::object(), " ", false, false},
        {"single rule only de", Json{{"target_language_selection", rule("only", {"de"})}}, " DE ", true, true},
        {"single rule only de, fr asked", Json{{"target_language_selection", rule("only", {"de"})}}, "fr", false, false},
        {"metadata entry only",
         Json{{"target_language_selection_by_phase", {{"metadata", rule("all")}}}}, "fr", true, false},
        {"per-phase map wins over the single rule",
         Json{{"target_language_selection", rule("only", {"de"})},
              {"target_language_selection_by_phase", {{"metadata", rule("exclude", {"de"})}, {"subtitles", rule("all")}}}},
         "de", false, true},
        {"unknown mode", Json{{"target_language_selection", rule("some")}}, "de", false, false},
        {"codes not a list", Json{{"target_language_selection", {{"mode", "exclude"}, {"codes", "de"}}}}, "fr", false, false},
        {"rule not a record", Json{{"target_language_selection_by_phase", {{"metadata", "all"}, {"subtitles", rule("all")}}}}, "fr",
         false, true},
        {"map not a record", Json{{"target_language_selection_by_phase", Json::array()}}, "fr", false, false},
        {"1001 codes", Json{{"target_language_selection", rule("exclude", many_codes(1001))}}, "fr", false, false},
        {"1000 codes", Json{{"target_language_selection", rule("exclude", many_codes(1000))}}, "fr", true, true},
        {"underscore form", Json{{"target_language_selection", rule("only", {"pt-br"})}}, "pt_BR", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, so no settings carry over from the row before.
        RoutingRig rig;
        rig.build(c.settings);
        RoutingController& routing = *rig.window().routing;
        EXPECT_EQ(routing._phase_language_allowed(c.code, QStringLiteral("metadata")), c.metadata);
        EXPECT_EQ(routing._phase_language_allowed(c.code, QStringLiteral("subtitles")), c.subtitles);
        // A null code is refused whatever the settings are, also where nothing is stored and a
        // named language would pass.
        EXPECT_FALSE(routing._phase_language_allowed(Json(), QStringLiteral("metadata")));
    }
}

TEST(PhaseRules, TheRulesFrozenForARunningQueueWinUntilItEnds) {
    RoutingRig rig;
    MainWindow& window = rig.build(Json{{"target_language_selection", rule("only", {"de"})}});
    // This flag puts the frozen rules in force; the stored rule, only de, stays in the settings
    // and is passed over while it is set.
    window.run->own_state().video_batch_running = true;
    window.run->own_state()._video_batch_language_selection = rule("only", {"fr"});
    RoutingController& routing = *window.routing;
    // No frozen map: the frozen single rule serves both phases.
    EXPECT_TRUE(routing._phase_language_allowed("fr", QStringLiteral("subtitles")));
    // The stored rule would allow de; the frozen one, only fr, refuses it.
    EXPECT_FALSE(routing._phase_language_allowed("de", QStringLiteral("metadata")));
    window.run->own_state()._video_batch_phase_language_selection = Json{{"metadata", rule("all")}, {"subtitles", rule("only", {"ja"})}};
    // Changes the settings in the middle of the run to a map that allows nothing. The answers
    // below can then come only from the frozen map: de through "all" for titles, ja through its
    // own entry for subtitles.
    window.settings->set(QStringLiteral("target_language_selection_by_phase"),
                         Json{{"metadata", rule("only")}, {"subtitles", rule("only")}});
    EXPECT_TRUE(routing._phase_language_allowed("de", QStringLiteral("metadata")));
    EXPECT_TRUE(routing._phase_language_allowed("ja", QStringLiteral("subtitles")));
    // The frozen map is left in place; clearing the flag is enough for the stored map to answer,
    // so de, allowed a moment ago, is now refused.
    window.run->own_state().video_batch_running = false;
    EXPECT_FALSE(routing._phase_language_allowed("de", QStringLiteral("metadata")));
    // A fresh map on every call.
    selection::PhaseRules rules = routing._effective_phase_language_rules();
    // The stored titles rule has no codes, so a zz found by the next call would mean that callers
    // share one list and can change each other's rules.
    rules.metadata.codes << QStringLiteral("zz");
    EXPECT_TRUE(routing._effective_phase_language_rules().metadata.codes.isEmpty());
}

// The tests below edit these rows by position: 0 en, 1 de, 2 fr, 3 ru, 4 ja. With ru as the source
// language, en drops out as the original and ru as the source, which leaves de, fr and ja.
Json scanned_rows() {
    return Json::array({Json{{"code", "en"}, {"name", "английский"}, {"is_original", true}},
                        Json{{"code", "de"}, {"name", "немецкий"}},
                        Json{{"code", "fr"}, {"name", "французский"}},
                        Json{{"code", "ru"}, {"name", "русский"}},
                        Json{{"code", "ja"}, {"name", "японский"}}});
}

// Keeps the order of the choices, so a comparison checks the order as well as the set. A choice
// without a code throws and fails the test.
QStringList codes_of(const std::vector<Json>& choices) {
    QStringList codes;
    for (const Json& choice : choices) codes << QString::fromStdString(choice.at("code").get<std::string>());
    return codes;
}

TEST(PhaseRules, ChoicesFromTheQueueRowsElseTheScannedRowsElseTheSeed) {
    RoutingRig rig;
    MainWindow& window = rig.build();
    RoutingController& routing = *window.routing;
    // Neither queue rows nor scanned rows exist yet, so this is the size of the built-in list that
    // later steps fall back to.
    const std::size_t seed = routing._language_selection_choices().size();
    EXPECT_GT(seed, 200u);
    // The queue mode alone changes nothing while there are no rows. It stays set for the rest of
    // the test, which is why the queue rows win at the end.
    window.scan->own_state()._language_table_mode = QStringLiteral("queue");
    EXPECT_EQ(routing._language_selection_choices().size(), seed);
    window.scan->own_state().translation_rows = scanned_rows();
    window.scan->own_state().current_source_language = QStringLiteral("ru");
    // An empty queue falls through to the scanned rows, without the source language and the original.
    EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"de", "fr", "ja"}));
    // The kept choices follow the rows changed in place: what the choices read, not the run's statuses.
    Json& rows = window.scan->own_state().translation_rows;
    // Position 2 is fr, which goes as excluded, and position 4 turns from ja into ko, so de and ko
    // remain.
    rows[2]["translation_excluded"] = true;
    rows[4]["code"] = "ko";
    EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"de", "ko"}));
    // A status written by a run is not among the things the choices depend on, so the list stays
    // as it was.
    rows[1]["captions_runtime_status"] = "done";
    EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"de", "ko"}));
    // Removes de by position; the rows after it move down by one, so positions used above no
    // longer hold.
    rows.erase(1);
    EXPECT_EQ(codes_of(routing._language_selection_choices()), QStringList{"ko"});
    // The scanned rows still offer ko, but queue rows take precedence as soon as there are some.
    window.scan->own_state()._queue_language_rows = Json::array({Json{{"code", "es"}, {"name", "испанский"}}});
    EXPECT_EQ(codes_of(routing._language_selection_choices()), QStringList{"es"});
}

// While the rows are held steady the choices are checked against them once; the source language and
// the table's mode are still compared, and once the last hold ends a change of the rows shows again.
TEST(PhaseRules, SteadyRowsAreCheckedOnceWhileHeld) {
    RoutingRig rig;
    MainWindow& window = rig.build();
    RoutingController& routing = *window.routing;
    window.scan->own_state().translation_rows = scanned_rows();
    window.scan->own_state().current_source_language = QStringLiteral("ru");
    // A reference into the window's own state: the edits below change the rows in place, and no
    // controller is told of them.
    Json& rows = window.scan->own_state().translation_rows;
    {
        // The hold lasts as long as the returned object, so it has to be kept in a named variable;
        // dropped at once, it would end on the same line.
        const auto outer = routing.steady_language_rows();
        // The first call under the hold reads the rows; later calls are answered from what it
        // found.
        EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"de", "fr", "ja"}));
        {
            const auto inner = routing.steady_language_rows();
            rows[4]["code"] = "ko";  // against the hold's terms: not looked at again
            EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"de", "fr", "ja"}));
        }
        // The inner hold has ended but the outer one has not, so ko must still not show. Holds
        // count, and the first release does not end them all.
        EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"de", "fr", "ja"}));
        window.scan->own_state().current_source_language = QStringLiteral("de");
        // A new source language forces a fresh reading even under the hold. That drops de, brings
        // back ru and also picks up the ko written earlier, in row order.
        EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"fr", "ru", "ko"}));
    }
    // No hold is left, so this edit shows on the next call: ko becomes es.
    rows[4]["code"] = "es";
    EXPECT_EQ(codes_of(routing._language_selection_choices()), (QStringList{"fr", "ru", "es"}));
}

QString log_text(MainWindow& window) { return window.shell->widgets().log_box->toPlainText(); }

TEST(LanguageDialog, AcceptedRuleGoesToBothPhasesAndTheLog) {
    RoutingRig rig;
    // The two phases start with different rules, so the test can tell which one the dialog opens
    // on and see that both are replaced.
    MainWindow& window = rig.build(Json{{"target_language_selection_by_phase",
                                         {{"metadata", rule("exclude", {"fr"})}, {"subtitles", rule("only", {"ja"})}}}});
    window.scan->own_state().translation_rows = scanned_rows();
    window.scan->own_state().current_source_language = QStringLiteral("ru");
    // Drops the calls made while the window was built, so that the list checked at the end holds
    // just those caused by the dialog.
    rig.calls->clear();
    bool opened_on_metadata = false;
    // Has to be set up before the click below, which does not return until the dialog is closed.
    answer_next_modal<LanguageSelectionDialog>([&](LanguageSelectionDialog* dialog) {
        // Opens on the titles-and-descriptions rule: everything but fr ticked, new languages included.
        QListWidget* list = dialog->list_widget;
        // The rows are de, fr and ja, as ru is the source and en the original. The result is kept
        // in a flag and checked after the dialog has closed.
        opened_on_metadata = list->count() == 3 && list->item(0)->checkState() == Qt::Checked &&
                             list->item(1)->checkState() == Qt::Unchecked && dialog->include_future_checkbox->isChecked();
        list->item(0)->setCheckState(Qt::Unchecked);  // de
        dialog->accept();
    });
    window_widget<i18n::QPushButton>(window, "language_selection_button")->click();
    EXPECT_TRUE(opened_on_metadata);
    // fr was already unticked when the dialog opened and de was unticked by the test. With new
    // languages still included, the rule stays an exclude list, now of two codes.
    const Json expected = rule("exclude", {"de", "fr"});
    EXPECT_EQ(rig.on_disk("target_language_selection"), expected);
    // The subtitles rule, only ja before, is replaced by the same rule as the titles.
    EXPECT_EQ(rig.on_disk("target_language_selection_by_phase"), (Json{{"metadata", expected}, {"subtitles", expected}}));
    EXPECT_TRUE(log_text(window).contains(QStringLiteral("TARGET LANGUAGES | both columns mode=exclude | configured_codes=2")));
    // An exact list: one save followed by one start button call, so a second save or a changed
    // order fails here.
    EXPECT_EQ(rig.calls->list, (QStringList{"profile_save", "start_button"}));
    EXPECT_TRUE(window.routing->_phase_language_allowed("ja", QStringLiteral("subtitles")));
}

TEST(LanguageDialog, CancelStoresNothingAndTheLockOpensNoDialog) {
    RoutingRig rig;
    MainWindow& window = rig.build(Json{{"target_language_selection", rule("only", {"de"})}});
    window.scan->own_state().translation_rows = scanned_rows();
    const QString log_before = log_text(window);
    answer_next_modal<LanguageSelectionDialog>([](LanguageSelectionDialog* dialog) { dialog->reject(); });
    // Another button than in the test above; it leads to the same dialog.
    window_widget<i18n::QPushButton>(window, "language_table_presets")->click();
    EXPECT_EQ(rig.on_disk("target_language_selection"), rule("only", {"de"}));
    // The per-phase map was never stored, and a cancelled dialog must not create it; a missing key
    // reads as null.
    EXPECT_EQ(rig.on_disk("target_language_selection_by_phase"), Json());
    EXPECT_EQ(log_text(window), log_before);

    // Each flag is raised alone and lowered before the next, so each must be enough by itself to
    // keep the dialog closed.
    for (bool* flag : {&window.run->own_state().automation_running, &window.run->own_state().video_batch_running, &window.shell->own_state().ui_busy,
                       &window.scan->own_state().scan_loading}) {
        *flag = true;
        window.routing->_open_language_selection_dialog();  // returns at once; a dialog would block here
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        *flag = false;
    }
}

// ----- Start button and phase plan -----

Json targets(std::initializer_list<const char*> codes) {
    Json list = Json::array();
    // A null pointer in the list makes a target that has a name but no code, for the cases where
    // such a target must not count.
    for (const char* code : codes) list.push_back(code ? Json{{"code", code}, {"name", code}} : Json{{"name", "no code"}});
    return list;
}

// A connected, idle window with an opened, safely scanned video.
MainWindow& ready_window(RoutingRig& rig, const Json& settings = Json::object()) {
    MainWindow& window = rig.build(settings);
    // From here on everything the start button asks for is in place. The cases below then spoil
    // one condition at a time, so a disabled button points to that condition.
    window.session->own_state().browser_authorized = true;
    window.scan->own_state()._translation_scan_safe = true;
    window.session->own_state().current_video_title = QStringLiteral("Видео");
    window.scan->own_state()._pending_metadata_targets = targets({"de", "fr"});
    window.scan->own_state()._pending_caption_targets = targets({"de", "fr"});
    return window;
}

TEST(StartButton, TextsAndEnabledStatesForOneVideoAndForAQueue) {
    // `selected` is the number of videos picked for the queue, and `change` is applied to a ready
    // window before the button is refreshed.
    struct Case {
        const char* name;
        bool metadata, captions;
        int selected;
        std::function<void(MainWindow&)> change;
        const char* text;
        bool enabled;
    };
    const auto nothing = [](MainWindow&) {};
    // One picked video still gets the single-video text; with three the text names the number,
    // whatever is ticked. The text does not depend on whether the button is enabled: a window that
    // is not connected keeps its full text on a disabled button. A blank title blocks titles
    // alone, so with subtitles also ticked the button stays enabled.
    const Case cases[] = {
        {"both", true, true, 0, nothing, "ПЕРЕВЕСТИ ЗАГОЛОВКИ, ОПИСАНИЯ И СУБТИТРЫ", true},
        {"titles only", true, false, 1, nothing, "ПЕРЕВЕСТИ ЗАГОЛОВКИ И ОПИСАНИЯ", true},
        {"subtitles only", false, true, 0, nothing, "ПЕРЕВЕСТИ СУБТИТРЫ", true},
        {"neither", false, false, 0, nothing, "ВЫБЕРИТЕ, ЧТО ПЕРЕВОДИТЬ", false},
        {"neither, queue", false, false, 3, nothing, "ЗАПУСТИТЬ ПЕРЕВОД 3 ВИДЕО", false},
        {"not connected", true, true, 0, [](MainWindow& w) { w.session->own_state().browser_authorized = false; },
         "ПЕРЕВЕСТИ ЗАГОЛОВКИ, ОПИСАНИЯ И СУБТИТРЫ", false},
        {"scanning", true, true, 0, [](MainWindow& w) { w.scan->own_state().scan_loading = true; }, "ПЕРЕВЕСТИ ЗАГОЛОВКИ, ОПИСАНИЯ И СУБТИТРЫ", false},
        {"busy queue", true, true, 3, [](MainWindow& w) { w.shell->own_state().ui_busy = true; }, "ЗАПУСТИТЬ ПЕРЕВОД 3 ВИДЕО", false},
        {"unsafe scan", true, true, 0, [](MainWindow& w) { w.scan->own_state()._translation_scan_safe = false; },
         "ПЕРЕВЕСТИ ЗАГОЛОВКИ, ОПИСАНИЯ И СУБТИТРЫ", false},
        // The queue does not consult the opened video's scan.
        {"unsafe scan, queue of three, subtitles", false, true, 3, [](MainWindow& w) { w.scan->own_state()._translation_scan_safe = false; },
         "ЗАПУСТИТЬ ПЕРЕВОД 3 ВИДЕО", true},
        {"queue, subtitles rule selects nothing", false, true, 3,
         [](MainWindow& w) {
             // With titles unticked, a subtitles rule that lets no language through leaves the
             // queue nothing to do, although titles would be allowed.
             w.settings->set(QStringLiteral("target_language_selection_by_phase"),
                             Json{{"metadata", rule("all")}, {"subtitles", rule("only")}});
         },
         "ЗАПУСТИТЬ ПЕРЕВОД 3 ВИДЕО", false},
        {"blank title, titles only", true, false, 0, [](MainWindow& w) { w.session->own_state().current_video_title = QStringLiteral("  "); },
         "ПЕРЕВЕСТИ ЗАГОЛОВКИ И ОПИСАНИЯ", false},
        {"blank title, subtitles left", true, true, 0, [](MainWindow& w) { w.session->own_state().current_video_title = QStringLiteral("  "); },
         "ПЕРЕВЕСТИ ЗАГОЛОВКИ, ОПИСАНИЯ И СУБТИТРЫ", true},
        {"only a deferred metadata target allowed", true, false, 0,
         [](MainWindow& w) {
             // Under "only ja" the target de is refused, and so is the one without a code, which
             // leaves the deferred ja as the sole reason for an enabled button.
             w.scan->own_state()._pending_metadata_targets = targets({"de", nullptr});
             w.scan->own_state()._pending_metadata_deferred_targets = targets({"ja"});
             w.settings->set(QStringLiteral("target_language_selection"), rule("only", {"ja"}));
         },
         "ПЕРЕВЕСТИ ЗАГОЛОВКИ И ОПИСАНИЯ", true},
        {"subtitles rule of no codes", false, true, 0,
         [](MainWindow& w) { w.settings->set(QStringLiteral("target_language_selection"), rule("only")); }, "ПЕРЕВЕСТИ СУБТИТРЫ",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingRig rig;
        MainWindow& window = ready_window(rig, Json{{"translate_metadata", c.metadata}, {"translate_captions", c.captions}});
        // The picked videos are numbered from 1 and named v0, v1 and so on; 0 in the table leaves
        // the selection empty.
        for (int i = 0; i < c.selected; ++i) rig.calls->selected.push_back(VideoItem{i + 1, QStringLiteral("v%1").arg(i), {}, {}, {}});
        c.change(window);
        // The changes above write straight into the state, so the button has to be refreshed by
        // hand before it is read.
        window.routing->_refresh_translation_action_buttons();
        EXPECT_EQ(window_widget<i18n::QPushButton>(window, "start_button")->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(window_widget<i18n::QPushButton>(window, "start_button")->isEnabled(), c.enabled);
    }
}

// Turns a plan into lines such as "metadata:de,fr". Phases and languages keep their order, so a
// comparison checks both, and a phase left out of the plan gives no line at all.
QStringList plan_text(const AutomationPlan& plan) {
    QStringList out;
    for (const AutomationPhasePlan& phase : plan) {
        QStringList codes;
        for (const LanguageTarget& target : phase.targets()) codes << target.code;
        out << phase.phase() + QLatin1Char(':') + codes.join(QLatin1Char(','));
    }
    return out;
}

TEST(PhasePlan, TheRulesApplyBeforeTheBuilder) {
    struct Case {
        const char* name;
        Json settings;
        Json metadata, deferred, captions;
        QStringList plan;
    };
    // The test mode row shows why the order matters. With de excluded, titles go from de, fr, ja
    // to fr and subtitles from de, es to es; taking the first language before applying the rule
    // would pick de and leave nothing. A phase whose targets are all refused is missing from the
    // plan, not present with an empty list.
    const Case cases[] = {
        {"all allowed", Json::object(), targets({"de", "fr"}), targets({"ja"}), targets({"es"}),
         {"metadata:de,fr", "subtitles:es", "metadata_catchup:ja"}},
        {"test mode takes the first allowed language",
         Json{{"safe_single_language_test", true}, {"target_language_selection", rule("exclude", {"de"})}},
         targets({"de", "fr", "ja"}), Json::array(), targets({"de", "es"}), {"metadata:fr", "subtitles:es"}},
        {"only a deferred target allowed", Json{{"target_language_selection", rule("only", {"ja"})}}, targets({"de", nullptr}),
         targets({"ja"}), Json::array(), {"metadata_catchup:ja"}},
        {"subtitles closed", Json{{"target_language_selection_by_phase", {{"metadata", rule("all")}}}}, targets({"de"}),
         Json::array(), targets({"de"}), {"metadata:de"}},
        {"nothing allowed", Json{{"target_language_selection", rule("only")}}, targets({"de"}), targets({"fr"}), targets({"de"}), {}},
        {"subtitles unticked", Json{{"translate_captions", false}}, targets({"de"}), Json::array(), targets({"de"}), {"metadata:de"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingRig rig;
        MainWindow& window = rig.build(c.settings);
        // The three lists are written straight into the scan's state, where the plan reads its
        // targets, so no scan has to run.
        window.scan->own_state()._pending_metadata_targets = c.metadata;
        window.scan->own_state()._pending_metadata_deferred_targets = c.deferred;
        window.scan->own_state()._pending_caption_targets = c.captions;
        EXPECT_EQ(plan_text(window.routing->_selected_workflow_plan()), c.plan);
    }
}

TEST(StartButton, TogglingABoxStoresABooleanAndRefreshes) {
    RoutingRig rig;
    MainWindow& window = ready_window(rig);
    // Leaves in the list just the calls that the click on the box causes.
    rig.calls->clear();
    window_widget<i18n::QCheckBox>(window, "metadata_check")->click();
    // Compared with a boolean, so a stored text or number would not pass.
    EXPECT_EQ(rig.on_disk("translate_metadata"), false);
    EXPECT_EQ(rig.calls->list, (QStringList{"profile_save", "start_button"}));
    // Titles are off and subtitles still on, so the button names subtitles alone.
    EXPECT_EQ(window_widget<i18n::QPushButton>(window, "start_button")->text(), QStringLiteral("ПЕРЕВЕСТИ СУБТИТРЫ"));
    // With the second box off as well there is nothing left to translate, and the button must go
    // disabled without a further refresh from the test.
    window_widget<i18n::QCheckBox>(window, "captions_check")->click();
    EXPECT_EQ(rig.on_disk("translate_captions"), false);
    EXPECT_FALSE(window_widget<i18n::QPushButton>(window, "start_button")->isEnabled());
}

}  // namespace
