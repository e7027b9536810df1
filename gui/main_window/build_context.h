#pragma once
// The layouts and pages that one stretch of the widget build hands to the next. They are locals of
// `_build_ui`: nothing keeps them once the build is over.

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace vorlenta {

class CollapsibleSection;

// One item of a choice combo: its Russian text and its data.
struct ComboChoice {
    const char* text;
    const char* data;
};

struct BuildContext {
    QWidget* window_shell = nullptr;
    QVBoxLayout* window_shell_layout = nullptr;
    QVBoxLayout* root = nullptr;                          // the scrolled page
    CollapsibleSection* connection_section = nullptr;     // the channel's section, for the frame's splitter
    QWidget* video_tab = nullptr;
    QVBoxLayout* video_layout = nullptr;
    QWidget* translation_tab = nullptr;
    QVBoxLayout* translation_layout = nullptr;
    QVBoxLayout* translation_controls_layout = nullptr;
    QVBoxLayout* translation_setup_layout = nullptr;      // content of the run settings section
    QWidget* translation_table_panel = nullptr;
    QVBoxLayout* translation_table_layout = nullptr;
    QWidget* settings_tab = nullptr;
    QVBoxLayout* settings_layout = nullptr;
    QGridLayout* translator_layout = nullptr;             // the grid of the advanced AI settings
    // Builds the dictionary and channel style cards into the translation extras (the frame and its
    // layout), ahead of the source SRT group; set by the window, which knows the area that owns them.
    std::function<void(QFrame*, QVBoxLayout*)> build_extras_cards;
    // Builds the provider key rows into the advanced AI grid (the grid and the section's content),
    // after the Gemini model row and the notes; set by the window, which knows the area that owns them.
    std::function<void(QGridLayout*, QFrame*)> build_key_rows;
};

}  // namespace vorlenta
