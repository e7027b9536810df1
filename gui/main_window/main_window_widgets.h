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
    // ----- Tabs -----
    i18n::QTabWidget* tabs = nullptr;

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
    i18n::QGroupBox* localization_activity_group = nullptr;
    i18n::QLabel* localization_video_place_label = nullptr;  // "Видео 2 из 3" while a queue runs
    i18n::QLabel* localization_activity_label = nullptr;
    i18n::QProgressBar* localization_activity_progress = nullptr;
    i18n::QLabel* languages_count_label = nullptr;
    i18n::QCheckBox* table_captions_all = nullptr;
    i18n::QCheckBox* table_metadata_all = nullptr;
    i18n::QLabel* language_table_summary = nullptr;
    i18n::QPushButton* language_table_presets = nullptr;
    i18n::QTableWidget* languages_table = nullptr;
    i18n::QLabel* status_legend_label = nullptr;
    QScrollArea* translation_controls_scroll = nullptr;
};

}  // namespace vorlenta
