#pragma once
// Pages, frames and what they produce (downloads, file choosers, console messages...).
//
// Event listeners (on_*) run on the client's reader thread: see connection.h. Page state that the
// driver pushes (url, closed, crashed, frames, load states) is read without a call.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "playwright/connection.h"
#include "playwright/locator.h"

namespace vorlenta::playwright {

class BrowserContext;
class ElementHandle;
class Page;

enum class LoadState { Load, DomContentLoaded, NetworkIdle, Commit };
const char* load_state_name(LoadState state);

struct NavigateOptions {
    LoadState wait_until = LoadState::Load;
    std::optional<int> timeout_ms;
    std::shared_ptr<AbortSignal> abort;
    QString referer;
};

struct WaitForFunctionOptions {
    std::optional<int> polling_interval_ms;  // none: on every animation frame
    std::optional<int> timeout_ms;
    std::shared_ptr<AbortSignal> abort;
};

struct ScreenshotOptions {
    bool full_page = false;
    QString type = QStringLiteral("png");  // "png" or "jpeg"
    std::optional<int> quality;            // jpeg only
    std::optional<int> timeout_ms;
    std::shared_ptr<AbortSignal> abort;
};

// Matches a page address (for wait_for_url).
using UrlPredicate = std::function<bool(const QString& url)>;

class Request : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
    QString url() const;
    QString method() const;
    QString resource_type() const;
};

class Response : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
    QString url() const;
    int status() const;
    QString status_text() const;
};

class JSHandle : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
    Json json_value(const CallOptions& options = {});
    // Releases the handle in the page (no reply awaited).
    void dispose();
};

class ElementHandle : public JSHandle {
public:
    using JSHandle::JSHandle;
    void set_input_files(const QStringList& paths, const CallOptions& options = {});
    void set_input_files(const std::vector<FilePayload>& files, const CallOptions& options = {});
};

class Artifact : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
};

class Download {
public:
    Download(std::weak_ptr<Page> page, QString url, QString suggested_filename, std::shared_ptr<Artifact> artifact);
    std::shared_ptr<Page> page() const { return page_.lock(); }
    const QString& url() const { return url_; }
    const QString& suggested_filename() const { return suggested_filename_; }
    // Waits for the download to finish and copies it to `path` (absolute or relative to the
    // current folder; the folder must exist).
    void save_as(const QString& path, const CallOptions& options = {});
    // The downloaded file in the driver's artifacts folder, once finished.
    QString path(const CallOptions& options = {});
    // The failure text, or none when it succeeded.
    std::optional<QString> failure(const CallOptions& options = {});
    void delete_file(const CallOptions& options = {});
    void cancel(const CallOptions& options = {});

private:
    std::weak_ptr<Page> page_;
    QString url_;
    QString suggested_filename_;
    std::shared_ptr<Artifact> artifact_;
};

class FileChooser {
public:
    FileChooser(std::weak_ptr<Page> page, std::shared_ptr<ElementHandle> element, bool multiple)
        : page_(std::move(page)), element_(std::move(element)), multiple_(multiple) {}
    std::shared_ptr<Page> page() const { return page_.lock(); }
    std::shared_ptr<ElementHandle> element() const { return element_; }
    bool is_multiple() const { return multiple_; }
    void set_files(const QStringList& paths, const CallOptions& options = {});
    void set_files(const std::vector<FilePayload>& files, const CallOptions& options = {});

private:
    std::weak_ptr<Page> page_;
    std::shared_ptr<ElementHandle> element_;
    bool multiple_;
};

struct ConsoleMessage {
    QString type;  // "log", "error", "warning", ...
    QString text;
    QString url;
    int line = 0;
    int column = 0;
};

struct PageError {
    QString name;
    QString message;
    QString stack;
};

struct FailedRequest {
    QString url;
    QString method;
    QString resource_type;
    QString failure_text;
};

class Frame : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;

    std::shared_ptr<Page> page() const;
    std::shared_ptr<Frame> parent_frame() const;
    QString url() const;
    QString name() const;
    bool is_detached() const;
    bool has_load_state(LoadState state) const;

    // Navigates and waits for `wait_until`; the response of the main resource, or null (about:,
    // data: and same-document navigations have none).
    std::shared_ptr<Response> goto_url(const QString& url, const NavigateOptions& options = {});
    void set_content(const QString& html, const NavigateOptions& options = {});
    QString title(const CallOptions& options = {});
    QString content(const CallOptions& options = {});
    // Evaluates an expression, or a function expression called with `arg`; the value as Json
    // (see serialization.h). A page script error is an Error with the script's message.
    Json evaluate(const QString& expression, const std::optional<Json>& arg = std::nullopt,
                  const CallOptions& options = {});
    // Waits until the function (or expression) returns a truthy value.
    void wait_for_function(const QString& expression, const std::optional<Json>& arg = std::nullopt,
                           const WaitForFunctionOptions& options = {});
    // Returns when the load state has been reached (at once if it already has).
    void wait_for_load_state(LoadState state = LoadState::Load, const CallOptions& options = {});
    // Waits until the frame's address matches (at once if it already does), then for the load state.
    void wait_for_url(const UrlPredicate& matches, const NavigateOptions& options = {});
    void wait_for_url(const QString& exact_url, const NavigateOptions& options = {});

    Locator locator(const QString& selector);
    Locator get_by_role(const QString& role, const RoleOptions& options = {});
    Locator get_by_text(const QString& text, bool exact = false);
    Locator get_by_text(const TextPattern& pattern);

    ListenerId on_navigated(std::function<void(const QString& url)> listener);
    void remove_listener(ListenerId id);

protected:
    void initialize_locked() override;
    void handle_event_locked(const std::string& method, const Json& params, Deliveries& out) override;
    std::string call_scope() const override;
    std::optional<int> default_call_timeout(const std::string& method) const override;

private:
    friend class Page;
    // The time-out of a navigation given none: the page's, else the connection's default.
    int navigation_timeout() const;
    std::weak_ptr<Page> page_;
    std::string page_guid_;
    std::string parent_frame_guid_;
    QString url_;
    QString name_;
    std::set<std::string> load_states_;
    bool detached_ = false;
    Signal<QString> navigated_;
    Signal<std::string> load_state_added_;
};

class Keyboard {
public:
    explicit Keyboard(Page& page) : page_(page) {}
    // A key or chord: "a", "Enter", "Shift+B", "Control+A".
    void press(const QString& key, const PressOptions& options = {});
    void type(const QString& text, const PressOptions& options = {});
    void insert_text(const QString& text, const CallOptions& options = {});
    void down(const QString& key, const CallOptions& options = {});
    void up(const QString& key, const CallOptions& options = {});

private:
    Page& page_;
};

class Page : public ChannelOwner {
public:
    Page(std::shared_ptr<Connection> connection, std::string type, std::string guid, Json initializer);

    std::shared_ptr<Frame> main_frame() const;
    std::vector<std::shared_ptr<Frame>> frames() const;
    std::shared_ptr<BrowserContext> context() const;
    std::shared_ptr<Page> opener() const;
    QString url() const;
    bool is_closed() const;
    bool is_crashed() const;

    std::shared_ptr<Response> goto_url(const QString& url, const NavigateOptions& options = {});
    std::shared_ptr<Response> reload(const NavigateOptions& options = {});
    void set_content(const QString& html, const NavigateOptions& options = {});
    QString title(const CallOptions& options = {});
    QString content(const CallOptions& options = {});
    Json evaluate(const QString& expression, const std::optional<Json>& arg = std::nullopt,
                  const CallOptions& options = {});
    void wait_for_function(const QString& expression, const std::optional<Json>& arg = std::nullopt,
                           const WaitForFunctionOptions& options = {});
    void wait_for_load_state(LoadState state = LoadState::Load, const CallOptions& options = {});
    void wait_for_url(const UrlPredicate& matches, const NavigateOptions& options = {});
    void wait_for_url(const QString& exact_url, const NavigateOptions& options = {});
    QByteArray screenshot(const ScreenshotOptions& options = {});
    void bring_to_front(const CallOptions& options = {});
    // Closes the page; a page that is already closed is no error.
    void close(const CallOptions& options = {});

    // Time-outs of the calls of this page, its frames and their locators that are given none, kept
    // in the client as Playwright's own clients keep them (nothing is sent to the driver):
    // navigations (goto, reload, set_content, and the waits for a load state or an address) take
    // the navigation time-out, else the default one; every other call takes the default one; a page
    // with neither set uses the connection's. 0 means no time-out; a negative value unsets.
    void set_default_timeout(int timeout_ms);
    void set_default_navigation_timeout(int timeout_ms);
    std::optional<int> default_timeout() const;
    std::optional<int> default_navigation_timeout() const;
    // What a call given no time-out of its own waits: a navigation, or any other call.
    int timeout_for(bool navigation) const;
    Keyboard& keyboard() { return keyboard_; }
    // A left click of the mouse at a point of the viewport (CSS pixels).
    void mouse_click(double x, double y, const CallOptions& options = {});

    Locator locator(const QString& selector);
    Locator get_by_role(const QString& role, const RoleOptions& options = {});
    Locator get_by_text(const QString& text, bool exact = false);
    Locator get_by_text(const TextPattern& pattern);

    // Events (reader thread). Console, file chooser and failed-request events are only sent by
    // the driver while someone listens: the first listener turns them on (a call; not from a
    // listener).
    ListenerId on_close(std::function<void()> listener);
    ListenerId on_crash(std::function<void()> listener);
    ListenerId on_console(std::function<void(const ConsoleMessage&)> listener);
    ListenerId on_page_error(std::function<void(const PageError&)> listener);
    ListenerId on_request_failed(std::function<void(const FailedRequest&)> listener);
    ListenerId on_download(std::function<void(const std::shared_ptr<Download>&)> listener);
    ListenerId on_file_chooser(std::function<void(const std::shared_ptr<FileChooser>&)> listener);
    ListenerId on_frame_navigated(std::function<void(const std::shared_ptr<Frame>&)> listener);
    void remove_listener(ListenerId id);

    // Runs `action` and returns the download (or file chooser) it started; TimeoutError when none
    // comes within the time, TargetClosedError when the page closes first.
    std::shared_ptr<Download> expect_download(const std::function<void()>& action, int timeout_ms = 30000);
    std::shared_ptr<FileChooser> expect_file_chooser(const std::function<void()>& action, int timeout_ms = 30000);
    // Returns once the page is closed (at once if it is).
    void wait_for_close(int timeout_ms = 30000);

protected:
    void initialize_locked() override;
    void handle_event_locked(const std::string& method, const Json& params, Deliveries& out) override;
    void handle_dispose_locked(Deliveries& out) override;
    std::string call_scope() const override { return guid(); }
    std::optional<int> default_call_timeout(const std::string& method) const override;

private:
    friend class BrowserContext;
    friend class Frame;
    void update_subscription(const char* event, int delta);
    void close_locked(Deliveries& out);
    void fail_scope_after_listeners(Deliveries& out, const QString& message);
    std::shared_ptr<Frame> main_frame_;
    std::vector<std::weak_ptr<Frame>> frames_;
    bool closed_ = false;
    bool crashed_ = false;
    std::atomic<int> default_timeout_ms_{-1};             // -1: not set
    std::atomic<int> default_navigation_timeout_ms_{-1};  // -1: not set
    Keyboard keyboard_;
    std::mutex subscription_mutex_;
    std::map<std::string, int> subscriptions_;

    Signal<> close_;
    Signal<> crash_;
    Signal<ConsoleMessage> console_;
    Signal<PageError> page_error_;
    Signal<FailedRequest> request_failed_;
    Signal<std::shared_ptr<Download>> download_;
    Signal<std::shared_ptr<FileChooser>> file_chooser_;
    Signal<std::shared_ptr<Frame>> frame_navigated_;
};

}  // namespace vorlenta::playwright
