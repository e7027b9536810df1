#pragma once
// The keys area's own widgets: the provider key rows of the settings tab (key_rows_panel.cpp), each
// also found by its attribute name, which is its name here; null until built.

#include <QWidget>

#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

struct KeysWidgets {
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
};

}  // namespace vorlenta
