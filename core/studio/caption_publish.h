#pragma once
// Publishing a subtitle language in Studio's caption editor: the publish control is pressed (the
// editor's buttons, their labels, the row's own publish button, a script click) and publishing is
// proven by the row's track reading as published; Studio's false empty-subtitles warning is
// continued and the click repeated, within a budget of time, clicks and warnings.
//
// Worker thread only.

#include <QString>

#include <optional>

#include "core/studio/caption_controls.h"
#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr double CAPTION_PUBLISH_BUDGET_SECONDS = 120.0;
inline constexpr int CAPTION_PUBLISH_MAX_CLICKS = 4;
inline constexpr int CAPTION_PUBLISH_MAX_WARNINGS = 3;
inline constexpr double CAPTION_PUBLISH_WINDOW_SECONDS = 18.0;
inline constexpr double CAPTION_PUBLISH_POLL_SECONDS = 0.25;
inline constexpr double CAPTION_PUBLISH_IDLE_SECONDS = 0.35;

// The editor's publish buttons and the publish labels, in the order they are tried.
const QStringList& caption_publish_selectors();
const QStringList& caption_publish_labels();

// True when publishing was verified: the language's row reads published. A closed editor counts
// only together with that reading; the row is found again by `language_name` when none is given, and
// only when neither is there does a closed editor verify alone. False on failure or cancel (the
// caller tells them apart by the cancel flag). Errors of the page waits, the warning steps and the
// stage reach the caller.
bool click_publish_after_auto_translate(const StudioContext& context, const PagePtr& page,
                                        const std::optional<playwright::Locator>& row, const CaptionStage& stage = {},
                                        const QString& language_name = {}, const QString& language_code = {});

}  // namespace vorlenta::studio
