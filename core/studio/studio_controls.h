#pragma once
// Small pieces that the picker, dialog and editor steps share: call options with a time limit,
// forced clicks, whole-label patterns for role and text lookups, the run's cancel flag, and the
// shipped scripts run on one element.
//
// Worker thread only.

#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_text.h"
#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

playwright::CallOptions within(int milliseconds);
// A click without actionability checks, with a time limit and optionally no wait for a navigation.
playwright::ClickOptions forced_click(int timeout_ms, bool no_wait_after = false);
// "^label$" with the label's special characters escaped, ignoring case.
playwright::TextPattern exact_label(const QString& label);
// "^\s*label\s*$", ignoring case: the label alone, white space around it allowed.
playwright::TextPattern spaced_label(const QString& label);
// Buttons by role whose accessible name matches `pattern`, inside `scope` (a page or a locator).
playwright::Locator buttons_named(const PagePtr& page, const playwright::TextPattern& pattern);
playwright::Locator buttons_named(const playwright::Locator& scope, const playwright::TextPattern& pattern);

// Texts as a JSON list.
Json text_list(const QStringList& texts);

// Whether the run's cancel flag is set.
bool automation_cancelled(const StudioContext& context);

// A shipped element script (page_scripts.h) run on the one element of `target`.
Json run_element_script(const playwright::Locator& target, const QString& name, const std::optional<Json>& arg = std::nullopt,
                        std::optional<int> timeout_ms = std::nullopt);

// Visible (no wait; false on any error).
bool shown(const playwright::Locator& locator);

}  // namespace vorlenta::studio
