#pragma once
// Dictionary dialogs and tools: the window's entry to the dictionary card (project choice, rule
// counts, help texts, style guide, AI button) and to the AI dictionary assistant. The controller is
// the host of both and hands each call to them. It builds the dictionary and channel style cards and
// keeps their widgets; the rest of the window reaches them through its functions (or, in tests, by
// their attribute names).

#include <QFrame>
#include <QString>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json_text.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/dictionary/dictionary_assistant.h"
#include "gui/main_window/dictionary/dictionary_card.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

namespace browser {
class BrowserWorkerInterface;
}

// What the dictionary needs of the other areas; the window fills it.
struct DictionaryNeeds {
    // The channel: the active profile, the loaded and the chosen videos, the profile save, the worker.
    Need<QString()> profile_id{"profile_id"};
    Need<int()> loaded_video_count{"loaded_video_count"};
    Need<std::vector<VideoItem>()> chosen_videos{"chosen_videos"};
    Need<void()> save_profile_soon{"save_profile_soon"};
    Need<bool()> browser_authorized{"browser_authorized"};
    Need<browser::BrowserWorkerInterface*()> browser_worker{"browser_worker"};
    // Starts the browser worker when none runs.
    Need<void()> start_browser_worker{"start_browser_worker"};
    // The run: whether a run or a queue is going, whether the window is busy.
    Need<bool()> single_run_going{"single_run_going"};
    Need<bool()> queue_run_going{"queue_run_going"};
    Need<bool()> window_busy{"window_busy"};
    // The routing: the title and description providers once their choices exist; the action buttons.
    Need<std::optional<std::pair<QString, QString>>()> metadata_providers{"metadata_providers"};
    Need<void()> refresh_run_buttons{"refresh_run_buttons"};
    // The keys: the OpenAI key dialog, today's cost, a client.
    Need<void(bool force, const QString& reason_text)> ask_for_openai_key{"ask_for_openai_key"};
    Need<double()> openai_cost_today{"openai_cost_today"};
    Need<std::unique_ptr<openai::OpenAITranslationClient>(const QString& api_key, std::function<void(const QString&)> log)>
        openai_client{"openai_client"};
    // A line for the log from any thread.
    Need<void(const QString&)> log_from_any_thread{"log_from_any_thread"};
};

class DictionaryController : public WindowController, public DictionaryCardHost, public DictionaryAssistantHost {
public:
    explicit DictionaryController(WindowServices& services);
    ~DictionaryController() override;

    // Builds the two cards into the translation extras (the frame and its layout).
    void build_cards(QFrame* extras, QVBoxLayout* layout);
    // Enables or locks the cards' controls with the window's other translation controls (the AI
    // button still follows its own conditions).
    void set_controls_enabled(bool enabled);
    // Shows the dictionary project stored in the settings of the channel profile now in force, with
    // its rule counts and the style summary.
    void follow_workspace_profile();
    // Lets go of the widgets (the window's widget tree is being destroyed).
    void forget_widgets() { widgets_ = Widgets{}; }

    virtual QString _dictionary_project_id() const;
    virtual void _populate_dictionary_project_combo(const std::optional<QString>& select_id = std::nullopt);
    virtual void _dictionary_project_changed(int index);
    virtual Json _effective_dictionary_entries() const;
    virtual Json _current_style_guide() const;
    virtual void _refresh_dictionary_summary();
    virtual void _refresh_style_guide_summary();
    virtual void _refresh_dictionary_ai_button_state();
    virtual QString _dictionary_info() const;
    virtual std::pair<QString, QVariantHash> _dictionary_info_template() const;
    virtual QString _style_guide_info() const;
    virtual void _open_dictionary_manager();
    virtual void _open_dictionary_ai_assistant();
    virtual void _open_style_guide_dialog();
    // The worker's dictionary scan signals and its error report, handed to the assistant.
    virtual void _dictionary_source_progress(const Json& record);
    virtual void _dictionary_sources_collected(const Json& result);
    virtual void _browser_error(const QString& message) { assistant_->_browser_error(message); }

    // The browser worker as the assistant uses it, set by whoever starts the worker (together with
    // connecting its dictionary signals through connect_dictionary_scan); null while none runs.
    void set_dictionary_scan_port(DictionaryScanPort* port) { scan_port_ = port; }
    DictionaryAssistant& assistant() { return *assistant_; }
    // Whether the assistant waited for an OpenAI key; the wait ends with this call.
    bool take_assistant_key_wait();
    DictionaryCard& card() { return card_; }

    DictionaryNeeds needs;

    // ----- DictionaryWindowHost, DictionaryCardHost, DictionaryAssistantHost -----
    QWidget* window() override;
    TranslationDictionaryStore& dictionary_store() override;
    QString active_workspace_profile_id() const override;
    bool automation_running() const override;
    bool video_batch_running() const override;
    bool ui_busy() const override;
    bool browser_authorized() const override;
    std::vector<VideoItem> selected_videos_for_batch() const override;
    void schedule_workspace_profile_save() override;
    void log(const QString& message) override;
    void log_formatted(const QString& source_template, const QVariantHash& values) override;
    AppSettings& settings() override;
    i18n::QComboBox* dictionary_project_combo() override;
    i18n::QLabel* dictionary_status_label() override;
    i18n::QPushButton* dictionary_ai_button() override;
    i18n::QLabel* style_guide_status_label() override;
    std::optional<std::pair<QString, QString>> metadata_providers() const override;
    void refresh_translation_action_buttons() override;
    int loaded_video_count() const override;
    QString dictionary_project_id() const override { return _dictionary_project_id(); }
    Json effective_dictionary_entries() const override { return _effective_dictionary_entries(); }
    void refresh_dictionary_summary() override { _refresh_dictionary_summary(); }
    void background_log(const QString& message) override;
    bool openai_has_key() override;
    QString openai_key() override;
    void open_openai_key_setup(bool force, const QString& reason_text) override;
    double openai_today_cost() override;
    std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(
        const QString& api_key, std::function<void(const QString&)> log) override;
    DictionaryScanPort* ensure_browser_worker() override;
    DictionaryScanPort* browser_worker() override;
    void start_worker(FunctionWorker* worker) override;

private:
    // A button of the cards named after its attribute whose click runs one of this controller's slots.
    i18n::QPushButton* own_button(QWidget* parent, const char* attribute, const QString& text,
                                  void (DictionaryController::*slot)());
    void build_dictionary_card(QFrame* extras, QVBoxLayout* translation_extras_layout);
    void build_style_card(QFrame* extras, QVBoxLayout* translation_extras_layout);

protected:
    // The cards' widgets, null until built.
    struct Widgets {
        i18n::QComboBox* project_combo = nullptr;
        i18n::QPushButton* manage_button = nullptr;
        i18n::QPushButton* ai_button = nullptr;
        i18n::QLabel* status_label = nullptr;
        i18n::QLabel* style_status_label = nullptr;
        i18n::QPushButton* style_button = nullptr;
    };
    Widgets widgets_;

private:
    DictionaryCard card_;
    std::unique_ptr<DictionaryAssistant> assistant_;
    DictionaryScanPort* scan_port_ = nullptr;
    // The port over the window's current browser worker, made again when the worker changes.
    std::unique_ptr<DictionaryScanPort> worker_port_;
    const QObject* worker_port_for_ = nullptr;
};

}  // namespace vorlenta
