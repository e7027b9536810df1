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
#include "gui/main_window/readiness_tone.h"

namespace vorlenta {

class KeysController;

struct RunSettingsNeeds {
    // Whether a run of one video or a queue is going on.
    Need<bool()> run_in_progress{"run_in_progress"};
    // The route choices, the mode's explanation, the source SRT controls and the readiness line
    // of the run settings.
    Need<void(bool enabled)> enable_translation_profile_choice{"enable_translation_profile_choice"};
    Need<void(bool enabled)> enable_subtitle_route_choice{"enable_subtitle_route_choice"};
    Need<bool()> profile_explanation_built{"profile_explanation_built"};
    Need<void(const QString& text, const QString& tooltip)> show_profile_explanation{"show_profile_explanation"};
    Need<void(bool visible)> show_source_srt_group{"show_source_srt_group"};
    Need<bool()> source_srt_buttons_built{"source_srt_buttons_built"};
    Need<void(bool import_enabled, bool download_enabled, bool upload_enabled)> enable_source_srt_buttons{"enable_source_srt_buttons"};
    Need<void()> fit_advanced_settings_button{"fit_advanced_settings_button"};
    Need<void(bool visible)> show_claude_billing_button{"show_claude_billing_button"};
    Need<void()> show_idle_setup_header{"show_idle_setup_header"};
    Need<void()> restore_setup_header{"restore_setup_header"};
    Need<bool()> readiness_line_built{"readiness_line_built"};
    Need<void(const QString& text, ReadinessTone tone)> show_readiness_line{"show_readiness_line"};
    // The card that asks for a missing key: shown or hidden (true when that changed it), its texts,
    // the user guided to it (false when it is not built), and brought into view in the translation
    // controls (and in the window's page when `whole_window`).
    Need<bool()> key_card_built{"key_card_built"};
    Need<bool(bool shown)> show_key_card{"show_key_card"};
    Need<void(const QVariant& reason, const QString& title, const QString& button_text, bool button_enabled)>
        show_key_card_texts{"show_key_card_texts"};
    Need<bool()> guide_to_key_card{"guide_to_key_card"};
    Need<void(bool whole_window)> bring_key_card_into_view{"bring_key_card_into_view"};
    // The usage line, and whether the phase tick and the subtitle route are built.
    Need<bool()> usage_line_built{"usage_line_built"};
    Need<void(const QString& text)> show_usage_line{"show_usage_line"};
    Need<bool()> run_settings_built{"run_settings_built"};
};

// The keys controller's run settings needs (defined in keys_controller.cpp).
const RunSettingsNeeds& run_settings_needs(const KeysController& keys);

}  // namespace vorlenta
