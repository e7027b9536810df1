// Page kinds of the service browser's addresses and the English hint on Studio addresses.

#include <gtest/gtest.h>

#include "core/studio/browser_urls.h"
#include "support/qt_printers.h"

namespace vorlenta {
namespace {

TEST(BrowserUrls, HostsAndPageKinds) {
    struct Case {
        const char* url;
        const char* host;
        const char* kind;
    };
    const Case cases[] = {
        {"https://STUDIO.YouTube.com/channel/x", "studio.youtube.com", "studio"},
        {"https://studio.youtube.com:443/", "studio.youtube.com", "studio"},
        {"https://user:pw@studio.youtube.com/x", "studio.youtube.com", "studio"},
        {"https://studio.youtube.com../x", "studio.youtube.com", "studio"},
        {"https://eu.studio.youtube.com/", "eu.studio.youtube.com", "studio"},
        {"https://xstudio.youtube.com/", "xstudio.youtube.com", "other"},
        {"https://accounts.google.com/signin", "accounts.google.com", "login"},
        {"https://www.accounts.google.com/", "www.accounts.google.com", "login"},
        {"https://accounts.google.com.evil.example/", "accounts.google.com.evil.example", "other"},
        {"https://[::1]:8080/x", "::1", "other"},
        {"studio.youtube.com/x", "", "other"},
        {"//studio.youtube.com/x", "studio.youtube.com", "studio"},
        {"https://[::1/x", "", "other"},
        {"https://::1]/x", "", "other"},
        {"about:blank", "", "other"},
        {"", "", "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(url_hostname(c.url), c.host) << c.url;
        EXPECT_EQ(classify_browser_url(c.url), c.kind) << c.url;
    }
    EXPECT_TRUE(is_youtube_studio_url("https://studio.youtube.com"));
    EXPECT_FALSE(is_google_login_url("https://studio.youtube.com"));
    EXPECT_TRUE(is_google_login_url("https://accounts.google.com"));

    using Kind = std::pair<QString, QString>;
    EXPECT_EQ(classify_remote_debug_targets({"https://example.org/", "https://studio.youtube.com/a",
                                             "https://accounts.google.com/", "https://studio.youtube.com/b"}),
              Kind("studio", "https://studio.youtube.com/b"));
    EXPECT_EQ(classify_remote_debug_targets({"https://accounts.google.com/x", "https://example.org/"}),
              Kind("login", "https://accounts.google.com/x"));
    EXPECT_EQ(classify_remote_debug_targets({"https://example.org/", "about:blank"}), Kind("other", "about:blank"));
    EXPECT_EQ(classify_remote_debug_targets({}), Kind("closed", ""));
}

TEST(BrowserUrls, TheEnglishHintGoesOnlyOnTheStudioHost) {
    struct Case {
        const char* url;
        const char* hinted;
    };
    const Case cases[] = {
        {"https://studio.youtube.com/", "https://studio.youtube.com/?hl=en&persist_hl=1"},
        {"https://studio.youtube.com", "https://studio.youtube.com?hl=en&persist_hl=1"},
        {"https://studio.youtube.com/x?hl=de&x=1", "https://studio.youtube.com/x?hl=en&x=1&persist_hl=1"},
        {"https://studio.youtube.com/x?a=1&b=2&a=3", "https://studio.youtube.com/x?a=3&b=2&hl=en&persist_hl=1"},
        {"https://studio.youtube.com/x?flag&&v=a%20b&p=/c", "https://studio.youtube.com/x?flag=&v=a+b&p=%2Fc&hl=en&persist_hl=1"},
        {"https://studio.youtube.com/x?q=%D1%8F+%ZZ:;,~", "https://studio.youtube.com/x?q=%D1%8F+%25ZZ%3A%3B%2C~&hl=en&persist_hl=1"},
        {"https://studio.youtube.com/x?q=%FF", "https://studio.youtube.com/x?q=%EF%BF%BD&hl=en&persist_hl=1"},
        {"https://studio.youtube.com/x?a=1#tab", "https://studio.youtube.com/x?a=1&hl=en&persist_hl=1#tab"},
        {"https://studio.youtube.com/x#", "https://studio.youtube.com/x?hl=en&persist_hl=1"},
        {"https://User@Studio.YouTube.com:443/x", "https://User@Studio.YouTube.com:443/x?hl=en&persist_hl=1"},
        // Unchanged, character for character.
        {"https://eu.studio.youtube.com/x?a=%20", "https://eu.studio.youtube.com/x?a=%20"},
        {"https://accounts.google.com/x?hl=de", "https://accounts.google.com/x?hl=de"},
        {"https://example.org/?a b", "https://example.org/?a b"},
        {"studio.youtube.com/x", "studio.youtube.com/x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QString hinted = with_studio_english_hint(c.url);
        EXPECT_EQ(hinted, QString::fromUtf8(c.hinted)) << c.url;
        EXPECT_EQ(with_studio_english_hint(hinted), hinted) << c.url;
    }
    EXPECT_THROW(with_studio_english_hint("https://[::1/x"), InvalidUrlError);
    EXPECT_THROW(with_studio_english_hint("https://studio.youtube.com]/x"), InvalidUrlError);
}

}  // namespace
}  // namespace vorlenta
