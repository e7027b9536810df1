/*
 * Turns calls on pages, frames, handles and downloads into named driver messages, and driver
 * events into cached state and listener calls. The *_locked methods update that state under the
 * connection's mutex and queue closures in a Deliveries list, so listeners run later; the getters
 * take the same mutex. Waits set up an Expectation on a signal before they check the cached state,
 * so an event that arrives in between is not lost. Page passes its content, wait and locator calls
 * to the main frame, while frames ask their page for time-outs.
 */
#include "playwright/page.h"

#include <QFileInfo>

#include <chrono>

#include "playwright/browser.h"
#include "playwright/serialization.h"
#include "playwright/text.h"

namespace vorlenta::playwright {

// Declared by hand here, so a changed parameter list at the definitions shows up as a link error.
Json file_payloads_json(const std::vector<FilePayload>& files);
Json local_paths_json(const QStringList& paths);

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }
QString qs(const std::string& text) { return from_utf8(text); }

// A time-out of none stays none here, which leaves the choice to the default of the page or
// connection.
CallOptions call_options(std::optional<int> timeout, std::shared_ptr<AbortSignal> abort) {
    CallOptions options;
    options.timeout_ms = timeout;
    options.abort = std::move(abort);
    return options;
}

// Time left of a budget that started at `start`, for a sequence of waits under one time-out.
class Budget {
public:
    // The clock starts at construction, so a Budget has to be created before the first wait it
    // covers. The steady clock keeps a change of the system time from stretching or cutting the
    // budget.
    Budget(std::optional<int> timeout_ms, int default_ms)
        : total_(timeout_ms.value_or(default_ms)), start_(std::chrono::steady_clock::now()) {}
    // Zero and negative totals both count as no time-out.
    bool unlimited() const { return total_ <= 0; }
    int total() const { return total_; }
    // At least 1 ms so that a spent budget still reads as a time-out, never as "no time-out".
    int left() const {
        // An unlimited budget stays 0 however much time has passed, because the waits read 0 as no
        // time-out.
        if (unlimited()) return 0;
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        // With a total of 5000, 1200 ms spent leaves 3800; 5300 ms spent would give -300, which
        // becomes 1.
        return std::max(1, total_ - static_cast<int>(spent.count()));
    }

private:
    int total_;
    std::chrono::steady_clock::time_point start_;
};

// The calls that navigate and so take a page's navigation time-out.
bool is_navigation_call(const std::string& method) {
    // These are the driver's method names as passed to send and call, not the C++ names. A
    // navigating call that is not listed gets the page's general default time-out instead of the
    // navigation one.
    return method == "goto" || method == "reload" || method == "goBack" || method == "goForward" ||
           method == "setContent" || method == "waitForNavigation";
}

}  // namespace

// The names serve both as "waitUntil" values sent to the driver and as keys looked up in
// load_states_, which the driver's events fill, so the spelling has to match the driver's.
const char* load_state_name(LoadState state) {
    switch (state) {
    case LoadState::Load: return "load";
    case LoadState::DomContentLoaded: return "domcontentloaded";
    case LoadState::NetworkIdle: return "networkidle";
    case LoadState::Commit: return "commit";
    }
    // Reached only for a value outside the enumerators; a case for each of them returns above.
    return "load";
}

// ---------------------------------------------------------------------------------------------
// Small objects

QString Request::url() const { return qs(initializer().value("url", std::string())); }
// Read from the initializer without a driver call; an absent field gives an empty string.
QString Request::method() const { return qs(initializer().value("method", std::string())); }
QString Request::resource_type() const { return qs(initializer().value("resourceType", std::string())); }

QString Response::url() const { return qs(initializer().value("url", std::string())); }
// An absent status reads as 0, which is no HTTP status.
int Response::status() const { return initializer().value("status", 0); }
QString Response::status_text() const { return qs(initializer().value("statusText", std::string())); }

Json JSHandle::json_value(const CallOptions& options) {
    // The reply holds the value in the driver's serialized form, so it has to be parsed before a
    // caller can use it as plain Json.
    return parse_serialized_value(send("jsonValue", Json::object(), options).value("value", Json()));
}

void JSHandle::dispose() {
    if (!is_disposed()) connection().send_no_reply(guid(), "dispose", Json::object());
}

void ElementHandle::set_input_files(const QStringList& paths, const CallOptions& options) {
    // Both overloads use the same driver method; the key, "localPaths" or "payloads", tells it
    // which form the files come in.
    send("setInputFiles", Json{{"localPaths", local_paths_json(paths)}}, options);
}

void ElementHandle::set_input_files(const std::vector<FilePayload>& files, const CallOptions& options) {
    send("setInputFiles", Json{{"payloads", file_payloads_json(files)}}, options);
}

// The page is held weakly, so a kept Download does not keep its page alive and page() may return
// null. The artifact is held strongly and has to be non-null, since the methods below use it
// unchecked; the "download" event handler creates a Download only when it has one.
Download::Download(std::weak_ptr<Page> page, QString url, QString suggested_filename, std::shared_ptr<Artifact> artifact)
    : page_(std::move(page)), url_(std::move(url)), suggested_filename_(std::move(suggested_filename)),
      artifact_(std::move(artifact)) {}

void Download::save_as(const QString& path, const CallOptions& options) {
    // The driver is a separate process, so a relative path is resolved here against this process's
    // current folder: "out/a.zip" with the current folder /work is sent as /work/out/a.zip.
    artifact_->send("saveAs", Json{{"path", utf8(QFileInfo(path).absoluteFilePath())}}, options);
}

QString Download::path(const CallOptions& options) {
    return qs(artifact_->send("pathAfterFinished", Json::object(), options).value("value", std::string()));
}

std::optional<QString> Download::failure(const CallOptions& options) {
    Json result = artifact_->send("failure", Json::object(), options);
    // A missing or non-string "error" means success. An empty string would still be reported as a
    // failure, so callers should test the optional and not the text.
    if (!result.contains("error") || !result["error"].is_string()) return std::nullopt;
    return qs(result["error"].get<std::string>());
}

void Download::delete_file(const CallOptions& options) { artifact_->send("delete", Json::object(), options); }
void Download::cancel(const CallOptions& options) { artifact_->send("cancel", Json::object(), options); }

void FileChooser::set_files(const QStringList& paths, const CallOptions& options) { element_->set_input_files(paths, options); }
void FileChooser::set_files(const std::vector<FilePayload>& files, const CallOptions& options) {
    element_->set_input_files(files, options);
}

// ---------------------------------------------------------------------------------------------
// Frame

void Frame::initialize_locked() {
    // Seeds the cached state from the initializer; the "navigated" and "loadstate" events keep it
    // current afterwards.
    url_ = qs(initializer_.value("url", std::string()));
    name_ = qs(initializer_.value("name", std::string()));
    // Only the parent's guid is kept, so a child holds no reference to its parent; parent_frame()
    // looks it up again on each call.
    if (auto parent = resolve_locked(initializer_.value("parentFrame", Json()))) parent_frame_guid_ = parent->guid();
    // States reached before this object existed arrive here and not as events, so without this
    // step a wait for one of them could run until its time-out.
    if (auto states = initializer_.find("loadStates"); states != initializer_.end() && states->is_array())
        for (const auto& state : *states)
            if (state.is_string()) load_states_.insert(state.get<std::string>());
    // A child frame belongs to its parent's page.
    if (auto parent = std::dynamic_pointer_cast<Frame>(connection_->find_locked(parent_frame_guid_))) {
        // A parent not yet bound to a page passes on empty values; the page's "frameAttached"
        // handler then fills them in. A main frame is bound by Page::initialize_locked instead.
        page_ = parent->page_;
        page_guid_ = parent->page_guid_;
    }
}

void Frame::handle_event_locked(const std::string& method, const Json& params, Deliveries& out) {
    if (method == "navigated") {
        url_ = qs(params.value("url", std::string()));
        name_ = qs(params.value("name", std::string()));
        // An event that carries an error still updates the address and name above, but notifies no
        // listener, so it does not wake a wait_for_url.
        if (!params.contains("error")) {
            auto self = std::static_pointer_cast<Frame>(shared_from_this());
            // The closure runs later, when url_ may already hold a newer address, so it takes a
            // copy. The shared pointers keep the frame and page alive until then.
            QString url = url_;
            auto page = page_.lock();
            out.push_back([self, url, page] {
                self->navigated_.notify(url);
                if (page) page->frame_navigated_.notify(self);
            });
        }
    } else if (method == "loadstate") {
        // One event may carry both "add" and "remove", so they are tested separately. Only an
        // added state is signalled, because waits look for states being reached.
        if (auto add = params.find("add"); add != params.end() && add->is_string()) {
            load_states_.insert(add->get<std::string>());
            auto self = std::static_pointer_cast<Frame>(shared_from_this());
            std::string state = add->get<std::string>();
            out.push_back([self, state] { self->load_state_added_.notify(state); });
        }
        if (auto remove = params.find("remove"); remove != params.end() && remove->is_string())
            load_states_.erase(remove->get<std::string>());
    }
    // The base class sees each event too, including those handled above.
    ChannelOwner::handle_event_locked(method, params, out);
}

std::string Frame::call_scope() const {
    // Gives the same guid as Page::call_scope, so that when the page closes or crashes, failing
    // that scope covers the calls of its frames as well. It is empty until the frame is bound to a
    // page.
    std::lock_guard lock(connection_->mutex());
    return page_guid_;
}

std::optional<int> Frame::default_call_timeout(const std::string& method) const {
    auto owner = page();
    // Without a page there is no page time-out to offer, so the choice is left to the caller of
    // this method.
    if (!owner) return std::nullopt;
    return owner->timeout_for(is_navigation_call(method));
}

int Frame::navigation_timeout() const {
    auto owner = page();
    // Unlike default_call_timeout this has to yield a number, because the waits below block on an
    // Expectation and make no driver call that would fill in a default.
    return owner ? owner->timeout_for(true) : connection().default_timeout_ms();
}

std::shared_ptr<Page> Frame::page() const {
    std::lock_guard lock(connection_->mutex());
    return page_.lock();
}

std::shared_ptr<Frame> Frame::parent_frame() const {
    std::lock_guard lock(connection_->mutex());
    return std::dynamic_pointer_cast<Frame>(connection_->find_locked(parent_frame_guid_));
}

QString Frame::url() const {
    std::lock_guard lock(connection_->mutex());
    return url_;
}

QString Frame::name() const {
    std::lock_guard lock(connection_->mutex());
    return name_;
}

bool Frame::is_detached() const {
    std::lock_guard lock(connection_->mutex());
    // A frame counts as detached after the page's "frameDetached" event, and also once the object
    // itself is disposed.
    return detached_ || disposed_;
}

bool Frame::has_load_state(LoadState state) const {
    std::lock_guard lock(connection_->mutex());
    return load_states_.count(load_state_name(state)) > 0;
}

std::shared_ptr<Response> Frame::goto_url(const QString& url, const NavigateOptions& options) {
    Json params{{"url", utf8(url)}, {"waitUntil", load_state_name(options.wait_until)}};
    // An empty referer is left out of the message instead of being sent as an empty string.
    if (!options.referer.isEmpty()) params["referer"] = utf8(options.referer);
    CallReply reply = call("goto", std::move(params), call_options(options.timeout_ms, options.abort));
    // The reply refers to the response as an object, which reply.object looks up; a navigation
    // without one gives null.
    return std::dynamic_pointer_cast<Response>(reply.object(reply.result.value("response", Json())));
}

void Frame::set_content(const QString& html, const NavigateOptions& options) {
    send("setContent", Json{{"html", utf8(html)}, {"waitUntil", load_state_name(options.wait_until)}},
         call_options(options.timeout_ms, options.abort));
}

QString Frame::title(const CallOptions& options) { return qs(send("title", Json::object(), options).value("value", std::string())); }

QString Frame::content(const CallOptions& options) {
    return qs(send("content", Json::object(), options).value("value", std::string()));
}

Json Frame::evaluate(const QString& expression, const std::optional<Json>& arg, const CallOptions& options) {
    // Without "isFunction" the driver calls the expression when it evaluates to a function, so both
    // "document.title" and "(a) => a * 2" work.
    Json result = send("evaluateExpression", Json{{"expression", utf8(expression)}, {"arg", serialize_argument(arg)}}, options);
    return parse_serialized_value(result.value("value", Json()));
}

void Frame::wait_for_function(const QString& expression, const std::optional<Json>& arg,
                              const WaitForFunctionOptions& options) {
    Json params{{"expression", utf8(expression)}, {"arg", serialize_argument(arg)}};
    // Left out when unset, so that the driver uses its own polling.
    if (options.polling_interval_ms) params["pollingInterval"] = *options.polling_interval_ms;
    CallReply reply = call("waitForFunction", std::move(params), call_options(options.timeout_ms, options.abort));
    // The driver answers with a handle to the truthy value, which the caller never sees; releasing
    // it here keeps it from holding that value in the page.
    if (auto handle = std::dynamic_pointer_cast<JSHandle>(reply.object(reply.result.value("handle", Json()))))
        handle->dispose();
}

void Frame::wait_for_load_state(LoadState state, const CallOptions& options) {
    const std::string name = load_state_name(state);
    auto page = this->page();
    // With the page as scope, a close or crash ends the wait at once instead of letting it run to
    // the time-out. A frame without a page falls back to itself.
    std::shared_ptr<ChannelOwner> scope = page ? std::static_pointer_cast<ChannelOwner>(page) : shared_from_this();
    // Has to exist before the check below: a state reached between a check and a later
    // subscription would be missed.
    Expectation<std::string> expectation(scope, load_state_added_, [name](const std::string& added) { return added == name; },
                                         QStringLiteral("load state \"%1\"").arg(qs(name)));
    if (has_load_state(state)) return;
    expectation.wait(options.timeout_ms.value_or(navigation_timeout()), options.abort);
}

void Frame::wait_for_url(const UrlPredicate& matches, const NavigateOptions& options) {
    // One budget covers both waits: of 30000 ms, a navigation that takes 12000 leaves 18000 for
    // the load state.
    Budget budget(options.timeout_ms, navigation_timeout());
    auto page = this->page();
    std::shared_ptr<ChannelOwner> scope = page ? std::static_pointer_cast<ChannelOwner>(page) : shared_from_this();
    {
        // The filter refers to the caller's predicate, and the inner block ends the expectation
        // before the load state wait begins.
        Expectation<QString> navigation(scope, navigated_, [&matches](const QString& url) { return matches(url); },
                                        QStringLiteral("a matching address"));
        // Checked after subscribing, as in wait_for_load_state, so a navigation in between is
        // still seen.
        if (!matches(url())) navigation.wait(budget.left(), options.abort);
    }
    // The time-out is passed even when it is 0; passing none would make wait_for_load_state fall
    // back to the navigation time-out and limit an unlimited wait.
    wait_for_load_state(options.wait_until, call_options(budget.unlimited() ? 0 : budget.left(), options.abort));
}

void Frame::wait_for_url(const QString& exact_url, const NavigateOptions& options) {
    // The comparison is plain string equality, so a trailing slash or a different letter case
    // prevents a match.
    wait_for_url([exact_url](const QString& url) { return url == exact_url; }, options);
}

Locator Frame::locator(const QString& selector) {
    return Locator(std::static_pointer_cast<Frame>(shared_from_this()), selector);
}

// Role and text lookups are only ways to build a selector string; all of them end in locator().
Locator Frame::get_by_role(const QString& role, const RoleOptions& options) { return locator(role_selector(role, options)); }

Locator Frame::get_by_text(const QString& text, bool exact) { return locator(text_selector(text, exact)); }

Locator Frame::get_by_text(const TextPattern& pattern) { return locator(text_selector(pattern)); }

ListenerId Frame::on_navigated(std::function<void(const QString&)> listener) { return navigated_.connect(std::move(listener)); }

// Takes ids from on_navigated only; ids from a page's on_* methods belong to
// Page::remove_listener.
void Frame::remove_listener(ListenerId id) { navigated_.disconnect(id); }

// ---------------------------------------------------------------------------------------------
// Keyboard

void Keyboard::press(const QString& key, const PressOptions& options) {
    Json params{{"key", utf8(key)}};
    if (options.delay_ms) params["delay"] = *options.delay_ms;
    // Keyboard calls are messages to the page, so the page's default time-out and scope apply to
    // them.
    page_.send("keyboardPress", std::move(params), call_options(options.timeout_ms, options.abort));
}

void Keyboard::type(const QString& text, const PressOptions& options) {
    Json params{{"text", utf8(text)}};
    if (options.delay_ms) params["delay"] = *options.delay_ms;
    page_.send("keyboardType", std::move(params), call_options(options.timeout_ms, options.abort));
}

void Keyboard::insert_text(const QString& text, const CallOptions& options) {
    page_.send("keyboardInsertText", Json{{"text", utf8(text)}}, options);
}

void Keyboard::down(const QString& key, const CallOptions& options) { page_.send("keyboardDown", Json{{"key", utf8(key)}}, options); }
void Keyboard::up(const QString& key, const CallOptions& options) { page_.send("keyboardUp", Json{{"key", utf8(key)}}, options); }

// ---------------------------------------------------------------------------------------------
// Page

void Page::mouse_click(double x, double y, const CallOptions& options) { send("mouseClick", Json{{"x", x}, {"y", y}}, options); }

// The keyboard stores a reference to this page, which is not fully built yet, so its constructor
// must not call into it. Work that needs shared_from_this waits for initialize_locked, since no
// shared pointer owns the page here.
Page::Page(std::shared_ptr<Connection> connection, std::string type, std::string guid, Json initializer)
    : ChannelOwner(std::move(connection), std::move(type), std::move(guid), std::move(initializer)), keyboard_(*this) {}

void Page::initialize_locked() {
    closed_ = initializer_.value("isClosed", false);
    main_frame_ = std::dynamic_pointer_cast<Frame>(resolve_locked(initializer_.value("mainFrame", Json())));
    if (main_frame_) {
        // The frame refers back to the page weakly while the page owns its main frame, so the two
        // do not keep each other alive.
        main_frame_->page_ = std::static_pointer_cast<Page>(shared_from_this());
        main_frame_->page_guid_ = guid_;
        // The main frame is the first entry, so frames() starts with it as long as it is attached.
        frames_.push_back(main_frame_);
    }
}

void Page::close_locked(Deliveries& out) {
    // Both the "close" event and the disposal of the object lead here; the flag makes the second
    // one do nothing, so close listeners are notified once.
    if (closed_) return;
    closed_ = true;
    auto self = std::static_pointer_cast<Page>(shared_from_this());
    // Listeners first, then the waiting calls: a caller woken by the failure sees the listeners' work.
    out.push_back([self] { self->close_.notify(); });
    fail_scope_after_listeners(out, QString::fromUtf8(TARGET_CLOSED_MESSAGE));
    mark_gone_locked(QString::fromUtf8(TARGET_CLOSED_MESSAGE), out);
}

void Page::handle_event_locked(const std::string& method, const Json& params, Deliveries& out) {
    auto self = std::static_pointer_cast<Page>(shared_from_this());
    if (method == "close") {
        close_locked(out);
    } else if (method == "crash") {
        // Leaves closed_ alone, so a crashed page still reports its close when that follows.
        crashed_ = true;
        out.push_back([self] { self->crash_.notify(); });
        fail_scope_after_listeners(out, QStringLiteral("Target crashed"));
        mark_gone_locked(QStringLiteral("Target crashed"), out);
    } else if (method == "download") {
        auto artifact = std::dynamic_pointer_cast<Artifact>(resolve_locked(params.value("artifact", Json())));
        // A download whose artifact cannot be resolved is dropped without notifying, as is a file
        // chooser without its element below.
        if (artifact) {
            auto download = std::make_shared<Download>(self, qs(params.value("url", std::string())),
                                                       qs(params.value("suggestedFilename", std::string())), artifact);
            out.push_back([self, download] { self->download_.notify(download); });
        }
    } else if (method == "fileChooser") {
        auto element = std::dynamic_pointer_cast<ElementHandle>(resolve_locked(params.value("element", Json())));
        if (element) {
            auto chooser = std::make_shared<FileChooser>(self, element, params.value("isMultiple", false));
            out.push_back([self, chooser] { self->file_chooser_.notify(chooser); });
        }
    } else if (method == "frameAttached") {
        if (auto frame = std::dynamic_pointer_cast<Frame>(resolve_locked(params.value("frame", Json())))) {
            // Binds the frame before any listener queued for this event runs, so page() and the
            // call scope already work there.
            frame->page_ = self;
            frame->page_guid_ = guid_;
            frames_.push_back(frame);
        }
    } else if (method == "frameDetached") {
        if (auto frame = std::dynamic_pointer_cast<Frame>(resolve_locked(params.value("frame", Json())))) {
            frame->detached_ = true;
            // Entries whose frame no longer exists are swept out in the same pass. The frame keeps
            // its page link, so a caller still holding it can read its state.
            std::erase_if(frames_, [&](const std::weak_ptr<Frame>& f) { return f.lock() == frame || f.expired(); });
        }
    }
    ChannelOwner::handle_event_locked(method, params, out);
}

// Disposal counts as closing, so waiting calls are released even when no "close" event came first.
void Page::handle_dispose_locked(Deliveries& out) { close_locked(out); }

void Page::fail_scope_after_listeners(Deliveries& out, const QString& message) {
    // The failure is queued too, which places it after the notifications already in the list. The
    // closure takes the mutex itself because fail_scope_locked needs it held when the closure
    // runs.
    auto connection = connection_;
    std::string scope = guid_;
    out.push_back([connection, scope, message] {
        std::lock_guard lock(connection->mutex());
        connection->fail_scope_locked(scope, message);
    });
}

// Page sets main_frame_ in initialize_locked and nowhere else, so it is read without the mutex.
std::shared_ptr<Frame> Page::main_frame() const { return main_frame_; }

std::vector<std::shared_ptr<Frame>> Page::frames() const {
    std::lock_guard lock(connection_->mutex());
    // The result is a snapshot that holds strong references; a frame in it may detach right after
    // the mutex is released.
    std::vector<std::shared_ptr<Frame>> result;
    for (const auto& frame : frames_)
        if (auto f = frame.lock()) result.push_back(f);
    return result;
}

std::shared_ptr<BrowserContext> Page::context() const { return std::dynamic_pointer_cast<BrowserContext>(parent()); }

std::shared_ptr<Page> Page::opener() const {
    std::lock_guard lock(connection_->mutex());
    // Looked up on each call and not stored, so a page does not keep its opener alive; null when
    // nothing resolves to a page.
    return std::dynamic_pointer_cast<Page>(resolve_locked(initializer_.value("opener", Json())));
}

QString Page::url() const { return main_frame_ ? main_frame_->url() : QString(); }

bool Page::is_closed() const {
    std::lock_guard lock(connection_->mutex());
    return closed_;
}

bool Page::is_crashed() const {
    std::lock_guard lock(connection_->mutex());
    return crashed_;
}

std::shared_ptr<Response> Page::goto_url(const QString& url, const NavigateOptions& options) {
    return main_frame_->goto_url(url, options);
}

std::shared_ptr<Response> Page::reload(const NavigateOptions& options) {
    // Unlike goto_url, reload is a message to the page itself and not to the main frame.
    CallReply reply = call("reload", Json{{"waitUntil", load_state_name(options.wait_until)}},
                           call_options(options.timeout_ms, options.abort));
    return std::dynamic_pointer_cast<Response>(reply.object(reply.result.value("response", Json())));
}

void Page::set_content(const QString& html, const NavigateOptions& options) { main_frame_->set_content(html, options); }
QString Page::title(const CallOptions& options) { return main_frame_->title(options); }
QString Page::content(const CallOptions& options) { return main_frame_->content(options); }

Json Page::evaluate(const QString& expression, const std::optional<Json>& arg, const CallOptions& options) {
    return main_frame_->evaluate(expression, arg, options);
}

void Page::wait_for_function(const QString& expression, const std::optional<Json>& arg, const WaitForFunctionOptions& options) {
    main_frame_->wait_for_function(expression, arg, options);
}

void Page::wait_for_load_state(LoadState state, const CallOptions& options) { main_frame_->wait_for_load_state(state, options); }
void Page::wait_for_url(const UrlPredicate& matches, const NavigateOptions& options) { main_frame_->wait_for_url(matches, options); }
void Page::wait_for_url(const QString& exact_url, const NavigateOptions& options) { main_frame_->wait_for_url(exact_url, options); }

QByteArray Page::screenshot(const ScreenshotOptions& options) {
    Json params{{"type", utf8(options.type)}};
    // Optional settings are sent only when asked for, which leaves the driver's defaults in force.
    if (options.full_page) params["fullPage"] = true;
    if (options.quality) params["quality"] = *options.quality;
    Json result = send("screenshot", std::move(params), call_options(options.timeout_ms, options.abort));
    // The image comes as base64 text inside the Json reply; a reply without it gives an empty
    // array.
    return QByteArray::fromBase64(QByteArray::fromStdString(result.value("binary", std::string())));
}

void Page::bring_to_front(const CallOptions& options) { send("bringToFront", Json::object(), options); }

// Every negative value is stored as -1, so -5 reads back as unset, while 0 is kept as a real
// setting. The field is atomic because calls on other threads may read it meanwhile.
void Page::set_default_timeout(int timeout_ms) { default_timeout_ms_.store(timeout_ms < 0 ? -1 : timeout_ms); }

void Page::set_default_navigation_timeout(int timeout_ms) {
    default_navigation_timeout_ms_.store(timeout_ms < 0 ? -1 : timeout_ms);
}

std::optional<int> Page::default_timeout() const {
    const int value = default_timeout_ms_.load();
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

std::optional<int> Page::default_navigation_timeout() const {
    const int value = default_navigation_timeout_ms_.load();
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

int Page::timeout_for(bool navigation) const {
    if (navigation) {
        // With 60000 for navigations and 10000 as the default, a goto waits 60000 and a title call
        // 10000; with the navigation time-out unset, both wait 10000.
        if (const auto value = default_navigation_timeout()) return *value;
    }
    // A default of 0 is a set value, so it means no time-out here and does not fall through to the
    // connection's.
    return default_timeout().value_or(connection().default_timeout_ms());
}

std::optional<int> Page::default_call_timeout(const std::string& method) const {
    return timeout_for(is_navigation_call(method));
}

void Page::close(const CallOptions& options) {
    if (is_closed()) return;
    // The page may close after the check above, and its closing may fail this very call before the
    // reply arrives. Either way the page is closed as asked, so that error is dropped; others,
    // such as a time-out, reach the caller.
    try {
        send("close", Json::object(), options);
    } catch (const TargetClosedError&) {
    }
}

Locator Page::locator(const QString& selector) { return main_frame_->locator(selector); }
Locator Page::get_by_role(const QString& role, const RoleOptions& options) { return main_frame_->get_by_role(role, options); }
Locator Page::get_by_text(const QString& text, bool exact) { return main_frame_->get_by_text(text, exact); }
Locator Page::get_by_text(const TextPattern& pattern) { return main_frame_->get_by_text(pattern); }

void Page::update_subscription(const char* event, int delta) {
    // The driver's answer is not waited for: waiting under the lock would stall a listener that
    // removes itself (it runs on the reader thread, which delivers that answer), and a listener may
    // not wait for the driver at all. The message is written under the lock, so the driver gets the
    // switches in the order of the counts. A closed page has nothing to switch; its answer is an
    // error nobody needs.
    std::lock_guard lock(subscription_mutex_);
    int& count = subscriptions_[event];
    const int before = count;
    // An event seen for the first time starts at 0, and the count cannot drop below 0.
    count = std::max(0, count + delta);
    // Only a change between none and some is sent: 0 to 1 enables, 1 to 2 and 2 to 1 send nothing,
    // 1 to 0 disables.
    if ((before == 0) != (count == 0))
        connection().send_no_reply(guid(), "updateSubscription", Json{{"event", event}, {"enabled", count > 0}});
}

ListenerId Page::on_close(std::function<void()> listener) { return close_.connect(std::move(listener)); }
ListenerId Page::on_crash(std::function<void()> listener) { return crash_.connect(std::move(listener)); }

ListenerId Page::on_console(std::function<void(const ConsoleMessage&)> listener) {
    // Connected before the driver is told, so the first event it sends already finds this
    // listener.
    ListenerId id = console_.connect(std::move(listener));
    update_subscription("console", 1);
    return id;
}

ListenerId Page::on_page_error(std::function<void(const PageError&)> listener) {
    // Needs no subscription count, as these events are not switched on and off; on_download and
    // on_frame_navigated work the same way.
    return page_error_.connect(std::move(listener));
}

ListenerId Page::on_request_failed(std::function<void(const FailedRequest&)> listener) {
    ListenerId id = request_failed_.connect(std::move(listener));
    update_subscription("requestFailed", 1);
    return id;
}

ListenerId Page::on_download(std::function<void(const std::shared_ptr<Download>&)> listener) {
    return download_.connect(std::move(listener));
}

ListenerId Page::on_file_chooser(std::function<void(const std::shared_ptr<FileChooser>&)> listener) {
    ListenerId id = file_chooser_.connect(std::move(listener));
    update_subscription("fileChooser", 1);
    return id;
}

ListenerId Page::on_frame_navigated(std::function<void(const std::shared_ptr<Frame>&)> listener) {
    return frame_navigated_.connect(std::move(listener));
}

void Page::remove_listener(ListenerId id) {
    // The first signal that knows the id ends the search, so ids have to be unique across all
    // signals of the page. The count drops only when a listener was really removed, so it stays in
    // step with on_console, on_request_failed and on_file_chooser.
    if (console_.disconnect(id)) {
        update_subscription("console", -1);
        return;
    }
    if (request_failed_.disconnect(id)) {
        update_subscription("requestFailed", -1);
        return;
    }
    if (file_chooser_.disconnect(id)) {
        update_subscription("fileChooser", -1);
        return;
    }
    // The chain stops at the first signal that had the id; these signals have no subscription to
    // lower, and an unknown id does nothing.
    close_.disconnect(id) || crash_.disconnect(id) || page_error_.disconnect(id) || download_.disconnect(id) ||
        frame_navigated_.disconnect(id);
}

std::shared_ptr<Download> Page::expect_download(const std::function<void()>& action, int timeout_ms) {
    // Listening starts before the action, so a download that begins while the action still runs is
    // caught. The empty filter accepts the first download of the page, whatever started it.
    Expectation<std::shared_ptr<Download>> expectation(shared_from_this(), download_, {}, QStringLiteral("a download"));
    action();
    return std::get<0>(expectation.wait(timeout_ms));
}

std::shared_ptr<FileChooser> Page::expect_file_chooser(const std::function<void()>& action, int timeout_ms) {
    // The expectation connects to the signal directly and not through on_file_chooser, so the
    // count has to be raised by hand or the driver might send no event.
    update_subscription("fileChooser", 1);
    // Lowers the count on every way out, including a time-out or an exception from the action.
    // Exceptions are swallowed because one leaving a destructor would end the program.
    struct Release {
        Page& page;
        ~Release() {
            try {
                page.update_subscription("fileChooser", -1);
            } catch (...) {
            }
        }
    } release{*this};
    // Declared after the release guard and so destroyed before it: listening stops first, then the
    // driver is switched off if nobody else listens.
    Expectation<std::shared_ptr<FileChooser>> expectation(shared_from_this(), file_chooser_, {},
                                                          QStringLiteral("a file chooser"));
    action();
    return std::get<0>(expectation.wait(timeout_ms));
}

void Page::wait_for_close(int timeout_ms) {
    // Has no scope, because the page's closing fails the waits in its own scope, and here the
    // close is the result waited for.
    Expectation<> expectation(nullptr, close_, {}, QStringLiteral("the page to close"));
    // Checked after subscribing, so a close just before or during the check is noticed either way.
    if (is_closed()) return;
    expectation.wait(timeout_ms);
}

}  // namespace vorlenta::playwright
