#pragma once
// What the keys area asks of the run area's settings widgets: the route choices, the mode's
// explanation, the source SRT controls, the readiness line, the card that asks for a missing key and
// the usage line. The keys controller holds them (its needs); its collaborators reach them here, so
// that they include no controller.

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

#include "gui/main_window/area_needs.h"

namespace vorlenta {

class KeysController;

struct RunSettingsNeeds {
    // Whether a run of one video or a queue is going on.
    std::function<bool()> run_in_progress;
    // The route choices, the mode's explanation, the source SRT controls and the readiness line
    // of the run settings.
    std::function<void(bool enabled)> enable_translation_profile_choice;
    std::function<void(bool enabled)> enable_subtitle_route_choice;
    std::function<bool()> profile_explanation_built;
    std::function<void(const QString& text, const QString& tooltip)> show_profile_explanation;
    std::function<void(bool visible)> show_source_srt_group;
    std::function<bool()> source_srt_buttons_built;
    std::function<void(bool import_enabled, bool download_enabled, bool upload_enabled)> enable_source_srt_buttons;
    std::function<void()> fit_advanced_settings_button;
    std::function<void(bool visible)> show_claude_billing_button;
    std::function<void()> show_idle_setup_header;
    std::function<void()> restore_setup_header;
    std::function<bool()> readiness_line_built;
    std::function<void(const QString& text, const QString& style)> show_readiness_line;
    // The card that asks for a missing key: shown or hidden (true when that changed it), its texts,
    // and the card and its button for the scroll areas and the guidance.
    std::function<bool()> key_card_built;
    std::function<bool(bool shown)> show_key_card;
    std::function<void(const QVariant& reason, const QString& title, const QString& button_text, bool button_enabled)>
        show_key_card_texts;
    std::function<QWidget*()> key_required_card;
    std::function<QWidget*()> key_setup_button;
    // The usage line, and whether the phase tick and the subtitle route are built.
    std::function<bool()> usage_line_built;
    std::function<void(const QString& text)> show_usage_line;
    std::function<bool()> run_settings_built;
};

// The keys controller's run settings needs (defined in keys_controller.cpp).
const RunSettingsNeeds& run_settings_needs(const KeysController& keys);

}  // namespace vorlenta
