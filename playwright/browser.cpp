#include "playwright/browser.h"

#include <QDir>
#include <QFileInfo>

#include "playwright/text.h"

namespace vorlenta::playwright {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }
QString qs(const std::string& text) { return from_utf8(text); }

constexpr int DEFAULT_LAUNCH_TIMEOUT_MS = 60000;

Json name_values(const std::vector<std::pair<QString, QString>>& pairs) {
    Json list = Json::array();
    for (const auto& [name, value] : pairs) list.push_back(Json{{"name", utf8(name)}, {"value", utf8(value)}});
    return list;
}

void add_launch_params(Json& params, const LaunchOptions& options) {
    if (!options.executable_path.isEmpty()) params["executablePath"] = utf8(options.executable_path);
    if (!options.channel.isEmpty()) params["channel"] = utf8(options.channel);
    if (!options.args.isEmpty()) {
        Json args = Json::array();
        for (const auto& arg : options.args) args.push_back(utf8(arg));
        params["args"] = std::move(args);
    }
    params["headless"] = options.headless;
    if (options.chromium_sandbox) params["chromiumSandbox"] = *options.chromium_sandbox;
    if (!options.env.empty()) params["env"] = name_values(options.env);
    if (!options.downloads_path.isEmpty()) params["downloadsPath"] = utf8(options.downloads_path);
    for (auto it = options.extra.begin(); it != options.extra.end(); ++it) params[it.key()] = it.value();
}

void add_context_params(Json& params, const ContextOptions& options) {
    if (options.no_viewport)
        params["noDefaultViewport"] = true;
    else if (options.viewport)
        params["viewport"] = Json{{"width", options.viewport->width}, {"height", options.viewport->height}};
    if (options.accept_downloads) params["acceptDownloads"] = *options.accept_downloads ? "accept" : "deny";
    if (options.ignore_https_errors) params["ignoreHTTPSErrors"] = *options.ignore_https_errors;
    if (!options.locale.isEmpty()) params["locale"] = utf8(options.locale);
    if (!options.user_agent.isEmpty()) params["userAgent"] = utf8(options.user_agent);
    for (auto it = options.extra.begin(); it != options.extra.end(); ++it) params[it.key()] = it.value();
}

CallOptions launch_call(const LaunchOptions& options) {
    CallOptions call;
    call.timeout_ms = options.timeout_ms.value_or(DEFAULT_LAUNCH_TIMEOUT_MS);
    call.abort = options.abort;
    return call;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Object factory

std::shared_ptr<ChannelOwner> make_channel_owner(std::shared_ptr<Connection> connection, const std::string& type,
                                                 const std::string& guid, const Json& initializer) {
    if (type == "Page") return std::make_shared<Page>(connection, type, guid, initializer);
    if (type == "Frame") return std::make_shared<Frame>(connection, type, guid, initializer);
    if (type == "BrowserContext") return std::make_shared<BrowserContext>(connection, type, guid, initializer);
    if (type == "Browser") return std::make_shared<Browser>(connection, type, guid, initializer);
    if (type == "BrowserType") return std::make_shared<BrowserType>(connection, type, guid, initializer);
    if (type == "Request") return std::make_shared<Request>(connection, type, guid, initializer);
    if (type == "Response") return std::make_shared<Response>(connection, type, guid, initializer);
    if (type == "ElementHandle") return std::make_shared<ElementHandle>(connection, type, guid, initializer);
    if (type == "JSHandle") return std::make_shared<JSHandle>(connection, type, guid, initializer);
    if (type == "Artifact") return std::make_shared<Artifact>(connection, type, guid, initializer);
    if (type == "CDPSession") return std::make_shared<CDPSession>(connection, type, guid, initializer);
    return std::make_shared<ChannelOwner>(connection, type, guid, initializer);
}

// ---------------------------------------------------------------------------------------------
// CDPSession

Json CDPSession::send(const QString& method, const Json& params, const CallOptions& options) {
    Json call_params{{"method", utf8(method)}};
    if (!params.is_null() && !(params.is_object() && params.empty())) call_params["params"] = params;
    return ChannelOwner::send("send", std::move(call_params), options).value("result", Json::object());
}

void CDPSession::detach(const CallOptions& options) {
    try {
        ChannelOwner::send("detach", Json::object(), options);
    } catch (const TargetClosedError&) {
    }
}

ListenerId CDPSession::on_event(std::function<void(const QString&, const Json&)> listener) {
    return event_.connect(std::move(listener));
}

void CDPSession::remove_listener(ListenerId id) { event_.disconnect(id); }

std::string CDPSession::call_scope() const {
    std::lock_guard lock(connection_->mutex());
    return page_guid_;
}

void CDPSession::handle_event_locked(const std::string& method, const Json& params, Deliveries& out) {
    if (method == "event") {
        auto self = std::static_pointer_cast<CDPSession>(shared_from_this());
        QString name = qs(params.value("method", std::string()));
        Json event_params = params.value("params", Json::object());
        out.push_back([self, name, event_params] { self->event_.notify(name, event_params); });
    } else if (method == "close") {
        mark_gone_locked(QStringLiteral("The DevTools session was detached"), out);
    }
    ChannelOwner::handle_event_locked(method, params, out);
}

// ---------------------------------------------------------------------------------------------
// BrowserContext

std::vector<std::shared_ptr<Page>> BrowserContext::pages() const {
    std::lock_guard lock(connection_->mutex());
    std::vector<std::shared_ptr<Page>> result;
    for (const auto& child : connection_->children_locked(*this))
        if (auto page = std::dynamic_pointer_cast<Page>(child); page && !page->closed_) result.push_back(page);
    return result;
}

std::shared_ptr<Page> BrowserContext::new_page(const CallOptions& options) {
    CallReply reply = call("newPage", Json::object(), options);
    auto page = std::dynamic_pointer_cast<Page>(reply.object(reply.result.value("page", Json())));
    if (!page) throw Error(QStringLiteral("newPage answered without a page"));
    return page;
}

std::shared_ptr<Browser> BrowserContext::browser() const { return std::dynamic_pointer_cast<Browser>(parent()); }

bool BrowserContext::is_closed() const {
    std::lock_guard lock(connection_->mutex());
    return closed_;
}

void BrowserContext::close(const CallOptions& options) {
    if (is_closed()) return;
    try {
        send("close", Json::object(), options);
    } catch (const TargetClosedError&) {
    }
}

std::shared_ptr<CDPSession> BrowserContext::new_cdp_session(const std::shared_ptr<Page>& page, const CallOptions& options) {
    CallReply reply = call("newCDPSession", Json{{"page", {{"guid", page->guid()}}}}, options);
    auto session = std::dynamic_pointer_cast<CDPSession>(reply.object(reply.result.value("session", Json())));
    if (!session) throw Error(QStringLiteral("newCDPSession answered without a session"));
    std::lock_guard lock(connection_->mutex());
    session->page_guid_ = page->guid();
    return session;
}

ListenerId BrowserContext::on_page(std::function<void(const std::shared_ptr<Page>&)> listener) {
    return page_.connect(std::move(listener));
}

ListenerId BrowserContext::on_close(std::function<void()> listener) { return close_.connect(std::move(listener)); }

void BrowserContext::remove_listener(ListenerId id) { page_.disconnect(id) || close_.disconnect(id); }

std::shared_ptr<Page> BrowserContext::expect_page(const std::function<void()>& action, int timeout_ms) {
    Expectation<std::shared_ptr<Page>> expectation(shared_from_this(), page_, {}, QStringLiteral("a new page"));
    action();
    return std::get<0>(expectation.wait(timeout_ms));
}

void BrowserContext::close_locked(Deliveries& out) {
    if (closed_) return;
    closed_ = true;
    auto self = std::static_pointer_cast<BrowserContext>(shared_from_this());
    out.push_back([self] { self->close_.notify(); });
    mark_gone_locked(QString::fromUtf8(TARGET_CLOSED_MESSAGE), out);
}

void BrowserContext::handle_event_locked(const std::string& method, const Json& params, Deliveries& out) {
    auto page = std::dynamic_pointer_cast<Page>(resolve_locked(params.value("page", Json())));
    if (method == "page") {
        if (page) {
            auto self = std::static_pointer_cast<BrowserContext>(shared_from_this());
            out.push_back([self, page] { self->page_.notify(page); });
        }
    } else if (method == "close") {
        close_locked(out);
    } else if (method == "console") {
        ConsoleMessage message;
        message.type = qs(params.value("type", std::string()));
        message.text = qs(params.value("text", std::string()));
        const Json location = params.value("location", Json::object());
        message.url = qs(location.value("url", std::string()));
        message.line = location.value("lineNumber", 0);
        message.column = location.value("columnNumber", 0);
        // Each argument is a page handle that lives until the page closes unless released.
        std::vector<std::string> handles;
        if (auto args = params.find("args"); args != params.end() && args->is_array())
            for (const auto& arg : *args)
                if (arg.is_object() && arg.contains("guid")) handles.push_back(arg["guid"].get<std::string>());
        auto connection = connection_;
        out.push_back([connection, handles, page, message] {
            if (page) page->console_.notify(message);
            for (const auto& guid : handles) connection->send_no_reply(guid, "dispose", Json::object());
        });
    } else if (method == "pageError") {
        const Json error = params.value("error", Json::object());
        const Json inner = error.value("error", Json::object());
        PageError page_error{qs(inner.value("name", std::string())), qs(inner.value("message", std::string())),
                             qs(inner.value("stack", std::string()))};
        if (page) out.push_back([page, page_error] { page->page_error_.notify(page_error); });
    } else if (method == "requestFailed") {
        auto request = std::dynamic_pointer_cast<Request>(resolve_locked(params.value("request", Json())));
        if (request && page) {
            FailedRequest failed{request->url(), request->method(), request->resource_type(),
                                 qs(params.value("failureText", std::string()))};
            out.push_back([page, failed] { page->request_failed_.notify(failed); });
        }
    }
    ChannelOwner::handle_event_locked(method, params, out);
}

void BrowserContext::handle_dispose_locked(Deliveries& out) { close_locked(out); }

// ---------------------------------------------------------------------------------------------
// Browser

QString Browser::version() const { return qs(initializer().value("version", std::string())); }

std::vector<std::shared_ptr<BrowserContext>> Browser::contexts() const {
    std::lock_guard lock(connection_->mutex());
    std::vector<std::shared_ptr<BrowserContext>> result;
    for (const auto& child : connection_->children_locked(*this))
        if (auto context = std::dynamic_pointer_cast<BrowserContext>(child); context && !context->closed_)
            result.push_back(context);
    return result;
}

bool Browser::is_connected() const {
    std::lock_guard lock(connection_->mutex());
    return connected_;
}

std::shared_ptr<BrowserContext> Browser::new_context(const ContextOptions& options, const CallOptions& call_options) {
    Json params = Json::object();
    add_context_params(params, options);
    CallReply reply = call("newContext", std::move(params), call_options);
    auto context = std::dynamic_pointer_cast<BrowserContext>(reply.object(reply.result.value("context", Json())));
    if (!context) throw Error(QStringLiteral("newContext answered without a context"));
    return context;
}

void Browser::close(const CallOptions& options) {
    if (!is_connected()) return;
    try {
        send("close", Json::object(), options);
    } catch (const TargetClosedError&) {
    }
}

std::shared_ptr<CDPSession> Browser::new_browser_cdp_session(const CallOptions& options) {
    CallReply reply = call("newBrowserCDPSession", Json::object(), options);
    auto session = std::dynamic_pointer_cast<CDPSession>(reply.object(reply.result.value("session", Json())));
    if (!session) throw Error(QStringLiteral("newBrowserCDPSession answered without a session"));
    return session;
}

ListenerId Browser::on_disconnected(std::function<void()> listener) { return disconnected_.connect(std::move(listener)); }

void Browser::remove_listener(ListenerId id) { disconnected_.disconnect(id); }

void Browser::disconnect_locked(Deliveries& out) {
    if (!connected_) return;
    connected_ = false;
    auto self = std::static_pointer_cast<Browser>(shared_from_this());
    out.push_back([self] { self->disconnected_.notify(); });
    mark_gone_locked(QString::fromUtf8(TARGET_CLOSED_MESSAGE), out);
}

void Browser::handle_event_locked(const std::string& method, const Json& params, Deliveries& out) {
    if (method == "close") disconnect_locked(out);
    ChannelOwner::handle_event_locked(method, params, out);
}

void Browser::handle_dispose_locked(Deliveries& out) { disconnect_locked(out); }

// ---------------------------------------------------------------------------------------------
// BrowserType

QString BrowserType::name() const { return qs(initializer().value("name", std::string())); }

QString BrowserType::executable_path() const { return qs(initializer().value("executablePath", std::string())); }

std::shared_ptr<Browser> BrowserType::launch(const LaunchOptions& options) {
    Json params = Json::object();
    add_launch_params(params, options);
    CallReply reply = call("launch", std::move(params), launch_call(options));
    auto browser = std::dynamic_pointer_cast<Browser>(reply.object(reply.result.value("browser", Json())));
    if (!browser) throw Error(QStringLiteral("launch answered without a browser"));
    return browser;
}

std::shared_ptr<BrowserContext> BrowserType::launch_persistent_context(const QString& user_data_dir,
                                                                       const LaunchOptions& options,
                                                                       const ContextOptions& context_options) {
    Json params = Json::object();
    add_launch_params(params, options);
    add_context_params(params, context_options);
    params["userDataDir"] = utf8(QDir::toNativeSeparators(QFileInfo(user_data_dir).absoluteFilePath()));
    CallReply reply = call("launchPersistentContext", std::move(params), launch_call(options));
    auto context = std::dynamic_pointer_cast<BrowserContext>(reply.object(reply.result.value("context", Json())));
    if (!context) throw Error(QStringLiteral("launchPersistentContext answered without a context"));
    return context;
}

std::shared_ptr<Browser> BrowserType::connect_over_cdp(const QString& endpoint_url, const ConnectOverCdpOptions& options) {
    Json params{{"endpointURL", utf8(endpoint_url)}};
    if (!options.headers.empty()) params["headers"] = name_values(options.headers);
    CallOptions call_options;
    call_options.timeout_ms = options.timeout_ms.value_or(30000);
    call_options.abort = options.abort;
    CallReply reply = call("connectOverCDP", std::move(params), call_options);
    auto browser = std::dynamic_pointer_cast<Browser>(reply.object(reply.result.value("browser", Json())));
    if (!browser) throw Error(QStringLiteral("connectOverCDP answered without a browser"));
    return browser;
}

// ---------------------------------------------------------------------------------------------
// Driver

Driver::Driver(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {
    auto playwright = connection_->playwright();
    std::lock_guard lock(connection_->mutex());
    if (playwright)
        chromium_ = std::dynamic_pointer_cast<BrowserType>(
            connection_->find_locked(playwright->initializer().value("chromium", Json::object()).value("guid", std::string())));
}

std::unique_ptr<Driver> Driver::start(const DriverOptions& options) {
    auto connection = Connection::start(options);
    std::unique_ptr<Driver> driver(new Driver(connection));
    if (!driver->chromium_) {
        connection->close();
        throw DriverStartError(QStringLiteral("The Playwright driver offered no chromium browser type."));
    }
    return driver;
}

Driver::~Driver() { close(); }

void Driver::close() { connection_->close(); }

}  // namespace vorlenta::playwright
