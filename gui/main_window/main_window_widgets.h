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
