#pragma once
// What the window's provider keys take from outside: the providers' API roots and HTTP client, the
// vendor pages it opens, and the waits of the key dialogs and the model check. The defaults are the
// real ones; tests point the roots at loopback servers and shorten the waits.

#include <QString>

#include <memory>

#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/claude/anthropic_translation_transport.h"
#include "core/providers/gemini/gemini_translation_wire.h"
#include "core/providers/openai/openai_costs.h"

namespace vorlenta {

class HttpClient;

struct ProviderKeyOptions {
    // Where the Claude and Gemini clients of the window's jobs go (the OpenAI host and its HTTP client
    // are the window's `openai_api_host` and `openai_http_client`); no HTTP client: the default one.
    QString anthropic_api_root = anthropic::ANTHROPIC_API_ROOT;
    QString gemini_api_root = gemini::GEMINI_API_ROOT;
    std::shared_ptr<const HttpClient> http_client;
    // The exchanges of the window's Claude clients; none: the default transport over `http_client`.
    // Their retry waits run on the Anthropic governor's clock, which they share with every Claude client.
    anthropic::AnthropicTransport anthropic_transport{};
    // Vendor pages.
    QString gemini_api_keys_url = QStringLiteral("https://aistudio.google.com/apikey");
    QString openai_billing_url = openai::OPENAI_BILLING_URL;
    QString openai_api_keys_url = QStringLiteral("https://platform.openai.com/api-keys");
    QString anthropic_console_url = anthropic::ANTHROPIC_CONSOLE_URL;
    QString anthropic_billing_url = anthropic::ANTHROPIC_BILLING_URL;
    QString anthropic_keys_url = anthropic::ANTHROPIC_CONSOLE_KEYS_URL;
    QString anthropic_subscription_url = anthropic::ANTHROPIC_SUBSCRIPTION_VS_API_URL;
    // Waits, in milliseconds.
    int model_check_wait_ms = 30000;
    int gemini_accept_ms = 650;
    int openai_accept_ms = 550;
    int anthropic_close_ms = 1500;
    int clipboard_poll_ms = 800;
    int assistant_restart_ms = 250;
};

}  // namespace vorlenta
