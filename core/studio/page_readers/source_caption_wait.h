#pragma once
// The wait for Studio's automatic source captions: when the page shows its estimate progress bar or
// the dubbing snapshot, or its settled table says the captions are being made, and while it does, a run that needs
// the source captions waits (up to 15 minutes by default), polling every 2 s, reloading the page
// every minute, telling the user every 15 s, and honouring pause and stop.
//
// Worker thread only.

#include <QString>

#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/studio/studio_context.h"
#include "core/studio/page_readers/translation_settle.h"

namespace vorlenta::studio {

inline constexpr int SOURCE_CAPTIONS_MAX_WAIT_SECONDS = 900;
inline constexpr double SOURCE_CAPTIONS_PASS_SECONDS = 2.0;
inline constexpr double SOURCE_CAPTIONS_NOTICE_SECONDS = 15.0;
inline constexpr double SOURCE_CAPTIONS_RELOAD_SECONDS = 60.0;
inline constexpr int SOURCE_CAPTIONS_RECHECK_TIMEOUT_MS = 120000;
// How long the first decision waits for the page to draw its languages section (the table reader's wait).
inline constexpr int SOURCE_CAPTIONS_SECTION_TIMEOUT_MS = SETTLE_DEFAULT_TIMEOUT_MS;

// {pending, progress_value, eta_text, has_progress, has_snapshot}; {pending: false} when the probe
// fails. Never throws.
Json source_caption_generation_state(const StudioContext& context, const PagePtr& page);

// "m:ss" of whole seconds: 75 -> "1:15", 605 -> "10:05".
QString minutes_and_seconds(long long seconds);

// (ready, cancelled): (true, false) when the captions were not being generated or finished during
// the wait, (false, true) when the user stopped the automation, (false, false) when the limit passed
// or a reload landed on Google's sign-in page. `languages` are the run's targets (only the count and
// the first record are read). Never throws for page or probe errors.
std::pair<bool, bool> wait_for_source_captions_before_automation(
    const StudioContext& context, const PagePtr& page, const QString& translations_url,
    const std::vector<Json>& languages, int max_wait_seconds = SOURCE_CAPTIONS_MAX_WAIT_SECONDS,
    const QString& progress_phase = QStringLiteral("subtitles"),
    const QString& purpose_label = QStringLiteral("субтитров"));

}  // namespace vorlenta::studio
