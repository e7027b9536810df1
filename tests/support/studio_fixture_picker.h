#pragma once
// The Studio fixture site's picker-and-editor pages (tests/fixtures/studio/picker.html, picker.js):
// a video's translations page at /video/pk-<1..80>/translations with Studio's Add-translation
// picker, the language's details dialog and its title-and-description editor in the forms the query
// parameters of picker.js choose; and /__studio/picker_languages.json, the 240 languages the picker
// lists (the shipped catalog seed under English names, with French (Canada) and one option whose
// text is longer than 180 characters).

#include <QString>

namespace vorlenta::testing {

class HttpsFixtureServer;

inline constexpr int PICKER_FIXTURE_LANGUAGES = 240;

// "/video/pk-<n>/translations".
QString picker_fixture_path(int number);

void add_studio_picker_routes(HttpsFixtureServer& server);

}  // namespace vorlenta::testing
