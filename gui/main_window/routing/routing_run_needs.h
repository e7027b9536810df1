#pragma once
// What the routing area asks of the run area: whether a run or a queue is going on, the language
// rules a running queue froze, the phase ticks, the start button, the language choice and the
// translation profile of the run settings. The routing controller holds them (its needs) and hands
// them to its collaborators, so that they include no controller.

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

#include "core/base/json_text.h"
#include "gui/main_window/area_needs.h"

namespace vorlenta {

struct RoutingRunNeeds {
    // Whether a run of one video or a queue is going on; the rules a running queue froze.
    Need<bool()> automation_running{"automation_running"};
    Need<bool()> video_batch_running{"video_batch_running"};
    Need<std::optional<Json>()> batch_language_selection{"batch_language_selection"};
    Need<std::optional<Json>()> batch_phase_language_selection{"batch_phase_language_selection"};
    // The phase ticks, the start button and the language choice of the run settings.
    Need<bool()> metadata_ticked{"metadata_ticked"};
    Need<bool()> captions_ticked{"captions_ticked"};
    Need<bool()> start_button_built{"start_button_built"};
    Need<void(const QString& text)> show_start_text{"show_start_text"};
    Need<void(std::size_t count)> show_start_text_for_videos{"show_start_text_for_videos"};
    Need<void(bool enabled)> enable_start{"enable_start"};
    Need<bool()> language_choice_built{"language_choice_built"};
    // The translation profile combo: built, its choice (empty before it is built) and its visible text
    // (none before it is built), for the routing's help texts and explanations.
    Need<bool()> translation_profile_built{"translation_profile_built"};
    Need<QString()> translation_profile{"translation_profile"};
    Need<std::optional<QString>()> translation_profile_text{"translation_profile_text"};
    // The subtitle route combo: its choice (empty before it is built) and its visible text (none
    // before it is built), for the help text of the subtitle route.
    Need<QString()> subtitle_route{"subtitle_route"};
    Need<std::optional<QString>()> subtitle_route_text{"subtitle_route_text"};
    // A preset or relabel shows its profile and subtitle route in the run's combos, without their
    // change handlers.
    Need<void(const QString& profile)> show_translation_profile{"show_translation_profile"};
    Need<void(const QString& route)> show_subtitle_route{"show_subtitle_route"};
};

}  // namespace vorlenta
