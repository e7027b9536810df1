#pragma once
// The one read, once the window has its browser back or a stopped run has ended, of the languages a
// run left not confirmed because the user closed the service browser, or stopped the run, before
// Studio confirmed them: each row read against the texts the run sent, the record corrected, and
// the outcome for the window.
#include <QString>

#include <functional>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/browser/browser_worker_shared.h"

namespace vorlenta {
class AutomationStateStore;
}

namespace vorlenta::metadata {

// The worker command: payload {"video_id", "languages": [{"code", "name"}]}.
inline constexpr const char* READ_UNCONFIRMED_COMMAND = "read_unconfirmed_publications";

struct LaterReadSteps {
    // Opens the video's translations page and waits for its rows.
    std::function<void(const QString& video_id)> open_translations_page;
    // Whether the language's row (or its editor) shows the title and description sent.
    std::function<bool(const QString& name, const QString& code, const QString& title, const QString& description)> row_shows_texts;
    // Whether the page is gone: a row it no longer shows is then no answer.
    std::function<bool()> page_gone;
    // Takes the outcome {"video_id", "languages": [{"code", "name", "status", "message", "read"}]}:
    // each language asked for, "done" when its row showed the texts, "cut_off" when it showed none of
    // them past the click's hold ("stopped" for a language filed so after a stop), "unconfirmed" when
    // it could not be read, did not show them yet within the hold, or the record no longer files it
    // so; "read" tells which: "published", "not_published", "not_shown_yet" or "unread".
    std::function<void(const Json& outcome)> report;
    // How long after its click a publication is held: a row that does not show the texts within it
    // leaves the language not confirmed, for a later read or the next command.
    double publication_hold_seconds = browser::METADATA_PUBLISH_HOLD_SECONDS;
};

// Reads the rows, files what they showed in the video's state (saved when it changed), reports the
// outcome, and then lets a closed browser or driver leave as the command's failure.
void read_unconfirmed_publications(AutomationStateStore& store, const Json& payload, const LaterReadSteps& steps, Clock& clock);

}  // namespace vorlenta::metadata
