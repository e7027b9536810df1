#pragma once
// The driver, browser types, browsers, contexts and DevTools sessions.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "playwright/connection.h"
#include "playwright/page.h"

namespace vorlenta::playwright {

class Browser;
class BrowserContext;
class BrowserType;

struct LaunchOptions {
    QString executable_path;  // empty: the driver's own browser (or the channel's)
    QString channel;          // "chrome", "msedge", ...; empty: none
    QStringList args;         // extra browser switches
    bool headless = true;
    std::optional<bool> chromium_sandbox;
    // Environment of the browser; empty: the driver's (see DriverOptions::environment).
    std::vector<std::pair<QString, QString>> env;
    QString downloads_path;
    std::optional<int> timeout_ms;  // none: 60 s
    std::shared_ptr<AbortSignal> abort;
    Json extra = Json::object();    // further protocol fields, sent as they are
};

struct Viewport {
    int width = 1280;
    int height = 720;
};

struct ContextOptions {
    std::optional<Viewport> viewport;  // none: the driver's default (1280x720)
    bool no_viewport = false;          // the window's own size
    std::optional<bool> accept_downloads;
    std::optional<bool> ignore_https_errors;
    QString locale;
    QString user_agent;
    Json extra = Json::object();
};

struct ConnectOverCdpOptions {
    std::optional<int> timeout_ms;  // none: 30 s
    std::shared_ptr<AbortSignal> abort;
    std::vector<std::pair<QString, QString>> headers;
};

class CDPSession : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
    // Sends a DevTools method; its result object.
    Json send(const QString& method, const Json& params = Json::object(), const CallOptions& options = {});
    void detach(const CallOptions& options = {});
    ListenerId on_event(std::function<void(const QString& method, const Json& params)> listener);
    void remove_listener(ListenerId id);

protected:
    void handle_event_locked(const std::string& method, const Json& params, Deliveries& out) override;
    // A page's session fails its pending calls when the page closes or crashes.
    std::string call_scope() const override;

private:
    friend class BrowserContext;
    std::string page_guid_;
    Signal<QString, Json> event_;
};

class BrowserContext : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
    // Open pages in the order they were created.
    std::vector<std::shared_ptr<Page>> pages() const;
    std::shared_ptr<Page> new_page(const CallOptions& options = {});
    // The browser, or null for a context without one.
    std::shared_ptr<Browser> browser() const;
    bool is_closed() const;
    // Closes the context and its pages; one that is already closed is no error. A persistent
    // context closes its browser too; the default context of a DevTools connection disconnects.
    void close(const CallOptions& options = {});
    std::shared_ptr<CDPSession> new_cdp_session(const std::shared_ptr<Page>& page, const CallOptions& options = {});

    ListenerId on_page(std::function<void(const std::shared_ptr<Page>&)> listener);
    ListenerId on_close(std::function<void()> listener);
    void remove_listener(ListenerId id);
    std::shared_ptr<Page> expect_page(const std::function<void()>& action, int timeout_ms = 30000);

protected:
    void handle_event_locked(const std::string& method, const Json& params, Deliveries& out) override;
    void handle_dispose_locked(Deliveries& out) override;

private:
    friend class Browser;
    friend class Page;
    void close_locked(Deliveries& out);
    bool closed_ = false;
    Signal<std::shared_ptr<Page>> page_;
    Signal<> close_;
    Signal<ConsoleMessage> console_;
};

class Browser : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
    QString version() const;
    std::vector<std::shared_ptr<BrowserContext>> contexts() const;
    bool is_connected() const;
    std::shared_ptr<BrowserContext> new_context(const ContextOptions& options = {}, const CallOptions& call = {});
    // Closes a launched browser, or disconnects from one reached over DevTools (it keeps running);
    // one that is already closed is no error.
    void close(const CallOptions& options = {});
    std::shared_ptr<CDPSession> new_browser_cdp_session(const CallOptions& options = {});
    ListenerId on_disconnected(std::function<void()> listener);
    void remove_listener(ListenerId id);

protected:
    void handle_event_locked(const std::string& method, const Json& params, Deliveries& out) override;
    void handle_dispose_locked(Deliveries& out) override;

private:
    void disconnect_locked(Deliveries& out);
    bool connected_ = true;
    Signal<> disconnected_;
};

class BrowserType : public ChannelOwner {
public:
    using ChannelOwner::ChannelOwner;
    QString name() const;
    // The browser the driver would launch by default (may not be installed).
    QString executable_path() const;
    std::shared_ptr<Browser> launch(const LaunchOptions& options = {});
    // A browser on a user-data folder (made absolute); its one context.
    std::shared_ptr<BrowserContext> launch_persistent_context(const QString& user_data_dir,
                                                              const LaunchOptions& options = {},
                                                              const ContextOptions& context = {});
    // Attaches to a running browser by its DevTools endpoint ("http://127.0.0.1:PORT" or the
    // browser's ws:// address). Keep one connection per browser: a second one takes over the
    // download folder of the first.
    std::shared_ptr<Browser> connect_over_cdp(const QString& endpoint_url, const ConnectOverCdpOptions& options = {});
};

// One driver process and its root objects.
class Driver {
public:
    // Starts the driver (see Connection::start for the errors).
    static std::unique_ptr<Driver> start(const DriverOptions& options = {});
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    std::shared_ptr<BrowserType> chromium() const { return chromium_; }
    Connection& connection() const { return *connection_; }
    bool is_connected() const { return !connection_->is_closed(); }
    // Closes the driver and the browsers it launched; pending calls fail. Idempotent.
    void close();

private:
    explicit Driver(std::shared_ptr<Connection> connection);
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<BrowserType> chromium_;
};

}  // namespace vorlenta::playwright
