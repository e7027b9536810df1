#pragma once
// What the window offers each of its areas: its folders and options, the settings and stores, the
// clock and delayed steps, the log, the job pool, the busy display, attribute names and the help
// buttons. This is all of the window an area needs to know; what it needs of the other areas the
// window hands it through the area's own needs and signals.

#include <QFrame>
#include <QString>
#include <QThreadPool>
#include <QVariantHash>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/base/logging.h"
#include "gui/dialogs/slot_guard.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/guidance_target.h"
#include "gui/main_window/main_window_options.h"

namespace vorlenta {

// The pool of the window's short jobs (key checks, model lists, dictionary analysis), which mostly
// wait for an answer. Qt's own pool is left to the raster engine, which splits large fills and
// conversions over it: a job waiting there would hold the window's painting. One pool for the
// process, ended with the application object, which waits for its jobs as it does for Qt's pool.
QThreadPool& window_job_pool();

class AnthropicSecretStore;
class AppSettings;
class AutomationStateStore;
class DiagnosticsManager;
class FunctionWorker;
class GeminiSecretStore;
class OpenAISecretStore;
class SrtSourceStore;
class TranslationDictionaryStore;
class VideoBatchStore;
class WorkspaceProfileStore;
namespace anthropic {
class AnthropicModelCatalog;
}

// The window module's logger, "vorlenta_core.ui".
Logger& ui_logger();

// The dynamic property holding a widget's attribute name.
inline constexpr const char* ATTRIBUTE_PROPERTY = "vorlentaAttribute";

// A help text: fixed, or produced by a function at the moment the user asks for it.
struct HelpMessage {
    QString text;
    std::function<QString()> source;

    HelpMessage() = default;
    HelpMessage(QString fixed) : text(std::move(fixed)) {}                   // NOLINT: implicit on purpose
    HelpMessage(const char* fixed) : text(QString::fromUtf8(fixed)) {}      // NOLINT
    HelpMessage(std::function<QString()> f) : source(std::move(f)) {}       // NOLINT
    template <typename F>
        requires std::is_invocable_r_v<QString, F>
    HelpMessage(F f) : source(std::move(f)) {}  // NOLINT
    bool callable() const { return static_cast<bool>(source) || static_cast<bool>(formatted); }

    // A help text that carries the user's own data: a Russian template and its values, which the box
    // shows as they are.
    using Formatted = std::function<std::pair<QString, QVariantHash>()>;
    Formatted formatted;
    static HelpMessage with_values(Formatted f) {
        HelpMessage message;
        message.formatted = std::move(f);
        return message;
    }
};

class WindowServices {
public:
    // An empty `state_root` means `root_dir`.
    WindowServices(const QString& root_dir, DiagnosticsManager& diagnostics, const QString& state_root,
                   MainWindowOptions options);
    virtual ~WindowServices();
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    // ----- Folders, options, settings and stores -----
    const QString root_dir;
    const QString state_root;
    DiagnosticsManager& diagnostics;
    const MainWindowOptions options;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<WorkspaceProfileStore> workspace_profiles;
    std::unique_ptr<OpenAISecretStore> openai_secret_store;
    std::unique_ptr<GeminiSecretStore> gemini_secret_store;
    std::unique_ptr<AnthropicSecretStore> anthropic_secret_store;
    std::unique_ptr<anthropic::AnthropicModelCatalog> anthropic_model_catalog;
    std::unique_ptr<AutomationStateStore> automation_state_store;
    std::unique_ptr<VideoBatchStore> video_batch_store;
    std::unique_ptr<SrtSourceStore> srt_source_store;
    std::unique_ptr<TranslationDictionaryStore> translation_dictionary;
    QThreadPool* thread_pool = &window_job_pool();

    Clock& clock() const { return *options.clock; }

    // The window: the parent of dialogs and boxes, the context of delayed steps.
    virtual QWidget* window_widget() = 0;

    // Posts `body` to run guarded once the event loop is free (a zero-delay single shot on the
    // window's timer seam).
    template <typename Body>
    void post(Body body) {
        options.timers->single_shot(0, window_widget(), guard_slot(std::move(body)));
    }
    // Runs `body` guarded `ms` later through the window's timer seam.
    template <typename Body>
    void after(int ms, Body body) {
        options.timers->single_shot(ms, window_widget(), guard_slot(std::move(body)));
    }

    // ----- Attribute widgets -----
    // Names `widget` after its attribute (dynamic property and lookup) and returns it.
    template <typename W>
    W* attribute(W* widget, const char* name) {
        register_attribute(widget, name);
        return widget;
    }
    // The attribute widget of that name, null when it does not exist yet or is of another kind.
    virtual QWidget* attribute_widget(const QString& name) const = 0;
    i18n::QComboBox* combo_attribute(const QString& name) const {
        return qobject_cast<i18n::QComboBox*>(attribute_widget(name));
    }

    // ----- The log -----
    // A line of the window's own text: the whole line is shown in the interface language.
    virtual void log(const QString& message, LogLevel level = LogLevel::Info) = 0;
    // A line that carries outside text (a title, an id, a name, a path, a worker's message): only
    // the Russian template is shown in the interface language, the values go in as given. The
    // session log receives the Russian line.
    virtual void log(const QString& source_template, const QVariantHash& values, LogLevel level = LogLevel::Info) = 0;
    // The same with other values for the view than for the session log (a worker's status word
    // recorded as sent, shown in the interface language).
    virtual void log(const QString& source_template, const QVariantHash& values, const QVariantHash& shown_values,
                     LogLevel level) = 0;

    // ----- Jobs and the busy display -----
    // `pool` is the shared job pool unless given.
    virtual void _start_worker(FunctionWorker* worker, QThreadPool* pool = nullptr) = 0;
    // A job that writes through the diagnostics manager: on a pool of its own, which the window
    // waits for when it goes.
    virtual void _start_report_worker(FunctionWorker* worker) = 0;
    virtual void _show_busy(const QString& message, const QString& detail = {},
                            const QString& scope = QStringLiteral("operation")) = 0;
    // The same with a message template and its values, shown in the interface language.
    virtual void _show_busy(const QString& message_template, const QVariantHash& values, const QString& detail,
                            const QString& scope) = 0;
    virtual void _hide_busy() = 0;

    // ----- Cards and help buttons -----
    // A new card frame (the style sheet's "SoftCard") on `parent`.
    static QFrame* _easy_card(QWidget* parent = nullptr);
    virtual i18n::QToolButton* _info_button(const QString& title, const HelpMessage& message, QWidget* parent = nullptr) = 0;
    // `text` is a Russian template when `values` are given.
    virtual QWidget* _field_label_with_info(const QString& text, const QString& title, const HelpMessage& message,
                                            QWidget* parent = nullptr, const QVariantHash& values = {}) = 0;

    // ----- The frame: tab pages, sections, guidance, activity, browser status, support -----
    // Adds `page` as the workspace tabs' next page; its index.
    virtual int add_tab_page(QWidget* page, const QString& label) = 0;
    // Shows the workspace tabs' page `index` (nothing before the tabs are built).
    virtual void show_tab_page(int index) = 0;
    // The main splitter's section `name` (its attribute without "_section") was folded or unfolded.
    virtual void _section_toggled(const QString& name, bool expanded) = 0;
    virtual void _refresh_compact_section_heights() = 0;
    virtual void _normalize_localization_splitter_sizes() = 0;
    virtual void _schedule_layout_state_save() = 0;
    virtual void _refresh_easy_guidance() = 0;
    // Marks the widget of `target` as the user's next step (none: no mark) and points the footer at it.
    virtual void _set_easy_next_target(GuidanceTarget target) = 0;
    virtual void _refresh_workflow_activity_ui() = 0;
    virtual void _fit_easy_profile_explanation_height() = 0;
    virtual void _advance_busy_animation() = 0;
    // Whether the busy display is shown.
    virtual bool ui_busy() const = 0;
    virtual void _set_browser_status(const QString& text, std::optional<bool> ok) = 0;
    // The footer's and the guide's actions, for the buttons of the areas that offer them too.
    virtual void _open_easy_translation_step() = 0;
    virtual void _open_advanced_settings() = 0;
    // The live logs.zip refreshed in the background (one refresh at a time).
    virtual void _refresh_live_logs_zip() = 0;
    // A browser worker's error: logged, the running operation ended, reported and shown in a box.
    virtual void _browser_error(const QString& message) = 0;
    virtual void _browser_diagnostic_created(const QString& path) = 0;
    // Scrolls the window's page so that `widget` is in sight with these margins.
    virtual void bring_into_view(QWidget* widget, int x_margin, int y_margin) = 0;
    // The chosen value of the combo with that attribute, else the setting, else the default.
    virtual QString _current_combo_value(const QString& attribute, const QString& setting_key,
                                         const QString& default_value) const = 0;

protected:
    virtual void register_attribute(QWidget* widget, const char* name) = 0;
};

}  // namespace vorlenta
