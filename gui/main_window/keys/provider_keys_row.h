#pragma once
// The key rows beside the readiness display: the Claude key status line, the one-time offer of the
// Claude key dialog after a Claude route is chosen, and the OpenAI key field with its save and its test
// (one small structured request as a thread-pool job). A collaborator of the keys controller.

#include <QMap>
#include <QString>
#include <QVariantHash>

#include <memory>
#include <optional>
#include <utility>

#include "gui/main_window/keys/keys_widgets.h"

namespace vorlenta {

class WindowServices;

namespace openai {
class OpenAITranslationClient;
}

// Style sheets of the two status lines.
inline constexpr const char* CLAUDE_KEY_CHECKED_STYLE = "color: #0b7a26; font-weight: 650;";
inline constexpr const char* CLAUDE_KEY_TROUBLE_STYLE = "color: #9a4b00; font-weight: 700;";
inline constexpr const char* OPENAI_TEST_REFUSED_STYLE = "color: #b00020; font-weight: 700;";
inline constexpr const char* OPENAI_TEST_RUNNING_STYLE = "color: #174ea6; font-weight: 700;";
inline constexpr const char* OPENAI_TEST_PASSED_STYLE = "color: #0b7a26; font-weight: 800;";
inline constexpr const char* OPENAI_TEST_FAILED_STYLE = "color: #b00020; font-weight: 800;";

// The words the Claude line gives a stored key state; any value outside the table reads as unchecked.
QString claude_key_state_word(const QString& state);

// What the rows ask of the keys controller and, through its needs, of the routing and run areas, so
// that the rows sit below it.
class ProviderKeysRowCalls {
public:
    virtual ~ProviderKeysRowCalls() = default;
    virtual bool has_anthropic_key() const = 0;
    virtual bool uses_anthropic() const = 0;
    virtual QMap<QString, QString> anthropic_models_in_use() const = 0;
    virtual void open_anthropic_key_setup(bool force, const QString& reason_text) = 0;
    // A new OpenAI client for the key, its log and usage reaching the window.
    virtual std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key) const = 0;
    virtual void refresh_translation_provider_ui() = 0;
    virtual void refresh_translation_action_buttons() = 0;
    // The run area's flags: a single-video run or a queue is running; a single-video run is.
    virtual bool run_in_progress() const = 0;
    virtual bool automation_running() const = 0;
    // The OpenAI description model chosen in the routing (none before its combo is built).
    virtual std::optional<QString> chosen_openai_description_model() const = 0;
};

class ProviderKeysRow {
public:
    ProviderKeysRow(WindowServices& services, const KeysWidgets& own, std::unique_ptr<ProviderKeysRowCalls> calls)
        : services(services), own(own), calls(std::move(calls)) {}

    void _refresh_anthropic_key_status();
    void _offer_anthropic_setup_if_missing();
    void _save_openai_api_key();
    void _test_openai_api();
    // `shadowed` is the note of a typed key that was stored while the environment's key stays in use
    // (and was the one tested); empty otherwise.
    void _openai_test_succeeded(const QString& model, const QString& shadowed = {});
    void _openai_test_failed(const QString& message, const QString& shadowed = {});
    void _openai_test_finished();

private:
    // A message box and the status line: a Russian template with its values.
    void refuse_test(const QString& box_text, const QString& line_template, const QVariantHash& values = {});

    WindowServices& services;
    const KeysWidgets& own;
    std::unique_ptr<ProviderKeysRowCalls> calls;
    bool anthropic_setup_offered_ = false;
};

}  // namespace vorlenta
