#pragma once
// The window with its real routing and key controllers on a temporary state root: the refreshes and
// hooks that other parts of the window fill are recorded in order, the provider keys come from the
// environment (cleared for each test and restored afterwards), and combos change as a user's choice.

#include <QComboBox>

#include <optional>
#include <utility>
#include <vector>

#include "core/settings/settings.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "window_fixture.h"

namespace vorlenta::testing {

// The calls that the routing slots make to other displays, in order.
struct RoutingCalls {
    QStringList list;
    // The videos selected in the list, as the session reports them.
    std::vector<VideoItem> selected;
    void clear() { list.clear(); }
};

class RecordingRouting : public RoutingController {
public:
    RecordingRouting(MainWindow& window, std::shared_ptr<RoutingCalls> calls) : RoutingController(window), calls_(std::move(calls)) {}
    void _refresh_translation_provider_ui() override {
        calls_->list << QStringLiteral("provider_ui");
        RoutingController::_refresh_translation_provider_ui();
    }
    void _refresh_translation_action_buttons() override {
        calls_->list << QStringLiteral("start_button");
        RoutingController::_refresh_translation_action_buttons();
    }
    void _offer_anthropic_setup_if_missing() override { calls_->list << QStringLiteral("claude_offer"); }
    void _smart_routing_settings_changed(int index) override {
        calls_->list << QStringLiteral("smart_slot");
        RoutingController::_smart_routing_settings_changed(index);
    }

private:
    std::shared_ptr<RoutingCalls> calls_;
};

class RecordingSession : public SessionController {
public:
    RecordingSession(MainWindow& window, std::shared_ptr<RoutingCalls> calls) : SessionController(window), calls_(std::move(calls)) {}
    void _schedule_workspace_profile_save() override {
        calls_->list << QStringLiteral("profile_save");
        SessionController::_schedule_workspace_profile_save();
    }
    std::vector<VideoItem> _selected_videos_for_batch() const override { return calls_->selected; }

private:
    std::shared_ptr<RoutingCalls> calls_;
};

class RecordingDictionary : public DictionaryController {
public:
    RecordingDictionary(MainWindow& window, std::shared_ptr<RoutingCalls> calls)
        : DictionaryController(window), calls_(std::move(calls)) {}
    void _refresh_style_guide_summary() override { calls_->list << QStringLiteral("style_guide"); }

private:
    std::shared_ptr<RoutingCalls> calls_;
};

// Sets or clears environment variables for one scope and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment() {
        for (const char* name : {"OPENAI_API_KEY", "GEMINI_API_KEY", "GOOGLE_API_KEY", "ANTHROPIC_API_KEY"}) set(name, {});
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                qputenv(it->first, *it->second);
            } else {
                qunsetenv(it->first);
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // An empty value removes the variable.
    void set(const char* name, const QByteArray& value) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

inline constexpr const char* TEST_OPENAI_KEY = "sk-test-0123456789abcdefghijklmnop";
inline constexpr const char* TEST_GEMINI_KEY = "AIzaTest0123456789abcdefghijkl";
inline constexpr const char* TEST_CLAUDE_KEY = "sk-ant-test-0123456789abcdefghij";

struct RoutingRig {
    ScopedEnvironment environment;
    WindowFixture fixture;
    std::shared_ptr<RoutingCalls> calls = std::make_shared<RoutingCalls>();

    MainWindow& build(const Json& settings = Json::object()) {
        fixture.write_settings(settings);
        MainWindowOptions options = fixture.scripted_options();
        auto recorded = calls;
        options.controllers.routing = [recorded](MainWindow& w) { return std::make_unique<RecordingRouting>(w, recorded); };
        options.controllers.session = [recorded](MainWindow& w) { return std::make_unique<RecordingSession>(w, recorded); };
        options.controllers.dictionary = [recorded](MainWindow& w) { return std::make_unique<RecordingDictionary>(w, recorded); };
        options.controllers.keys = {};
        MainWindow& window = fixture.build(std::move(options));
        calls->clear();
        return window;
    }
    MainWindow& window() const { return *fixture.window; }

    QComboBox* combo(const char* attribute) const {
        QComboBox* found = fixture.attribute<QComboBox>(QString::fromLatin1(attribute));
        EXPECT_NE(found, nullptr) << attribute;
        return found;
    }
    QString data(const char* attribute) const { return combo(attribute)->currentData().toString(); }
    // Selects the item of that data as a user would (its slot runs when the selection changes).
    void choose(const char* attribute, const QString& value) const {
        QComboBox* target = combo(attribute);
        const int index = target->findData(value);
        ASSERT_GE(index, 0) << attribute << " has no " << value.toStdString();
        target->setCurrentIndex(index);
    }
    // Selects without running any slot, as a workspace switch would.
    void preset(const char* attribute, const QString& value) const {
        QComboBox* target = combo(attribute);
        const QSignalBlocker blocker(target);
        target->setCurrentIndex(target->findData(value));
    }
    Json stored(const char* key) const { return window().settings->get(QString::fromLatin1(key)); }
    // What the settings file holds under that key.
    Json on_disk(const char* key) const {
        const Json file = fixture.read_settings();
        return file.contains(key) ? file.at(key) : Json();
    }
};

}  // namespace vorlenta::testing
