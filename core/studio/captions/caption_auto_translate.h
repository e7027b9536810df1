#pragma once
// One subtitle language through Studio's own auto-translation: the language's row ensured, its
// subtitle editor opened (from the row's add control, else through its details dialog), Studio's
// auto-translate pressed under the caption stall watchdog, the track published, and what was opened
// closed again.
//
// Worker thread only.

#include <QString>

#include <utility>

#include "core/studio/captions/caption_publish.h"
#include "core/studio/studio_context.h"

namespace vorlenta::studio {

struct AutoTranslateOptions {
    bool allow_page_navigation = true;
    int table_timeout_ms = 60000;
    // Shared by the attempts at one language in a run; none: every attempt stands alone.
    CaptionAttemptMemo* memo = nullptr;
};

// A try that may not navigate found the language without a track while a publish this run started
// is still to be read on a fresh page: it did nothing, and the caller loads the page again.
inline constexpr const char* CAPTION_REREAD_STATUS = "reread";

// ("done" | "already" | "unavailable" | "failed" | "stopped" | CAPTION_REREAD_STATUS, message). A
// language whose publish click of this run Studio took is never published again: its track is looked
// for until CAPTION_CONFIRM_WINDOW_SECONDS after the click, then it fails with
// CAPTION_UNCONFIRMED_MESSAGE.
// Errors of the page and of the services called reach the caller, through the watchdog's disarm
// once it is armed.
std::pair<QString, QString> translate_one_caption(const StudioContext& context, const PagePtr& page,
                                                  const QString& translations_url, const QString& language_code,
                                                  const QString& language_name, int current = 0, int total = 0,
                                                  AutoTranslateOptions options = {});

}  // namespace vorlenta::studio
