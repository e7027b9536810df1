#include "tests/support/studio_fixture_captions.h"

#include <QDir>
#include <QFile>

#include "core/base/json_text.h"
#include "tests/support/https_fixture_server.h"
#include "support/test_paths.h"

namespace vorlenta::testing {

namespace {

QString key(const char* what, const QString& video, const QString& code) {
    return QStringLiteral("cap:%1:%2:%3").arg(QLatin1String(what), video, code);
}

FixtureResponse caption_page(HttpsFixtureServer& server, const FixtureRequest& request) {
    QFile file(QDir(vorlenta::testing::fixtures_path("/studio")).filePath(QStringLiteral("captions.html")));
    if (!file.open(QIODevice::ReadOnly)) return FixtureResponse::html(QStringLiteral("<h1>Missing fixture</h1>"), 500);
    Json tracks = Json::object();
    for (const auto& [name, value] : server.state())
        if (name.startsWith(QLatin1String("cap:track:")) || name.startsWith(QLatin1String("cap:meta:")))
            tracks[to_utf8(name)] = to_utf8(value);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("{{caption_state}}"), from_utf8(dump_json(tracks)));
    // The scenario of a video whose address the code under test builds itself.
    const QString video = request.path.section(u'/', 2, 2);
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

int state_count(const HttpsFixtureServer& server, const QString& name) { return server.state(name).toInt(); }

}  // namespace

int caption_page_loads(const HttpsFixtureServer& server, const QString& video) {
    return state_count(server, QStringLiteral("cap:loads:") + video);
}

QString caption_fixture_video(int number) { return QStringLiteral("capfix%1").arg(number, 2, 10, QLatin1Char('0')); }

void on_caption_page_serving(HttpsFixtureServer& server, const QString& video, std::function<void(int load)> serving) {
    HttpsFixtureServer* site = &server;
    server.route(
        QStringLiteral("/video/%1/translations").arg(video),
        [site, video, serving](const FixtureRequest& request) {
            if (serving) serving(caption_page_loads(*site, video) + 1);
            return caption_page(*site, request);
        },
        QStringLiteral("studio.youtube.com"));
}

void add_studio_caption_routes(HttpsFixtureServer& server) {
    HttpsFixtureServer* site = &server;
    for (int number = 1; number <= 90; ++number) {
        server.route(QStringLiteral("/video/%1/translations").arg(caption_fixture_video(number)),
                     [site](const FixtureRequest& request) { return caption_page(*site, request); }, QStringLiteral("studio.youtube.com"));
        server.route(QStringLiteral("/video/%1/edit").arg(caption_fixture_video(number)),
                     [](const FixtureRequest&) { return details_page(); }, QStringLiteral("studio.youtube.com"));
    }
    server.route(QStringLiteral("/__studio/captions/upload"), [site](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        site->set_state(key("upload", video, code), QString::fromLatin1(request.body.toBase64()));
        return FixtureResponse::json("{}");
    });
    on_caption_published(server, {});
    on_caption_metadata_published(server, {});
}

void on_caption_published(HttpsFixtureServer& server, std::function<void(const QString& video, const QString& code)> published) {
    HttpsFixtureServer* site = &server;
    server.route(QStringLiteral("/__studio/captions/publish"), [site, published](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        const QString state = QString::fromUtf8(request.body);
        site->set_state(key("track", video, code), state == QLatin1String("draft") ? state : QStringLiteral("published"));
        if (state != QLatin1String("draft")) {
            site->set_state(key("count", video, code), QString::number(caption_publish_count(*site, video, code) + 1));
            site->set_state(QStringLiteral("cap:any_published:") + video, QStringLiteral("1"));
            if (published) published(video, code);
        }
        return FixtureResponse::json("{}");
    });
}

QString caption_track(const HttpsFixtureServer& server, const QString& video, const QString& code) {
    return server.state(key("track", video, code));
}

void set_caption_track(HttpsFixtureServer& server, const QString& video, const QString& code, const QString& state) {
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
    server.route(QStringLiteral("/__studio/captions/metadata"), [site, published](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        if (site->state(key("withhold", video, code)) == QLatin1String("1") &&
            site->state(QStringLiteral("cap:any_published:") + video).isEmpty()) {
            site->set_state(key("withheld", video, code), QString::number(state_count(*site, key("withheld", video, code)) + 1));
            return FixtureResponse::json(R"({"shown": false})");
        }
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
