#pragma once
// The fake model as a language auditor: per language code a queue of verdicts that the next audit
// requests naming it receive, in order (a language with an empty queue is judged ok, 95, in its own
// name; a null verdict leaves the language out of the answer); and as a translator that answers
// known source texts with fixed good translations per language.

#include <QHash>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/base/json_text.h"
#include "core/base/text_utils.h"
#include "tests/support/fake_model_server.h"

namespace vorlenta::testing {

inline Json verdict(bool ok, const char* detected, int confidence) {
    return Json::object({{"ok", ok}, {"detected_language", detected}, {"confidence", confidence}, {"reason", "r"}});
}

class ScriptedAuditor {
public:
    void script(const QString& code, std::initializer_list<Json> verdicts) {
        std::lock_guard lock(mutex_);
        for (const Json& v : verdicts) queue_[code].push_back(v);
    }
    // `verdicts` in place of whatever is still queued for `code`.
    void rescript(const QString& code, std::initializer_list<Json> verdicts) {
        std::lock_guard lock(mutex_);
        queue_[code].assign(verdicts.begin(), verdicts.end());
    }
    // Audit requests naming one of these codes fail with an HTTP 400.
    void fail_for(const QString& code) {
        std::lock_guard lock(mutex_);
        failing_.insert(code);
    }
    // Translation requests for more than one language fail with an HTTP 400.
    void fail_batches() {
        std::lock_guard lock(mutex_);
        fail_batches_ = true;
    }
    // Every translation request fails with an HTTP 400.
    void fail_translations(bool on = true) {
        std::lock_guard lock(mutex_);
        fail_translations_ = on;
    }
    void install(FakeModelServer& model, std::function<QString(const QString&, const QString&)> translate = {}) {
        model.configure([this, translate](FakeModelOptions& o) {
            if (translate) o.translate = translate;
            o.edit_output = [this](const ModelRequest& request, Json& output) {
                if (request.schema_name() != "translation_language_audit") return;
                std::lock_guard lock(mutex_);
                Json verdicts = Json::object();
                const Json input = request.input();
                for (const Json& item : input["items"]) {
                    const QString code = from_utf8(item["code"].get<std::string>());
                    Json v = verdict(true, item["name"].get<std::string>().c_str(), 95);
                    if (auto& queue = queue_[code]; !queue.empty()) {
                        v = queue.front();
                        queue.pop_front();
                    }
                    if (!v.is_null()) verdicts[to_utf8(code)] = v;
                }
                output = Json::object({{"verdicts", verdicts}});
            };
            o.answer = [this](const ModelRequest& request) -> std::optional<ScriptedResponse> {
                std::lock_guard lock(mutex_);
                const auto refusal = [] {
                    return ScriptedResponse::json(
                        400, Json::parse(R"({"error": {"message": "bad request", "type": "invalid_request_error"}})"));
                };
                if (request.schema_name() != "translation_language_audit") {
                    if (fail_translations_ || (fail_batches_ && request.languages().size() > 1)) return refusal();
                    return std::nullopt;
                }
                const Json input = request.input();
                for (const Json& item : input["items"]) {
                    if (failing_.count(from_utf8(item["code"].get<std::string>()))) {
                        return refusal();
                    }
                }
                return std::nullopt;
            };
        });
    }
    static int audits(const FakeModelServer& model) {
        int count = 0;
        for (const auto& request : model.creations()) count += request.schema_name() == "translation_language_audit";
        return count;
    }

private:
    std::mutex mutex_;
    std::map<QString, std::deque<Json>> queue_;
    std::set<QString> failing_;
    bool fail_batches_ = false;
    bool fail_translations_ = false;
};

}  // namespace vorlenta::testing
