#pragma once
// The pages of the Studio fixture site that the page readers read (tests/fixtures/studio):
//   - the channel's content list (content.html) when the server state "content" names a scenario:
//     pages, dup, missing, nochange, emptypage, disabledtarget, small, dates, dict, bench;
//   - a video's translations page (translations.html) for every scenario id of
//     TRANSLATION_SCENARIOS, and for the fixture videos "fixv..." the scenario the state
//     "fixv_translations" names (default: a table without a source-language row);
//   - a video's details page (edit.html) for the variants of EDIT_SCENARIOS and the fixture videos;
//   - subtitle downloads at /__studio/srt/{valid,empty,invalid}.srt;
//   - the Studio root, when the state "root_page" names a page (root_links.html, root_plain.html).
// While the state "signed_in" is "0" every one of these pages sends the browser to Google's sign-in
// page. Pages record what was done to them in window.fixtureActions.

#include <QString>
#include <QStringList>

namespace vorlenta::testing {

class HttpsFixtureServer;

inline const QStringList TRANSLATION_SCENARIOS{
    QStringLiteral("tr-basic"),      QStringLiteral("tr-shadow"),       QStringLiteral("tr-late"),
    QStringLiteral("tr-busy"),       QStringLiteral("tr-empty-en"),     QStringLiteral("tr-empty-ru"),
    QStringLiteral("tr-bare"),       QStringLiteral("tr-dubbing"),      QStringLiteral("tr-eta"),
    QStringLiteral("tr-generating"), QStringLiteral("tr-generating-late"), QStringLiteral("tr-trickle"),
    QStringLiteral("tr-generating-bar"),
    QStringLiteral("tr-trickle-slow"),
    QStringLiteral("tr-extra-role"), QStringLiteral("tr-header-row"),   QStringLiteral("tr-hostless"),
    QStringLiteral("tr-codes"),      QStringLiteral("tr-src-headings"), QStringLiteral("tr-src-explain"),
    QStringLiteral("tr-src-model"),  QStringLiteral("tr-cells"),        QStringLiteral("tr-find"),
    QStringLiteral("tr-find-ru"),    QStringLiteral("tr-find-mixed"),
    QStringLiteral("dl-menu-valid"), QStringLiteral("dl-menu-empty"),   QStringLiteral("dl-menu-invalid"),
    QStringLiteral("dl-editor-valid"), QStringLiteral("dl-format-valid"), QStringLiteral("dl-format-hidden"),
    QStringLiteral("dl-nocaptions"), QStringLiteral("dl-nosource")};
inline const QStringList EDIT_SCENARIOS{QStringLiteral("edit-shadow"), QStringLiteral("edit-desc-only"),
                                        QStringLiteral("edit-ru"), QStringLiteral("edit-en"),
                                        QStringLiteral("edit-none")};

// The content list's video number `n` ("fixv000007").
QString fixture_video_id(int number);

// The valid subtitles the download serves.
QByteArray fixture_valid_srt();

// Adds the routes above to the site's server.
void add_studio_reader_routes(HttpsFixtureServer& server);

}  // namespace vorlenta::testing
