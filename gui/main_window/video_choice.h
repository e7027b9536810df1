#pragma once
// The channel's choice of videos as the run's queue controls read it: plain facts, taken once per
// refresh of the controls.

#include <functional>

namespace vorlenta {

// The text of the offer to resume a stored queue, with {video} and {videos}: the run's resume button
// reads it, and the channel's selection hint names that button by it.
inline constexpr char RESUME_BATCH_TEMPLATE[] = "Продолжить очередь ({video}/{videos})";

struct VideoChoice {
    int selected = 0;           // the videos chosen for a queue
    bool loaded = false;        // the video list holds videos
    bool signed_in = false;     // the sign-in to Studio is confirmed
    bool busy = false;          // the busy display is shown
    bool scan_loading = false;  // a video's scan is under way
    // Whether the stores hold every key the chosen routes need; asked only when everything else lets
    // a queue start.
    std::function<bool()> keys_present;
};

}  // namespace vorlenta
