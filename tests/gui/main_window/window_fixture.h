/*
 * WindowFixture creates the application and the diagnostics manager, and build() then makes a
 * MainWindow from options whose factories supply the scripted controllers. Each of those
 * controllers shares a script object with the fixture, so a test sets answers and reads recorded
 * calls on the fixture while the window holds the controller itself. Scripts are read at the
 * moment of a call, so they can be changed after the window is built. Some overrides only record;
 * others record and then run the real controller's code. Shell requests take a similar path into a
 * shared record, and the destructor takes the window down before the diagnostics it refers to.
 */
#pragma once
// The main window on a temporary state root with real files: its diagnostics manager, settings written
// before it is built, scripted controllers for what the window's areas answer, a recorder for the shell,
// and lookups of the attribute widgets as tests see them.

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/base/json_text.h"
#include "core/diagnostics/diagnostics.h"
#include "core/studio/videos/video_item.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/ui_test_support.h"
#include "support/fake_clock.h"
#include "support/temp_state_root.h"
#include "support/test_paths.h"

namespace vorlenta::testing {

// The attribute widget of that name, found as a test sees the window: by its dynamic property.
template <typename W = QWidget>
W* find_attribute(const QWidget& window, const QString& name) {
    // findChildren searches the whole subtree, and the first match wins. A widget outside the
    // window's parent chain is not found here; window_widget asks the window itself instead.
    for (W* widget : window.findChildren<W*>()) {
        if (widget->property(ATTRIBUTE_PROPERTY).toString() == name) return widget;
    }
    return nullptr;
}

// The attribute widget of that name as the window knows it, pages not yet placed in their tabs
// included; null when there is none of that kind.
template <typename W = QWidget>
W* window_widget(const MainWindow& window, const QString& name) {
    // One cast covers both misses: a failed lookup stays null, and a widget of another class
    // becomes null.
    return dynamic_cast<W*>(window.attribute_widget(name));
}

// ----- Scripted controllers -----

// What the session controller answers and which of its slots ran.
struct SessionScript {
    // Copied out on every query, so a change made after the build shows at the next call.
    std::vector<VideoItem> selected;
    // Names in call order, some with details after a colon. Building the window can add entries
    // too, so a test clears the list before the action it wants to observe.
    QStringList calls;
    bool save_throws = false;
};

// Saving the profile is the one override here that can go on to the real controller; the others
// stop at the record or the scripted answer.
class ScriptedSession : public SessionController {
public:
    ScriptedSession(MainWindow& window, std::shared_ptr<SessionScript> script)
        : SessionController(window), script_(std::move(script)) {}
    std::vector<VideoItem> _selected_videos_for_batch() const override { return script_->selected; }
    void _open_video_item(const VideoItem& video, bool queue) override {
        // For video_id "abc" the entry is "_open_video_item:abc:queue" when queue is true and
        // "_open_video_item:abc" when it is false.
        script_->calls << QStringLiteral("_open_video_item:") + video.video_id + (queue ? QStringLiteral(":queue") : QString());
    }
    bool _save_active_workspace_profile() override {
        script_->calls << QStringLiteral("_save_active_workspace_profile");
        // Thrown after the call is recorded and before the real save runs, so a test still sees
        // the attempt while this call writes nothing.
        if (script_->save_throws) throw std::runtime_error("profile store is gone");
        return SessionController::_save_active_workspace_profile();
    }
    void _workspace_profile_combo_changed(int) override { script_->calls << QStringLiteral("_workspace_profile_combo_changed"); }
    void _video_page_size_changed(int) override { script_->calls << QStringLiteral("_video_page_size_changed"); }
    void _video_selection_model_changed(const QItemSelection&, const QItemSelection&) override {
        script_->calls << QStringLiteral("_video_selection_model_changed");
    }
    void _refresh_video_batch_buttons() override { script_->calls << QStringLiteral("_refresh_video_batch_buttons"); }
    void open_browser_profile() override { script_->calls << QStringLiteral("open_browser_profile"); }

private:
    std::shared_ptr<SessionScript> script_;
};

struct KeysScript {
    // Returned unchanged as the controller's answer; left empty, it reports no missing key.
    QSet<QString> missing;
    QStringList calls;
};

class ScriptedKeys : public KeysController {
public:
    ScriptedKeys(MainWindow& window, std::shared_ptr<KeysScript> script) : KeysController(window), script_(std::move(script)) {}
    QSet<QString> _missing_required_provider_keys() const override { return script_->missing; }
    void _guide_to_openai_key() override { script_->calls << QStringLiteral("_guide_to_openai_key"); }
    void _open_required_provider_setup() override { script_->calls << QStringLiteral("_open_required_provider_setup"); }
    // Unlike the two slots above, this one also runs the real handler, so a model change keeps its
    // effects. The index itself is not recorded.
    void _anthropic_model_changed(int index) override {
        script_->calls << QStringLiteral("_anthropic_model_changed");
        KeysController::_anthropic_model_changed(index);
    }

private:
    std::shared_ptr<KeysScript> script_;
};

struct RoutingScript {
    QStringList calls;
    // Reaches the button only through _refresh_translation_action_buttons, so changing it has no
    // effect until the next refresh.
    bool start_enabled = false;
    // Shows one model combo per shared grid cell, as the routing refresh will.
    bool show_chosen_models = true;
};

// Option and profiled setting changes are recorded and then handled for real. The provider and
// model slots are only recorded, so picking another entry in those lists does not run the real
// handler.
class ScriptedRouting : public RoutingController {
public:
    // In window(window) the outer name is the member and the inner one the constructor's
    // parameter.
    ScriptedRouting(MainWindow& window, std::shared_ptr<RoutingScript> script)
        : RoutingController(window), window(window), script_(std::move(script)) {}
    void _refresh_translation_action_buttons() override {
        script_->calls << QStringLiteral("_refresh_translation_action_buttons");
        // The lookup may find no button, in which case the refresh is recorded and nothing else
        // happens.
        if (window_widget<i18n::QPushButton>(window, "start_button")) window_widget<i18n::QPushButton>(window, "start_button")->setEnabled(script_->start_enabled);
    }
    void _refresh_translation_provider_ui() override;
    // The shell's tests leave the stored routes as they are: no preset is applied at the build's end.
    void _apply_openai_profile_to_models() override {}
    void _openai_profile_changed(int) override { script_->calls << QStringLiteral("_openai_profile_changed"); }
    void _component_provider_changed(int) override { script_->calls << QStringLiteral("_component_provider_changed"); }
    void _openai_model_changed(int) override { script_->calls << QStringLiteral("_openai_model_changed"); }
    void _gemini_model_changed(int) override { script_->calls << QStringLiteral("_gemini_model_changed"); }
    void _smart_routing_settings_changed(int) override { script_->calls << QStringLiteral("_smart_routing_settings_changed"); }
    void _smart_ai_provider_changed(int) override { script_->calls << QStringLiteral("_smart_ai_provider_changed"); }
    // Only the key goes into the record; the checked value has to be verified through what the
    // real handler does with it.
    void _translation_option_changed(const QString& key, bool checked) override {
        script_->calls << QStringLiteral("_translation_option_changed:") + key;
        RoutingController::_translation_option_changed(key, checked);
    }
    void _profiled_setting_changed(const QString& key, const Json& value) override {
        script_->calls << QStringLiteral("_profiled_setting_changed:") + key;
        RoutingController::_profiled_setting_changed(key, value);
    }

protected:
    // The window the script reaches into, as only a test does.
    MainWindow& window;

private:
    std::shared_ptr<RoutingScript> script_;
};

// Which provider serves a field decides which of the two model combos of its cell is shown.
inline void ScriptedRouting::_refresh_translation_provider_ui() {
    // Recorded before the switch is checked, so the call is still visible to a test that turns
    // show_chosen_models off.
    script_->calls << QStringLiteral("_refresh_translation_provider_ui");
    if (!script_->show_chosen_models) return;
    // The pointer is used directly, so every combo named below has to be known to the window by
    // the time this runs.
    const auto ui = [this](const char* name) { return window_widget<QWidget>(window, QString::fromLatin1(name)); };
    const QString claude = QStringLiteral("anthropic");
    // Any provider other than "anthropic" counts as the OpenAI side, so one of the two combos is
    // always chosen.
    const bool title_claude = _title_translation_provider() == claude;
    const bool description_claude = _description_translation_provider() == claude;
    const bool subtitle_claude = _subtitle_translation_provider() == claude;
    // This answer comes from the keys controller, which must therefore exist before the first
    // refresh. It decides all three smart routing pairs together.
    const bool smart_claude = window.keys->_smart_ai_provider() == claude;
    // Each pair gets opposite values. With title_claude true the OpenAI title combo is hidden and
    // the Anthropic one shown, so the shared cell never holds both.
    ui("openai_title_model_combo")->setVisible(!title_claude);
    ui("anthropic_title_model_combo")->setVisible(title_claude);
    ui("openai_description_model_combo")->setVisible(!description_claude);
    ui("anthropic_description_model_combo")->setVisible(description_claude);
    ui("openai_subtitle_model_combo")->setVisible(!subtitle_claude);
    ui("anthropic_subtitle_model_combo")->setVisible(subtitle_claude);
    for (auto [openai_combo, claude_combo] : {std::pair{"smart_premium_model_combo", "anthropic_smart_premium_model_combo"},
                                              std::pair{"smart_reach_model_combo", "anthropic_smart_reach_model_combo"},
                                              std::pair{"smart_fallback_model_combo", "anthropic_smart_fallback_model_combo"}}) {
        ui(openai_combo)->setVisible(!smart_claude);
        ui(claude_combo)->setVisible(smart_claude);
    }
    // Hidden whichever provider is chosen, as it has no counterpart in the pairs above.
    ui("anthropic_bridge_model_combo")->setVisible(false);
}

struct RunScript {
    QStringList calls;
};

// No override here calls the real controller, so pressing start, pause or stop leaves a name in
// the list and starts no work.
class ScriptedRun : public RunController {
public:
    ScriptedRun(MainWindow& window, std::shared_ptr<RunScript> script) : RunController(window), script_(std::move(script)) {}
    // Answers false for either argument, and the argument is not recorded.
    bool start_selected_automation(bool) override {
        script_->calls << QStringLiteral("start_selected_automation");
        return false;
    }
    void start_video_batch() override { script_->calls << QStringLiteral("start_video_batch"); }
    void stop_automation() override { script_->calls << QStringLiteral("stop_automation"); }
    void stop_video_batch() override { script_->calls << QStringLiteral("stop_video_batch"); }
    void toggle_automation_pause() override { script_->calls << QStringLiteral("toggle_automation_pause"); }

private:
    std::shared_ptr<RunScript> script_;
};

// ----- Shell and web page recorders -----

struct ShellRecord {
    // A path is added only when the call goes through; with fail_with set, both lists stay as they
    // were.
    QStringList opened_folders;
    QStringList shown_files;
    QString fail_with;  // non-empty: every call throws with this text
};

// ----- The application -----

// The window tests' application ends before the process's exit handlers (see ui_test_support.h).
using WindowApplication = ApplicationUntilTestsEnd;

// ----- The fixture -----

class WindowFixture {
public:
    WindowFixture() {
        // Comes first because Qt needs the application before any widget. An application that
        // already exists is reused, so fixtures in one process share it.
        WindowApplication::instance();
        diagnostics = std::make_unique<DiagnosticsManager>(state.path(), QStringLiteral("0.8.74"), source_dir());
        // As the application runs: an error that reaches a slot's edge is logged and reported.
        diagnostics->install_exception_hooks();
    }
    // The window was built with a reference to the diagnostics manager, so it has to go first.
    // Both go while the clock and the state root still exist.
    ~WindowFixture() {
        window.reset();
        diagnostics.reset();
    }

    static QString source_dir() { return vorlenta::testing::source_path(); }

    void write_settings(const Json& settings) {
        write_bytes(state.data(QStringLiteral("settings.json")), QByteArray::fromStdString(dump_json(settings)));
    }
    // The name includes its extension, as in "settings.json", and is resolved in the data folder
    // of the state root.
    void write_data_file(const QString& name, const Json& value) {
        write_bytes(state.data(name), QByteArray::fromStdString(dump_json(value)));
    }
    // Reads the file anew each time, so it shows what reached the disk and not what the window
    // holds in memory.
    Json read_settings() const {
        return parse_json_utf8(read_bytes(state.data(QStringLiteral("settings.json"))).toStdString());
    }

    // Returned by value, so a test can alter single options and pass the result to build(options).
    MainWindowOptions scripted_options() {
        MainWindowOptions options;
        options.clock = &clock;
        options.worker_stop_wait_ms = 200;
        options.thread_pool_wait_ms = 500;
        // The callbacks capture this copy and not the fixture, so they keep the record alive.
        // Assigning a new object to the fixture's pointer later does not reach options already
        // made; change the shared object instead.
        auto record = shell;
        options.shell.open_folder = [record](const QString& folder) {
            if (!record->fail_with.isEmpty()) throw std::runtime_error(record->fail_with.toStdString());
            record->opened_folders << folder;
        };
        options.shell.show_file = [record](const QString& file) {
            if (!record->fail_with.isEmpty()) throw std::runtime_error(record->fail_with.toStdString());
            record->shown_files << file;
        };
        auto session_script = session;
        auto keys_script = keys;
        auto routing_script = routing;
        auto run_script = run;
        options.controllers.session = [session_script](MainWindow& w) {
            return std::make_unique<ScriptedSession>(w, session_script);
        };
        options.controllers.keys = [keys_script](MainWindow& w) { return std::make_unique<ScriptedKeys>(w, keys_script); };
        options.controllers.routing = [routing_script](MainWindow& w) {
            return std::make_unique<ScriptedRouting>(w, routing_script);
        };
        options.controllers.run = [run_script](MainWindow& w) { return std::make_unique<ScriptedRun>(w, run_script); };
        return options;
    }

    // On a second call the new window is constructed while the former one still exists, and only
    // then is the former destroyed. References from the earlier call are invalid after that.
    MainWindow& build(MainWindowOptions options) {
        window = std::make_unique<MainWindow>(source_dir(), *diagnostics, state.path(), std::move(options));
        return *window;
    }
    MainWindow& build() { return build(scripted_options()); }

    template <typename W = QWidget>
    W* attribute(const QString& name) const {
        // Needs a window, so build() must have run.
        return find_attribute<W>(*window, name);
    }

    // Declared first and so destroyed last, after everything that was given its path.
    TempStateRoot state;
    FakeClock clock;
    std::unique_ptr<DiagnosticsManager> diagnostics;
    std::shared_ptr<ShellRecord> shell = std::make_shared<ShellRecord>();
    std::shared_ptr<SessionScript> session = std::make_shared<SessionScript>();
    std::shared_ptr<KeysScript> keys = std::make_shared<KeysScript>();
    std::shared_ptr<RoutingScript> routing = std::make_shared<RoutingScript>();
    std::shared_ptr<RunScript> run = std::make_shared<RunScript>();
    std::unique_ptr<MainWindow> window;
};

// Runs the event loop for a moment, so posted single shots run.
inline void settle(int rounds = 3) {
    // A round ends early once no events are left and otherwise after about 20 ms, so three rounds
    // take roughly 60 ms at most unless a handler runs longer. Nothing sleeps here, so a timer
    // with a longer delay is not waited for.
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace vorlenta::testing
