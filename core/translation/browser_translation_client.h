#pragma once
// The last resort of the free Google translation: the public Google Translate web pages, opened in
// a tab of the automation browser. The text travels in the page address (nothing is typed into the
// page); the mobile page is tried first, then the desktop page. On each the client makes sure that
// Google selected the requested target language, watches for Google's error, rate-limit and CAPTCHA
// pages, and reads the translation through the result selectors and then a scan of every visible
// text. When both pages fail it writes a failure snapshot (metadata, screenshot, page source with
// secrets masked) into <diagnostics>/google_translate_last_failure.
//
// Runs on the browser worker's thread only, the one thread that uses the page. The page belongs to
// the caller: the client never creates, configures or closes it.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "core/translation/browser_translation.h"

namespace vorlenta::playwright {
class Page;
}

namespace vorlenta {

// Name of the snapshot folder inside the diagnostics folder (the support report copies it by name).
inline const QString GOOGLE_TRANSLATE_FAILURE_FOLDER = QStringLiteral("google_translate_last_failure");

// Timing and limits of one translation.
inline constexpr int BROWSER_TRANSLATE_NAVIGATION_TIMEOUT_MS = 90000;
inline constexpr double BROWSER_TRANSLATE_TARGET_CHECK_SECONDS = 3.0;
inline constexpr double BROWSER_TRANSLATE_TARGET_POLL_SECONDS = 0.12;
inline constexpr int BROWSER_TRANSLATE_MISMATCH_LIMIT = 6;
inline constexpr int BROWSER_TRANSLATE_TARGET_BODY_READ_MS = 700;
inline constexpr double BROWSER_TRANSLATE_RESULT_WAIT_SECONDS = 35.0;
inline constexpr double BROWSER_TRANSLATE_RESULT_POLL_SECONDS = 0.35;
inline constexpr int BROWSER_TRANSLATE_RESULT_BODY_READ_MS = 2000;
inline constexpr int BROWSER_TRANSLATE_ELEMENTS_PER_SELECTOR = 200;
inline constexpr int BROWSER_TRANSLATE_ELEMENT_READ_MS = 1000;
inline constexpr int BROWSER_TRANSLATE_SEMANTIC_SCAN_LIMIT = 3500;
inline constexpr int BROWSER_TRANSLATE_SCREENSHOT_TIMEOUT_MS = 20000;
inline constexpr int BROWSER_TRANSLATE_TIMEOUT_PAGE_TEXT_CHARS = 240;

// Result selectors, in the order they are tried on every poll.
inline const QStringList BROWSER_TRANSLATE_RESULT_SELECTORS = {
    QStringLiteral(".result-container"),
    QStringLiteral("[data-result-index]"),
    QStringLiteral("span[jsname='W297wb']"),
    QStringLiteral("[data-language-for-alternatives]"),
};

// Texts of Google's rate-limit and CAPTCHA pages, compared with the folded page text.
inline const QStringList BROWSER_TRANSLATE_BLOCK_PHRASES = {
    QStringLiteral("too many requests"),         QStringLiteral("unusual traffic"),
    QStringLiteral("our systems have detected"), QStringLiteral("captcha"),
    QStringLiteral("слишком много запросов"),    QStringLiteral("необычный трафик"),
};

// A record of one browser translation (kept for callers that report them; the client fills none).
struct BrowserTranslationSnapshot {
    QString source;
    QString target;
    int source_length;
    int result_length;
    QString path;
    QString url;
};

// Where a result was found: the result selector that matched, or the place name of the scan.
struct BrowserTranslationResult {
    QString text;
    QString place;
};

struct BrowserGoogleTranslateOptions {
    // Scheme and host of the translation pages; the page addresses are built for the real host and
    // moved onto this origin when it differs.
    QString page_origin = GOOGLE_TRANSLATE_PAGE_ORIGIN;
    // Deadlines, poll sleeps and the snapshot time; default: the system clock.
    Clock* clock = nullptr;
};

class BrowserGoogleTranslateClient {
public:
    using LogFunction = std::function<void(const QString&)>;
    using CancelledFunction = std::function<bool()>;

    BrowserGoogleTranslateClient(std::shared_ptr<playwright::Page> page, const QString& diagnostics_dir,
                                 LogFunction log = {}, CancelledFunction cancelled = {},
                                 BrowserGoogleTranslateOptions options = {});

    // The translation of `text`; an empty text for an empty input (the page is not touched). Raises
    // TranslationError on a user stop, or when both pages failed (after writing the snapshot).
    QString translate(const QString& text, const QString& source_language, const QString& target_language);

    // Fails the attempt unless the page shows the requested target language selected; a page that
    // shows no selection at all passes after the check window.
    void _verify_target_language_selected(const QString& target_language, const QString& path);
    // The language codes the page shows as selected, in page order; empty when none can be read.
    QStringList _selected_language_codes();
    // Polls the page until a plausible translation of `source_text` appears; raises TranslationError
    // on a user stop, an error or block page, or when the time passes.
    BrowserTranslationResult _wait_result(const QString& source_text, double timeout_seconds);
    // Writes the failure snapshot; never raises for an ordinary error.
    void _capture_failure(const QString& source_language, const QString& target_language,
                          const QString& source_text, const QStringList& errors);

    // The page script of the semantic scan: one candidate record per visible element.
    static const QString& semantic_scan_script();
    static const QString& result_texts_script();
    // The page script that lists the selected language codes.
    static const QString& selected_languages_script();

    // Whether an error text is the user-stop message (any case, trailing blanks, full stops,
    // exclamation marks and ellipses ignored).
    static bool _is_cancellation_text(const QString& error_text);

    const std::shared_ptr<playwright::Page> page;
    const QString diagnostics_dir;
    const LogFunction log;
    const CancelledFunction cancelled;

private:
    // The body's rendered text, or an empty text when it cannot be read in time.
    QString read_body_text(int timeout_ms);
    // The page address of one path on the configured origin.
    QString on_origin(const QString& url) const;

    QString page_origin_;
    Clock* clock_;
};

}  // namespace vorlenta
