#pragma once
// The caption pages of the Studio fixture site (tests/fixtures/studio/captions.html): a video's
// translations page for the ids "capfix01" to "capfix90", its scenario in the "spec" query
// parameter (see captions.js), and its details page (the usual edit.html: "Title of capfix07").
// The server keeps, per video and language, the track Studio holds ("published" or "draft"), the
// bytes uploaded and the number of publications; tests read them here and may set a track before
// the page loads. With the scenario's "metadata" set, it keeps the published titles and
// descriptions per language as well.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include "core/base/json_text.h"

namespace vorlenta::testing {

class HttpsFixtureServer;

// "capfix07".
QString caption_fixture_video(int number);
void add_studio_caption_routes(HttpsFixtureServer& server);
// Calls `published` on the server's thread right after a publication is recorded (before the page
// hears back); none: nothing is called.
void on_caption_published(HttpsFixtureServer& server, std::function<void(const QString& video, const QString& code)> published);

// While it lives, the server's pending publications (scenario editor "result": "late" with
// "landS") land on this clock: `landS` seconds of it after their request, whether the page that made
// it is still there or was loaded again; a page asks the server every 0.15 s and shows what landed
// (unless "stale"). The clock is read on the server's thread.
class ScopedCaptionClock {
public:
    ScopedCaptionClock(HttpsFixtureServer& server, std::function<double()> clock);
    ~ScopedCaptionClock();
    ScopedCaptionClock(const ScopedCaptionClock&) = delete;
    ScopedCaptionClock& operator=(const ScopedCaptionClock&) = delete;

private:
    HttpsFixtureServer& server_;
};
// Calls `requested` on the server's thread right after a late publication's request is recorded
// (before the page hears back); none: nothing is called.
void on_caption_publication_requested(HttpsFixtureServer& server,
                                      std::function<void(const QString& video, const QString& code)> requested);
// How many late publications the pages requested for the language, and when (on the clock above;
// -1 without one).
int caption_publication_requests(const HttpsFixtureServer& server, const QString& video, const QString& code);
QList<double> caption_publication_request_times(const HttpsFixtureServer& server, const QString& video, const QString& code);

QString caption_track(const HttpsFixtureServer& server, const QString& video, const QString& code);
void set_caption_track(HttpsFixtureServer& server, const QString& video, const QString& code, const QString& state);
QByteArray caption_uploaded(const HttpsFixtureServer& server, const QString& video, const QString& code);
// The scenario a page of the video gets when its address carries none.
void set_caption_spec(HttpsFixtureServer& server, const QString& video, const Json& spec);
int caption_publish_count(const HttpsFixtureServer& server, const QString& video, const QString& code);
// Calls `serving` on the server's thread before each translations page of the video is answered,
// with the number that load will have (a hook that waits holds the page's navigation); none: nothing.
void on_caption_page_serving(HttpsFixtureServer& server, const QString& video, std::function<void(int load)> serving);
// How many times a translations page of the video was served (the page knows its number as
// window.CAPTION_LOAD).
int caption_page_loads(const HttpsFixtureServer& server, const QString& video);

// Titles and descriptions (scenario "metadata": true). Calls `published` on the server's thread
// right after a publication of a language's texts is recorded (before the page hears back).
void on_caption_metadata_published(HttpsFixtureServer& server,
                                   std::function<void(const QString& video, const QString& code)> published);
// The title Studio shows for the language ("" when none was published).
QString caption_metadata_title(const HttpsFixtureServer& server, const QString& video, const QString& code);
int caption_metadata_publish_count(const HttpsFixtureServer& server, const QString& video, const QString& code);
// Studio takes the language's texts but the table never shows them until the video's first subtitle
// publication (a run's first pass over titles never sees them confirmed); the withheld attempts are
// counted.
void withhold_caption_metadata_until_captions(HttpsFixtureServer& server, const QString& video, const QString& code);
int caption_metadata_withheld_count(const HttpsFixtureServer& server, const QString& video, const QString& code);

}  // namespace vorlenta::testing
