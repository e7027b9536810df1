#pragma once
// The publications of the opened video that Studio took before this window's last run and that no
// page has shown yet, read from the stored automation state: a title row's click whose record keeps
// its `publication_sent`, and a subtitle publish click. Each holds its language for a while: the
// next run reads the row first and may wait for it until the hold ends, so the table tells it as
// not confirmed and the guide says how long that wait may be.

#include <QDateTime>
#include <QString>

#include <vector>

#include "core/base/json_text.h"

namespace vorlenta {

struct HeldClick {
    QString row_key;      // the language's row key ("code:<folded code>", runtime_row_key)
    bool metadata = true;  // a title-and-description click; false: subtitles
    QDateTime until_utc;  // the end of the hold
};

// The clicks of the state's own video still within their hold at `now_utc`.
std::vector<HeldClick> held_clicks_of(const Json& state, const QDateTime& now_utc);

// Files each held click in `annotations` (a snapshot of runtime_annotations.h) as not confirmed,
// unless its side is filed done there.
void add_held_clicks(Json& annotations, const std::vector<HeldClick>& held);

// The text a held click's cell carries.
inline constexpr const char* HELD_CLICK_MESSAGE =
    "Studio приняла публикацию, но ещё не показала её; следующий запуск сначала проверит это в YouTube Studio.";

}  // namespace vorlenta
