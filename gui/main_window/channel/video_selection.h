#pragma once
// The ordered selection of videos in the window: the widget-free pieces (the rows a selection lists,
// the selection hint's three forms, the resume button's text and whether a stored queue belongs to
// the active profile). The window's slots are SessionController methods in video_selection.cpp.

#include <QItemSelection>
#include <QString>
#include <QVariantHash>

#include <vector>

#include "core/base/json_text.h"

namespace vorlenta {

// The distinct rows of `selection`, range by range and within a range from the top, each at its
// first occurrence.
std::vector<int> rows_from(const QItemSelection& selection);

// The selection hint for `count` selected videos: a Russian template with the value {n}.
QString video_selection_hint_template(int count);

// The values of the offer to resume a stored queue: {video} = min(next_index + 1, N) and {videos} = N;
// an unreadable or negative next index counts as 0, missing videos as none.
QVariantHash resume_batch_button_values(const Json& batch);

// Whether the stored unfinished queue `batch` (empty: none) belongs to `profile_id`; a queue without
// a profile belongs to every profile.
bool batch_matches_profile(const Json& batch, const QString& profile_id);

}  // namespace vorlenta
