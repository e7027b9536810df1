/*
 * Serves a metadata page per fixture video and records the titles and descriptions published from
 * it, and also serves canned translation pages on their own host. Everything recorded is JSON text
 * in the server's state under "md:" keys. A publish request alters the sent texts as the scenario
 * says, appends them to the video's log, updates the current texts and then calls the test's hook.
 * A page load reads scenario, texts and log again, and the clock decides which publications of a
 * delayed language it already shows.
 */
#include "tests/support/studio_fixture_metadata.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <map>
#include <mutex>

#include "core/base/json_text.h"
#include "core/base/text_utils.h"
#include "tests/support/https_fixture_server.h"
#include "support/test_paths.h"

namespace vorlenta::testing {

namespace {

// For example "md:log:mdfix07". There is no language in the name; languages are keys or fields
// inside the JSON value.
QString key(const char* what, const QString& video) { return QStringLiteral("md:%1:%2").arg(QLatin1String(what), video); }

// Blank or unreadable text gives the fallback, but valid JSON of another type comes through, so
// callers that need an object check for one.
Json stored_json(const HttpsFixtureServer& server, const QString& name, const Json& fallback) {
    const QString text = server.state(name);
    if (text.trimmed().isEmpty()) return fallback;
    try {
        return parse_json_utf8(to_utf8(text));
    } catch (const std::exception&) {
        return fallback;
    }
}

// Returns the text unparsed, to be put straight into the page; only blank text is replaced.
QString stored_text(const HttpsFixtureServer& server, const QString& name, const char* fallback) {
    const QString text = server.state(name);
    return text.trimmed().isEmpty() ? QString::fromLatin1(fallback) : text;
}

// Publications of every video arrive one at a time, but the log is read, extended and written back.
std::mutex& log_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The clock a test gave a server (ScopedMetadataClock); read on the server's thread.
std::mutex& clocks_mutex() {
    static std::mutex mutex;
    return mutex;
}
// The caller must hold clocks_mutex.
std::map<const HttpsFixtureServer*, std::function<double()>>& clocks() {
    static std::map<const HttpsFixtureServer*, std::function<double()>> map;
    return map;
}

// Seconds on the test's clock, or on the wall clock where the test gave none.
double clock_now(const HttpsFixtureServer& server) {
    std::function<double()> clock;
    {
        std::lock_guard lock(clocks_mutex());
        const auto found = clocks().find(&server);
        if (found != clocks().end()) clock = found->second;
    }
    // Called with the lock released. Times are compared with those in the log, so both must come
    // from one clock: an entry logged on the wall clock, far above a test clock that starts near
    // 0, would not land on it.
    return clock ? clock() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The texts the table shows: a language of the scenario's `land_s` shows the last of its
// publications that has landed (received that many seconds ago), or none.
QString shown_publications(const HttpsFixtureServer& server, const QString& video, const Json& spec) {
    const QString held_text = stored_text(server, key("published", video), "{}");
    const auto land = spec.find("land_s");
    if (land == spec.end() || !land->is_object() || land->empty()) return held_text;
    Json held = stored_json(server, key("published", video), Json::object());
    if (!held.is_object()) held = Json::object();
    const double now = clock_now(server);
    for (const auto& [code, seconds] : land->items()) {
        // The text stored at publication is dropped first, then the log is replayed in order so
        // that the last landed entry wins. With a delay of 5 and entries received at 10 and 14,
        // the page shows none at 12, the first at 16 and the second from 19 on.
        held.erase(code);
        for (const Json& entry : stored_json(server, key("log", video), Json::array())) {
            if (entry.value("code", std::string()) != code || now < entry.value("received_at", 0.0) + seconds.get<double>()) continue;
            // "kept" carries the altered texts; an entry without it falls back to the texts as
            // sent.
            held[code] = entry.contains("kept") ? entry.at("kept")
                                                : Json{{"title", entry.value("title", std::string())},
                                                       {"description", entry.value("description", std::string())}};
        }
    }
    return from_utf8(dump_json(held, JsonStyle::Compact));
}

// The texts Studio keeps of a publication of `code`: the sent ones with the scenario's `alter` ends
// added.
Json texts_studio_keeps(const HttpsFixtureServer& server, const QString& video, const QString& code, const Json& sent) {
    const Json spec = stored_json(server, QStringLiteral("md:spec:") + video, Json::object());
    const auto alter = spec.is_object() ? spec.find("alter") : spec.end();
    if (alter == spec.end() || !alter->is_object() || !alter->contains(to_utf8(code))) return sent;
    const Json& ends = alter->at(to_utf8(code));
    // With {"de": {"title": "!"}} as alter, a sent "Hallo" is kept as "Hallo!" and the description
    // stays as it was.
    return Json{{"title", sent.at("title").get<std::string>() + ends.value("title", std::string())},
                {"description", sent.at("description").get<std::string>() + ends.value("description", std::string())}};
}

FixtureResponse metadata_page(const HttpsFixtureServer& server, const FixtureRequest& request) {
    QFile file(vorlenta::testing::fixtures_path("/studio/picker.html"));
    if (!file.open(QIODevice::ReadOnly)) return FixtureResponse::html(QStringLiteral("<h1>Missing fixture</h1>"), 500);
    const QString video = request.path.section(u'/', 2, 2);
    Json spec = stored_json(server, QStringLiteral("md:spec:") + video, Json::object());
    // The key writes below would throw on an array or a plain value.
    if (!spec.is_object()) spec = Json::object();
    spec["video"] = to_utf8(video);
    // Without rows of its own, a scenario gets one original row in English.
    if (!spec.contains("rows")) spec["rows"] = Json::array({Json{{"code", "en"}, {"original", true}}});
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("{{state:pk_added}}"), stored_text(server, key("added", video), "[]"));
    text.replace(QStringLiteral("{{state:pk_published}}"), shown_publications(server, video, spec));
    text.replace(QStringLiteral("{{state:pk_lost}}"), stored_text(server, key("lost", video), "[]"));
    // Inside a script element: "</" must not end it early.
    text.replace(QStringLiteral("{{metadata_spec}}"), from_utf8(dump_json(spec, JsonStyle::Compact)).replace(QStringLiteral("</"), QStringLiteral("<\\/")));
    return FixtureResponse::html(text);
}

FixtureResponse google_translate_file(const QString& name) {
    QFile file(QDir(vorlenta::testing::fixtures_path("/google_translate")).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return FixtureResponse::html(QStringLiteral("<h1>Not found</h1>"), 404);
    QString text = QString::fromUtf8(file.readAll());
    // The pages' scenario placeholders read as unset: their default behaviour.
    text.replace(make_regex(QStringLiteral("\\{\\{state:[^}]*\\}\\}")), QString());
    FixtureResponse response = FixtureResponse::html(text);
    if (name.endsWith(QLatin1String(".js"))) response.content_type = "text/javascript; charset=utf-8";
    return response;
}

}  // namespace

QString metadata_fixture_video(int number) { return QStringLiteral("mdfix%1").arg(number, 2, 10, QLatin1Char('0')); }

void add_studio_metadata_routes(HttpsFixtureServer& server) {
    HttpsFixtureServer* site = &server;
    for (int number = 1; number <= METADATA_FIXTURE_VIDEOS; ++number)
        server.route(QStringLiteral("/video/%1/translations").arg(metadata_fixture_video(number)),
                     [site](const FixtureRequest& request) { return metadata_page(*site, request); }, QStringLiteral("studio.youtube.com"));
    on_metadata_published(server, {});
}

// Paths as common as "/" and "/m" are bound to the host, so they do not answer for other hosts.
void add_google_translate_routes(HttpsFixtureServer& server) {
    const QString host = QStringLiteral("translate.google.com");
    server.route(QStringLiteral("/"), [](const FixtureRequest&) { return google_translate_file(QStringLiteral("desktop.html")); }, host);
    server.route(QStringLiteral("/m"), [](const FixtureRequest&) { return google_translate_file(QStringLiteral("mobile.html")); }, host);
    server.route(QStringLiteral("/static/fixture_translate.js"),
                 [](const FixtureRequest&) { return google_translate_file(QStringLiteral("static/fixture_translate.js")); }, host);
}

// Read anew at each page load and publication, so a change shows at the next one; texts already
// kept are not altered again.
void set_metadata_spec(HttpsFixtureServer& server, const QString& video, const Json& spec) {
    server.set_state(QStringLiteral("md:spec:") + video, from_utf8(dump_json(spec, JsonStyle::Compact)));
}

// The hook lives in the route's closure, so each call registers the publish route again.
void on_metadata_published(HttpsFixtureServer& server, MetadataPublishedHook published) {
    HttpsFixtureServer* site = &server;
    server.route(QStringLiteral("/__studio/metadata/publish"), [site, published](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        Json body = Json::object();
        try {
            body = parse_json_utf8(request.body.toStdString());
        } catch (const std::exception&) {
            // A body that is no JSON is refused before the lock, so it leaves no log entry and
            // calls no hook.
            return FixtureResponse::json(R"({"error":"expected a JSON object"})", 400);
        }
        const Json sent{{"title", body.value("title", std::string())}, {"description", body.value("description", std::string())}};
        const Json texts = texts_studio_keeps(*site, video, code, sent);
        int publications = 0;
        {
            // Covers reading and writing back both texts, as two requests at once would otherwise
            // lose an entry. The test's clock is read under it and must not wait for another
            // publication.
            std::lock_guard lock(log_mutex());
            Json log = stored_json(*site, key("log", video), Json::array());
            log.push_back(Json{{"code", to_utf8(code)},
                               {"title", sent.at("title")},
                               {"description", sent.at("description")},
                               {"kept", texts},
                               {"received_ms", QDateTime::currentMSecsSinceEpoch()},
                               {"received_at", clock_now(*site)}});
            // Counts all languages of the video, this one included, unlike metadata_publish_count.
            publications = static_cast<int>(log.size());
            Json held = stored_json(*site, key("published", video), Json::object());
            // Holds one text per language, the latest; the log keeps all.
            held[to_utf8(code)] = texts;
            site->set_state(key("published", video), from_utf8(dump_json(held, JsonStyle::Compact)));
            site->set_state(key("log", video), from_utf8(dump_json(log, JsonStyle::Compact)));
        }
        // The page's reply waits for the hook, which already finds the log and texts written and
        // log_mutex released.
        if (published) published(video, code, publications);
        return FixtureResponse::json("{}");
    });
}

ScopedMetadataClock::ScopedMetadataClock(HttpsFixtureServer& server, std::function<double()> clock) : server_(server) {
    std::lock_guard lock(clocks_mutex());
    clocks()[&server_] = std::move(clock);
}

// The server falls back to the wall clock; a request under way may still call its copy, so what
// the clock captured has to outlive that request.
ScopedMetadataClock::~ScopedMetadataClock() {
    std::lock_guard lock(clocks_mutex());
    clocks().erase(&server_);
}

std::vector<MetadataPublication> metadata_publications(const HttpsFixtureServer& server, const QString& video) {
    std::vector<MetadataPublication> found;
    // Oldest first, as logged. The texts are those sent, without the scenario's added ends.
    for (const Json& entry : stored_json(server, key("log", video), Json::array()))
        found.push_back(MetadataPublication{from_utf8(entry.value("code", std::string())), from_utf8(entry.value("title", std::string())),
                                            from_utf8(entry.value("description", std::string())),
                                            entry.value("received_ms", static_cast<qint64>(0)), entry.value("received_at", 0.0)});
    return found;
}

int metadata_publish_count(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    int count = 0;
    for (const MetadataPublication& publication : metadata_publications(server, video)) count += publication.code == code ? 1 : 0;
    return count;
}

// The latest texts as kept, added ends included, even where a delay still hides them from the
// page.
Json metadata_published_texts(const HttpsFixtureServer& server, const QString& video) {
    return stored_json(server, key("published", video), Json::object());
}

QStringList metadata_added_languages(const HttpsFixtureServer& server, const QString& video) {
    QStringList codes;
    // Entries that are no strings are skipped.
    for (const Json& code : stored_json(server, key("added", video), Json::array()))
        if (code.is_string()) codes << from_utf8(code.get<std::string>());
    return codes;
}

}  // namespace vorlenta::testing
