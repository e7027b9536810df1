#pragma once
// A local stand-in for the pages the browser worker opens, on the HTTPS fixture server under the real
// host names (tests/fixtures/studio): the Studio root, which sends a signed-in browser to the channel
// and any other to Google's sign-in page; the sign-in page, which goes on to Studio or elsewhere when
// the test says so; the channel's content list with edit and channel links; a video's details page;
// the AI Studio key page; and pages that hang, close themselves, open pop-ups or print secrets.
// Every request is recorded by the server.
//
//     StudioFixtureSite site;
//     site.start();                        // chromium gets site.server().host_resolver_rules() ...
//     site.set_signed_in(false);           // the Studio root goes to the sign-in page
//     site.finish_login(LoginEnd::Studio); // the open sign-in page goes on to Studio, now signed in

#include <QString>

#include <memory>

#include "tests/support/https_fixture_server.h"

namespace vorlenta::testing {

inline constexpr const char* FIXTURE_CHANNEL_ID = "UCfixtureChannel01";

enum class LoginEnd { Studio, Elsewhere };

class StudioFixtureSite {
public:
    StudioFixtureSite();
    void start();
    void stop();
    HttpsFixtureServer& server() { return *server_; }

    // The Studio root sends the browser to the channel when signed in, else to the sign-in page.
    void set_signed_in(bool signed_in);
    // The user signs in on the open sign-in page, which then goes on to Studio or to a Google page
    // outside Studio; the browser counts as signed in from then on.
    void finish_login(LoginEnd end);
    // The Studio root answers only after a long time: a navigation there hangs before its document.
    void set_studio_root_hangs(bool hangs);
    // How long closing.html waits before it closes itself.
    void set_close_after_ms(int milliseconds);

    QString url(const QString& path, const QString& host = QStringLiteral("studio.youtube.com")) const {
        return server_->url(path, host);
    }
    // Requests of one path on one host, in order.
    std::vector<FixtureRequest> requests(const QString& path, const QString& host = QStringLiteral("studio.youtube.com")) const;

private:
    std::unique_ptr<HttpsFixtureServer> server_;
};

}  // namespace vorlenta::testing
