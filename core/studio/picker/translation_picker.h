#pragma once
// Studio's Add-translation picker: a one-script probe that tells whether the picker is open and
// filled, finding and clicking the Add-translation button, recognising the picker dialog, opening
// it by four escalating click paths (a script click, a dispatched click event, the Enter key, a
// forced driver click), and closing it again (a fast dismiss, a thorough close, a check that it is
// gone). Page trouble becomes a result value and a log line; only a driver failure while counting a
// selector's matches in the dialog search reaches the caller.
//
// Worker thread only.

#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_text.h"
#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr double PICKER_OPEN_WAIT_SECONDS = 2.5;
// Once a click opened the picker's shell, Studio may take seconds to fill it: its options are waited
// for this long, and the button is not clicked again (that would restart the load).
inline constexpr double PICKER_FILL_WAIT_SECONDS = 10.0;
// A video whose picker did not fill within that wait is retried on a reloaded page: from then on its
// picker's options are waited for this many times as long.
inline constexpr double PICKER_FILL_RETRY_FACTOR = 2.0;
inline constexpr double PICKER_OPEN_POLL_SECONDS = 0.08;
inline constexpr double PICKER_BUTTON_MISSING_PAUSE_SECONDS = 0.15;

const QStringList& add_translations_labels();
const QStringList& translation_picker_cancel_labels();
const QStringList& add_translations_button_selectors();

// {probe_ok, shell_open, ready, structural_options, visible_options, scrollers}; a failed probe gives
// the failed state (false, false, false, 0, 0, 0).
Json translation_picker_fast_state(const StudioContext& context, const PagePtr& page);
std::optional<playwright::Locator> find_add_translations_button(const PagePtr& page);
// "selector:<selector>", "text:<text>" or empty.
QString dom_click_add_translations_button(const StudioContext& context, const PagePtr& page);
// The element holding the picker's options, or none. Errors of counting matches reach the caller.
std::optional<playwright::Locator> visible_translation_picker_dialog(const PagePtr& page);
// True when a probe afterwards shows no shell (a failed probe counts as closed).
bool fast_dismiss_translation_picker(const StudioContext& context, const PagePtr& page, const QString& reason = {});
// The open picker, or none: after four click paths that opened nothing, or after a shell that one of
// them opened stayed without options (then `list_unfilled`, when given, is set, and the run memo
// keeps the video for the longer wait).
std::optional<playwright::Locator> open_translation_picker(const StudioContext& context, const PagePtr& page,
                                                           bool* list_unfilled = nullptr);
void close_translation_picker(const StudioContext& context, const PagePtr& page,
                              const std::optional<playwright::Locator>& dialog = std::nullopt);
bool ensure_translation_picker_closed(const StudioContext& context, const PagePtr& page);

}  // namespace vorlenta::studio
