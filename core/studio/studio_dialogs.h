#pragma once
// Studio's dialogs and buttons found by their visible texts in any of its interface languages: the
// visible dialog that contains a text, a language's details dialog (the visible language dialog, or
// a Studio dialog that shows the details sections), opening that dialog from the language's row, and
// the visible, enabled button with an exact label. Finders probe without waiting and visit matches
// from the last to the first.
//
// Worker thread only.

#include <QString>
#include <QStringList>

#include <optional>

#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr double LANGUAGE_DIALOG_WAIT_SECONDS = 3.0;
inline constexpr double LANGUAGE_DIALOG_POLL_SECONDS = 0.12;

// The section headings of a language's details dialog (comparison form), 25 of them.
const QStringList& language_dialog_section_markers();

// The first visible dialog, selector by selector, last match first, whose text contains
// `required_text` (any visible dialog for an empty one). Errors of counting matches reach the caller.
std::optional<playwright::Locator> visible_dialog_containing(const PagePtr& page, const QString& required_text = {});
// The visible details dialog of a language, or none; errors of the dialog search reach the caller.
std::optional<playwright::Locator> translation_language_dialog(const PagePtr& page, const QString& language_name);
// Clicks the language's name in its row (a script click, then two forced clicks per target) until
// its details dialog shows; the dialog or none. Never raises for page trouble.
std::optional<playwright::Locator> open_language_details_dialog(const StudioContext& context, const PagePtr& page,
                                                                const playwright::Locator& row,
                                                                const QString& language_name);
// A visible, enabled button whose accessible name or whole text is one of `labels`, the labels
// tried in order; none when there is none.
std::optional<playwright::Locator> visible_exact_button(const PagePtr& page, const QStringList& labels);

}  // namespace vorlenta::studio
