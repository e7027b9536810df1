#pragma once
// The OpenAI and Gemini clients of the window's own pool jobs. Each client's log lines reach the
// window's log through `background_log` unless the caller gives a log of its own; OpenAI clients
// report every answered request to the usage booking, Gemini clients report nothing. Safe on a pool
// thread: the factories read only the window's fixed options and emit its signals.

#include <QString>

#include <memory>

#include "core/providers/openai/openai_translation.h"

namespace vorlenta {

namespace gemini {
class GeminiTranslationClient;
}
class MainWindow;

class ProviderClients {
public:
    explicit ProviderClients(MainWindow& window) : window_(window) {}

    // Throws the client's error "OpenAI API key не задан." for an empty key.
    std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key,
                                                                      openai::LogCallback log = {}) const;
    // Accepts any key; a wrong one fails at the first request.
    std::unique_ptr<gemini::GeminiTranslationClient> new_gemini_client(const QString& api_key,
                                                                      openai::LogCallback log = {}) const;

private:
    openai::LogCallback log_or_default(openai::LogCallback log) const;
    MainWindow& window_;
};

}  // namespace vorlenta
