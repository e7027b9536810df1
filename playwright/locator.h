#pragma once
// Locators: a selector string resolved by the driver on every action, strictly (an action on a
// locator that matches several elements fails). Open shadow roots are pierced by CSS and text
// selectors, not by XPath.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "playwright/connection.h"

namespace vorlenta::playwright {

class Frame;

struct ClickOptions {
    bool force = false;                    // skip the actionability checks
    std::optional<int> timeout_ms;
    std::shared_ptr<AbortSignal> abort;
    int click_count = 1;
    QString button;                        // "left" (default), "right", "middle"
    bool no_wait_after = false;
};

struct FillOptions {
    bool force = false;
    std::optional<int> timeout_ms;
    std::shared_ptr<AbortSignal> abort;
};

struct PressOptions {
    std::optional<int> delay_ms;
    std::optional<int> timeout_ms;
    std::shared_ptr<AbortSignal> abort;
};

enum class ElementState { Attached, Detached, Visible, Hidden };

struct WaitForOptions {
    ElementState state = ElementState::Visible;
    std::optional<int> timeout_ms;
    std::shared_ptr<AbortSignal> abort;
};

// A JavaScript regular expression, matched in the page: its source in JavaScript's syntax and its
// flags ("i" ignores case). js_regex_escape makes a literal text safe inside a source.
struct TextPattern {
    QString source;
    QString flags;
};

struct RoleOptions {
    std::optional<QString> name;  // accessible name
    bool exact = false;           // name: whole and case-sensitive (else case-insensitive substring)
    // The accessible name matching a regular expression (instead of `name`; `exact` then does not
    // apply).
    std::optional<TextPattern> name_pattern;
};

struct FilterOptions {
    std::optional<QString> has_text;      // case-insensitive substring
    std::optional<QString> has_not_text;
    std::optional<TextPattern> has_text_pattern;  // the element's text matches the expression
};

struct FilePayload {
    QString name;
    QString mime_type;
    QByteArray content;
};

class Locator {
public:
    Locator(std::shared_ptr<Frame> frame, QString selector);

    const QString& selector() const { return selector_; }
    std::shared_ptr<Frame> frame() const { return frame_; }

    // Narrowing: each returns a new locator.
    Locator locator(const QString& selector) const;
    Locator get_by_role(const QString& role, const RoleOptions& options = {}) const;
    Locator get_by_text(const QString& text, bool exact = false) const;
    // Elements whose text matches the regular expression (the innermost such elements, as the
    // driver's text engine picks them).
    Locator get_by_text(const TextPattern& pattern) const;
    Locator nth(int index) const;
    Locator first() const { return nth(0); }
    Locator last() const { return nth(-1); }
    Locator filter(const FilterOptions& options) const;

    int count(const CallOptions& options = {}) const;
    void click(const ClickOptions& options = {}) const;
    void fill(const QString& value, const FillOptions& options = {}) const;
    void press(const QString& key, const PressOptions& options = {}) const;
    void focus(const CallOptions& options = {}) const;
    // Dispatches a DOM event ("click", "input", ...) with an optional init object.
    void dispatch_event(const QString& type, const std::optional<Json>& event_init = std::nullopt,
                        const CallOptions& options = {}) const;
    QString inner_text(const CallOptions& options = {}) const;
    std::optional<QString> text_content(const CallOptions& options = {}) const;
    QString input_value(const CallOptions& options = {}) const;
    // Does not wait: false when nothing matches.
    bool is_visible(const CallOptions& options = {}) const;
    std::optional<QString> get_attribute(const QString& name, const CallOptions& options = {}) const;
    void wait_for(const WaitForOptions& options = {}) const;
    void set_input_files(const QStringList& paths, const CallOptions& options = {}) const;
    void set_input_files(const std::vector<FilePayload>& files, const CallOptions& options = {}) const;
    // Evaluates `expression` (a function taking the element, and `arg`) on the one matching element.
    Json evaluate(const QString& expression, const std::optional<Json>& arg = std::nullopt,
                  const CallOptions& options = {}) const;
    // Evaluates `expression` (a function taking the array of all matching elements, in page order,
    // and `arg`) once; no match gives the empty array and is no error.
    Json evaluate_all(const QString& expression, const std::optional<Json>& arg = std::nullopt,
                      const CallOptions& options = {}) const;
    // Waits for the one matching element to be attached, then scrolls it into view when it is not
    // in view already.
    void scroll_into_view_if_needed(const CallOptions& options = {}) const;

private:
    Json call(const std::string& method, Json params, const CallOptions& options) const;
    std::shared_ptr<Frame> frame_;
    QString selector_;
};

// Selector texts as the driver's own clients write them.
QString text_selector_value(const QString& text, bool exact);       // "\"text\"i" / "\"text\"s"
QString attribute_selector_value(const QString& value, bool exact);  // "\"value\"i" / "\"value\"s"
QString role_selector(const QString& role, const RoleOptions& options);
QString text_selector(const QString& text, bool exact);
// "/source/flags" with the escapes the driver's clients add ("internal:text=/a b/i").
QString regex_selector_value(const TextPattern& pattern);
QString text_selector(const TextPattern& pattern);
// `text` with every character that has a meaning in a JavaScript regular expression escaped.
QString js_regex_escape(const QString& text);

}  // namespace vorlenta::playwright
