#pragma once
// The guided four-step mode: one rule reads the window's state and decides the active step, the guide
// card's texts and the widget to use next; the sticky footer repeats that action. The rule itself is
// pure (evaluate_guidance) so that its rows can be checked one by one; the window methods that gather
// its inputs and apply its answer are defined in guidance.cpp.

#include <QString>
#include <QVariant>

#include <optional>

#include "gui/main_window/guidance_target.h"

namespace vorlenta {

// What the rule reads of the window.
struct GuidanceInputs {
    bool automation_running = false;
    bool automation_paused = false;
    bool video_batch_running = false;
    bool ui_busy = false;
    bool scan_loading = false;
    bool browser_authorized = false;
    bool browser_login_pending = false;
    bool video_open = false;         // current_video_id is not empty
    bool videos_loaded = false;      // the channel list holds videos
    int selected = 0;                // videos selected in the table
    bool current_matches = false;    // one selected video, and it is the opened one
    bool translation_scan_safe = false;
    bool resume_offered = false;     // an unfinished queue of this profile, its resume button shown and enabled
    bool on_translation_tab = false;
    bool load_videos_enabled = false;
    bool key_missing = false;        // a key the chosen routes need is not stored
    bool gemini_key_missing = false;
    bool claude_key_missing = false;
    bool start_enabled = false;
    bool start_button_folded = false;  // the start button is inside a folded section
};

// What the window gathers of the other areas for the rule.
struct GuidanceFacts {
    GuidanceInputs inputs;          // all but ui_busy, resume_offered and the key rows
    bool resume_shown = false;      // the resume button is shown and enabled
    QString active_profile_id;
};

struct GuidanceDecision {
    QString row;                // "1", "2", "3a", ... for tests and logs
    std::optional<int> step;    // the step to mark active; none leaves the bar as it is
    GuidanceTarget target = GuidanceTarget::None;
    QString title;              // Russian source texts
    QString detail;
    // A title composed with values: its template and values (title holds its Russian reading).
    QString title_template;
    QVariantHash title_values;
};

// The first row of the rule that holds. Rows 10a to 12 run after the step bar was put on step 2, so
// their step is 2 (row 11: 3).
GuidanceDecision evaluate_guidance(const GuidanceInputs& in);

}  // namespace vorlenta
