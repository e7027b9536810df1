/*
 * Sends HTTP requests through libcurl and turns the outcome into a response or a typed error. Each
 * call to perform builds its own easy and multi handles, sets the options, then drives the
 * transfer in a loop that also checks for cancellation and idleness. One Transfer object is the
 * state shared between that loop and the libcurl callbacks, which fill in headers, status and body
 * or pass decoded lines to the caller. The options must be set before the handle joins the multi
 * handle, and the failure check must run before the response is taken out. Header lookup, line
 * splitting, event parsing, address redaction and form encoding support this path and its callers.
 */
#include "core/net/http_client.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/diagnostics/environment_facts.h"
#include "core/net/http_failure_text.h"

namespace vorlenta {

namespace {

const LinkedLibrary curl_library("libcurl", [] { return QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version); });

// Changes A to Z only, whatever the locale, so header names compare the same on every system.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Removes the line ending libcurl leaves on header lines, along with blanks around names and
// values.
std::string trim_ascii(std::string_view text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    return std::string(text.substr(start, end - start));
}

// If the initialisation throws, call_once leaves the flag unset and the next caller tries again;
// after a success further calls do nothing.
void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw HttpError("libcurl could not be initialised");
    });
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Never returns less than 1: for libcurl's time-out options 0 means the default or no limit, so
// 0.0004 s must become 1 ms and not 0.
long to_millis(double seconds) { return static_cast<long>(std::max(1.0, seconds * 1000.0)); }

// Four significant digits without trailing zeros: 30.0 gives "30" and 12.3456 gives "12.35".
QString format_seconds(double seconds) { return QString::number(seconds, 'g', 4); }

// State of one transfer shared with libcurl's callbacks.
struct Transfer {
    const HttpRequest* request = nullptr;
    // Null when the caller wants the whole body collected; otherwise it points to the caller's
    // function, which must live until perform returns.
    const std::function<void(const QString&)>* on_line = nullptr;
    HttpResponse response;
    bool in_headers = true;  // the current answer block is still in its header section
    bool streaming = false;  // decided at the first body byte
    bool body_started = false;
    // Keeps an unfinished line between two body pieces, since pieces may end anywhere.
    LineReader lines;
    // Carries an exception from the line callback across libcurl's C code;
    // raise_for_transfer_failure throws it again.
    std::exception_ptr callback_error;
    // Moved forward by each callback that sees traffic; run_transfer measures the idle time from
    // it.
    Clock::time_point last_activity = Clock::now();
    curl_off_t last_upload = 0;
    curl_off_t last_download = 0;
};

// Called by libcurl once per header line, status lines and the closing blank line included. It
// must return the full length, since any other value aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer->last_activity = Clock::now();
    std::string_view line(data, length);
    const std::string trimmed = trim_ascii(line);
    if (trimmed.rfind("HTTP/", 0) == 0) {
        // A new answer block (a 1xx interim answer or a redirect came before): start afresh.
        transfer->response.headers = HttpHeaders();
        transfer->response.reason.clear();
        transfer->in_headers = true;
        // "HTTP/1.1 404 Not Found" has spaces at 8 and 12, giving the code "404" and the reason
        // "Not Found". "HTTP/2 200" has no second space, so its reason stays empty.
        const size_t first_space = trimmed.find(' ');
        if (first_space != std::string::npos) {
            const size_t second_space = trimmed.find(' ', first_space + 1);
            const std::string code = trimmed.substr(first_space + 1, second_space == std::string::npos
                                                                         ? std::string::npos
                                                                         : second_space - first_space - 1);
            transfer->response.status = std::atoi(code.c_str());
            if (second_space != std::string::npos) {
                transfer->response.reason = QString::fromUtf8(trimmed.substr(second_space + 1));
            }
        }
        return length;
    }
    if (trimmed.empty()) {
        transfer->in_headers = false;
        return length;
    }
    // The first colon separates name and value, so a value may hold colons itself. Lines without a
    // name before the colon are ignored, and repeated fields are all kept.
    const size_t colon = trimmed.find(':');
    if (colon != std::string::npos && colon > 0) {
        transfer->response.headers.add(trim_ascii(std::string_view(trimmed).substr(0, colon)),
                                       trim_ascii(std::string_view(trimmed).substr(colon + 1)));
    }
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer->last_activity = Clock::now();
    // The status line has been parsed by the time the first body byte arrives, so ok() can decide
    // here. The choice holds for the rest of the transfer: an error answer is collected in
    // response.body even for a streaming call, so its text is not taken for stream lines.
    if (!transfer->body_started) {
        transfer->body_started = true;
        transfer->streaming = transfer->on_line != nullptr && transfer->response.ok();
    }
    if (!transfer->streaming) {
        transfer->response.body.append(data, static_cast<qsizetype>(length));
        return length;
    }
    // The caller's function may throw, and an exception must not unwind through libcurl's C
    // frames. It is stored, and the error return makes libcurl end the transfer with
    // CURLE_WRITE_ERROR.
    try {
        for (const QString& line : transfer->lines.feed(std::string_view(data, length))) (*transfer->on_line)(line);
    } catch (...) {
        transfer->callback_error = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Counts movement in either direction as activity. While a large body is being uploaded no header
// or body callback fires, so without this the upload would look idle.
int on_progress(void* user, curl_off_t, curl_off_t download_now, curl_off_t, curl_off_t upload_now) {
    auto* transfer = static_cast<Transfer*>(user);
    if (download_now != transfer->last_download || upload_now != transfer->last_upload) {
        transfer->last_download = download_now;
        transfer->last_upload = upload_now;
        transfer->last_activity = Clock::now();
    }
    // Zero lets the transfer go on; cancellation is handled in run_transfer instead.
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Separates handshake, certificate and TLS set-up errors from plain connection errors, so that
// they reach the caller as HttpTlsError.
bool is_tls_failure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

// Covers more than a failed connect: broken sends and receives, empty or cut-off answers, HTTP/2
// errors and too many redirects are all reported as HttpConnectionError.
bool is_connection_failure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_TOO_MANY_REDIRECTS:
            return true;
        default:
            return false;
    }
}

// The address, the protocols and redirects, TLS verification and the proxy bypass. True: the
// request goes over HTTPS.
bool set_connection_options(CURL* handle, const HttpRequest& request, const std::string& ca_bundle, char* error_buffer) {
    const std::string url = request.url.toStdString();
    // libcurl copies string options such as this one, so local strings may go out of scope
    // afterwards. The error buffer is the exception: it is written to during the transfer and must
    // outlive it.
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request sent over HTTPS never goes on in the clear: its redirects may only lead to HTTPS.
    const bool secure = QUrl(request.url).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // Peers are always verified; a private authority is trusted through the CA bundle option.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_bundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, ca_bundle.c_str());
    // Loopback addresses never go through a proxy named in the environment.
    std::string no_proxy = "localhost,127.0.0.1,::1";
    // Setting CURLOPT_NOPROXY replaces the environment's list, so that list is added by hand. The
    // lower-case name is tried first, an empty variable is passed over, and only one of the two is
    // used.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            no_proxy += ",";
            no_proxy += value;
            break;
        }
    }
    curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy.c_str());
    return secure;
}

// The method and the body; libcurl reads the body from `body` itself, which outlives the transfer.
void set_request_method(CURL* handle, const std::string& method, const QByteArray& body) {
    // A GET that carries a body misses this branch and goes out through the last one, as a custom
    // request with its body.
    if (method == "GET" && body.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        if (!body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH") {
            // The explicit size lets a body contain zero bytes; without it libcurl would measure
            // the data as a C string. For an empty POST it announces a length of 0.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
        }
        // CURLOPT_POSTFIELDS already selects POST. Other methods need their name set here, so PUT
        // keeps the body but not the POST verb, and DELETE without a body sets only the name.
        if (method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// The request's header fields (an empty value sent as "Name;"), no "Expect" unless asked, and the
// client's user agent unless the request names one. The list must outlive the transfer.
std::unique_ptr<curl_slist, ListDeleter> set_request_headers(CURL* handle, const HttpHeaders& headers, const std::string& user_agent) {
    curl_slist* raw_headers = nullptr;
    for (const auto& [name, value] : headers.fields()) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        raw_headers = curl_slist_append(raw_headers, line.c_str());
    }
    // A name with nothing after the colon tells libcurl to leave out the header it would add
    // itself. Otherwise a larger body could wait for a "100 Continue" answer.
    if (!headers.contains("Expect")) raw_headers = curl_slist_append(raw_headers, "Expect:");
    std::unique_ptr<curl_slist, ListDeleter> header_list(raw_headers);
    // libcurl keeps the pointer and does not copy the list, hence the owner handed back to the
    // caller.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
    if (!headers.contains("User-Agent") && !user_agent.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
    }
    return header_list;
}

// The connect and total time limits and the callbacks that fill `transfer`.
void set_transfer_callbacks(CURL* handle, const HttpTimeouts& timeouts, Transfer& transfer) {
    // A limit of zero or less leaves the option unset, so libcurl's own default applies.
    if (timeouts.connect_seconds > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, to_millis(timeouts.connect_seconds));
    if (timeouts.total_seconds > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, to_millis(timeouts.total_seconds));

    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default; without this line on_progress would never be called.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
}

// Drives the transfer until libcurl reports it done and returns its result. Throws on the
// request's cancel and when a connected transfer stays idle longer than the idle limit.
CURLcode run_transfer(CURLM* multi, CURL* handle, const HttpRequest& request, Transfer& transfer, const std::string& where) {
    const HttpTimeouts& timeouts = request.timeouts;
    bool connected = false;
    while (true) {
        int running = 0;
        // Does what work is possible without blocking. The header, body and progress callbacks run
        // inside this call, on the caller's thread.
        const CURLMcode multi_code = curl_multi_perform(multi, &running);
        if (multi_code != CURLM_OK) {
            throw HttpError(where + ": libcurl failed: " + curl_multi_strerror(multi_code));
        }
        int queued = 0;
        bool done = false;
        CURLcode result = CURLE_OK;
        // The queue is read to its end, and the result is copied at once because the message
        // belongs to libcurl.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                result = message->data.result;
                done = true;
            }
        }
        // Completion is tested before cancellation, so a transfer that has already finished
        // returns its result even if a cancel arrives in the same round.
        if (done) return result;
        if (request.cancelled && request.cancelled()) {
            throw HttpCancelledError(where + ": cancelled");
        }
        // Idle time starts to count only once name lookup, connect and handshake are over; until
        // then the connect limit applies. Resetting the clock here keeps a slow connect from using
        // up the idle allowance.
        if (!connected) {
            curl_off_t pretransfer = 0;
            if (curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK && pretransfer > 0) {
                connected = true;
                transfer.last_activity = Clock::now();
            }
        }
        if (connected && timeouts.idle_seconds > 0 && seconds_since(transfer.last_activity) > timeouts.idle_seconds) {
            throw HttpTimeoutError(where + ": no answer data for " + format_seconds(timeouts.idle_seconds).toStdString() +
                                   " s");
        }
        // Waits for socket activity, but at most 25 ms, so cancellation and the idle limit are
        // still checked while nothing arrives.
        curl_multi_poll(multi, nullptr, 0, 25, nullptr);
    }
}

// A failed transfer as the error of its kind: the line callback's own error, time-outs, cancel,
// a redirect out of HTTPS (`secure_redirects`: an HTTPS request that follows redirects), TLS,
// connection and any other transfer failure.
void raise_for_transfer_failure(CURLcode result, CURL* handle, const Transfer& transfer, const std::string& where, const char* error_buffer,
                                Clock::time_point started, bool secure_redirects) {
    // Comes first so that the caller gets its own exception back and not a general transfer error
    // caused by it.
    if (result == CURLE_WRITE_ERROR && transfer.callback_error) std::rethrow_exception(transfer.callback_error);
    // The buffer holds libcurl's detailed text when it wrote one; otherwise the generic text for
    // the code is used.
    const std::string detail = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(result));
    if (result == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connect_time = 0;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connect_time);
        // A connect time of zero means no connection was made, which tells the two time-out
        // messages apart.
        if (connect_time == 0) {
            throw HttpTimeoutError(where + ": connection timed out (" + detail + ")");
        }
        throw HttpTimeoutError(where + ": timed out after " + format_seconds(seconds_since(started)).toStdString() +
                               " s (" + detail + ")");
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) throw HttpCancelledError(where + ": cancelled");
    // An HTTPS request limits its redirects to HTTPS, so a redirect to plain HTTP ends with this
    // code. The test needs secure_redirects because the code has other causes too.
    if (result == CURLE_UNSUPPORTED_PROTOCOL && secure_redirects) {
        throw HttpError(where + ": refused a redirect that leaves HTTPS");
    }
    if (is_tls_failure(result)) throw HttpTlsError(where + ": TLS failure (" + detail + ")");
    if (is_connection_failure(result)) throw HttpConnectionError(where + ": connection failed (" + detail + ")");
    // Returns normally only for CURLE_OK. HTTP error statuses are not transfer failures and pass
    // through to the response.
    if (result != CURLE_OK) throw HttpError(where + ": transfer failed (" + detail + ")");
}

// The streamed answer's last line handed on, then the final address and status.
HttpResponse finish_response(CURL* handle, const HttpRequest& request, Transfer& transfer) {
    // A stream may end without a line break; the text still held is delivered here. An exception
    // from the callback reaches the caller directly, as no libcurl frame is in between.
    if (transfer.streaming) {
        if (auto last = transfer.lines.finish()) (*transfer.on_line)(*last);
    }
    // The text belongs to the handle, so it is copied before the handle is cleaned up. After
    // redirects it is the last address, not the requested one.
    char* effective_url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective_url);
    transfer.response.url = effective_url ? QString::fromUtf8(effective_url) : request.url;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) transfer.response.status = static_cast<int>(status);
    // Moves the response out, so `transfer` must not be read for it afterwards.
    return std::move(transfer.response);
}

}  // namespace

// ---- HttpHeaders ------------------------------------------------------------------------------------

bool header_name_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) {
    for (const auto& [name, value] : fields) add(name, value);
}

void HttpHeaders::add(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }

// Removes every field of that name in any letter case, then appends, so one field is left and it
// moves to the end.
void HttpHeaders::set(const std::string& name, const std::string& value) {
    remove(name);
    add(name, value);
}

void HttpHeaders::remove(const std::string& name) {
    std::erase_if(fields_, [&](const auto& field) { return header_name_equals(field.first, name); });
}

bool HttpHeaders::contains(const std::string& name) const { return value(name).has_value(); }

// The first match wins when a name occurs more than once; values() returns them all in the order
// they were added.
std::optional<std::string> HttpHeaders::value(const std::string& name) const {
    for (const auto& field : fields_) {
        if (header_name_equals(field.first, name)) return field.second;
    }
    return std::nullopt;
}

QString HttpHeaders::text(const std::string& name, const QString& fallback) const {
    const auto found = value(name);
    return found ? QString::fromUtf8(*found) : fallback;
}

std::vector<std::string> HttpHeaders::values(const std::string& name) const {
    std::vector<std::string> result;
    for (const auto& field : fields_) {
        if (header_name_equals(field.first, name)) result.push_back(field.second);
    }
    return result;
}

// ---- HttpResponse -----------------------------------------------------------------------------------

void HttpResponse::raise_for_status(const std::string& method) const {
    // Does nothing unless is_error() holds. The message reads like "HTTP 404 Not Found from GET"
    // plus the redacted address, and the exception also carries the body.
    if (!is_error()) return;
    std::string message = "HTTP " + std::to_string(status);
    if (!reason.isEmpty()) message += " " + reason.toStdString();
    message += " from ";
    if (!method.empty()) message += method + " ";
    message += redacted_url(url).toStdString();
    throw HttpStatusError(status, message, body);
}

// ---- LineReader and ServerSentEventParser ------------------------------------------------------------

std::vector<QString> LineReader::feed(std::string_view bytes) {
    std::vector<QString> lines;
    // Works on bytes and decodes only whole lines, so a UTF-8 character split between two pieces
    // is still read correctly.
    for (const char c : bytes) {
        if (pending_cr_) {
            // CR ends a line at once, without waiting to see whether LF follows. Feeding "a\r"
            // returns "a"; feeding "\nb\n" next skips the LF and returns only "b", with no empty
            // line between them.
            pending_cr_ = false;
            if (c == '\n') continue;  // the LF of a CR LF pair split across pieces
        }
        if (c == '\n' || c == '\r') {
            lines.push_back(QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size())));
            pending_.clear();
            pending_cr_ = c == '\r';
        } else {
            pending_.push_back(c);
        }
    }
    return lines;
}

// Returns the text after the last line break, or nothing if there is none, and leaves the reader
// ready for a new stream.
std::optional<QString> LineReader::finish() {
    pending_cr_ = false;
    if (pending_.empty()) return std::nullopt;
    QString line = QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size()));
    pending_.clear();
    return line;
}

// Collects fields until an empty line completes the event. "event: ping", "data: a", "data: b" and
// an empty line give type "ping" with data "a\nb"; without an event field the type is "message".
std::optional<ServerSentEvent> ServerSentEventParser::feed_line(const QString& line) {
    if (line.isEmpty()) {
        // A block without data produces no event, and its type is dropped so that it does not
        // carry over to the next one.
        if (!has_data_) {
            event_.clear();
            return std::nullopt;
        }
        ServerSentEvent event{event_.isEmpty() ? QStringLiteral("message") : event_, data_.join(QLatin1Char('\n')),
                              last_id_};
        // The type and data are reset but last_id_ stays, so later events without an id field
        // carry the last one seen.
        event_.clear();
        data_.clear();
        has_data_ = false;
        return event;
    }
    if (line.startsWith(QLatin1Char(':'))) return std::nullopt;  // comment (keep-alive)
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString field = colon < 0 ? line : line.left(colon);
    QString value = colon < 0 ? QString() : line.mid(colon + 1);
    // Removes one space only; further leading spaces belong to the value.
    if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
    if (field == QLatin1String("data")) {
        data_.append(value);
        has_data_ = true;
    } else if (field == QLatin1String("event")) {
        event_ = value;
    } else if (field == QLatin1String("id")) {
        // An id containing a NUL character is ignored and the earlier id stays. Unknown field
        // names fall through without effect.
        if (!value.contains(QChar(0))) last_id_ = value;
    }
    return std::nullopt;
}

// Acts as the closing empty line, so an event whose stream ended before that line is still
// returned.
std::optional<ServerSentEvent> ServerSentEventParser::finish() { return feed_line(QString()); }

// ---- HttpClient -----------------------------------------------------------------------------------------

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { ensure_curl_initialised(); }

HttpResponse HttpClient::send(const HttpRequest& request) const { return perform(request, nullptr); }

// For a successful answer the lines go to on_line and response.body stays empty; otherwise on_line
// is not called and the body is collected.
HttpResponse HttpClient::send_streaming(const HttpRequest& request,
                                        const std::function<void(const QString&)>& on_line) const {
    return perform(request, &on_line);
}

HttpResponse HttpClient::perform(const HttpRequest& request, const std::function<void(const QString&)>* on_line) const {
    ensure_curl_initialised();
    const std::string method = request.method.empty() ? std::string("GET") : request.method;
    // Prefix of the error messages; the address is redacted because its query may hold keys.
    const std::string where = method + " " + redacted_url(request.url).toStdString();

    // Declaration order matters: locals are destroyed in reverse, so the multi handle is cleaned
    // up before the easy handle.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw HttpError("libcurl could not create a transfer for " + where);
    CURL* handle = easy.get();

    Transfer transfer;
    transfer.request = &request;
    transfer.on_line = on_line;
    char error_buffer[CURL_ERROR_SIZE] = {0};

    const bool secure = set_connection_options(handle, request, options_.ca_bundle_path.toStdString(), error_buffer);
    set_request_method(handle, method, request.body);
    const std::unique_ptr<curl_slist, ListDeleter> header_list = set_request_headers(handle, request.headers, options_.user_agent);
    set_transfer_callbacks(handle, request.timeouts, transfer);

    curl_multi_add_handle(multi.get(), handle);
    // Declared last so that it runs first on every exit, exceptions included. The easy handle must
    // leave the multi handle before either is cleaned up and before the header list and Transfer
    // it points to are gone.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), handle};

    const auto started = Clock::now();
    const CURLcode result = run_transfer(multi.get(), handle, request, transfer, where);
    // Throws for any result but CURLE_OK, so the next line sees completed transfers only.
    raise_for_transfer_failure(result, handle, transfer, where, error_buffer, started, secure && request.follow_redirects);
    return finish_response(handle, request, transfer);
}

// ---- Helpers ------------------------------------------------------------------------------------------------

QString http_failure_text(const HttpError& error) {
    // The first matching type decides the text. The error's own message is left out, so the user
    // does not see the address or libcurl details.
    if (dynamic_cast<const HttpTimeoutError*>(&error)) return QStringLiteral("сервер не ответил вовремя");
    if (dynamic_cast<const HttpTlsError*>(&error)) return QStringLiteral("не удалось установить защищённое соединение");
    if (dynamic_cast<const HttpConnectionError*>(&error)) return QStringLiteral("соединение прервалось или не установилось");
    if (dynamic_cast<const HttpCancelledError*>(&error)) return QStringLiteral("запрос отменён");
    if (const auto* status = dynamic_cast<const HttpStatusError*>(&error)) {
        return QStringLiteral("сервер ответил ошибкой HTTP ") + QString::number(status->status());
    }
    return QStringLiteral("передача данных не удалась");
}

QString redacted_url(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        // Without a usable scheme the text is cut at the first '?' or '#', whichever comes first:
        // "path?x=1#y" has them at 4 and 8 and becomes "path".
        qsizetype cut = url.size();
        for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype at = url.indexOf(mark);
            if (at >= 0) cut = std::min(cut, at);
        }
        return url.left(cut);
    }
    return parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// Works on the UTF-8 bytes, so one character can give several escapes: "é" becomes "%C3%A9", and
// "a b&" becomes "a+b%26".
QByteArray form_encode(const QString& value) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char raw : bytes) {
        // Unsigned, so that bytes from 0x80 up shift to a table index of 0 to 15 and not to a
        // negative one.
        const auto c = static_cast<unsigned char>(raw);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-' || c == '~') {
            out.append(static_cast<char>(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

// Keeps the order of the pairs and any repeated keys. The test for an empty output is enough to
// place '&', since even an empty pair has written its '='.
QByteArray form_encode_pairs(const std::vector<std::pair<QString, QString>>& pairs) {
    QByteArray out;
    for (const auto& [key, value] : pairs) {
        if (!out.isEmpty()) out.append('&');
        out.append(form_encode(key));
        out.append('=');
        out.append(form_encode(value));
    }
    return out;
}

}  // namespace vorlenta
