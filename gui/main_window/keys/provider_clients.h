#pragma once
// The OpenAI and Gemini clients of the window's own pool jobs. Each client's log lines reach the
// window's log through the keys controller's `background_log` unless the caller gives a log of its
// own; OpenAI clients report every answered request to the usage booking, Gemini clients report
// nothing. Safe on a pool thread: the factories read only the window's fixed options and emit the
// keys controller's signals.

#include <QString>

#include <memory>
#include <mutex>

#include "core/providers/openai/openai_translation.h"

namespace vorlenta {

namespace gemini {
class GeminiTranslationClient;
}
class KeysController;
class WindowServices;

class ProviderClients {
public:
    // The window's keys as the callbacks of clients on pool threads reach them; the keys controller
    // clears it when it goes (with the window), so that a request still running then reports to nobody.
    struct WindowLink {
        // Books an answered OpenAI request on the window's keys.
        using OpenAIUsageReport = void (*)(KeysController& keys, const QString& model, const openai::OpenAIUsage& usage);
        // Hands a client's log line to the window's log, from any thread.
        using BackgroundLog = void (*)(KeysController& keys, const QString& message);
        WindowLink(KeysController* target, OpenAIUsageReport report, BackgroundLog log)
            : keys(target), report_openai_usage(report), background_log(log) {}
        std::recursive_mutex mutex;
        KeysController* keys;
        OpenAIUsageReport report_openai_usage;
        BackgroundLog background_log;
    };

    ProviderClients(const WindowServices& services, std::shared_ptr<WindowLink> link)
        : services_(services), link_(std::move(link)) {}

    // Throws the client's error "OpenAI API key не задан." for an empty key.
    std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key,
                                                                      openai::LogCallback log = {}) const;
    // Accepts any key; a wrong one fails at the first request.
    std::unique_ptr<gemini::GeminiTranslationClient> new_gemini_client(const QString& api_key,
                                                                      openai::LogCallback log = {}) const;

private:
    openai::LogCallback log_or_default(openai::LogCallback log) const;
    const WindowServices& services_;
    std::shared_ptr<WindowLink> link_;
};

}  // namespace vorlenta
