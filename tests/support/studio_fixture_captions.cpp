#include "tests/support/studio_fixture_captions.h"

#include <QDir>
#include <QFile>

#include "core/base/json_text.h"
#include "tests/support/https_fixture_server.h"

namespace vorlenta::testing {

namespace {

QString key(const char* what, const QString& video, const QString& code) {
    return QStringLiteral("cap:%1:%2:%3").arg(QLatin1String(what), video, code);
}

FixtureResponse caption_page(const HttpsFixtureServer& server, const FixtureRequest& request) {
    QFile file(QDir(QStringLiteral(VORLENTA_FIXTURES_DIR "/studio")).filePath(QStringLiteral("captions.html")));
    if (!file.open(QIODevice::ReadOnly)) return FixtureResponse::html(QStringLiteral("<h1>Missing fixture</h1>"), 500);
    Json tracks = Json::object();
    for (const auto& [name, value] : server.state())
        if (name.startsWith(QLatin1String("cap:track:"))) tracks[to_utf8(name)] = to_utf8(value);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("{{caption_state}}"), from_utf8(dump_json(tracks)));
    // The scenario of a video whose address the code under test builds itself.
    const QString video = request.path.section(u'/', 2, 2);
    const QString spec = server.state(QStringLiteral("cap:spec:") + video);
    text.replace(QStringLiteral("{{caption_spec}}"), spec.isEmpty() ? QStringLiteral("null") : spec);
    return FixtureResponse::html(text);
}

}  // namespace

QString caption_fixture_video(int number) { return QStringLiteral("capfix%1").arg(number, 2, 10, QLatin1Char('0')); }

void add_studio_caption_routes(HttpsFixtureServer& server) {
    HttpsFixtureServer* site = &server;
    for (int number = 1; number <= 60; ++number)
        server.route(QStringLiteral("/video/%1/translations").arg(caption_fixture_video(number)),
                     [site](const FixtureRequest& request) { return caption_page(*site, request); }, QStringLiteral("studio.youtube.com"));
    server.route(QStringLiteral("/__studio/captions/upload"), [site](const FixtureRequest& request) {
        const QString video = request.query_value(QStringLiteral("video")).value_or(QString());
        const QString code = request.query_value(QStringLiteral("code")).value_or(QString());
        site->set_state(key("upload", video, code), QString::fromLatin1(request.body.toBase64()));
        return FixtureResponse::json("{}");
    });
    on_caption_published(server, {});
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

}  // namespace vorlenta::testing
