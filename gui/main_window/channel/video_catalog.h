#pragma once
// The video catalog of the window: the widget-free pieces of paging and filtering (page size, the
// rows a filter matches, the page maths and the label texts). The window's slots that apply them to
// the video table are SessionController methods in video_catalog.cpp.

#include <QString>

#include <vector>

#include "core/base/json_text.h"
#include "core/studio/videos/video_item.h"

namespace vorlenta {

inline constexpr int MIN_VIDEO_PAGE_SIZE = 30;
inline constexpr int MAX_VIDEO_PAGE_SIZE = 300;

// A stored or chosen page size: missing, empty, zero or unreadable is 30; clamped to 30..300.
int clamp_video_page_size(const Json& value);

// The rows of `videos` (ascending) whose "index title video_id source" contains `query`, both with
// full case folding; the query's surrounding white space is ignored. An empty query matches all.
std::vector<int> matching_video_rows(const std::vector<VideoItem>& videos, const QString& query);

// One page of `match_count` matches cut in pages of `size`.
struct VideoPage {
    int page = 1;        // the current page, clamped into 1..page_count
    int page_count = 1;  // at least 1
    int first = 0;       // the position in the matches of the page's first entry
    int shown_from = 0;  // 1-based, 0 when nothing matches
    int shown_to = 0;
};
VideoPage video_page(int match_count, int size, int requested_page);

// The records of a delivered list: elements that are no records or carry no video id are left out.
std::vector<VideoItem> videos_from_json(const Json& videos);

// "Страница p/n · показано a–b" with " · найдено m из k" or " · загружено k", and " · весь канал
// загружен" for a complete catalog.
QString video_page_label_text(const VideoPage& page, int match_count, int loaded_count, bool complete);
// "Сейчас загружено: k", with " · весь канал" for a complete catalog.
QString loaded_video_count_template(bool complete);

}  // namespace vorlenta
