/*
 * Answers model requests by filling the schema they carry. handle() classifies a request by method
 * and path, records it, takes a copy of the options and at most one queued entry under the mutex,
 * then dispatches without the lock. A creation runs through create() and answer_for(), where
 * Filler walks the schema and the result is wrapped in the request's wire format. Background
 * answers are built at creation and kept in a map that poll() and cancel() use under the same
 * mutex. The ModelRequest accessors read the parsed body on demand and give empty, zero, false or
 * null values for absent members.
 */
#include "tests/support/fake_model_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <cstring>
#include <stdexcept>

#include "core/base/text_utils.h"
#include "tests/support/test_ca.h"

namespace vorlenta::testing {

namespace {

// A non-object or a missing key gives a reference to one shared null, so lookups can be nested
// over absent levels without throwing. A found value is a reference into `value`, so the caller
// must keep that Json alive while using the result.
const Json& member(const Json& value, const char* key) {
    static const Json null_value;
    if (!value.is_object()) return null_value;
    const auto found = value.find(key);
    return found == value.end() ? null_value : *found;
}

// Anything but a JSON string reads as empty text; get_ref would throw on another type.
QString text_of(const Json& value) { return value.is_string() ? from_utf8(value.get_ref<const std::string&>()) : QString(); }

// The segment index of a key "s<N>", or -1.
qint64 segment_index(const QString& key) {
    // "s12" gives 12, while "s", "status" and "s-1" give -1, so ordinary member names that start
    // with "s" are not taken for segments.
    if (key.size() < 2 || key.at(0) != QLatin1Char('s')) return -1;
    bool ok = false;
    const qint64 index = key.mid(1).toLongLong(&ok);
    return ok && index >= 0 ? index : -1;
}

// The source rows a segment-map answer at `path` translates: "segments" for a plain segment map,
// "title_segments" / "description_segments" below a "title" / "description" member.
const Json& source_rows(const Json& input, const QStringList& path) {
    if (path.size() >= 2) {
        // For the path translations, de, title, s0 the parent is "title" and the rows come from
        // "title_segments". For translations, de, s0 the parent is "de" and the plain "segments"
        // are used.
        const QString parent = path.at(path.size() - 2);
        if (parent == QLatin1String("title") || parent == QLatin1String("description")) {
            return member(input, (parent + QStringLiteral("_segments")).toUtf8().constData());
        }
    }
    return member(input, "segments");
}

// The language code of a value at `path`: the member right below "translations" / "verdicts".
QString language_of(const QStringList& path) {
    if (path.size() >= 2 && (path.at(0) == QLatin1String("translations") || path.at(0) == QLatin1String("verdicts"))) {
        return path.at(1);
    }
    // An empty code makes string_at() fall back to the target language named in the instructions.
    return {};
}

// Reduces a schema's type to one name. A nullable type such as ["null", "string"] gives "string",
// and a schema without a type counts as an object, so a null schema is filled as {}.
QString schema_type(const Json& schema) {
    const Json& type = member(schema, "type");
    if (type.is_string()) return text_of(type);
    if (type.is_array()) {
        for (const Json& entry : type) {
            if (text_of(entry) != QLatin1String("null")) return text_of(entry);
        }
    }
    return QStringLiteral("object");
}

// Builds a value that fits a JSON schema by recursive descent. `path` grows by one name per level
// and decides which source row and which language a string gets, as well as which members are left
// out.
class Filler {
public:
    Filler(const ModelRequest& request, const FakeModelOptions& options)
        : input_(request.input()), target_(request.target_language()), options_(options) {}

    Json fill(const Json& schema, const QStringList& path) const {
        const QString type = schema_type(schema);
        if (type == QLatin1String("object")) return fill_object(schema, path);
        if (type == QLatin1String("array")) return fill_array(schema, path);
        if (type == QLatin1String("integer")) return 0;
        if (type == QLatin1String("number")) return 0.0;
        if (type == QLatin1String("boolean")) return true;
        if (type == QLatin1String("null")) return nullptr;
        // Strings, and type names not handled above, end here. This is where alter_value gets its
        // say, after the text has been chosen.
        return to_utf8(alter(path, string_at(schema, path)));
    }

private:
    Json fill_object(const Json& schema, const QStringList& path) const {
        Json object = Json::object();
        const Json& properties = member(schema, "properties");
        if (!properties.is_object()) return object;
        for (const auto& [key_utf8, property] : properties.items()) {
            const QString key = from_utf8(key_utf8);
            // A path of length 1 means the members of a top-level member: at path "translations"
            // the key "de" can be left out, while a "de" at the root or deeper down stays.
            if (path.size() == 1 && options_.leave_out_languages.contains(key)) continue;
            // Only names that parse as segment keys are checked, so listing "title" here has no
            // effect.
            if (segment_index(key) >= 0 && options_.leave_out_segment_keys.contains(key)) continue;
            object[key_utf8] = fill(property, path + QStringList{key});
        }
        return object;
    }

    Json fill_array(const Json& schema, const QStringList& path) const {
        Json array = Json::array();
        const Json& items = member(schema, "items");
        const Json& item_properties = member(items, "properties");
        // Segment rows ({"id", "text"}) answer the rows of the input, one by one.
        if (item_properties.is_object() && item_properties.contains("id") && item_properties.contains("text") &&
            input_.is_array()) {
            // The output has one item per input row, in input order and with the row's own id,
            // rather than the single item other arrays get. These rows sit under no language
            // member, so the target language applies.
            for (const Json& row : input_) {
                const Json& id = member(row, "id");
                // dump() turns the numeric id 3 into "3", which gives the key "s3" and lets one
                // option list serve both segment maps and segment rows.
                const QString key = QStringLiteral("s") + QString::fromStdString(id.dump());
                if (options_.leave_out_segment_keys.contains(key)) continue;
                Json item = Json::object();
                item["id"] = id;
                item["text"] = to_utf8(alter(path + QStringList{"[]", "text"},
                                             options_.translate(text_of(member(row, "text")), target_)));
                array.push_back(std::move(item));
            }
            return array;
        }
        // Other arrays get exactly one item, and "[]" stands for it in the path.
        array.push_back(fill(items, path + QStringList{"[]"}));
        return array;
    }

    QString string_at(const Json& schema, const QStringList& path) const {
        const Json& choices = member(schema, "enum");
        // An enum must be answered with one of its own values, so the first one is taken before
        // any segment lookup.
        if (choices.is_array() && !choices.empty()) return text_of(choices.front());
        const qint64 index = path.isEmpty() ? -1 : segment_index(path.last());
        if (index >= 0) {
            const Json& rows = source_rows(input_, path);
            // The number in the key is a position in the source rows, not a row id: "s2" takes the
            // third row. A key past the end, or input without such rows, falls through to "ok".
            if (rows.is_array() && index < static_cast<qint64>(rows.size())) {
                const QString code = language_of(path);
                return options_.translate(text_of(member(rows[static_cast<size_t>(index)], "text")),
                                          code.isEmpty() ? target_ : code);
            }
        }
        return QStringLiteral("ok");
    }

    QString alter(const QStringList& path, const QString& value) const {
        // An empty std::function would throw when called, so an unset hook passes the value
        // through.
        return options_.alter_value ? options_.alter_value(path, value) : value;
    }

    Json input_;
    QString target_;
    // Held by reference, so the options must outlive the Filler. The input and the target language
    // are read from the request once, at construction.
    const FakeModelOptions& options_;
};

ScriptedResponse json_answer(const Json& answer) { return ScriptedResponse::json(200, answer); }

}  // namespace

// ---- ModelRequest -----------------------------------------------------------------------------------------

namespace {

// The text of the first part of a Gemini content object.
QString first_part_text(const Json& content) {
    // Only the first part is read; an absent or empty "parts" gives empty text.
    const Json& parts = member(content, "parts");
    return parts.is_array() && !parts.empty() ? text_of(member(parts[0], "text")) : QString();
}

// schema() finds the schema in a system prompt by this exact text, final newline included, so it
// has to match the wording of the prompts under test.
const char* const kPromptSchemaMarker = "matches this JSON Schema exactly:\n";

}  // namespace

QString ModelRequest::model() const { return format == Format::Gemini ? path_model : text_of(member(body, "model")); }

QString ModelRequest::instructions() const {
    switch (format) {
        case Format::OpenAI: return text_of(member(body, "instructions"));
        case Format::Anthropic: return text_of(member(body, "system"));
        case Format::Gemini: return first_part_text(member(body, "systemInstruction"));
    }
    return {};
}

QString ModelRequest::input_text() const {
    switch (format) {
        case Format::OpenAI: return text_of(member(body, "input"));
        case Format::Anthropic: {
            const Json& messages = member(body, "messages");
            return messages.is_array() && !messages.empty() ? text_of(member(messages[0], "content")) : QString();
        }
        case Format::Gemini: {
            const Json& contents = member(body, "contents");
            return contents.is_array() && !contents.empty() ? first_part_text(contents[0]) : QString();
        }
    }
    return {};
}

Json ModelRequest::input() const {
    // Plain text input is normal for some requests, so a parse error becomes null. The Filler then
    // finds no rows and answers strings with "ok".
    try {
        return parse_json_utf8(to_utf8(input_text()));
    } catch (const std::exception&) {
        return nullptr;
    }
}

QString ModelRequest::schema_name() const { return text_of(member(member(member(body, "text"), "format"), "name")); }

Json ModelRequest::schema() const {
    switch (format) {
        case Format::OpenAI: return member(member(member(body, "text"), "format"), "schema");
        case Format::Anthropic: {
            // The presence of an "output_config" object separates the two modes; without it the
            // schema has to be dug out of the system prompt.
            if (structured()) return member(member(member(body, "output_config"), "format"), "schema");
            const QString system = instructions();
            const qsizetype at = system.indexOf(QLatin1String(kPromptSchemaMarker));
            if (at < 0) return nullptr;
            try {
                // The marker is plain ASCII, so its byte length equals its length in QString
                // units. Everything after it is parsed, so text following the schema makes the
                // parse fail and gives null.
                return parse_json_utf8(to_utf8(system.mid(at + qsizetype(std::strlen(kPromptSchemaMarker)))));
            } catch (const std::exception&) {
                return nullptr;
            }
        }
        case Format::Gemini: return member(member(body, "generationConfig"), "responseJsonSchema");
    }
    return nullptr;
}

qint64 ModelRequest::max_output_tokens() const {
    const Json& value = format == Format::OpenAI      ? member(body, "max_output_tokens")
                        : format == Format::Anthropic ? member(body, "max_tokens")
                                                      : member(member(body, "generationConfig"), "maxOutputTokens");
    // A missing or non-integer limit reads as 0.
    return value.is_number_integer() ? value.get<qint64>() : 0;
}

bool ModelRequest::background() const {
    const Json& value = member(body, "background");
    return value.is_boolean() && value.get<bool>();
}

bool ModelRequest::streamed() const {
    const Json& value = member(body, "stream");
    // Both signs are required: "stream": true in the body and an Accept header of exactly
    // text/event-stream. With just one of them the request gets a single JSON body.
    return value.is_boolean() && value.get<bool>() && http.header("Accept") == QLatin1String("text/event-stream");
}

bool ModelRequest::structured() const { return member(body, "output_config").is_object(); }

QStringList ModelRequest::languages() const {
    // schema() returns by value, and `required` points into that value, so it is kept in a local
    // for the whole loop.
    const Json request_schema = schema();
    const Json& required = member(member(member(request_schema, "properties"), "translations"), "required");
    QStringList codes;
    if (required.is_array()) {
        for (const Json& code : required) codes.append(text_of(code));
    }
    return codes;
}

QString ModelRequest::target_language() const {
    // The lazy group stops at the first period followed by a space: "Target language: German.
    // Keep" gives "German". Without a match the result is empty, and the default `translate` then
    // marks texts with "T:".
    static const QRegularExpression pattern = make_regex(QStringLiteral(R"(Target language(?:/code)?: (.*?)\. )"));
    return pattern.match(instructions()).captured(1);
}

// ---- FakeModelServer --------------------------------------------------------------------------------------

FakeModelServer::FakeModelServer() {
    if (!dir_.isValid()) throw std::runtime_error("fake model server: no temporary folder");
    const TestCertificateAuthority authority = TestCertificateAuthority::create(QStringLiteral("Fake Model CA"));
    // The authority's certificate has to be on disk before the HTTP client below is given its
    // path.
    authority.write_certificate_pem(ca_bundle_path());
    authority.issue_server_certificate({QStringLiteral("localhost")}, {QStringLiteral("127.0.0.1")})
        .write_pem_files(dir_.path(), QStringLiteral("model"));
    LoopbackServerOptions options;
    options.tls = TlsIdentity{QDir(dir_.path()).filePath("model.crt"), QDir(dir_.path()).filePath("model.key")};
    server_ = std::make_unique<LoopbackHttpServer>(options);
    // The handler captures `this`, which is sound because the class cannot be copied and so stays
    // at one address while the server runs.
    server_->set_handler([this](const RecordedRequest& request) { return handle(request); });
    http_client_ = std::make_shared<const HttpClient>(HttpClientOptions{.ca_bundle_path = ca_bundle_path()});
}

// The server is stopped before the members go. Members are destroyed in reverse order, so the
// mutex, the options and the request log would otherwise die before server_, while a handler could
// still be using them.
FakeModelServer::~FakeModelServer() { server_->stop(); }

QString FakeModelServer::api_host() const { return QStringLiteral("127.0.0.1:%1").arg(server_->port()); }

QString FakeModelServer::ca_bundle_path() const { return QDir(dir_.path()).filePath(QStringLiteral("ca.pem")); }

void FakeModelServer::configure(const std::function<void(FakeModelOptions&)>& change) {
    // `change` runs with the mutex held, so it must not call methods of this server that lock,
    // such as requests(). A request already past handle()'s copy keeps the old options.
    std::lock_guard lock(mutex_);
    change(options_);
}

void FakeModelServer::fail_next(ModelRequest::Kind kind, ScriptedResponse response, int times) {
    std::lock_guard lock(mutex_);
    // Entries are kept per kind and used first in, first out; a failure queued for polls leaves
    // creations alone.
    for (int i = 0; i < times; ++i) failures_[kind].push_back(response);
}

void FakeModelServer::pass_next(ModelRequest::Kind kind, int times) {
    std::lock_guard lock(mutex_);
    // An empty entry uses up one turn without replacing the answer: pass_next(kind, 2) followed by
    // fail_next(kind, response) makes the third request of that kind fail.
    for (int i = 0; i < times; ++i) failures_[kind].push_back(std::nullopt);
}

std::vector<ModelRequest> FakeModelServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<ModelRequest> FakeModelServer::requests_of(ModelRequest::Kind kind) const {
    std::lock_guard lock(mutex_);
    std::vector<ModelRequest> found;
    for (const ModelRequest& request : requests_) {
        if (request.kind == kind) found.push_back(request);
    }
    return found;
}

bool FakeModelServer::wait_for(ModelRequest::Kind kind, size_t count, double timeout_seconds) const {
    QElapsedTimer timer;
    timer.start();
    // The count is checked before the time, so requests that have already arrived satisfy even a
    // zero timeout. The lock is taken only inside requests_of(), which leaves the handler free to
    // record between checks.
    while (requests_of(kind).size() < count) {
        if (timer.elapsed() > timeout_seconds * 1000.0) return false;
        QThread::msleep(5);
    }
    return true;
}

Json FakeModelServer::fill_output(const ModelRequest& request) const {
    FakeModelOptions options;
    {
        std::lock_guard lock(mutex_);
        // The options are copied so that `translate` and `alter_value` run without the lock and
        // may call back into this server.
        options = options_;
    }
    // This is the bare filling: edit_output, the cut for incomplete or broken answers and the wire
    // format are applied in answer_for().
    return Filler(request, options).fill(request.schema(), {});
}

Json FakeModelServer::completed_answer(const QString& id, const QString& model, const QString& output_text,
                                       const QString& status) {
    Json content = Json::object();
    content["type"] = "output_text";
    content["text"] = to_utf8(output_text);
    content["annotations"] = Json::array();
    Json message = Json::object();
    message["id"] = "msg_" + to_utf8(id);
    message["type"] = "message";
    message["status"] = "completed";
    message["role"] = "assistant";
    message["content"] = Json::array({content});
    Json reasoning = Json::object({{"id", "rs_" + to_utf8(id)}, {"type", "reasoning"}, {"summary", Json::array()}});
    Json answer = Json::object();
    answer["id"] = to_utf8(id);
    answer["object"] = "response";
    answer["status"] = to_utf8(status);
    answer["model"] = to_utf8(model);
    // The reasoning item comes first, so a client has to pick the message by its type and not by
    // position 0.
    answer["output"] = Json::array({reasoning, message});
    return answer;
}

Json FakeModelServer::anthropic_message(const QString& id, const QString& model, const QString& text,
                                         const QString& stop_reason, qint64 input_tokens, qint64 output_tokens) {
    Json message = Json::object();
    message["id"] = to_utf8(id);
    message["type"] = "message";
    message["role"] = "assistant";
    message["model"] = to_utf8(model);
    message["content"] = Json::array({Json::object({{"type", "text"}, {"text", to_utf8(text)}})});
    // An empty reason becomes a JSON null, not an empty string.
    message["stop_reason"] = stop_reason.isEmpty() ? Json(nullptr) : Json(to_utf8(stop_reason));
    message["stop_sequence"] = nullptr;
    message["usage"] = Json::object({{"input_tokens", input_tokens},
                                     {"cache_creation_input_tokens", 0},
                                     {"cache_read_input_tokens", 0},
                                     {"output_tokens", output_tokens}});
    return message;
}

std::vector<QByteArray> FakeModelServer::anthropic_stream(const Json& message, int delta_chars) {
    const auto event = [](const char* name, const Json& data) {
        return ScriptedResponse::sse_event(QByteArray::fromStdString(dump_json(data, JsonStyle::Compact)), name);
    };
    // The opening event carries the message as it looks before generation: no content, no stop
    // reason and a token count of 1. The real stop reason and count follow in message_delta.
    Json start = message;
    start["content"] = Json::array();
    start["stop_reason"] = nullptr;
    start["usage"]["output_tokens"] = 1;
    std::vector<QByteArray> pieces{event("message_start", Json::object({{"type", "message_start"}, {"message", start}})),
                                   event("ping", Json::object({{"type", "ping"}}))};
    int index = 0;
    for (const Json& block : member(message, "content")) {
        Json opened = block;
        // The block opens with empty text because the deltas carry all of it; a client that joins
        // both would otherwise see the text twice.
        if (opened.contains("text")) opened["text"] = "";
        pieces.push_back(event("content_block_start",
                               Json::object({{"type", "content_block_start"}, {"index", index}, {"content_block", opened}})));
        const QString text = text_of(member(block, "text"));
        // A step below 1 would never advance the loop. With 64, a text of 150 characters is sent
        // as 64, 64 and 22; an empty text gives no delta at all, just the block's start and stop.
        const qsizetype step = std::max(1, delta_chars);
        for (qsizetype at = 0; at < text.size(); at += step) {
            Json delta = Json::object({{"type", "text_delta"}, {"text", to_utf8(text.mid(at, step))}});
            pieces.push_back(event("content_block_delta",
                                   Json::object({{"type", "content_block_delta"}, {"index", index}, {"delta", delta}})));
        }
        pieces.push_back(event("content_block_stop", Json::object({{"type", "content_block_stop"}, {"index", index}})));
        ++index;
    }
    // The closing values are taken from the finished message, so the streamed and the plain form
    // of an answer agree.
    Json delta = Json::object({{"stop_reason", member(message, "stop_reason")}, {"stop_sequence", nullptr}});
    pieces.push_back(event("message_delta",
                           Json::object({{"type", "message_delta"},
                                         {"delta", delta},
                                         {"usage", {{"output_tokens", member(member(message, "usage"), "output_tokens")}}}})));
    pieces.push_back(event("message_stop", Json::object({{"type", "message_stop"}})));
    return pieces;
}

Json FakeModelServer::gemini_answer(const QString& text, const QString& finish_reason, qint64 prompt_tokens,
                                    qint64 output_tokens) {
    Json candidate = Json::object();
    candidate["content"] = Json::object({{"parts", Json::array({Json::object({{"text", to_utf8(text)}})})}, {"role", "model"}});
    candidate["finishReason"] = to_utf8(finish_reason);
    candidate["index"] = 0;
    Json answer = Json::object();
    answer["candidates"] = Json::array({candidate});
    answer["usageMetadata"] = Json::object({{"promptTokenCount", prompt_tokens},
                                            {"candidatesTokenCount", output_tokens},
                                            {"totalTokenCount", prompt_tokens + output_tokens}});
    answer["modelVersion"] = "fake-model";
    return answer;
}

namespace {

bool above(const std::optional<int>& limit, const ModelRequest& request) {
    // The limit itself still passes: with 3, a request for three languages is answered normally
    // and one for four is affected. An unset limit never applies.
    return limit && request.languages().size() > *limit;
}

}  // namespace

Json FakeModelServer::answer_for(const ModelRequest& request, const FakeModelOptions& options, const QString& id) const {
    Json output = Filler(request, options).fill(request.schema(), {});
    // The edit comes before serialization, so the cut below and the token counts work on the
    // edited output.
    if (options.edit_output) options.edit_output(request, output);
    QString text = from_utf8(dump_json(output, JsonStyle::CompactSpaced));
    const bool incomplete = options.incomplete || above(options.incomplete_above_languages, request);
    const bool broken = options.broken_json || above(options.broken_json_above_languages, request);
    // Dropping the second half leaves an object without its closing brace: {"a": "ok"} with 11
    // characters becomes {"a":, the first 5. When both flags hold, the text is still cut once and
    // the answer reports itself as incomplete.
    if (incomplete || broken) text = text.left(text.size() / 2);
    // Token counts are estimated as a quarter of the code points, rounded down but at least 1: 400
    // of instructions and 41 of input give 110. The output is counted after the cut.
    const qint64 input_tokens =
        std::max<qint64>(1, (code_point_length(request.instructions()) + code_point_length(request.input_text())) / 4);
    const qint64 output_tokens = std::max<qint64>(1, code_point_length(text) / 4);
    switch (request.format) {
        case ModelRequest::Format::Anthropic:
            return anthropic_message(id, request.model(), text,
                                     incomplete ? QStringLiteral("max_tokens") : QStringLiteral("end_turn"), input_tokens,
                                     output_tokens);
        case ModelRequest::Format::Gemini:
            return gemini_answer(text, incomplete ? QStringLiteral("MAX_TOKENS") : QStringLiteral("STOP"), input_tokens,
                                 output_tokens);
        case ModelRequest::Format::OpenAI: break;
    }
    // `broken` alone leaves the status at "completed", so the client meets the damage only when it
    // parses the text.
    Json answer = completed_answer(id, request.model(), text, incomplete ? QStringLiteral("incomplete") : QStringLiteral("completed"));
    if (incomplete && !options.incomplete_reason.isEmpty()) {
        answer["incomplete_details"] = Json::object({{"reason", to_utf8(options.incomplete_reason)}});
    }
    answer["usage"] = Json::object({{"input_tokens", input_tokens},
                                    {"output_tokens", output_tokens},
                                    {"total_tokens", input_tokens + output_tokens}});
    return answer;
}

ScriptedResponse FakeModelServer::generated(const ModelRequest& request, const FakeModelOptions& options,
                                            const QString& id) const {
    const Json answer = answer_for(request, options, id);
    // Only the Messages format has a streamed form here; a "stream" flag in the other formats is
    // answered with one JSON body.
    if (request.format == ModelRequest::Format::Anthropic && request.streamed()) {
        return ScriptedResponse::event_stream(anthropic_stream(answer, options.stream_delta_chars));
    }
    return json_answer(answer);
}

ScriptedResponse FakeModelServer::handle(const RecordedRequest& http) {
    ModelRequest request;
    request.http = http;
    const QString path = QString::fromStdString(http.path);
    static const QString responses = QStringLiteral("/v1/responses");
    static const QString gemini_models = QStringLiteral("/v1beta/models/");
    static const QString generate = QStringLiteral(":generateContent");
    const auto parse_body = [&] {
        try {
            request.body = parse_json_utf8(std::string_view(http.body.constData(), static_cast<size_t>(http.body.size())));
        } catch (const std::exception&) {
            // A body that is not JSON is still recorded and routed. The accessors then return
            // empty values, and a creation is filled as {}.
            request.body = nullptr;
        }
    };
    if (http.method == "POST" && path == responses) {
        request.kind = ModelRequest::Kind::Create;
        parse_body();
    } else if (path.startsWith(responses + QLatin1Char('/'))) {
        // What follows the slash is the id, with "/cancel" behind it for a cancellation. Other
        // methods on such a path keep the kind Other and end in the 404, though the id is
        // recorded.
        QString rest = path.mid(responses.size() + 1);
        if (http.method == "POST" && rest.endsWith(QLatin1String("/cancel"))) {
            request.kind = ModelRequest::Kind::Cancel;
            // Removes the 7 characters of "/cancel", so "resp_1/cancel" leaves "resp_1".
            rest.chop(7);
        } else if (http.method == "GET") {
            request.kind = ModelRequest::Kind::Poll;
        }
        request.response_id = QUrl::fromPercentEncoding(rest.toUtf8());
    } else if (http.method == "POST" && path == QLatin1String("/v1/messages")) {
        request.kind = ModelRequest::Kind::Create;
        request.format = ModelRequest::Format::Anthropic;
        parse_body();
    } else if (http.method == "POST" && path == QLatin1String("/translate_a/single")) {
        request.kind = ModelRequest::Kind::FreeGoogle;
    } else if (http.method == "GET" && path == QLatin1String("/v1/models")) {
        request.kind = ModelRequest::Kind::Models;
        request.format = ModelRequest::Format::Anthropic;
    } else if (http.method == "POST" && path.startsWith(gemini_models) && path.endsWith(generate)) {
        request.kind = ModelRequest::Kind::Create;
        request.format = ModelRequest::Format::Gemini;
        // The model is what remains between the fixed prefix and the ":generateContent" suffix.
        request.path_model = QUrl::fromPercentEncoding(path.mid(gemini_models.size(), path.size() - gemini_models.size() - generate.size()).toUtf8());
        parse_body();
    }

    FakeModelOptions options;
    std::optional<ScriptedResponse> failure;
    {
        std::lock_guard lock(mutex_);
        // Recording happens before the answer is chosen, so requests that get a queued failure or
        // the 404 are also listed and counted by wait_for().
        requests_.push_back(request);
        options = options_;
        auto& queue = failures_[request.kind];
        if (!queue.empty()) {
            // A queued pass is taken off here as well but leaves `failure` empty, which leads to
            // the usual answer below.
            failure = std::move(queue.front());
            queue.pop_front();
        }
    }
    if (failure) return *failure;
    // The mutex must be free by now: create(), poll() and cancel() lock it again, and it is not
    // recursive.
    switch (request.kind) {
        case ModelRequest::Kind::Create: return create(request, options);
        case ModelRequest::Kind::Poll: return poll(request, options);
        case ModelRequest::Kind::Cancel: return cancel(request);
        case ModelRequest::Kind::Models: return models(request, options);
        case ModelRequest::Kind::FreeGoogle: return free_google(request, options);
        case ModelRequest::Kind::Other: break;
    }
    return ScriptedResponse::json(404, Json::object({{"error", {{"message", "unknown route"}, {"type", "invalid_request_error"}}}}));
}

ScriptedResponse FakeModelServer::create(const ModelRequest& request, const FakeModelOptions& options) {
    if (options.answer) {
        // The hook may decline by returning nothing, which continues with the normal filling. An
        // answer from it uses up no id and starts no background response.
        if (auto answer = options.answer(request)) return *answer;
    }
    QString id;
    {
        std::lock_guard lock(mutex_);
        // One counter serves all formats, so ids stay distinct: a first Claude message is "msg_1"
        // and an OpenAI response after it "resp_2". Gemini answers use up a number too but do not
        // show it.
        id = (request.format == ModelRequest::Format::Anthropic ? QStringLiteral("msg_") : options.response_id_prefix) +
             QString::number(next_id_++);
    }
    if (request.format != ModelRequest::Format::OpenAI || !request.background() || options.background_polls <= 0) {
        return generated(request, options, id);
    }
    // The final answer is built now, with the options of the creation. Later configure() calls do
    // not change its content, only the number of polls it takes. It is built outside the lock
    // because it runs the test's callbacks.
    Json answer = answer_for(request, options, id);
    {
        std::lock_guard lock(mutex_);
        backgrounds_[id] = Background{answer, 0, false};
    }
    return json_answer(Json::object({{"id", to_utf8(id)}, {"object", "response"}, {"status", "queued"}}));
}

ScriptedResponse FakeModelServer::models(const ModelRequest& request, const FakeModelOptions& options) const {
    const Json& all = options.anthropic_models;
    bool ok = false;
    // `ok` tells a missing limit from a small one: "limit=0" parses and is raised to 1, while an
    // absent or non-numeric limit makes the loop below use 20.
    const int limit = std::max(1, request.http.query_value(QStringLiteral("limit")).toInt(&ok));
    const QString after = request.http.query_value(QStringLiteral("after_id"));
    size_t start = 0;
    if (!after.isEmpty()) {
        for (size_t i = 0; i < all.size(); ++i) {
            // The page starts behind the named model. An id that is not in the list leaves `start`
            // at 0 and gives the first page again.
            if (text_of(member(all[i], "id")) == after) start = i + 1;
        }
    }
    Json data = Json::array();
    for (size_t i = start; i < all.size() && data.size() < static_cast<size_t>(ok ? limit : 20); ++i) data.push_back(all[i]);
    Json page = Json::object();
    page["data"] = data;
    // With 5 models, start 2 and 2 entries on the page, 4 < 5 says that more follow; the next
    // page, from 4, holds one entry and ends the list.
    page["has_more"] = start + data.size() < all.size();
    page["first_id"] = data.empty() ? Json(nullptr) : member(data.front(), "id");
    page["last_id"] = data.empty() ? Json(nullptr) : member(data.back(), "id");
    return json_answer(page);
}

ScriptedResponse FakeModelServer::free_google_answer(const QString& translation, const QString& source) {
    Json pieces = Json::array();
    // An empty translation leaves the list of pieces empty, so the answer still has its outer
    // shape, as in [[], null, "en"].
    if (!translation.isEmpty()) pieces.push_back(Json::array({to_utf8(translation), "original", nullptr, nullptr, 10}));
    return ScriptedResponse::json(200, Json::array({pieces, nullptr, to_utf8(source)}));
}

ScriptedResponse FakeModelServer::free_google(const ModelRequest& request, const FakeModelOptions& options) const {
    // The text travels in the form body, but the languages come from the query. The source
    // language is returned as it was sent, without any detection.
    const QString text = request.http.form_value(QStringLiteral("q"));
    return free_google_answer(options.translate(text, request.http.query_value(QStringLiteral("tl"))),
                              request.http.query_value(QStringLiteral("sl")));
}

ScriptedResponse FakeModelServer::poll(const ModelRequest& request, const FakeModelOptions& options) {
    // Held to the end because `background` refers into the map and its counter is changed;
    // parallel polls are thus counted one by one.
    std::lock_guard lock(mutex_);
    const auto found = backgrounds_.find(request.response_id);
    if (found == backgrounds_.end()) {
        return ScriptedResponse::json(404, Json::object({{"error", {{"message", "No response with that id."},
                                                                      {"type", "invalid_request_error"}}}}));
    }
    Background& background = found->second;
    const Json id = to_utf8(request.response_id);
    // Checked before counting, so a cancelled response stays cancelled however often it is polled.
    if (background.cancelled) return json_answer(Json::object({{"id", id}, {"status", "cancelled"}}));
    background.polls += 1;
    // With background_polls at 3, polls one and two say "in_progress" and the third gets the final
    // answer, as do later ones. The option is read afresh for each poll, so a change affects
    // responses already waiting.
    if (background.polls < options.background_polls) {
        return json_answer(Json::object({{"id", id}, {"status", "in_progress"}}));
    }
    return json_answer(background.final_answer);
}

ScriptedResponse FakeModelServer::cancel(const ModelRequest& request) {
    std::lock_guard lock(mutex_);
    const auto found = backgrounds_.find(request.response_id);
    // The entry is marked and not erased, so later polls report "cancelled" instead of a 404, even
    // if the final answer was already given out. An unknown id gets the same reply and changes
    // nothing.
    if (found != backgrounds_.end()) found->second.cancelled = true;
    return json_answer(Json::object({{"id", to_utf8(request.response_id)}, {"object", "response"}, {"status", "cancelled"}}));
}

}  // namespace vorlenta::testing
