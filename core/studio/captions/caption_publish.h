#pragma once
// Publishing a subtitle language in Studio's caption editor: the publish control is pressed (the
// editor's buttons, their labels, the row's own publish button, a script click) and publishing is
// proven by the row's track reading as published; Studio's false empty-subtitles warning is
// continued and the click repeated, within a budget of time, clicks and warnings.
//
// Worker thread only.

#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "core/studio/captions/caption_controls.h"
#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr double CAPTION_PUBLISH_BUDGET_SECONDS = 120.0;
inline constexpr int CAPTION_PUBLISH_MAX_CLICKS = 4;
inline constexpr int CAPTION_PUBLISH_MAX_WARNINGS = 3;
inline constexpr double CAPTION_PUBLISH_WINDOW_SECONDS = 18.0;
inline constexpr double CAPTION_PUBLISH_POLL_SECONDS = 0.25;
inline constexpr double CAPTION_PUBLISH_IDLE_SECONDS = 0.35;
// Studio may land a publication minutes after the click, and no page shows it until then. A click
// Studio took (no warning, the editor closed or no longer offering to publish) is never followed by
// a second publication of the language in the run: its track is looked for this long after the
// click, and a language whose track no page showed by then is left to the next run.
inline constexpr double CAPTION_CONFIRM_WINDOW_SECONDS = 180.0;
// From the click on, a translations page is loaded in every span of this length (a table may show a
// landed track only once loaded again): a publish loop whose click Studio took leaves its editor at
// the end of the first span, and the wait after it loads the page once in each span after it; the row
// in front is looked at every step between.
inline constexpr double CAPTION_CONFIRM_RELOAD_SECONDS = 20.0;
inline constexpr double CAPTION_CONFIRM_WAIT_STEP_SECONDS = 1.0;

inline constexpr const char* CAPTION_DRAFT_MESSAGE =
    "В Studio уже есть черновик этих субтитров: он не опубликован и не перезаписывается.";
inline constexpr const char* CAPTION_UNCONFIRMED_MESSAGE =
    "YouTube Studio ещё не подтвердил публикацию субтитров; следующий запуск проверит этот язык снова.";
// The step told while Studio holds this run's publish click of a language and its row is read for the
// track (read_own_publish_late): the wait is Studio's, up to CAPTION_CONFIRM_WINDOW_SECONDS.
inline constexpr const char* CAPTION_PUBLISH_HELD_MESSAGE =
    "YouTube Studio принял нажатие публикации; читаю строку языка, пока в ней не появятся субтитры…";
inline constexpr const char* CAPTION_UPLOAD_UNCONFIRMED_MESSAGE =
    "SRT загружен, но YouTube Studio ещё не подтвердил его публикацию; следующий запуск проверит этот язык снова.";

// What the attempts at one language in a run have done: the retries of a language whose publish
// this run started read a draft or a published track as the outcome of that publish, not as a
// track that was there before.
struct CaptionAttemptMemo {
    bool publish_started = false;
    bool draft_found = false;  // the track was there before the run, as a draft
    // A publish this run started that no freshly loaded page has shown since: the table in front
    // may not show it yet, so nothing is added or published before the page is loaded again.
    bool reread_pending = false;
    // When this run last clicked publish for the language (the context clock's monotonic reading);
    // none while no click is on its way (Studio answered every click with its empty-subtitles
    // warning, or its editor still offers to publish). Set together with reread_pending, which only
    // page loads clear: a try that may not navigate defers on reread_pending alone.
    std::optional<double> publish_clicked_at;
    // When a translations page was last loaded to read the language's row (monotonic), as far as the
    // steps that load it know.
    std::optional<double> page_loaded_at;
    // Called at every publish click, once publish_clicked_at holds it: the caller may remember the
    // click beyond its own memory. None: nothing is called.
    std::function<void()> clicked;
    // Called right before every publish click of the language is sent (the first and each later
    // one), so that the caller can keep the click, saved, before Studio may take it: a program ended
    // between the click and the `clicked` call still leaves the click behind. None: nothing is called.
    std::function<void()> clicking;
    // `clicking` failed (the click could not be kept): no click is sent, and the failure goes on to
    // the caller through every way of clicking.
    bool record_unsaved = false;
    // A publish click was sent for the language (whatever Studio made of it), and a click whose
    // sending failed part way (it may have reached Studio).
    bool publish_clicked = false;
    bool click_unsure = false;
};

// Why a publish loop ended unverified: its budget spent, Studio's empty-subtitles warnings, or a
// click Studio took that no row has shown yet, handed over to a fresh page.
enum class CaptionPublishFailure { None, Unconfirmed, EmptyWarnings, TakenNotShown };

// The editor's publish buttons and the publish labels, in the order they are tried.
const QStringList& caption_publish_selectors();
const QStringList& caption_publish_labels();

// True when publishing was verified: the language's row reads published. A closed editor counts
// only together with that reading; the row is found again by `language_name` when none is given, and
// only when neither is there does a closed editor verify alone. False on failure or cancel (the
// caller tells them apart by the cancel flag). Errors of the page waits, the warning steps and the
// stage reach the caller. When Studio keeps warning about empty subtitles past the limit, the last
// warning is closed before giving up and `*failure` says so. A loop that ends with the editor still
// offering its publish button clears the memo's click: Studio took none of them. With a memo, a click
// Studio took (its editor no longer offering to publish) that no row shows as published by
// CAPTION_CONFIRM_RELOAD_SECONDS after it ends the loop then, unverified: a fresh page is for the
// caller to read.
bool click_publish_after_auto_translate(const StudioContext& context, const PagePtr& page,
                                        const std::optional<playwright::Locator>& row, const CaptionStage& stage = {},
                                        const QString& language_name = {}, const QString& language_code = {},
                                        CaptionPublishFailure* failure = nullptr, CaptionAttemptMemo* memo = nullptr);

// After a publish loop that confirmed nothing: the editor closed (its changes discarded), the row
// read once more, and, when it still does not read published, the editor is closed and `reload`
// allows, read again on a fresh translations page. True when the track now reads published. Never
// raises for page trouble.
// A reload that happened clears the memo's reread_pending.
bool publish_confirmed_late(const StudioContext& context, const PagePtr& page, const QString& translations_url,
                            const QString& language_name, const QString& language_code, bool reload,
                            CaptionAttemptMemo* memo = nullptr);

// What the pages say of the publish this run clicked last.
enum class OwnPublishReading {
    NotClicked,   // no publish click of this run is on its way
    Shown,        // the row shows a track: the caller reads it as this run's own
    Unconfirmed,  // no page showed a track within CAPTION_CONFIRM_WINDOW_SECONDS of the click: nothing is published again
    Stopped,      // the user stopped the run during the wait
};

// Studio's wait for this run's publish click, told on `stage` (CAPTION_PUBLISH_HELD_MESSAGE, with the
// seconds left of CAPTION_CONFIRM_WINDOW_SECONDS from the click) from the moment the click is known
// taken, before any row is read for it; once per wait (not again while it is the last line told).
void tell_own_publish_wait(const StudioContext& context, const CaptionAttemptMemo& memo, const CaptionStage& stage);

// With a publish click of this run on its way and the row in front without a track: until
// CAPTION_CONFIRM_WINDOW_SECONDS have passed since the click, the row in front is looked at in
// steps (a stop ending the wait) and the translations page loaded again once in every
// CAPTION_CONFIRM_RELOAD_SECONDS from the click on (the memo's page_loaded_at says which spans had
// their load); the first page that shows the track answers. Past that time only the row in front is
// looked at. The wait is told on `stage` (tell_own_publish_wait) before the row is first read. Errors of the
// navigation and the table wait reach the caller.
OwnPublishReading read_own_publish_late(const StudioContext& context, const PagePtr& page, const QString& translations_url,
                                        const QString& language_name, const QString& language_code, CaptionAttemptMemo* memo,
                                        const CaptionStage& stage);

// Marks the memo (when there is one): this run starts a publish of the language now.
void note_publish_started(CaptionAttemptMemo* memo);

// When the memo holds a publish that no fresh page has shown yet: the translations page loaded
// again (its table not yet settled; the caller waits for its rows) and the mark cleared. Errors of
// the navigation reach the caller.
void reload_before_own_publish_reread(const StudioContext& context, const PagePtr& page, const QString& translations_url,
                                      const QString& language_name, const QString& language_code, CaptionAttemptMemo* memo);

// A row whose track exists: ("already", `already_message`) for a track that was there before the
// run (CAPTION_DRAFT_MESSAGE and the memo's draft_found for a draft; it is never overwritten); once
// this run started a publish (memo's publish_started), ("done", …) for a track that now reads
// published, else its draft opened and published again, ("failed", …) when Studio does not confirm.
std::pair<QString, QString> existing_track_outcome(const StudioContext& context, const PagePtr& page,
                                                   const playwright::Locator& row, CaptionAttemptMemo* memo,
                                                   const CaptionStage& stage, const QString& language_name,
                                                   const QString& language_code, const QString& already_message);

}  // namespace vorlenta::studio
