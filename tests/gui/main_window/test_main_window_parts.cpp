// The main window's rules that need no window: elapsed times, splitter arithmetic, the guidance rows,
// busy and status texts, titles and badges, how stored settings of any shape are read, and the sheet.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>

#include <QHash>

#include "core/base/json_text.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "gui/main_window/channel/video_tab.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/provider_settings_panel.h"
#include "gui/main_window/run/run_settings_panel.h"
#include "gui/main_window/shell/busy_display.h"
#include "gui/main_window/shell/guidance.h"
#include "gui/main_window/shell/header_panel.h"
#include "gui/main_window/shell/support.h"
#include "gui/main_window/shell/section_layout.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/shell/theme.h"
#include "support/locale_fixture.h"

using namespace vorlenta;

namespace {

// The text is compared as an exact string, so padding counts: minutes and seconds have two digits,
// while hours carry no leading zero and appear from 3600 seconds on.
TEST(ElapsedTime, MinutesThenHours) {
    // Fractions are cut off, not rounded: 59.9 stays 00:59. A negative time is shown as 00:00.
    // 3725.5 drops to 3725, which is one hour (3600), two minutes (120) and five seconds, hence
    // 1:02:05.
    const std::pair<double, const char*> cases[] = {{0, "00:00"},      {59.9, "00:59"},       {60, "01:00"},
                                                    {3599, "59:59"},   {3600, "1:00:00"},     {36000, "10:00:00"},
                                                    {-5, "00:00"},     {3725.5, "1:02:05"}};
    // The literals hold UTF-8 bytes and are converted before comparing; the streamed seconds tell
    // which pair of the table failed.
    for (const auto& [seconds, text] : cases) EXPECT_EQ(format_elapsed(seconds), QString::fromUtf8(text)) << seconds;
}

// These functions build rich text out of messages that may hold angle brackets, quotes or
// ampersands. The expected strings are spelled out in full where the tag structure matters, and
// searched for a fragment where one colour or one escape is the point.
TEST(StatusAndBusyTexts, ColoursDefaultsAndEscapedMarkup) {
    // The optional flag has three readings: no value gives the amber of a pending state, true the
    // green and false the red checked in the next two lines. The whole span is compared here, so a
    // change of weight or quoting shows up as well.
    EXPECT_EQ(status_html(QStringLiteral("ждёт"), std::nullopt),
              QStringLiteral("<span style=\"font-weight:700;color:#a16207\">ждёт</span>"));
    EXPECT_TRUE(status_html(QStringLiteral("ок"), true).contains(QStringLiteral("#147a2d")));
    EXPECT_TRUE(status_html(QStringLiteral("нет"), false).contains(QStringLiteral("#a12525")));
    // Outside text enters markup escaped.
    EXPECT_TRUE(status_html(QStringLiteral("<b>x</b>"), false).contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    // Headline and detail are both escaped, quotes included: the attribute id="go" comes out with
    // &quot; around go, and the bare ampersand of the detail as &amp;. The tags the function adds
    // itself (b, br, span) have to stay unescaped, or the label would show them as text.
    const QString busy = busy_markup(QStringLiteral("◐"), QStringLiteral("Клик по <button id=\"go\">"), QStringLiteral("a & b"));
    EXPECT_EQ(busy, QStringLiteral("<b>◐ Клик по &lt;button id=&quot;go&quot;&gt;</b><br><span style='font-weight:600;"
                                   "color:#355a8a'>a &amp; b</span>"));
    // The activity text has the same two-line shape as the busy text but its own colour and no
    // weight on the second line. The detail here is a lone tag, which must come out as readable
    // text instead of turning the rest of the label italic.
    EXPECT_EQ(activity_markup(QStringLiteral("H"), QStringLiteral("<i>")),
              QStringLiteral("<b>H</b><br><span style='color:#355a4a'>&lt;i&gt;</span>"));

    // The default is chosen before trimming: a value of blanks ends up empty.
    EXPECT_EQ(busy_text({}, BUSY_DEFAULT_MESSAGE), QStringLiteral("Выполняю операцию…"));
    // Three blanks are not an empty string, so the default is passed over, and trimming then
    // leaves nothing. Trimming first would show the default message here.
    EXPECT_EQ(busy_text(QStringLiteral("   "), BUSY_DEFAULT_MESSAGE), QString());
    // A text that is set replaces whichever default was passed in and loses its outer blanks.
    EXPECT_EQ(busy_text(QStringLiteral("  Открываю  "), BUSY_DEFAULT_DETAIL), QStringLiteral("Открываю"));

    // Both limits belong to the higher step: 19.9 seconds gives no hint, exactly 20 the short one,
    // 119 still the short one and exactly 120 the long one. With the second argument true there is
    // no hint at all, even after 500 seconds of silence.
    EXPECT_EQ(silence_hint(19.9, false), std::nullopt);
    EXPECT_EQ(silence_hint(20, false), SILENCE_SHORT_HINT);
    EXPECT_EQ(silence_hint(119, false), SILENCE_SHORT_HINT);
    EXPECT_EQ(silence_hint(120, false), SILENCE_LONG_HINT);
    EXPECT_EQ(silence_hint(500, true), std::nullopt);
    // The first flag outranks the second: with both set the headline speaks of stopping, not of
    // the pause. The placeholders come back unfilled, so the caller has to put in {elapsed}.
    EXPECT_EQ(run_headline_template(true, true), QStringLiteral("■ ОСТАНАВЛИВАЮ — НОВЫЕ ЗАПРОСЫ НЕ ЗАПУСКАЮТСЯ • {elapsed}"));
    EXPECT_EQ(run_headline_template(false, true), QStringLiteral("Ⅱ ПЕРЕВОД НА ПАУЗЕ • {elapsed}"));
    // Of the three headlines checked here, this is the one with {frame}, so it has a second
    // placeholder to fill besides the elapsed time.
    EXPECT_EQ(run_headline_template(false, false), QStringLiteral("{frame} ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ • {elapsed}"));
}

// Two functions classify the same message by different rules, and the table holds both answers
// side by side so that a change to one is not carried over to the other by mistake.
TEST(BrowserErrors, SourceAndReportReason) {
    // One message with both of its readings: the prefix put before it in the log and the reason
    // given in the report.
    struct Case {
        const char* message;
        const char* prefix;
        const char* reason;
    };
    // The names are found in any letter case: OPENAI counts as OpenAI. The prefix looks for Claude
    // before OpenAI, so a message naming both gets the Claude prefix. The reason does not single
    // out Claude: a message with Claude alone falls to the general browser reason, and the one
    // naming both is reported as OpenAI. An empty message is treated like an unknown one and gets
    // the browser texts.
    const Case cases[] = {
        {"Браузер: OPENAI quota", "Ошибка OpenAI API: ", "Ошибка OpenAI API"},
        {"Claude API: 529 overloaded", "Ошибка Claude API: ", "Ошибка браузерной автоматизации"},
        {"claude and OpenAI both", "Ошибка Claude API: ", "Ошибка OpenAI API"},
        {"Timeout 30000ms exceeded", "Ошибка браузера: ", "Ошибка браузерной автоматизации"},
        {"", "Ошибка браузера: ", "Ошибка браузерной автоматизации"},
    };
    for (const Case& c : cases) {
        // The message is streamed as the hint, so a failure names the row; for the empty message
        // the hint is empty too.
        EXPECT_EQ(browser_error_log_prefix(QString::fromUtf8(c.message)), QString::fromUtf8(c.prefix)) << c.message;
        EXPECT_EQ(browser_error_report_reason(QString::fromUtf8(c.message)), QString::fromUtf8(c.reason)) << c.message;
    }
    // Progress messages are told from others by their text alone, so rewording a worker's message
    // can change how it is classed.
    EXPECT_TRUE(is_run_progress_message(QStringLiteral("Gemini: пакет 2/3")));
    EXPECT_TRUE(is_run_progress_message(QStringLiteral("Контроль качества: de")));
    EXPECT_FALSE(is_run_progress_message(QStringLiteral("Браузер готов")));
    // A bare provider name after a leading blank is not taken for progress.
    EXPECT_FALSE(is_run_progress_message(QStringLiteral(" OpenAI")));
}

// The channel is compared as a whole word without regard to case. STAGING and Staging both get the
// suffix, while staging2 does not, which rules out a test for a mere prefix. An empty or unknown
// channel gives the plain title, with no error.
TEST(TitleAndBadge, StagingOnlyForTheCaseFoldedChannel) {
    // Title and version are one literal here and again in the badge texts and the English readings
    // below, so a new version number has to be changed in each of them.
    const QString production = QStringLiteral("Vorlenta Localizer — Только браузер v0.8.74");
    EXPECT_EQ(MainWindow::_app_window_title(QStringLiteral("production")), production);
    EXPECT_EQ(MainWindow::_app_window_title(QString()), production);
    EXPECT_EQ(MainWindow::_app_window_title(QStringLiteral("STAGING")), production + QStringLiteral(" [STAGING]"));
    EXPECT_EQ(MainWindow::_app_window_title(QStringLiteral("Staging")), production + QStringLiteral(" [STAGING]"));
    EXPECT_EQ(MainWindow::_app_window_title(QStringLiteral("staging2")), production);
    EXPECT_EQ(MainWindow::_app_window_title(), production);  // this build's channel
    // The badge follows the same channel rule as the title but joins its parts with a bullet
    // between double blanks; the suffix is a further part and not a bracketed word.
    EXPECT_EQ(version_badge_text(QStringLiteral("production")), QStringLiteral("Только браузер  •  v0.8.74"));
    EXPECT_EQ(version_badge_text(QStringLiteral("sTaGiNg")), QStringLiteral("Только браузер  •  v0.8.74  •  STAGING"));
    // This pins the built-in channel that the call without an argument above relies on. In a build
    // for another channel both expectations would fail together.
    EXPECT_EQ(QString::fromUtf8(BUILD_CHANNEL), QStringLiteral("production"));
    // The English readings below need the translation tables loaded. The finished title and badge
    // are translated as whole strings, version number included, so the lookup has to cope with the
    // text as it was composed and not just with its template.
    vorlenta::testing::use_delivered_tables();
    i18n::set_language(QStringLiteral("en"));
    EXPECT_EQ(i18n::tr(production), QStringLiteral("Vorlenta Localizer — Browser Only v0.8.74"));
    EXPECT_EQ(i18n::tr(version_badge_text(QString())), QStringLiteral("Browser Only  •  v0.8.74"));
    // The current language is shared by the whole process. Putting Russian back keeps this test
    // from changing what later tests in the same program read.
    i18n::set_language(QStringLiteral("ru"));
}

// Settings come from stored JSON, where a value may have any type. The readers tested here take a
// wrong shape as unset and return the fallback, so a damaged setting does not stop the window from
// opening.
TEST(SettingValues, AnyShapeFallsBack) {
    // Null, zero, the empty text and the empty array count as unset. An array with one element
    // counts as set even when that element is zero, since its length decides and not its content.
    EXPECT_FALSE(json_truth(nullptr));
    EXPECT_FALSE(json_truth(0));
    EXPECT_FALSE(json_truth(""));
    EXPECT_FALSE(json_truth(Json::array()));
    EXPECT_TRUE(json_truth("no"));  // a text that is set counts as set, whatever it says
    EXPECT_TRUE(json_truth(Json::array({0})));
    EXPECT_EQ(setting_text(nullptr), QString());
    // A boolean turns into the capitalised word True, unlike the true that JSON itself writes.
    // Code comparing such a text has to expect this spelling.
    EXPECT_EQ(setting_text(true), QStringLiteral("True"));
    EXPECT_EQ(setting_text(100), QStringLiteral("100"));
    // False counts as unset, so the fallback is used; it is not turned into a text of its own
    // first. That is the difference from setting_text, which does give a boolean a text.
    EXPECT_EQ(setting_text_or(false, QStringLiteral("google")), QStringLiteral("google"));
    EXPECT_EQ(setting_text_or("openai", QStringLiteral("google")), QStringLiteral("openai"));
    struct IntCase {
        Json value;
        int expected;
    };
    // Numbers and texts are read by different rules. The number 100.9 is cut to 100, but the text
    // "100.5" is no whole number and gives the fallback 30, while blanks around "50" do no harm.
    // Zero gives 30 as well, because it counts as unset, so a stored zero cannot be told from a
    // missing value. 1e300 does not fit an int and falls back instead of overflowing, and true
    // reads as 1.
    const IntCase ints[] = {{100, 100}, {"100", 100}, {" 50 ", 50}, {100.9, 100}, {"abc", 30}, {"100.5", 30},
                            {nullptr, 30}, {0, 30}, {"", 30}, {Json::array({100}), 30}, {1e300, 30}, {true, 1}};
    // The dumped JSON in the hint keeps the number 100 and the text "100" apart, which a plain
    // reading of the value would not.
    for (const IntCase& c : ints) EXPECT_EQ(setting_int_or(c.value, 30), c.expected) << c.value.dump();
    // The page size starts on an offered size only; the stored value itself is not touched.
    const std::pair<Json, int> pages[] = {{100, 100}, {75, 30}, {1000, 30}, {"200", 200}, {"abc", 30}, {nullptr, 30}, {300.0, 300}};
    // Reading the number comes before checking it against the offered sizes: the text "200" and
    // the number 300.0 are accepted, 75 and 1000 are valid numbers that are not on offer and
    // become 30, and "abc" ends at 30 because it is no number.
    for (const auto& [stored, size] : pages) EXPECT_EQ(initial_video_page_size(stored), size) << stored.dump();
}

// Choices saved under older keys are still honoured: the newer key is read first, and the older
// ones step in when it is missing. The two functions differ in how they treat a value they do not
// know, so they have separate tables.
TEST(StoredChoices, TranslationProfileAndFieldProviders) {
    struct ProfileCase {
        Json profile, provider, openai_profile;
        const char* expected;
    };
    // With no profile stored, provider openai takes over the OpenAI profile, or economy when that
    // is empty, and provider google means free. A stored profile is used when it is known, with
    // balanced read as quality. Nonsense, an empty text or the number 5 end at free when the older
    // keys are null too.
    const ProfileCase profiles[] = {
        {nullptr, "openai", "quality", "quality"}, {nullptr, "google", "quality", "free"}, {nullptr, nullptr, nullptr, "free"},
        {"balanced", nullptr, nullptr, "quality"},  {"nonsense", nullptr, nullptr, "free"}, {"", nullptr, nullptr, "free"},
        {"smart_claude", nullptr, nullptr, "smart_claude"}, {nullptr, "openai", "", "economy"}, {5, nullptr, nullptr, "free"},
    };
    for (const ProfileCase& c : profiles) {
        // Stored values are handed over as raw JSON and not as strings, so the function itself has
        // to cope with null and with a number in place of a name.
        EXPECT_EQ(initial_translation_profile(c.profile, c.provider, c.openai_profile), QString::fromLatin1(c.expected))
            << c.profile.dump() << " " << c.provider.dump();
    }
    struct ProviderCase {
        Json field, legacy;
        const char* expected;
    };
    // The field's own provider comes before the older common one, and google stands when both are
    // null. Case and outer blanks are dropped before names are matched: " CLAUDE " becomes claude,
    // which like claude_api is read as anthropic. An empty text counts as missing, so gemini is
    // taken from the older key. An empty array does not: its JSON text [] is passed through as the
    // provider.
    const ProviderCase providers[] = {
        {nullptr, "openai", "openai"},      {nullptr, nullptr, "google"},   {" CLAUDE ", nullptr, "anthropic"},
        {"claude_api", nullptr, "anthropic"}, {"mixed", nullptr, "mixed"}, {"", "gemini", "gemini"},
        {Json::array(), nullptr, "[]"},
    };
    for (const ProviderCase& c : providers) {
        EXPECT_EQ(initial_field_provider(c.field, c.legacy), QString::fromLatin1(c.expected)) << c.field.dump();
    }
    // The position in the list of choices is tied to the provider id here. Inserting or reordering
    // choices moves the entry and breaks this line, a reminder to check code that addresses the
    // list by index.
    EXPECT_EQ(QString::fromLatin1(FIELD_PROVIDER_CHOICES[3].data), anthropic::ANTHROPIC_PROVIDER_ID);
}

// ----- Splitter arithmetic -----

// Sections by name: exists, expanded, pane index.
SectionLookup sections(QHash<QString, SectionPane> panes) {
    // The hash is captured by value, so the lookup stays valid after the argument is gone. A name
    // that is not in it yields a default-built SectionPane instead of an error.
    return [panes](const QString& name) { return panes.value(name); };
}

// The default is the height a section asks for when nothing better is known; the floor is a
// separate figure that a section may lack altogether.
TEST(SplitterArithmetic, DefaultHeightsAndFloors) {
    // The last entry is a name without a height of its own: it gets 120, the same as the
    // connection section.
    const std::pair<const char*, int> heights[] = {{"connection", 120}, {"translator", 225}, {"workspace", 430}, {"log", 135},
                                                   {"other", 120}};
    for (const auto& [name, height] : heights) EXPECT_EQ(expanded_default_height(QString::fromLatin1(name)), height);
    // The connection floor of 125 lies above its default of 120, so the two cannot be used in
    // place of each other. For the workspace both are 430. The log has no floor, which is reported
    // as no value and not as zero.
    EXPECT_EQ(expanded_floor(QStringLiteral("connection")), 125);
    EXPECT_EQ(expanded_floor(QStringLiteral("workspace")), 430);
    EXPECT_EQ(expanded_floor(QStringLiteral("log")), std::nullopt);
}

// The arguments are the section, the current pane sizes, the index of its pane, the collapsed
// height and the lookup for the other sections. The total height is the same before and after, so
// the splitter itself neither grows nor shrinks.
TEST(SplitterArithmetic, CollapseGivesTheFreedHeightToThePreferredPane) {
    const SectionLookup both = sections({{"connection", {true, true, 0}}, {"workspace", {true, true, 1}}});
    // Collapsing the workspace hands its height to the connection pane.
    CollapseResult result = collapse_pane(QStringLiteral("workspace"), {150, 690}, 1, 32, both);
    // The workspace shrinks from 690 to 32 and frees 658 pixels; 150 + 658 gives 808, and the
    // total stays at 840.
    EXPECT_EQ(result.sizes, (QList<int>{808, 32}));
    // The height before collapsing is handed back so that a later expansion can ask for it again.
    EXPECT_EQ(result.last_size, 690);
    // No more than 10 pixels above the collapsed height: no last size.
    result = collapse_pane(QStringLiteral("connection"), {42, 690}, 0, 32, both);
    // A pane of 42 is 10 above the collapsed 32. The 10 pixels still move to the other pane, 690
    // to 700, but so small a height is not worth restoring and is not reported.
    EXPECT_EQ(result.sizes, (QList<int>{32, 700}));
    EXPECT_EQ(result.last_size, std::nullopt);
    result = collapse_pane(QStringLiteral("connection"), {43, 690}, 0, 32, both);
    // At 43 the pane is 11 above the collapsed height, just past the limit, and its size is kept.
    EXPECT_EQ(result.last_size, 43);
    // With the other section collapsed, the largest other pane takes it (whatever its section).
    const SectionLookup other_collapsed = sections({{"connection", {true, false, 0}}, {"workspace", {true, true, 1}}});
    // The pane being collapsed is left out of the choice even though its 690 is the largest. What
    // remains is pane 0, which is taken although its section is folded, since the height has to go
    // somewhere.
    EXPECT_EQ(preferred_growth_index(QStringLiteral("workspace"), {32, 690}, 1, other_collapsed), 0);
    // With a single pane there is no other to grow, and -1 says so. Callers have to test for it
    // before using the result as an index.
    EXPECT_EQ(preferred_growth_index(QStringLiteral("workspace"), {32}, 0, other_collapsed), -1);
}

TEST(SplitterArithmetic, ExpandTakesFromADonorThatKeepsItsReserve) {
    // To reach 430 the workspace lacks 398, and 808 - 398 leaves 410 for the donor. With a stored
    // 700 it lacks 668 and leaves 140. In the third case the donor has 100 and must keep 60, so it
    // can give just 40 and the connection pane stops at 72, short of what it asked. The total
    // height is preserved each time.
    const SectionLookup both = sections({{"connection", {true, true, 0}}, {"workspace", {true, true, 1}}});
    // The workspace asks its default 430 from the connection pane.
    EXPECT_EQ(expand_pane(QStringLiteral("workspace"), {808, 32}, 1, 0, both), (QList<int>{410, 430}));
    // A stored last size larger than the default wins.
    EXPECT_EQ(expand_pane(QStringLiteral("workspace"), {808, 32}, 1, 700, both), (QList<int>{140, 700}));
    // The donor keeps 60 pixels, so the expanding pane may get less than it asked.
    EXPECT_EQ(expand_pane(QStringLiteral("connection"), {32, 100}, 0, 0, both), (QList<int>{72, 60}));
    // Already large enough: nothing changes.
    EXPECT_EQ(expand_pane(QStringLiteral("connection"), {200, 600}, 0, 0, both), std::nullopt);
    // The compact cap gives the surplus back to the preferred pane.
    EXPECT_EQ(cap_compact_pane({300, 500}, 0, 180, both), (QList<int>{180, 620}));
    // A pane exactly at the cap has no surplus. No value means that the sizes need not be set
    // again, which is different from returning the same sizes.
    EXPECT_EQ(cap_compact_pane({180, 500}, 0, 180, both), std::nullopt);
}

// Two steps work together here: the first works out the height the upper pane would like from its
// state and content, the second divides the real total between the two panes with that wish as its
// input.
TEST(SplitterArithmetic, TranslationFit) {
    // An open pane wants its content plus 4 pixels, here 400 + 4.
    EXPECT_EQ(localization_natural_content(true, 30, 400), 404);
    // The content alone would give 60 + 4 = 64, which is lifted to the lower bound of 90 so that
    // an open pane does not look folded.
    EXPECT_EQ(localization_natural_content(true, 30, 60), 90);
    // When folded, the content height is ignored, even 999: the wish is the collapsed height plus
    // 4, so 30 gives 34 and 40 gives 44.
    EXPECT_EQ(localization_natural_content(false, 30, 999), 34);
    EXPECT_EQ(localization_natural_content(false, 40, 0), 44);
    // Open with 400 pixels in all: the lower pane keeps 190, the cap is at least collapsed + 80.
    EXPECT_EQ(fit_localization_panes({200, 200}, true, 30, 404), (QList<int>{210, 190}));
    // Leaving 190 of the 400 to the lower pane would cap the upper one at 210. The collapsed
    // height of 150 plus 80 is 230 and wins, so here the lower pane drops to 170, below its usual
    // share.
    EXPECT_EQ(fit_localization_panes({200, 200}, true, 150, 404), (QList<int>{230, 170}));
    // A wish of 120 lies under the cap of 210 and is met in full; the lower pane gives up the 20
    // pixels.
    EXPECT_EQ(fit_localization_panes({100, 300}, true, 30, 120), (QList<int>{120, 280}));
    // Up to the dead band of 4 above the fit nothing moves; a pane short of the fit, by however
    // little, is grown to it: its content would otherwise scroll.
    EXPECT_EQ(fit_localization_panes({123, 277}, true, 30, 120), std::nullopt);
    // 123 is 3 above the fit and stays, while 124 is 4 above and is moved, so the band ends just
    // before 4. Without a band, rounding by the splitter could set off one small correction after
    // another.
    EXPECT_EQ(fit_localization_panes({124, 276}, true, 30, 120), (QList<int>{120, 280}));
    // Below the fit there is no band: 117 is 3 short and is grown at once, as is 116 in the next
    // line.
    EXPECT_EQ(fit_localization_panes({117, 283}, true, 30, 120), (QList<int>{120, 280}));
    EXPECT_EQ(fit_localization_panes({116, 284}, true, 30, 120), (QList<int>{120, 280}));
    // The same holds for a folded pane: 37 is 3 short of 40 and is grown, with the height taken
    // from the lower pane.
    EXPECT_EQ(fit_localization_panes({37, 663}, false, 36, 40), (QList<int>{40, 660}));
    // Collapsed: the upper pane is the collapsed height + 4, and no pane goes under 30.
    EXPECT_EQ(fit_localization_panes({300, 400}, false, 30, 34), (QList<int>{34, 666}));
    // The lower limit of 30 for each pane outranks the total: 20 + 20 is 40, yet the result adds
    // up to 60. The sum is therefore not preserved for a splitter this small.
    EXPECT_EQ(fit_localization_panes({20, 20}, false, 30, 34), (QList<int>{30, 30}));
    // A total of zero is what a splitter without a layout reports, and there is nothing to divide.
    // A list with one pane is refused in the same way, so the function does not read a second size
    // that does not exist.
    EXPECT_EQ(fit_localization_panes({0, 0}, false, 30, 34), std::nullopt);
    EXPECT_EQ(fit_localization_panes({100}, false, 30, 34), std::nullopt);
}

// ----- The guidance rows -----

namespace {

// Signed in, one video chosen that is the opened one, its languages read safely.
GuidanceInputs ready_to_start() {
    // The start button is left disabled here, so this state by itself falls to row 12, and a case
    // that is to reach row 11 has to set start_enabled. The tests change copies of this state,
    // which is why new fields with an effect on the rows belong here with their harmless value.
    GuidanceInputs ready;
    ready.browser_authorized = true;
    ready.videos_loaded = true;
    ready.selected = 1;
    ready.current_matches = true;
    ready.translation_scan_safe = true;
    return ready;
}

}  // namespace

// The rows are tried in order and the first that holds decides. Each case starts from the ready
// state and changes just what it names, so it also shows which earlier rows do not hold there.
TEST(GuidanceRule, FirstMatchingRowWins) {
    const GuidanceInputs ready = ready_to_start();
    struct Case {
        const char* row;
        // The change works on a copy made for its case, so cases do not affect one another and can
        // be reordered freely.
        std::function<void(GuidanceInputs&)> change;
        // Steps are counted from zero while the titles count from one: step 0 goes with «Шаг 1»
        // and step 3 with «Шаг 4».
        std::optional<int> step;
        GuidanceTarget target;
        const char* title;
    };
    // Several cases set the conditions of more than one row to fix their order: a running batch
    // beats a busy window, a full disk beats a queue to resume, and a missing Gemini key is named
    // before a missing Claude one. While the window is busy the step follows the state: 0 when
    // signed out, 2 with a video open, otherwise 1. The queue title counts finished less
    // unfinished: 3 - 1 gives «готово 2 из 3».
    const Case cases[] = {
        {"1", [](GuidanceInputs& in) { in.video_batch_running = true; in.ui_busy = true; }, 3, GuidanceTarget::None, "Перевод выполняется"},
        {"2", [](GuidanceInputs& in) { in.ui_busy = true; in.browser_authorized = false; }, 0, GuidanceTarget::None, "Программа работает — подождите"},
        {"2", [](GuidanceInputs& in) { in.scan_loading = true; in.video_open = true; }, 2, GuidanceTarget::None, "Программа работает — подождите"},
        {"2", [](GuidanceInputs& in) { in.scan_loading = true; }, 1, GuidanceTarget::None, "Программа работает — подождите"},
        {"3a", [](GuidanceInputs& in) { in.browser_authorized = false; in.browser_login_pending = true; }, 0, GuidanceTarget::ConnectButton, "Войдите в Google — дальше программа проверит вход сама"},
        {"3b", [](GuidanceInputs& in) { in.browser_authorized = false; }, 0, GuidanceTarget::ConnectButton, "Шаг 1 — подключите YouTube"},
        // A run cut short with languages left: under its box, while the window reconnects (signed out
        // meanwhile), and after, with the start button to press; signed out and idle, the sign-in
        // comes first; none left, the video is done with.
        {"4s", [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; in.cut_short_languages = {"German"}; in.summary_box_open = true; in.start_enabled = true; }, 3, GuidanceTarget::None, "Перевод остановлен — осталось языков: 1"},
        {"4s", [](GuidanceInputs& in) { in.cut_short = CutShortCause::BrowserGone; in.cut_short_languages = {"German", "French"}; in.ui_busy = true; in.browser_authorized = false; }, 3, GuidanceTarget::None, "Перевод прерван: служебный браузер закрыт или остановился — осталось языков: 2"},
        {"4s", [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; in.cut_short_languages = {"German"}; in.start_enabled = true; in.resume_offered = true; }, 3, GuidanceTarget::StartButton, "Перевод остановлен — осталось языков: 1"},
        {"3b", [](GuidanceInputs& in) { in.cut_short = CutShortCause::BrowserGone; in.cut_short_languages = {"German"}; in.browser_authorized = false; }, 0, GuidanceTarget::ConnectButton, "Шаг 1 — подключите YouTube"},
        {"12", [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; }, 2, GuidanceTarget::None, "Перевод для этого видео уже готов или недоступен"},
        // Idle after a cut-short run, what blocks the next start comes first: a full disk, a missing
        // key, a language table to check; under the box what is left stays.
        {"4s-4d", [](GuidanceInputs& in) { in.cut_short = CutShortCause::BrowserGone; in.cut_short_languages = {"German"}; in.disk_full = true; in.start_enabled = true; }, 3, GuidanceTarget::None, "Сначала освободите место на диске"},
        {"4s-10a", [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; in.cut_short_languages = {"German"}; in.start_enabled = true; in.key_missing = true; in.gemini_key_missing = true; }, 2, GuidanceTarget::KeySetupButton, "Шаг 3 — подключите Gemini"},
        {"4s-9", [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; in.cut_short_languages = {"German"}; in.video_open = true; in.translation_scan_safe = false; }, 2, GuidanceTarget::None, "Данные видео требуют проверки"},
        {"4s", [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; in.cut_short_languages = {"German"}; in.summary_box_open = true; in.key_missing = true; }, 3, GuidanceTarget::None, "Перевод остановлен — осталось языков: 1"},
        // A queue the user stopped, its videos chosen: what it left.
        {"4q", [](GuidanceInputs& in) { in.queue_finished = true; in.queue_stopped = true; in.queue_finished_videos = 1; in.queue_requested_videos = 3; in.queue_unfinished_videos = 2; in.start_enabled = true; }, 1, GuidanceTarget::VideoTable, "Очередь остановлена: готово 1 из 3, осталось 2"},
        {"4u", [](GuidanceInputs& in) { in.queue_finished = true; in.queue_finished_videos = 3; in.queue_requested_videos = 3; in.queue_unfinished_videos = 1; in.start_enabled = true; }, 1, GuidanceTarget::VideoTable, "Очередь завершена: готово 2 из 3, с ошибками или прервано — 1"},
        {"4f", [](GuidanceInputs& in) { in.queue_finished = true; in.queue_finished_videos = 3; in.queue_requested_videos = 3; in.start_enabled = true; }, 1, GuidanceTarget::VideoTable, "Очередь завершена: обработано 3 из 3"},
        {"4d", [](GuidanceInputs& in) { in.disk_full = true; in.resume_offered = true; in.start_enabled = true; }, 3, GuidanceTarget::None, "Сначала освободите место на диске"},
        {"4", [](GuidanceInputs& in) { in.resume_offered = true; }, 3, GuidanceTarget::ResumeBatchButton, "Есть незавершённая очередь"},
        {"5", [](GuidanceInputs& in) { in.videos_loaded = false; in.load_videos_enabled = true; }, 1, GuidanceTarget::LoadVideosButton, "Шаг 2 — получите список видео"},
        {"5", [](GuidanceInputs& in) { in.videos_loaded = false; }, 1, GuidanceTarget::None, "Шаг 2 — получите список видео"},
        {"6", [](GuidanceInputs& in) { in.selected = 0; }, 1, GuidanceTarget::VideoTable, "Шаг 2 — выберите видео"},
        {"7", [](GuidanceInputs& in) { in.selected = 3; }, 1, GuidanceTarget::ReviewSettingsButton, "Видео выбрано: 3"},
        {"8", [](GuidanceInputs& in) { in.current_matches = false; }, 1, GuidanceTarget::ReviewSettingsButton, "Видео выбрано"},
        {"9", [](GuidanceInputs& in) { in.translation_scan_safe = false; }, 2, GuidanceTarget::None, "Данные видео требуют проверки"},
        {"10a", [](GuidanceInputs& in) { in.key_missing = true; in.gemini_key_missing = true; in.claude_key_missing = true; }, 2, GuidanceTarget::KeySetupButton, "Шаг 3 — подключите Gemini"},
        {"10c", [](GuidanceInputs& in) { in.key_missing = true; in.claude_key_missing = true; }, 2, GuidanceTarget::KeySetupButton, "Шаг 3 — подключите Claude API"},
        {"10b", [](GuidanceInputs& in) { in.key_missing = true; }, 2, GuidanceTarget::KeySetupButton, "Шаг 3 — подключите OpenAI"},
        {"11", [](GuidanceInputs& in) { in.start_enabled = true; }, 3, GuidanceTarget::StartButton, "Шаг 4 — всё готово"},
        {"12", [](GuidanceInputs&) {}, 2, GuidanceTarget::None, "Перевод для этого видео уже готов или недоступен"},
        // Several videos on the translation tab fall through to the start button.
        {"11", [](GuidanceInputs& in) { in.selected = 3; in.on_translation_tab = true; in.start_enabled = true; }, 3, GuidanceTarget::StartButton, "Шаг 4 — всё готово"},
    };
    for (const Case& c : cases) {
        GuidanceInputs in = ready;
        c.change(in);
        const GuidanceDecision decision = evaluate_guidance(in);
        // Row names and titles label each other's failures, because a name such as 4s is used by
        // several cases and does not point to one of them alone.
        EXPECT_EQ(decision.row, QString::fromLatin1(c.row)) << c.title;
        EXPECT_EQ(decision.step, c.step) << c.row;
        EXPECT_EQ(decision.target, c.target) << c.row;
        EXPECT_EQ(decision.title, QString::fromUtf8(c.title)) << c.row;
    }
    // The cut-short run's detail names the languages left and, once idle, the start button in view.
    GuidanceInputs cut = ready;
    // Two languages are left and the button sits on a tab in the back. The detail then has to name
    // the languages, tell the user to open the tab first and call the button by its colour there.
    cut.cut_short = CutShortCause::BrowserGone;
    cut.cut_short_languages = {"German", "French"};
    cut.start_enabled = true;
    cut.start_button_on_tab_in_back = true;
    EXPECT_EQ(evaluate_guidance(cut).detail,
              QStringLiteral("Осталось перевести: German, French. Откройте вкладку «Перевод» и нажмите синюю кнопку запуска: "
                             "перевод продолжится с оставшихся языков, уже опубликованное не повторится."));
    GuidanceInputs claude_only = ready;
    // The general flag has to be set along with the provider's own: key_missing says that a key is
    // wanted, the other says which. With the general flag alone the text asks for OpenAI.
    claude_only.key_missing = claude_only.claude_key_missing = true;
    EXPECT_TRUE(evaluate_guidance(claude_only).detail.contains(QStringLiteral("Claude API key (Anthropic)")));
}

namespace {

// A decision's title and detail as their source texts.
QString title_of(const GuidanceDecision& decision) { return decision.title_template.isEmpty() ? decision.title : decision.title_template; }
// Where a text has placeholders its template is compared and not the filled reading, because
// counts and language names differ from state to state and would make equal texts look different.
// An empty template means that the plain text already is the source.
QString detail_of(const GuidanceDecision& decision) { return decision.detail_template.isEmpty() ? decision.detail : decision.detail_template; }

// States around every row's own, each to be changed by two of the changes below.
std::vector<GuidanceInputs> guidance_states() {
    // The states are built by combination and not listed by hand, so a row is also met in
    // situations nobody thought of, above all those where an earlier row hides it.
    const GuidanceInputs ready = ready_to_start();
    // Each base brings the ready state close to one row's condition. A row with a condition that
    // no base comes near may never decide, and the test below then fails for it; a new row usually
    // needs a base of its own here.
    const std::function<void(GuidanceInputs&)> bases[] = {
        [](GuidanceInputs&) {},
        [](GuidanceInputs& in) { in.start_enabled = true; },
        [](GuidanceInputs& in) { in.browser_authorized = false; },
        [](GuidanceInputs& in) { in.browser_authorized = false; in.browser_login_pending = true; },
        [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; in.cut_short_languages = {"German"}; in.start_enabled = true; },
        [](GuidanceInputs& in) { in.cut_short = CutShortCause::BrowserGone; in.cut_short_languages = {"German"}; in.video_open = true; },
        [](GuidanceInputs& in) { in.disk_full = true; },
        [](GuidanceInputs& in) { in.resume_offered = true; },
        [](GuidanceInputs& in) { in.queue_finished = true; in.queue_requested_videos = 3; in.queue_finished_videos = 3; },
        [](GuidanceInputs& in) { in.videos_loaded = false; in.load_videos_enabled = true; },
        [](GuidanceInputs& in) { in.selected = 0; },
        [](GuidanceInputs& in) { in.selected = 3; },
        [](GuidanceInputs& in) { in.key_missing = true; },
        [](GuidanceInputs& in) { in.video_open = true; in.unconfirmed_languages = {"French"}; in.start_enabled = true; },
        [](GuidanceInputs& in) {
            in.video_open = true;
            in.unconfirmed_languages = {"French"};
            // The wait is the one difference from the base before it: the unconfirmed languages
            // are met once with no time left to wait and once with 90 seconds.
            in.unconfirmed_wait_seconds = 90.0;
            in.start_enabled = true;
        },
        [](GuidanceInputs& in) { in.ui_busy = true; },
        [](GuidanceInputs& in) { in.automation_running = true; },
    };
    // Most changes flip a flag, so they work in both directions depending on the base. Those that
    // assign a value, such as the number of videos chosen, may leave a state as it was. A new
    // field of GuidanceInputs that a row reads needs an entry here, or the rows are not tried with
    // it.
    const std::function<void(GuidanceInputs&)> changes[] = {
        [](GuidanceInputs& in) { in.automation_running = !in.automation_running; },
        [](GuidanceInputs& in) { in.automation_paused = !in.automation_paused; },
        [](GuidanceInputs& in) { in.video_batch_running = !in.video_batch_running; },
        [](GuidanceInputs& in) { in.ui_busy = !in.ui_busy; },
        [](GuidanceInputs& in) { in.scan_loading = !in.scan_loading; },
        [](GuidanceInputs& in) { in.browser_authorized = !in.browser_authorized; },
        [](GuidanceInputs& in) { in.browser_login_pending = !in.browser_login_pending; },
        [](GuidanceInputs& in) { in.connect_button_disabled = !in.connect_button_disabled; },
        [](GuidanceInputs& in) { in.connect_button_out_of_view = !in.connect_button_out_of_view; },
        [](GuidanceInputs& in) { in.video_open = !in.video_open; },
        [](GuidanceInputs& in) { in.videos_loaded = !in.videos_loaded; },
        [](GuidanceInputs& in) { in.selected = 0; },
        [](GuidanceInputs& in) { in.selected = 2; },
        [](GuidanceInputs& in) { in.current_matches = !in.current_matches; },
        [](GuidanceInputs& in) { in.translation_scan_safe = !in.translation_scan_safe; },
        [](GuidanceInputs& in) { in.resume_offered = !in.resume_offered; },
        [](GuidanceInputs& in) { in.resume_button = i18n::phrase(QStringLiteral("Продолжить очередь"), {}); },
        [](GuidanceInputs& in) { in.resume_button_on_tab_in_back = !in.resume_button_on_tab_in_back; },
        [](GuidanceInputs& in) { in.on_translation_tab = !in.on_translation_tab; },
        [](GuidanceInputs& in) { in.load_videos_enabled = !in.load_videos_enabled; },
        [](GuidanceInputs& in) { in.load_videos_out_of_view = !in.load_videos_out_of_view; },
        [](GuidanceInputs& in) { in.key_missing = !in.key_missing; },
        [](GuidanceInputs& in) { in.key_missing = in.gemini_key_missing = true; },
        [](GuidanceInputs& in) { in.key_missing = in.claude_key_missing = true; },
        [](GuidanceInputs& in) { in.start_enabled = !in.start_enabled; },
        [](GuidanceInputs& in) { in.queue_finished = !in.queue_finished; },
        [](GuidanceInputs& in) { in.queue_stopped = !in.queue_stopped; },
        [](GuidanceInputs& in) { in.queue_unfinished_videos = 1; },
        [](GuidanceInputs& in) { in.disk_full = !in.disk_full; },
        [](GuidanceInputs& in) { in.start_button_out_of_view = !in.start_button_out_of_view; },
        [](GuidanceInputs& in) { in.start_button_on_tab_in_back = !in.start_button_on_tab_in_back; },
        [](GuidanceInputs& in) { in.cut_short = CutShortCause::Stopped; in.cut_short_languages = {"German"}; },
        [](GuidanceInputs& in) { in.cut_short = CutShortCause::BrowserGone; in.cut_short_languages = {"German"}; },
        [](GuidanceInputs& in) { in.cut_short_not_reached = 1; },
        [](GuidanceInputs& in) { in.summary_box_open = !in.summary_box_open; },
        [](GuidanceInputs& in) { in.unconfirmed_languages = QStringList{"French"}; },
        [](GuidanceInputs& in) { in.unconfirmed_wait_seconds = in.unconfirmed_wait_seconds > 0.0 ? 0.0 : 45.0; },
    };
    // There are 37 changes, which make 37 single ones and 666 pairs, 703 in all. With 17 bases
    // that comes to 11951 states, and one more change adds 38 states to each base.
    std::vector<GuidanceInputs> states;
    for (const auto& base : bases) {
        for (std::size_t first = 0; first < std::size(changes); ++first) {
            // Starting at first and not at zero takes each pair once, in the order of the list.
            // Where two changes set the same field, as with 0 and 2 videos chosen, the later one
            // wins.
            for (std::size_t second = first; second < std::size(changes); ++second) {
                GuidanceInputs in = ready;
                base(in);
                changes[first](in);
                // With both indices equal the change is applied once. Applying it a second time
                // would flip a flag back and lose the single change.
                if (second != first) changes[second](in);
                states.push_back(in);
            }
        }
    }
    return states;
}

}  // namespace

// Every row decides alone: wherever its condition holds, whatever the rows before it, it tells what
// it tells where it is the row that decides, so that moving or removing a row never shows another
// row's text; and two rows of different decisions never share a title.
TEST(GuidanceRule, EveryRowDecidesAlone) {
    // The real table of rows is walked here, so a row added to it is checked without touching this
    // test, provided that the states above reach it.
    const std::span<const GuidanceRow> rows = guidance_rows();
    std::map<std::string, std::set<QString>> deciding;  // by row name: the titles and details where it decides
    std::map<std::string, std::set<QString>> holding;   // and wherever it holds
    std::map<std::string, std::set<QString>> titles;
    std::set<std::string> names;
    // The maps above are keyed by row name. Two rows of one name would merge their texts and hide
    // a difference, so names are checked for being unique before anything is collected.
    for (const GuidanceRow& row : rows) EXPECT_TRUE(names.insert(row.name).second) << "two rows named " << row.name;
    for (const GuidanceInputs& in : guidance_states()) {
        const GuidanceDecision chosen = evaluate_guidance(in);
        // The prefixes keep titles and details apart within one set: a title that turns up as
        // another state's detail does not count as a match.
        deciding[chosen.row.toStdString()].insert({QStringLiteral("title: ") + title_of(chosen), QStringLiteral("detail: ") + detail_of(chosen)});
        for (const GuidanceRow& row : rows) {
            // The condition is tested for the row by itself, without asking whether an earlier row
            // has already been chosen.
            if (!guidance_row_holds(row, in)) continue;
            // The row is asked directly, even where another row hides it. This gives the text the
            // user would see if the rows before it were moved or removed.
            const GuidanceDecision decision = row.decide(in);
            holding[row.name].insert({QStringLiteral("title: ") + title_of(decision), QStringLiteral("detail: ") + detail_of(decision)});
            titles[row.name].insert(title_of(decision));
        }
    }
    for (const GuidanceRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that is hidden in each of the states gives nothing to compare with. The assertion
        // ends the test at that row, so later rows are not looked at until it is reached by a
        // state.
        ASSERT_TRUE(deciding.contains(row.name)) << "no state where the row decides";
        // What a row says where it merely holds must be among the texts it shows where it decides.
        // A new text here means that the row silently relies on an earlier row to catch some case,
        // and its own condition or text has to cover that case.
        for (const QString& text : holding[row.name]) EXPECT_TRUE(deciding[row.name].contains(text)) << text.toStdString();
        for (const GuidanceRow& other : rows) {
            // Rows with the same decide function may share their titles on purpose, and this test
            // also skips the comparison of a row with itself.
            if (other.decide == row.decide) continue;
            for (const QString& title : titles[row.name]) EXPECT_FALSE(titles[other.name].contains(title)) << other.name << ": " << title.toStdString();
        }
    }
}

// No row sends the user to a button out of sight: a start button folded or scrolled away (on a tab
// in the back too) is the footer's, under the run's box and while the window reads too; a stored
// queue after a full disk is resumed by its button, named as it reads, with its tab when that is in
// the back. The cut-short row counts the languages the run never began apart.
TEST(GuidanceRule, RowsNameTheButtonsAsTheUserCanReachThem) {
    // The English readings below come from the delivered tables. They are asked for by language in
    // each call, so the current language is not switched and need not be restored.
    vorlenta::testing::use_delivered_tables();
    const GuidanceInputs ready = ready_to_start();
    // Three languages are left and the start button is enabled, so the cases using this helper
    // differ just in where the button is and in what the window is doing.
    const auto cut_short = [](GuidanceInputs& in) {
        in.cut_short = CutShortCause::BrowserGone;
        in.cut_short_languages = {"German", "French", "Japanese"};
        in.start_enabled = true;
    };
    // The button's text is kept as a phrase with its values and not as a finished string, so the
    // guidance can quote it in the reader's language: «Продолжить очередь (1/3)» in Russian and
    // “Resume the queue (1/3)” in English. The start button is enabled as well, yet the resume
    // button must be the target.
    const auto resumable = [](GuidanceInputs& in) {
        in.disk_full = in.resume_offered = in.start_enabled = true;
        in.resume_button = i18n::phrase(QStringLiteral("Продолжить очередь ({video}/{videos})"),
                                        {{QStringLiteral("video"), 1}, {QStringLiteral("videos"), 3}});
    };
    // An empty English text means that the reading is not checked for that case; the Russian one
    // is checked for each.
    struct Case {
        const char* name;
        std::function<void(GuidanceInputs&)> change;
        GuidanceTarget target;
        const char* detail;          // the Russian reading
        const char* english;         // the English one, when it is checked too
    };
    // A folded start button changes the wording from the blue button on the tab to the green one
    // at the bottom of the window, and the advice to open the tab goes, since the footer is in
    // view from any tab. Under the summary box or while reading there is no target, because the
    // button cannot be pressed yet. The last case clears resume_offered: with its button on a tab
    // in the back the queue is still named, together with the tab to open.
    const Case cases[] = {
        {"under the box, folded", [&](GuidanceInputs& in) { cut_short(in); in.summary_box_open = true; in.start_button_out_of_view = true; },
         GuidanceTarget::None,
         "Осталось перевести: German, French, Japanese. Закройте окно с итогом запуска, затем нажмите зелёную кнопку запуска "
         "внизу окна: перевод продолжится с оставшихся языков, уже опубликованное не повторится.",
         "Still to translate: German, French, Japanese. Close the window with the run's summary, then press the green start button "
         "at the bottom of the window: the translation continues with the remaining languages, and nothing already published is "
         "repeated."},
        {"reading, tab in the back", [&](GuidanceInputs& in) { cut_short(in); in.scan_loading = true; in.start_button_on_tab_in_back = true; },
         GuidanceTarget::None,
         "Осталось перевести: German, French, Japanese. Программа сейчас переподключается к YouTube Studio или перечитывает языки "
         "— подождите, затем нажмите зелёную кнопку запуска внизу окна: перевод продолжится с оставшихся языков.",
         nullptr},
        {"idle, folded on a tab in the back",
         [&](GuidanceInputs& in) { cut_short(in); in.start_button_on_tab_in_back = in.start_button_out_of_view = true; },
         GuidanceTarget::StartButton,
         "Осталось перевести: German, French, Japanese. Нажмите зелёную кнопку запуска внизу окна: перевод продолжится с "
         "оставшихся языков, уже опубликованное не повторится.",
         nullptr},
        {"ready, folded on a tab in the back",
         [](GuidanceInputs& in) { in.start_enabled = in.start_button_on_tab_in_back = in.start_button_out_of_view = true; },
         GuidanceTarget::StartButton, "Проверьте выбранный режим и нажмите зелёную кнопку запуска внизу окна.", nullptr},
        {"full disk, queue to resume", resumable, GuidanceTarget::ResumeBatchButton,
         "Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. Освободите место, затем нажмите "
         "«Продолжить очередь (1/3)» — очередь продолжится с сохранённого места.",
         "The last run was cut short: there is no space left on the disk, and progress is not being saved. Free some space, then "
         "press “Resume the queue (1/3)” — the queue will continue from where it was saved."},
        {"full disk, queue to resume on a tab in the back",
         [&](GuidanceInputs& in) { resumable(in); in.resume_offered = false; in.resume_button_on_tab_in_back = true; },
         GuidanceTarget::ResumeBatchButton,
         "Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. Освободите место, затем откройте "
         "вкладку «Видео» и нажмите «Продолжить очередь (1/3)» — очередь продолжится с сохранённого места.",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuidanceInputs in = ready;
        c.change(in);
        const GuidanceDecision decision = evaluate_guidance(in);
        EXPECT_EQ(decision.target, c.target);
        EXPECT_EQ(decision.detail, QString::fromUtf8(c.detail));
        if (c.english) {
            // A detail without placeholders is looked up by its own text with no values. One with
            // placeholders has to be looked up by its template, as the filled reading is not what
            // the translation is stored under, and gets its values afterwards.
            const QString english = decision.detail_template.isEmpty()
                                        ? i18n::trf_for(decision.detail, {}, "en")
                                        : i18n::trf_for(decision.detail_template, decision.detail_values, "en");
            EXPECT_EQ(english, QString::fromUtf8(c.english));
        }
    }

    // Of three languages left, two the run never began: counted apart in the title.
    GuidanceInputs cut = ready;
    cut_short(cut);
    // The two languages never begun are part of the three left, not an addition to them: the title
    // says 3, of them 2.
    cut.cut_short_not_reached = 2;
    const GuidanceDecision counted = evaluate_guidance(cut);
    EXPECT_EQ(counted.title, QStringLiteral("Перевод прерван: служебный браузер закрыт или остановился — осталось языков: 3, из них "
                                            "не начато (запуск прерван) 2"));
    // The template and its values travel with the decision, so the same decision can be read in
    // another language without evaluating the rows again.
    EXPECT_EQ(i18n::trf_for(counted.title_template, counted.title_values, "en"),
              QStringLiteral("Translation cut short: the service browser was closed or stopped — languages left: 3, of them not "
                             "started (run cut short) 2"));
    // With a count of zero the whole clause goes; the title must not end in «не начато 0».
    cut.cut_short_not_reached = 0;
    EXPECT_EQ(evaluate_guidance(cut).title,
              QStringLiteral("Перевод прерван: служебный браузер закрыт или остановился — осталось языков: 3"));
}

// ----- The sheet -----

TEST(Theme, SixtyTwoRulesInOrder) {
    // The size is asserted and not merely expected, because the lines below index the table at 33
    // and 41 and must not run on a shorter one. The fixed positions also catch a rule moved within
    // the table: in a style sheet the order settles which of two equally specific rules applies.
    ASSERT_EQ(EASY_THEME_RULES.size(), 62u);
    EXPECT_STREQ(EASY_THEME_RULES.front().selector, "QMainWindow, QScrollArea, QWidget#EasyPage");
    EXPECT_STREQ(EASY_THEME_RULES[33].selector, "QPushButton[nextAction=\"true\"]");
    EXPECT_STREQ(EASY_THEME_RULES[41].selector, "QPushButton#DangerButton[stopPending=\"true\"]");
    EXPECT_STREQ(EASY_THEME_RULES.back().selector, "QSplitter::handle");
    // The sheet is built from the table, so these checks cover the joining of selector and body as
    // well as the rules themselves.
    const QString sheet = easy_theme_style_sheet();
    // Each rule ends in one line break, the last included, which makes 62 of them. A break inside
    // a rule's body or a missing one at the end would change the count.
    EXPECT_EQ(sheet.count(QLatin1Char('\n')), 62);
    EXPECT_TRUE(sheet.startsWith(QStringLiteral(
        "QMainWindow, QScrollArea, QWidget#EasyPage { background: #f4f7fb; color: #172033; font-family: \"Segoe UI\"; "
        "font-size: 13px; }\n")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton[paused=\"true\"] { color: #9a3412; background: #fff7ed; border: 2px "
                                              "solid #fb923c; font-weight: 850; }\n")));
    // The later of two rules of equal weight wins: the hover of a primary button comes after it.
    EXPECT_LT(sheet.indexOf(QStringLiteral("QPushButton#PrimaryButton {")),
              sheet.indexOf(QStringLiteral("QPushButton#PrimaryButton:hover {")));
}

}  // namespace
