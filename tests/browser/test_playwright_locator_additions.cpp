// Locators that work over all their matches, scroll into view, and match role names, texts and
// filters by a regular expression: their selector texts, and their effect in Debian's chromium.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "playwright/playwright.h"
#include "tests/support/playwright_fixture.h"

namespace vorlenta::testing {
namespace {

using playwright::Json;
using playwright::TextPattern;

// Pure text checks that need no browser: each expectation compares the selector string the client
// builds with the literal it should equal.
TEST(PlaywrightPatternSelectors, RegularExpressionsAreWrittenAsTheDriversClientsWriteThem) {
    EXPECT_EQ(playwright::text_selector(TextPattern{QStringLiteral("download\\s+subtitles"), QStringLiteral("i")}),
              QStringLiteral("internal:text=/download\\s+subtitles/i"));
    // Unescaped slashes are escaped; quotes get a backslash; ">>" cannot end the selector part.
    EXPECT_EQ(playwright::regex_selector_value({QStringLiteral("a/b\\/c"), QString()}), QStringLiteral("/a\\/b\\/c/"));
    // The slash, the quotes and both ">" signs gain a backslash. To the expression these mean the
    // same characters as before, so the escaping changes only how the selector is split, not what
    // it matches.
    EXPECT_EQ(playwright::regex_selector_value({QStringLiteral("it's \"x\" >> y"), QStringLiteral("i")}),
              QStringLiteral("/it\\'s \\\"x\\\" \\>\\> y/i"));
    // The quote already has its backslash, and a second one would turn the pair into an escaped
    // backslash followed by a bare quote.
    EXPECT_EQ(playwright::regex_selector_value({QStringLiteral("a\\\"b"), QString()}), QStringLiteral("/a\\\"b/"));
    // With the unicode flag the expression is written as it stands.
    EXPECT_EQ(playwright::regex_selector_value({QStringLiteral("\"x\""), QStringLiteral("u")}), QStringLiteral("/\"x\"/u"));
    playwright::RoleOptions role;
    role.name_pattern = TextPattern{QStringLiteral("^Save$"), QStringLiteral("i")};
    // The expected text has no "s" or "i" after the pattern, so exact has no effect once a name
    // pattern is set; case is decided by the pattern's own flags.
    role.exact = true;
    EXPECT_EQ(playwright::role_selector(QStringLiteral("button"), role), QStringLiteral("internal:role=button[name=/^Save$/i]"));
    // Escapes the characters with a meaning in an expression, the backslash and the slash
    // included, so that the result matches the input literally.
    EXPECT_EQ(playwright::js_regex_escape(QStringLiteral("a.b*(c)+[d]{e}|f^g$h\\i/j?")),
              QStringLiteral("a\\.b\\*\\(c\\)\\+\\[d\\]\\{e\\}\\|f\\^g\\$h\\\\i\\/j\\?"));
}

class LocatorAdditionsTest : public ::testing::Test {
protected:
    // One browser serves all tests of this suite. The instance is held by a pointer and not
    // deleted, so no destructor runs at program exit; TearDownTestSuite closes the browser
    // instead.
    static SharedLaunchedBrowser& shared() {
        static auto* instance = new SharedLaunchedBrowser();
        return *instance;
    }
    static void TearDownTestSuite() { shared().close(); }

    // Each test gets its own context and page, so scroll position and page state don't carry over.
    // The "three" item sits in a shadow root that the page's script fills.
    void SetUp() override {
        shared().ensure(playwright_fixtures_dir());
        // A fatal assertion inside ensure() leaves only that function, so without this check the
        // next line would go on with a browser that may not have started.
        if (HasFatalFailure()) return;
        context_ = shared().browser->new_context();
        page_ = context_->new_page();
        page_->set_content(QStringLiteral(
            "<ul><li>one</li><li>two</li></ul><x-host></x-host>"
            "<button>Save</button><button>Save as</button><button aria-label=\"save\">💾</button>"
            "<button>It's \"quoted\" >> here</button>"
            "<div class=menu><span>Download   subtitles</span><span>Download captions</span><span>a.b*(c)</span></div>"
            "<div style=\"height: 3000px\"></div><button id=far>Far away</button>"
            "<script>document.querySelector('x-host').attachShadow({mode: 'open'}).innerHTML = '<li>three</li>';</script>"));
    }
    // The context is null when SetUp returned early, and TearDown still runs then.
    void TearDown() override {
        if (context_) context_->close();
    }

    std::shared_ptr<playwright::BrowserContext> context_;
    std::shared_ptr<playwright::Page> page_;
};

TEST_F(LocatorAdditionsTest, EvaluateAllRunsOnceOverEveryMatchShadowRootsIncluded) {
    // The function gets an array of all matches and the separator as its second argument. "three"
    // comes from the shadow root, last in document order.
    EXPECT_EQ(page_->locator(QStringLiteral("li")).evaluate_all(
                  QStringLiteral("(items, separator) => items.map((item) => item.textContent).join(separator)"), Json("|")),
              Json("one|two|three"));
    // With no match the function still runs, on an empty array, and nothing waits for an element
    // to appear.
    EXPECT_EQ(page_->locator(QStringLiteral(".nothing")).evaluate_all(QStringLiteral("(items) => items.length")), Json(0));
}

TEST_F(LocatorAdditionsTest, ScrollIntoViewBringsTheOneMatchIntoTheViewport) {
    // Testing the top edge alone is enough here, because the button starts below a 3000px block
    // and is only ever approached from above.
    const QString in_view = QStringLiteral("(el) => el.getBoundingClientRect().top < window.innerHeight");
    const playwright::Locator far = page_->locator(QStringLiteral("#far"));
    EXPECT_EQ(far.evaluate(in_view), Json(false));
    far.scroll_into_view_if_needed({.timeout_ms = 5000});
    EXPECT_EQ(far.evaluate(in_view), Json(true));
    EXPECT_GT(page_->evaluate(QStringLiteral("window.scrollY")).get<double>(), 0);
    // Strict like every action on a locator.
    EXPECT_THROW(page_->locator(QStringLiteral("li")).scroll_into_view_if_needed({.timeout_ms = 2000}), playwright::Error);
}

TEST_F(LocatorAdditionsTest, RoleNamesTextsAndFiltersMatchRegularExpressions) {
    playwright::RoleOptions role;
    // The anchors demand the whole name and the "i" flag ignores case: "Save" and the aria-label
    // "save" match, "Save as" doesn't, hence 2.
    role.name_pattern = TextPattern{QStringLiteral("^") + playwright::js_regex_escape(QStringLiteral("save")) + QStringLiteral("$"),
                                    QStringLiteral("i")};
    EXPECT_EQ(page_->get_by_role(QStringLiteral("button"), role).count(), 2);
    // Two escapings stack here: js_regex_escape makes the text literal, and the selector writer
    // then protects the quotes, the slashes and ">>".
    role.name_pattern = TextPattern{QStringLiteral("^") + playwright::js_regex_escape(QStringLiteral("It's \"quoted\" >> here")) +
                                        QStringLiteral("$"),
                                    QString()};
    EXPECT_EQ(page_->get_by_role(QStringLiteral("button"), role).count(), 1);

    const playwright::Locator download =
        page_->get_by_text(TextPattern{QStringLiteral("download\\s+(?:subtitles|captions)"), QStringLiteral("i")});
    EXPECT_EQ(download.count(), 2);
    // The markup has three spaces between the words; inner_text gives the text as rendered, where
    // they collapse into one.
    EXPECT_EQ(download.first().inner_text(), QStringLiteral("Download subtitles"));
    // Unescaped, "b*" would take the "b" and "(c)" would then meet the "*", so this span would not
    // match.
    EXPECT_EQ(page_->get_by_text(TextPattern{playwright::js_regex_escape(QStringLiteral("a.b*(c)")), QString()}).count(), 1);

    playwright::FilterOptions filter;
    // The \s* on both sides tolerates space around the button's text, while the anchors still keep
    // out longer texts. "Save" alone lacks the "as", so one button remains.
    filter.has_text_pattern = TextPattern{QStringLiteral("^\\s*save as\\s*$"), QStringLiteral("i")};
    EXPECT_EQ(page_->locator(QStringLiteral("button")).filter(filter).count(), 1);
}

}  // namespace
}  // namespace vorlenta::testing
