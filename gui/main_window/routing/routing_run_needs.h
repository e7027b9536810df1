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
    std::function<bool()> automation_running;
    std::function<bool()> video_batch_running;
    std::function<std::optional<Json>()> batch_language_selection;
    std::function<std::optional<Json>()> batch_phase_language_selection;
    // The phase ticks, the start button and the language choice of the run settings.
    std::function<bool()> metadata_ticked;
    std::function<bool()> captions_ticked;
    std::function<bool()> start_button_built;
    std::function<void(const QString& text)> show_start_text;
    std::function<void(std::size_t count)> show_start_text_for_videos;
    std::function<void(bool enabled)> enable_start;
    std::function<bool()> language_choice_built;
    // The translation profile combo: built, and its choice.
    std::function<bool()> translation_profile_built;
    std::function<QString()> translation_profile;
};

}  // namespace vorlenta
