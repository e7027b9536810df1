#pragma once
// The widgets of the main window that other code reaches, by the names the build gives them. Each is
// null until the build makes it, so "does the window have it yet" is a null test; each also carries
// its name in the dynamic property ATTRIBUTE_PROPERTY (window_services.h), where tests find it.

#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

class CollapsibleSection;

struct MainWindowWidgets {
    // ----- Frame, header and step guide -----
    QScrollArea* main_scroll = nullptr;
    QWidget* _scroll_page = nullptr;
    i18n::QLabel* ui_language_label = nullptr;
    i18n::QComboBox* ui_language_combo = nullptr;
    QList<i18n::QLabel*> easy_step_labels;
    i18n::QLabel* guide_title_label = nullptr;
    i18n::QLabel* guide_detail_label = nullptr;
    QSplitter* main_splitter = nullptr;

    // ----- Connection and busy sections -----
    i18n::QLabel* browser_status = nullptr;
    i18n::QPushButton* connect_button = nullptr;
    i18n::QGroupBox* busy_group = nullptr;
    i18n::QLabel* busy_label = nullptr;
    QTimer* _busy_timer = nullptr;

    // ----- Video tab -----
    i18n::QTabWidget* tabs = nullptr;
    i18n::QPushButton* load_videos_button = nullptr;
    i18n::QPushButton* open_video_button = nullptr;
    i18n::QTableWidget* video_table = nullptr;

    // ----- Video queue and activity groups -----
    i18n::QLabel* video_selection_label = nullptr;
    i18n::QPushButton* resume_video_batch_button = nullptr;
    i18n::QPushButton* review_settings_button = nullptr;
    i18n::QPushButton* start_video_batch_button = nullptr;
    i18n::QPushButton* stop_video_batch_button = nullptr;
    i18n::QLabel* video_batch_status_label = nullptr;
    i18n::QGroupBox* video_queue_group = nullptr;
    i18n::QTableWidget* video_queue_table = nullptr;
    i18n::QPushButton* video_queue_up_button = nullptr;
    i18n::QPushButton* video_queue_down_button = nullptr;
    i18n::QPushButton* video_queue_remove_button = nullptr;
    i18n::QProgressBar* video_batch_progress = nullptr;
    i18n::QGroupBox* video_activity_group = nullptr;
    i18n::QLabel* video_activity_label = nullptr;
    i18n::QProgressBar* video_activity_progress = nullptr;
    QSplitter* localization_splitter = nullptr;
    QWidget* translation_controls = nullptr;

    // ----- Translation tab: setup and route -----
    CollapsibleSection* translation_setup_section = nullptr;
    i18n::QLabel* selected_video_label = nullptr;
    i18n::QToolButton* video_details_button = nullptr;
    QWidget* video_details_widget = nullptr;
    i18n::QLabel* original_title_label = nullptr;
    i18n::QLabel* summary_label = nullptr;
    i18n::QComboBox* openai_profile_combo = nullptr;
    QWidget* easy_mode_label = nullptr;
    i18n::QComboBox* subtitle_provider_combo = nullptr;
    QWidget* easy_subtitles_label = nullptr;
    i18n::QLabel* easy_profile_explanation_label = nullptr;
    i18n::QLabel* easy_openai_state_label = nullptr;
    i18n::QPushButton* advanced_settings_button = nullptr;
    QFrame* openai_key_required_card = nullptr;
    i18n::QLabel* openai_key_required_title = nullptr;
    i18n::QLabel* openai_key_required_reason = nullptr;
    i18n::QPushButton* openai_key_setup_button = nullptr;

    // ----- Translation tab: extras and run controls -----
    CollapsibleSection* translation_extras_section = nullptr;
    i18n::QGroupBox* srt_source_group = nullptr;
    i18n::QLabel* srt_source_status_label = nullptr;
    i18n::QPushButton* import_srt_button = nullptr;
    i18n::QPushButton* download_srt_button = nullptr;
    i18n::QPushButton* upload_source_srt_button = nullptr;
    i18n::QLabel* openai_usage_label = nullptr;
    i18n::QPushButton* openai_billing_button = nullptr;
    i18n::QPushButton* anthropic_billing_button = nullptr;
    i18n::QCheckBox* metadata_check = nullptr;
    i18n::QCheckBox* captions_check = nullptr;
    i18n::QLabel* language_selection_summary = nullptr;
    i18n::QPushButton* language_selection_button = nullptr;
    i18n::QPushButton* start_button = nullptr;
    i18n::QPushButton* pause_button = nullptr;
    i18n::QPushButton* stop_button = nullptr;
    i18n::QProgressBar* progress_bar = nullptr;
    i18n::QLabel* current_stage_label = nullptr;

    // ----- Translation tab: activity and language table -----
    QScrollArea* translation_controls_scroll = nullptr;

    // ----- Settings tab: providers and models -----
    CollapsibleSection* translator_section = nullptr;
    i18n::QComboBox* title_provider_combo = nullptr;
    i18n::QComboBox* description_provider_combo = nullptr;
    i18n::QComboBox* openai_title_model_combo = nullptr;
    i18n::QComboBox* openai_description_model_combo = nullptr;
    i18n::QComboBox* openai_subtitle_model_combo = nullptr;
    i18n::QComboBox* gemini_model_combo = nullptr;
    i18n::QComboBox* anthropic_title_model_combo = nullptr;
    i18n::QComboBox* anthropic_description_model_combo = nullptr;
    i18n::QComboBox* anthropic_subtitle_model_combo = nullptr;
    QWidget* title_provider_label = nullptr;
    QWidget* title_model_label = nullptr;
    QWidget* description_provider_label = nullptr;
    QWidget* description_model_label = nullptr;
    QWidget* subtitle_model_label = nullptr;
    QWidget* smart_ai_provider_label = nullptr;
    i18n::QLabel* openai_srt_note = nullptr;
    i18n::QComboBox* smart_premium_model_combo = nullptr;
    i18n::QComboBox* smart_reach_model_combo = nullptr;
    i18n::QComboBox* smart_fallback_model_combo = nullptr;
    i18n::QComboBox* english_bridge_model_combo = nullptr;
    i18n::QComboBox* smart_ai_provider_combo = nullptr;
    i18n::QLabel* smart_ai_provider_note = nullptr;

    // ----- Settings tab: Claude, English bridge and options -----
    i18n::QComboBox* anthropic_smart_premium_model_combo = nullptr;
    i18n::QComboBox* anthropic_smart_reach_model_combo = nullptr;
    i18n::QComboBox* anthropic_smart_fallback_model_combo = nullptr;
    i18n::QComboBox* anthropic_bridge_model_combo = nullptr;
    QWidget* smart_premium_label = nullptr;
    QWidget* smart_reach_label = nullptr;
    QWidget* smart_fallback_label = nullptr;
    i18n::QComboBox* english_bridge_combo = nullptr;
    QWidget* english_bridge_label = nullptr;
    QWidget* english_bridge_model_label = nullptr;
    QWidget* gemini_model_label = nullptr;
    i18n::QLabel* smart_routing_note = nullptr;
    i18n::QLabel* batch_openai_note = nullptr;
    i18n::QLineEdit* openai_key_input = nullptr;
    i18n::QPushButton* openai_save_key_button = nullptr;
    i18n::QPushButton* openai_test_button = nullptr;
    QWidget* openai_key_label = nullptr;
    i18n::QLabel* openai_key_status = nullptr;
    i18n::QPushButton* gemini_setup_button = nullptr;
    i18n::QLabel* gemini_key_status = nullptr;
    QWidget* gemini_key_label = nullptr;
    i18n::QPushButton* anthropic_setup_button = nullptr;
    i18n::QLabel* anthropic_key_status = nullptr;
    QWidget* anthropic_key_label = nullptr;
    i18n::QCheckBox* safe_single_test_check = nullptr;
    i18n::QCheckBox* show_excluded_languages_check = nullptr;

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

}  // namespace vorlenta
