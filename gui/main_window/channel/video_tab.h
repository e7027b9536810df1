#pragma once
// The page sizes of the video table. The tab widget and the upper half of the video tab (channel
// header, list controls, extra catalog tools, the selection bar, the video table and the paging bar)
// are built by SessionController::build_video_tab (video_tab.cpp).

#include <array>

#include "core/base/json_text.h"

namespace vorlenta {

// The page sizes offered, in order.
inline constexpr std::array<int, 5> VIDEO_PAGE_SIZES{30, 50, 100, 200, 300};
// The page size the combo starts on: the stored value read as a whole number when it is one of the
// offered sizes, else 30 (the stored value itself is left alone).
int initial_video_page_size(const Json& stored);

}  // namespace vorlenta
