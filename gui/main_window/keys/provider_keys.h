#pragma once
// Which provider keys the current routing needs: key presence, the smart routing's paid AI, whether
// Claude serves any choice, the missing-key set and the one-sentence reason for it. Nothing is kept:
// every answer reads the choices and the three key stores again, each input only when a rule needs
// it. The window hands its widgets and stores through ProviderKeyInputs, so the rules run without one.

#include <QSet>
#include <QString>

#include "core/base/json_text.h"

namespace vorlenta {

class KeysController;
class ProviderKeyStore;
class WindowServices;

// What the rules read; each is asked at the moment a rule needs it.
class ProviderKeyInputs {
public:
    virtual ~ProviderKeyInputs() = default;
    virtual bool metadata_checked() const = 0;
    virtual bool captions_checked() const = 0;
    virtual QString title_provider() const = 0;
    virtual QString description_provider() const = 0;
    virtual QString subtitle_provider() const = 0;
    // The smart routing's combo data; empty when there is no combo or it has no data.
    virtual QString smart_ai_provider_choice() const = 0;
    // The stored `smart_ai_provider` setting, null when missing.
    virtual Json smart_ai_provider_setting() const = 0;
    // The English bridge combo's data; empty when there is no combo or it has no data.
    virtual QString bridge_mode_choice() const = 0;
    // The key stores; null while the window has none.
    virtual const ProviderKeyStore* openai_store() const = 0;
    virtual const ProviderKeyStore* gemini_store() const = 0;
    virtual const ProviderKeyStore* anthropic_store() const = 0;
};

class ProviderKeys {
public:
    explicit ProviderKeys(const ProviderKeyInputs& inputs) : in_(inputs) {}

    // Whether the store gives a key; a missing store or any failure of it gives false, silently.
    static bool store_has_key(const ProviderKeyStore* store);
    bool has_openai_key() const { return store_has_key(in_.openai_store()); }
    bool has_gemini_key() const { return store_has_key(in_.gemini_store()); }
    bool has_anthropic_key() const { return store_has_key(in_.anthropic_store()); }

    // "openai" or "anthropic": only a Claude alias makes Claude the smart routing's paid AI.
    QString smart_ai_provider() const;
    // Claude is the smart paid AI and the smart routing serves titles or descriptions.
    bool smart_uses_claude() const;
    // The metadata routes, smart routing counted as its paid AI, include Claude and neither OpenAI nor
    // OpenAI-backed smart routing.
    bool english_master_uses_claude() const;
    bool uses_anthropic() const;
    // The provider ids ("openai", "gemini", "anthropic") whose key the ticked phases need and no store
    // gives. "gemini" also stands for "Gemini or OpenAI" where either would do.
    QSet<QString> missing_required_provider_keys() const;
    // Why: the reasons of the missing keys, repeats dropped, joined by "; " and ended by "."; the
    // general sentence when none applies.
    QString required_provider_reason() const;

    // The provider whose dialog comes first for this set: "gemini", then "anthropic", then "openai";
    // empty for an empty set.
    static QString first_needed(const QSet<QString>& missing);

private:
    QString bridge_mode() const;
    const ProviderKeyInputs& in_;
};

// Shows the translation tab, reveals and scrolls to the key-required card and marks its button as the
// next action; each step only where the window has the widget.
void guide_to_key_required_card(WindowServices& services, const KeysController& keys);
// Once the layout has taken the key-required card, shown now, into account: the run settings' pane is
// fitted again and the Translation tab's own scroll area brings the card into view whole (the
// window's scroll area too when `whole_window`).
void bring_key_card_into_view(WindowServices& services, const KeysController& keys, bool whole_window);

}  // namespace vorlenta
