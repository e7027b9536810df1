#pragma once
// The metadata pages of the Studio fixture site: a video's translations page for the ids "mdfix01"
// to "mdfix60" (the picker-and-editor page of tests/fixtures/studio/picker.js), whose scenario the
// server keeps per video, so that a whole metadata run opens it at the address it builds itself;
// and the Google Translate pages under translate.google.com that a run's free Google translation
// falls back to (tests/fixtures/google_translate, their default scenario).
//
// Per video the server keeps the languages added through the picker, the texts Studio holds per
// language and every publication in order (code, texts, when it arrived). The scenario (a JSON
// object, set before the page loads):
//   rows          the table's rows before any addition, in order: {"code", "title"?, "description"?,
//                 "original"?, "name"?, "carries"?, "editor"?} (default: the English original alone); a
//                 row with a title counts as filled, and its editor opens with its title and
//                 description ("editor": "blank": with empty fields);
//                 "name" is the name the row shows in place of the language's, "carries" the code
//                 its element carries in place of its own
//   publish       ms from a publication until the table shows it (default 1200)
//   confirm_ms    {code: ms} in place of `publish` for those languages
//   never_confirm [codes] whose publications are received but never shown in the table
//   land_s        {code: seconds}: a publication of those languages shows only on a page loaded
//                 that many seconds (of the test's clock, ScopedMetadataClock; else the wall clock)
//                 after it was received; the page in front keeps showing what it showed
//   alter         {code: {"title"?, "description"?}}: Studio keeps and shows a publication of those
//                 languages with these texts added to the ends of the sent ones (the log keeps the sent)
//   cell          title (default) | state: a filled title-and-description cell shows "Published"
//                 in place of the title
//   and any query parameter of picker.js ("after", "picker", "confirm", ...), as text.
//
//     set_metadata_spec(site.server(), metadata_fixture_video(3), Json{{"publish", 300}});
//     on_metadata_published(site.server(), [&](const QString&, const QString&, int n) { if (n == 5) runner.kill_now(); });
//     ... the run publishes ...
//     metadata_publications(site.server(), metadata_fixture_video(3));   // in order

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta::testing {

class HttpsFixtureServer;

inline constexpr int METADATA_FIXTURE_VIDEOS = 60;

// "mdfix07".
QString metadata_fixture_video(int number);
void add_studio_metadata_routes(HttpsFixtureServer& server);
// The Google Translate desktop and mobile pages under translate.google.com.
void add_google_translate_routes(HttpsFixtureServer& server);

void set_metadata_spec(HttpsFixtureServer& server, const QString& video, const Json& spec);

struct MetadataPublication {
    QString code;
    QString title;
    QString description;
    qint64 received_ms = 0;  // ms since the epoch when the server recorded it
    double received_at = 0.0;  // the same on the server's clock (ScopedMetadataClock), in seconds
};

// While it lives, the server reads the time of its publications and their landing on `clock`.
class ScopedMetadataClock {
public:
    ScopedMetadataClock(HttpsFixtureServer& server, std::function<double()> clock);
    ~ScopedMetadataClock();
    ScopedMetadataClock(const ScopedMetadataClock&) = delete;
    ScopedMetadataClock& operator=(const ScopedMetadataClock&) = delete;

private:
    HttpsFixtureServer& server_;
};

// Called on the server's thread right after a publication is recorded, before the page hears back:
// the video, the language and the number of publications of that video so far. None: nothing is called.
using MetadataPublishedHook = std::function<void(const QString& video, const QString& code, int publications)>;
void on_metadata_published(HttpsFixtureServer& server, MetadataPublishedHook published);

std::vector<MetadataPublication> metadata_publications(const HttpsFixtureServer& server, const QString& video);
int metadata_publish_count(const HttpsFixtureServer& server, const QString& video, const QString& code);
// The texts Studio holds: code -> {"title", "description"} (the last publication of each language).
Json metadata_published_texts(const HttpsFixtureServer& server, const QString& video);
// The languages added through the picker, in order.
QStringList metadata_added_languages(const HttpsFixtureServer& server, const QString& video);

}  // namespace vorlenta::testing
