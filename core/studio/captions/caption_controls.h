#pragma once
// The controls of one subtitle language on a video's translations page: the row's subtitle cell
// (existing track, a single add control, or neither), the add control of uploaded subtitles inside
// the language's details dialog and closing that dialog; the caption editor modal (shown, closed
// whatever it asks), whether a row's track reads as published, and Studio's false warning that the
// subtitles are empty, which is continued so the caller can publish again.
//
// Worker thread only. Every query on the page is guarded one by one unless a function says otherwise.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

// The progress reporter of one language's caption work: takes one message; and Studio's hold of this
// run's publish click while the language's row is read, told with the seconds the hold has left (a
// reporter made of one function tells that as a plain message).
class CaptionStage {
public:
    using Tell = std::function<void(const QString& message)>;
    using TellWait = std::function<void(const QString& message, double seconds_left)>;

    CaptionStage() = default;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CaptionStage> &&
                                                      std::is_invocable_v<F&, const QString&>>>
    CaptionStage(F tell) : tell_(std::move(tell)) {}
    CaptionStage(Tell tell, TellWait tell_wait) : tell_(std::move(tell)), tell_wait_(std::move(tell_wait)) {}

    void operator()(const QString& message) const {
        *waiting_ = false;
        if (tell_) tell_(message);
    }
    void studio_wait(const QString& message, double seconds_left) const {
        if (tell_wait_) {
            tell_wait_(message, seconds_left);
            *waiting_ = true;
        } else {
            (*this)(message);
        }
    }
    // Whether the last line this reporter (or a copy of it) told was Studio's wait.
    bool telling_studio_wait() const { return *waiting_; }
    explicit operator bool() const { return static_cast<bool>(tell_); }

private:
    Tell tell_;
    TellWait tell_wait_;
    std::shared_ptr<bool> waiting_ = std::make_shared<bool>(false);
};

inline constexpr int CAPTION_ADD_LABEL_LEVELS = 8;
inline constexpr double CAPTION_ADD_BUTTON_WAIT_SECONDS = 25.0;
inline constexpr double CAPTION_ADD_BUTTON_POLL_SECONDS = 0.25;
inline constexpr double WARNING_DISMISS_SECONDS = 6.0;
inline constexpr double WARNING_DISMISS_STEP_SECONDS = 0.15;
inline constexpr double WARNING_SETTLE_SECONDS = 0.45;

// A reporter that emits a "working" progress record of phase "subtitles" for the language; with
// `only_numbered`, only when both `current` and `total` are non-zero.
CaptionStage caption_stage(const StudioContext& context, const QString& code, const QString& name, int current, int total,
                           bool only_numbered = false);

// ---- lists, in the order they are tried ----
// The 29 words of a cell that shows an existing track (comparison form, substrings).
const QStringList& caption_status_words();
// Words of a cell whose track is only a draft, and of one that reads published.
const QStringList& caption_draft_words();
const QStringList& caption_published_words();
const QStringList& caption_continue_labels();
// The confirmation of leaving the editor without saving, and the warning's own way out.
const QStringList& caption_discard_labels();
const QStringList& caption_warning_cancel_labels();

// ---- subtitle cell and details dialog ----
// ("exists", cell), ("add", the one control), ("unknown", cell) or ("unknown", none). A draft is
// "exists": it is never overwritten. Errors of the element counts reach the caller.
std::pair<QString, std::optional<playwright::Locator>> captions_cell_state(const StudioContext& context,
                                                                          const playwright::Locator& row);
// True only when the video has no subtitle track, its source's included, for Studio to translate:
// the table shows rows and every one of them offers just an add control in its subtitle cell, or it
// has no row at all and says so itself (Studio's explicit empty state, nothing pending for the
// source captions). A cell it cannot read, or a table without rows that says nothing, makes it
// false. Never raises.
bool table_shows_no_subtitle_track(const StudioContext& context, const PagePtr& page);
// Whether the language's row is in the table and its subtitle cell shows a track. Never raises.
bool language_row_shows_track(const StudioContext& context, const PagePtr& page, const QString& language_name,
                              const QString& language_code);
// The subtitle step's own words for a language whose row could not be had (a status of the row
// step that is neither a row nor an opened dialog): a stop stays the stop message, everything else
// says what failed for the subtitles, never the row step's raw status.
QString caption_row_failure_text(const QString& row_status);
// The first visible, enabled add control of the uploaded-subtitles section, or none; no waiting and
// no error reaches the caller.
std::optional<playwright::Locator> find_subtitles_add_button(const StudioContext& context,
                                                             const playwright::Locator& dialog);
// Searches for the add control every 0.25 s for up to 25 s. With `stop_on_cancel`, a set cancel
// flag ends the search before the next try and sets `*cancelled`.
std::optional<playwright::Locator> wait_subtitles_add_button(const StudioContext& context, const playwright::Locator& dialog,
                                                             bool stop_on_cancel = false, bool* cancelled = nullptr);
// Clicks the open details dialog's close control, else presses Escape; false when no dialog was
// found or the key press failed. Errors of the dialog lookup reach the caller.
bool close_language_details_dialog(const StudioContext& context, const PagePtr& page, const QString& language_name = {});

// ---- caption editor ----
bool caption_editor_is_visible(const PagePtr& page);
// Whether the row's track reads as published: the cell shows an existing track, a published word
// and no draft word. Any error gives false.
bool caption_row_is_published(const StudioContext& context, const playwright::Locator& row);
// Whether the row's track is there but only as a draft. Any error gives false.
bool caption_row_is_draft(const StudioContext& context, const playwright::Locator& row);
// Close button, Escape, then the last visible discard confirmation (the first of the discard labels
// that is shown); never reports.
void close_caption_editor(const StudioContext& context, const PagePtr& page);
// The warning (its dialog, its text, or the page body for a bare Continue button), or none.
std::optional<playwright::Locator> find_empty_subtitles_warning(const StudioContext& context, const PagePtr& page);
// Presses Continue on the warning and waits up to 6 s for it to go; true when the caller should
// publish again, false with no warning, no clickable Continue, or a cancel during the wait.
bool continue_after_empty_subtitles_warning(const StudioContext& context, const PagePtr& page,
                                            const CaptionStage& stage = {});
// Closes the warning without continuing (its cancel or close control, else Escape), so that the
// editor beneath it can be closed and the language tried again; true when no warning is left.
bool dismiss_empty_subtitles_warning(const StudioContext& context, const PagePtr& page);

}  // namespace vorlenta::studio
