/*
 * Serves caption pages for a set of video ids and plays Studio's side of uploads, publications and
 * title texts, all kept as text in the server's state under "cap:" keys. A page load fills the
 * fixture with that state; the page's later requests change it, and the public functions read it
 * back. A publication is recorded at once, or queued as pending until a test clock reaches its
 * time or a land request comes. Caption hooks and clocks sit in a separate map per server address.
 * add_studio_caption_routes clears that entry, so it must run before they are set.
 */
#include "tests/support/studio_fixture_captions.h"

#include <QDir>
#include <QFile>

#include <map>
#include <mutex>

#include "core/base/json_text.h"
#include "tests/support/https_fixture_server.h"
#include "support/test_paths.h"

namespace vorlenta::testing {

namespace {

// For example "cap:track:capfix07:de". The code comes last because two loops below find a video's
// entries by prefix and take the rest of the name as the code.
QString key(const char* what, const QString& video, const QString& code) {
    return QStringLiteral("cap:%1:%2:%3").arg(QLatin1String(what), video, code);
}

// What a test gave the server beyond its state: the hook on publications and the clock on which
// pending publications land. Guarded by its own lock, as are the pending publications' lists.
struct CaptionHooks {
    std::function<void(const QString&, const QString&)> published;
    std::function<void(const QString&, const QString&)> requested;
    std::function<double()> clock;
};
std::mutex& hooks_lock() {
    static std::mutex lock;
    return lock;
}
// The caller must hold hooks_lock. The key is the server's address and entries are not removed
// with the server, which is why adding the routes resets the entry.
std::map<const HttpsFixtureServer*, CaptionHooks>& hooks() {
    static std::map<const HttpsFixtureServer*, CaptionHooks> all;
    return all;
}
// Returns a copy, so hooks and clock are called without hooks_lock held and may themselves set
// hooks. A server not seen before gets an empty entry.
CaptionHooks hooks_of(const HttpsFixtureServer* server) {
    std::lock_guard lock(hooks_lock());
    return hooks()[server];
}

// One publication recorded: the track Studio now holds, and for a publication its count.
void record_publication(HttpsFixtureServer& site, const QString& video, const QString& code, const QString& state) {
    // Any state but "draft" is stored as "published", and a later draft replaces a published track
    // without touching its count.
    site.set_state(key("track", video, code), state == QLatin1String("draft") ? state : QStringLiteral("published"));
    if (state == QLatin1String("draft")) return;
    site.set_state(key("count", video, code), QString::number(caption_publish_count(site, video, code) + 1));
    // One flag per video, whatever the language; it is what lets withheld titles through in the
    // metadata route.
    site.set_state(QStringLiteral("cap:any_published:") + video, QStringLiteral("1"));
    // Comes last, so the hook already finds the track and count updated. When a late publication
    // lands, pending_lock is held here, so the hook must not wait for a request that takes that
    // lock.
    if (const auto published = hooks_of(&site).published) published(video, code);
}

// The pending publications of a language, oldest first: each the clock time it lands at, or
// "close" for one that lands when its editor closes.
QStringList pending_of(const HttpsFixtureServer& site, const QString& video, const QString& code) {
    const QString list = site.state(key("pending", video, code));
    // Splitting an empty string would give one empty entry, and the next join would then start
    // with a comma.
    return list.isEmpty() ? QStringList() : list.split(u',');
}

// Keeps the reading, changing and writing back of a pending list in one piece, so two requests
// cannot lose each other's entry. hooks_lock is taken inside it through hooks_of, so pending_lock
// must never be taken while hooks_lock is held.
std::mutex& pending_lock() {
    static std::mutex lock;
    return lock;
}

// Lands every pending publication of the video whose time on the test's clock has come.
void land_due_publications(HttpsFixtureServer& site, const QString& video) {
    const std::function<double()> clock = hooks_of(&site).clock;
    if (!clock) return;
    std::lock_guard lock(pending_lock());
    const QString prefix = QStringLiteral("cap:pending:%1:").arg(video);
    for (const auto& [name, list] : site.state()) {
        if (!name.startsWith(prefix) || list.isEmpty()) continue;
        const QString code = name.mid(prefix.size());
        QStringList left;
        for (const QString& entry : list.split(u',')) {
            bool timed = false;
            const double at = entry.toDouble(&timed);
            // With the clock at 12 and the list "10.500,close,14.000", the first entry lands and
            // "close,14.000" is left; "close" is no number and so is never due.
            if (timed && at <= clock())
                record_publication(site, video, code, QStringLiteral("published"));
            else
                left << entry;
        }
        site.set_state(name, left.join(u','));
    }
}

FixtureResponse caption_page(HttpsFixtureServer& server, const FixtureRequest& request) {
    QFile file(QDir(vorlenta::testing::fixtures_path("/studio")).filePath(QStringLiteral("captions.html")));
    if (!file.open(QIODevice::ReadOnly)) return FixtureResponse::html(QStringLiteral("<h1>Missing fixture</h1>"), 500);
    // Must come before the state is collected, so a publication that fell due while no page was
    // open shows in this load. The path "/video/capfix07/translations" splits into an empty part,
    // "video", "capfix07" and "translations", hence index 2.
    land_due_publications(server, request.path.section(u'/', 2, 2));
    Json tracks = Json::object();
    for (const auto& [name, value] : server.state())
        if (name.startsWith(QLatin1String("cap:track:")) || name.startsWith(QLatin1String("cap:meta:")) ||
            name.startsWith(QLatin1String("cap:metadescription:")))
            tracks[to_utf8(name)] = to_utf8(value);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("{{caption_state}}"), from_utf8(dump_json(tracks)));
    // The scenario of a video whose address the code under test builds itself.
    const QString video = request.path.section(u'/', 2, 2);
    // Counted before the placeholder is filled, so the first page served gets 1. A missing fixture
    // has returned above and is not counted.
    server.set_state(QStringLiteral("cap:loads:") + video, QString::number(caption_page_loads(server, video) + 1));
    const QString spec = server.state(QStringLiteral("cap:spec:") + video);
    text.replace(QStringLiteral("{{caption_spec}}"), spec.isEmpty() ? QStringLiteral("null") : spec);
    text.replace(QStringLiteral("{{caption_load}}"), QString::number(caption_page_loads(server, video)));
    return FixtureResponse::html(text);
}

FixtureResponse details_page() {
    QFile file(QDir(vorlenta::testing::fixtures_path("/studio")).filePath(QStringLiteral("edit.html")));
    if (!file.open(QIODevice::ReadOnly)) return FixtureResponse::html(QStringLiteral("<h1>Missing fixture</h1>"), 500);
    FixtureResponse response;
    response.body = file.readAll();
    return response;
}

// An unset or non-numeric entry reads as 0, so counters need no starting value.
int state_count(const HttpsFixtureServer& server, const QString& name) { return server.state(name).toInt(); }

}  // namespace

int caption_page_loads(const HttpsFixtureServer& server, const QString& video) {
    return state_count(server, QStringLiteral("cap:loads:") + video);
}

// Pads to two digits: 7 gives "capfix07", 12 gives "capfix12".
QString caption_fixture_video(int number) { return QStringLiteral("capfix%1").arg(number, 2, 10, QLatin1Char('0')); }

void on_caption_page_serving(HttpsFixtureServer& server, const QString& video, std::function<void(int load)> serving) {
    HttpsFixtureServer* site = &server;
    server.route(
        QStringLiteral("/video/%1/translations").arg(video),
        [site, video, serving](const FixtureRequest& request) {
            // caption_page raises the count itself, hence the + 1: the first load is announced as
            // 1. The hook runs before the page is built, so a track or spec it sets, or a
            // publication falling due while it waits, is in this very page.
            if (serving) serving(caption_page_loads(*site, video) + 1);
            return caption_page(*site, request);
        },
        QStringLiteral("studio.youtube.com"));
}

void add_studio_caption_routes(HttpsFixtureServer& server) {
    HttpsFixtureServer* site = &server;
    {
        std::lock_guard lock(hooks_lock());
        // Drops hooks and a clock set earlier for this address, including those left by a
        // destroyed server that had the same one.
        hooks()[site] = {};
    }
    for (int number = 1; number <= 99; ++number) {
        server.route(QStringLiteral("/video/%1/translations").arg(caption_fixture_video(number)),
                     [site](const FixtureRequest& request) { return caption_page(*site, request); }, QStringLiteral("studio.youtube.com"));
        server.route(QStringLiteral("/video/%1/edit").arg(caption_fixture_video(number)),
                     [](const FixtureRequest&) { return details_page(); }, QStringLiteral("studio.youtube.com"));
    }
    server.route(QStringLiteral("/__studio/captions/upload"), [site](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        // The state holds text, so the bytes go through base64 and come back exactly, line ends
        // and byte order mark included. A later upload replaces this one.
        site->set_state(key("upload", video, code), QString::fromLatin1(request.body.toBase64()));
        return FixtureResponse::json("{}");
    });
    server.route(QStringLiteral("/__studio/captions/publish"), [site](const FixtureRequest& request) {
        record_publication(*site, request.query_value(QStringLiteral("video")).value_or(QString()),
                           request.query_value(QStringLiteral("code")).value_or(QString()), QString::fromUtf8(request.body));
        return FixtureResponse::json("{}");
    });
    // A publication Studio holds: it lands at its time on the test's clock (its body: the seconds
    // after the request), else when its editor closes ("land").
    server.route(QStringLiteral("/__studio/captions/pending"), [site](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        const std::function<double()> clock = hooks_of(site).clock;
        const double now = clock ? clock() : -1.0;
        bool timed = false;
        const double after = QString::fromUtf8(request.body).toDouble(&timed);
        {
            std::lock_guard lock(pending_lock());
            QStringList pending = pending_of(*site, video, code);
            // With the clock at 20 and a body of "1.5" the entry is "21.500". Without a clock, or
            // with a body that is no number, it waits for the land request.
            pending << (timed && clock ? QString::number(now + after, 'f', 3) : QStringLiteral("close"));
            site->set_state(key("pending", video, code), pending.join(u','));
            site->set_state(key("requests", video, code), QString::number(state_count(*site, key("requests", video, code)) + 1));
            const QString times = site->state(key("requested_at", video, code));
            site->set_state(key("requested_at", video, code),
                            (times.isEmpty() ? QString() : times + u',') + QString::number(now, 'f', 3));
        }
        if (const auto requested = hooks_of(site).requested) requested(video, code);
        return FixtureResponse::json("{}");
    });
    server.route(QStringLiteral("/__studio/captions/land"), [site](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        std::lock_guard lock(pending_lock());
        QStringList pending = pending_of(*site, video, code);
        // removeOne takes a single entry, so two held publications need two land requests. Timed
        // entries are left to the clock.
        if (!pending.removeOne(QStringLiteral("close"))) return FixtureResponse::json(R"({"landed": false})");
        site->set_state(key("pending", video, code), pending.join(u','));
        record_publication(*site, video, code, QStringLiteral("published"));
        return FixtureResponse::json(R"({"landed": true})");
    });
    // The tracks of the video as they are now, the publications whose time came landed first.
    server.route(QStringLiteral("/__studio/captions/tracks"), [site](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        land_due_publications(*site, video);
        Json tracks = Json::object();
        const QString prefix = QStringLiteral("cap:track:%1:").arg(video);
        // The video prefix is cut off, so the reply maps bare codes to states, such as {"de":
        // "published"}.
        for (const auto& [name, value] : site->state())
            if (name.startsWith(prefix)) tracks[to_utf8(name.mid(prefix.size()))] = to_utf8(value);
        return FixtureResponse::json(QByteArray::fromStdString(dump_json(tracks)));
    });
    on_caption_metadata_published(server, {});
}

void on_caption_published(HttpsFixtureServer& server, std::function<void(const QString& video, const QString& code)> published) {
    std::lock_guard lock(hooks_lock());
    hooks()[&server].published = std::move(published);
}

void on_caption_publication_requested(HttpsFixtureServer& server,
                                      std::function<void(const QString& video, const QString& code)> requested) {
    std::lock_guard lock(hooks_lock());
    hooks()[&server].requested = std::move(requested);
}

ScopedCaptionClock::ScopedCaptionClock(HttpsFixtureServer& server, std::function<double()> clock) : server_(server) {
    std::lock_guard lock(hooks_lock());
    hooks()[&server_].clock = std::move(clock);
}

// Removes the clock only; the hooks stay, and an earlier clock is not brought back. A request
// under way may still call its copy, so what the clock captured has to outlive that request.
ScopedCaptionClock::~ScopedCaptionClock() {
    std::lock_guard lock(hooks_lock());
    hooks()[&server_].clock = {};
}

int caption_publication_requests(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return state_count(server, key("requests", video, code));
}

QList<double> caption_publication_request_times(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    QList<double> times;
    // Without SkipEmptyParts a language with no requests would give one time of 0.
    for (const QString& entry : server.state(key("requested_at", video, code)).split(u',', Qt::SkipEmptyParts)) times << entry.toDouble();
    return times;
}

QString caption_track(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return server.state(key("track", video, code));
}

void set_caption_track(HttpsFixtureServer& server, const QString& video, const QString& code, const QString& state) {
    // Writes the track alone: no count, no hook and no effect on withheld titles.
    server.set_state(key("track", video, code), state);
}

QByteArray caption_uploaded(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return QByteArray::fromBase64(server.state(key("upload", video, code)).toLatin1());
}

void set_caption_spec(HttpsFixtureServer& server, const QString& video, const Json& spec) {
    server.set_state(QStringLiteral("cap:spec:") + video, from_utf8(dump_json(spec)));
}

int caption_publish_count(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return server.state(key("count", video, code)).toInt();
}

void on_caption_metadata_published(HttpsFixtureServer& server,
                                   std::function<void(const QString& video, const QString& code)> published) {
    HttpsFixtureServer* site = &server;
    // This hook lives in the route's closure, not in the per-server map, so setting it means
    // registering the route again.
    server.route(QStringLiteral("/__studio/captions/metadata"), [site, published](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        // Withheld texts are only counted, not stored. The first real publication of any language
        // of the video ends this; a draft does not.
        if (site->state(key("withhold", video, code)) == QLatin1String("1") &&
            site->state(QStringLiteral("cap:any_published:") + video).isEmpty()) {
            site->set_state(key("withheld", video, code), QString::number(state_count(*site, key("withheld", video, code)) + 1));
            return FixtureResponse::json(R"({"shown": false})");
        }
        // A body that is no JSON leaves this empty: the texts are stored as "" and the publication
        // still counts.
        Json texts = Json::object();
        try {
            texts = parse_json_utf8(request.body.toStdString());
        } catch (const std::exception&) {
        }
        site->set_state(key("meta", video, code), from_utf8(texts.value("title", std::string())));
        site->set_state(key("metadescription", video, code), from_utf8(texts.value("description", std::string())));
        site->set_state(key("metacount", video, code), QString::number(state_count(*site, key("metacount", video, code)) + 1));
        if (published) published(video, code);
        return FixtureResponse::json(R"({"shown": true})");
    });
}

QString caption_metadata_title(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return server.state(key("meta", video, code));
}

int caption_metadata_publish_count(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return state_count(server, key("metacount", video, code));
}

void withhold_caption_metadata_until_captions(HttpsFixtureServer& server, const QString& video, const QString& code) {
    server.set_state(key("withhold", video, code), QStringLiteral("1"));
}

int caption_metadata_withheld_count(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return state_count(server, key("withheld", video, code));
}

}  // namespace vorlenta::testing
