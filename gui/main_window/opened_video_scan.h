#pragma once
// What a run reads of the opened video's scan before it starts and between a queue's videos: the
// scan gives it from its own state.

#include "core/base/json_text.h"

namespace vorlenta {

// What the last scan of the opened video says, as a run's checks read it.
struct OpenedVideoScan {
    bool safe = false;     // the table and the full catalog passed the safe comparison
    bool loading = false;  // a scan is under way
    bool has_rows = false;
    bool source_captions_pending = false;  // Studio is still making the source captions
    Json pending_metadata_targets = Json::array();
    Json pending_metadata_deferred_targets = Json::array();
    Json pending_caption_targets = Json::array();
};

}  // namespace vorlenta
