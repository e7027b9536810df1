#pragma once
// The window's frame: the theme, the header with the interface language and the step bar, the
// sections and splitters of the page, the tab pages, the guidance and the sticky footer, the busy
// display, the log view and the support tab. It builds and keeps these widgets and their state; what
// it shows of the other areas it reads through `needs`, which the window fills (shell_wiring.cpp).
// The areas reach the frame through the window's services (window_services.h).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QString>
#include <QThreadPool>
#include <QVariantHash>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/base/logging.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/shell/shell_needs.h"
#include "gui/main_window/window_controller.h"
#include "gui/main_window/window_services.h"

class QHBoxLayout;
class QShowEvent;
class QTimer;
class QTableWidget;

namespace vorlenta {

class CollapsibleSection;
struct SectionPane;
struct BuildContext;

class WindowShell : public WindowController {
    Q_OBJECT
public:
    explicit WindowShell(WindowServices& services);

    // What the frame reads of the other areas and sets off there (shell_wiring.cpp).
    ShellNeeds needs;

    // The frame's widgets, each also found by its attribute name where it has one.
    struct Widgets {
        // ----- Frame, header and step guide -----
        QScrollArea* main_scroll = nullptr;
        QWidget* _scroll_page = nullptr;
        i18n::QLabel* ui_language_label = nullptr;
        i18n::QComboBox* ui_language_combo = nullptr;
        QList<i18n::QLabel*> easy_step_labels;
        i18n::QLabel* guide_title_label = nullptr;
        i18n::QLabel* guide_detail_label = nullptr;
        QSplitter* main_splitter = nullptr;
        // The main splitter's sections by the name their toggles carry ("connection", "workspace"),
        // entered as each is placed into it. Sections outside the splitter have no pane there.
        QHash<QString, CollapsibleSection*> splitter_sections;
        // The workspace's tab widget, which holds every tab page.
        i18n::QTabWidget* tabs = nullptr;

        // ----- Help tab, workspace section and footer -----
        CollapsibleSection* log_section = nullptr;
        i18n::QLabel* session_label = nullptr;
        i18n::QTextEdit* log_box = nullptr;
        std::optional<int> support_tab_index;
        CollapsibleSection* workspace_section = nullptr;
        QFrame* easy_footer = nullptr;
        i18n::QLabel* easy_footer_title_label = nullptr;
        i18n::QLabel* easy_footer_activity_label = nullptr;
        i18n::QProgressBar* easy_footer_progress = nullptr;
        i18n::QPushButton* support_report_button = nullptr;
        i18n::QPushButton* easy_footer_pause_button = nullptr;
        i18n::QPushButton* easy_footer_stop_button = nullptr;
        i18n::QPushButton* easy_footer_action_button = nullptr;
    };
    // The frame's state: the interface language, the busy display, the guidance and the support
    // report under way.
    struct State {
        QString ui_language = QStringLiteral("ru");
        bool _report_in_progress = false;
        bool ui_busy = false;
        QString _busy_message;  // as the Russian reading, its values filled in
        QString _busy_message_template;  // with _busy_message_values; empty for a plain message
        QVariantHash _busy_message_values;
        QString _busy_detail;
        int _busy_frame_index = 0;
        QString _busy_scope;
        GuidanceTarget _easy_guided_target = GuidanceTarget::None;
        GuidanceTarget _easy_footer_target = GuidanceTarget::None;
        int _easy_active_step = -1;
        bool _workflow_footer_shows_run = false;  // the footer's title is a run's headline
    };
    // For the window and tests.
    const Widgets& widgets() const { return ui; }
    State& own_state() { return state; }
    const State& own_state() const { return state; }

    // ----- Build (header_panel.cpp, help_and_footer.cpp) -----
    void build_header(BuildContext& context);
    void build_help_and_footer(BuildContext& context);
    // The areas' last steps and the page's minimum height, once the frame holds the whole tree.
    void finish_build();
    // Starts the guidance and activity refreshes (once the build is over).
    void start_refreshes();
    // Lets go of the widgets (the window's widget tree is being destroyed).
    void forget_widgets();

    // ----- Theme and help boxes (theme.cpp) -----
    void _apply_easy_theme();
    void _show_info_message(const QString& title, const HelpMessage& message_source);
    i18n::QToolButton* _info_button(const QString& title, const HelpMessage& message, QWidget* parent = nullptr);
    QWidget* _field_label_with_info(const QString& text, const QString& title, const HelpMessage& message,
                                    QWidget* parent = nullptr, const QVariantHash& values = {});
    QString _current_combo_value(const QString& attribute, const QString& setting_key, const QString& default_value) const;

    // ----- Interface-language switching (language_switch.cpp) -----
    void _ui_language_changed(int index = -1);
    // Tells the user, once per language and session, that the interface language's table could not
    // be read and Russian is shown instead (a box over the window, once it is shown).
    void _tell_if_language_table_unreadable();

    // ----- Sections and splitters (section_layout.cpp) -----
    void _section_toggled(const QString& name, bool expanded);
    int _preferred_growth_index(const QString& collapsing_name, const QList<int>& sizes, int source_index) const;
    void _normalize_compact_section_sizes();
    void _refresh_compact_section_heights();
    void _update_main_splitter_minimum_height();
    void _normalize_localization_splitter_sizes();
    void _schedule_layout_state_save();
    void _save_layout_state();
    void _restore_layout_state();
    static QString _encode_splitter_state(const QSplitter* splitter);
    static QByteArray _decode_splitter_state(const Json& value);

    // ----- Tab pages (tab_pages.cpp) -----
    // Adds `page` as the tabs' next page; its index. With deferred tab pages, every page after the
    // first goes in as an empty stand-in and `page` is placed into it once the window is shown.
    int add_tab_page(QWidget* page, const QString& label);
    // Places the deferred pages into their stand-ins (at once, the first time the window is shown).
    void attach_deferred_tab_pages();
    // The window was shown: the deferred pages go into their tabs.
    void window_shown();
    // Shows the tabs' page `index` (nothing before the tabs are built).
    void show_tab_page(int index);
    // Whether the translation tab is the one shown.
    bool on_translation_tab() const;
    // Whether the workspace's tabs are built; the opening of a video offered again once its scan is in.
    bool workspace_tabs_built() const { return ui.tabs != nullptr; }
    // Puts the channel's connection section (`context.connection_section`) into the page's main
    // splitter, after the panes there.
    void place_connection_section(const BuildContext& context);
    // Scrolls the page so that `widget` is in sight with these margins.
    void bring_into_view(QWidget* widget, int x_margin, int y_margin);
    // The scope of the busy display while it is shown (none when it is hidden).
    std::optional<QString> busy_scope() const;

    // ----- Guided steps and sticky footer (guidance.cpp) -----
    void _refresh_easy_guidance();
    void _set_easy_step(int active_index);
    void _set_easy_next_target(GuidanceTarget target);
    void _sync_easy_footer_target(GuidanceTarget target);
    // What the footer repeats of the widget of `target`, whichever area holds it.
    GuidanceTargetView guidance_target_view(GuidanceTarget target) const;
    void _easy_footer_action_clicked();
    void _easy_footer_stop_clicked();
    void _open_easy_translation_step();
    void _open_advanced_settings();

    // ----- Busy and activity display (busy_display.cpp) -----
    void _show_busy(const QString& message, const QString& detail = {}, const QString& scope = QStringLiteral("operation"));
    void _show_busy(const QString& message_template, const QVariantHash& values, const QString& detail,
                    const QString& scope);
    void _hide_busy();
    void _advance_busy_animation();
    void _set_easy_footer_running_state(bool running);
    void _refresh_workflow_activity_ui();
    void _fit_easy_profile_explanation_height();
    void _set_browser_status(const QString& text, std::optional<bool> ok);

    // ----- Log view and support (support.cpp) -----
    // Shows one line in the log view (`shown`, in the interface language); a progress line of a
    // running localization (`message`, the session log's reading) also refreshes the run's activity.
    void show_log_line(const QString& message, const QString& shown);
    void open_support_tab();
    void open_user_data_folder();
    void show_support_report();
    void collect_manual_report();
    void _manual_report_created(const Json& path);
    void _refresh_live_logs_zip();
    void _report_refresh_done();
    void _report_refresh_failed(const QString& message);
    void _browser_diagnostic_created(const QString& path);
    void _browser_error(const QString& message);

    // The guidance and activity refreshes, which tests stop to drive them at the moments they choose.
    QTimer* _easy_guide_timer = nullptr;
    QTimer* _workflow_ui_timer = nullptr;

signals:
    // The workspace's tab at `index` is the one shown now.
    void workspace_tab_changed(int index);

private:
    QWidget* build_scrolled_page(BuildContext& context);
    void build_ui_language_box(QFrame* hero, QHBoxLayout* hero_layout);
    void build_hero_card(BuildContext& context, QWidget* central);
    void build_step_bar(BuildContext& context, QWidget* central);
    void build_guide_card(BuildContext& context, QWidget* central);
    void build_help_tab();
    void place_workspace_section(BuildContext& context);
    void build_footer(BuildContext& context);
    i18n::QPushButton* shell_button(QWidget* parent, const QString& text, void (WindowShell::*slot)());
    // The main splitter's sections by name, as the layout steps look them up.
    std::function<SectionPane(const QString&)> section_lookup() const;
    // The main splitter's section of that name (null: none placed there).
    CollapsibleSection* splitter_section(const QString& name) const { return ui.splitter_sections.value(name); }
    // Puts `section` into the main splitter under `name`, after the panes there.
    void place_splitter_section(const QString& name, CollapsibleSection* section);
    // The channel profile of the unfinished queue as the store reads it (empty: stored without one),
    // none while no queue is unfinished; read again only when the queue file changed.
    std::optional<QString> active_video_batch_profile();
    QWidget* parent_widget() { return services.window_widget(); }

    Widgets ui;
    State state;
    QTimer* _layout_save_timer = nullptr;
    // Pages built but not yet in the window, each with the stand-in that holds its tab.
    struct DeferredTabPage {
        QPointer<QWidget> stand_in;
        QWidget* page = nullptr;
    };
    std::vector<DeferredTabPage> deferred_tab_pages_;
    QSet<QString> unreadable_tables_told_;
    struct ActiveBatchCache {
        std::string stamp;
        double read_at = 0.0;
        std::optional<QString> profile;
    };
    std::optional<ActiveBatchCache> active_batch_cache_;

};

}  // namespace vorlenta
