// The route and model rows as the chosen routes and the stored keys have them: which rows are shown
// and enabled, the notes under the routes, and the combos set back from the settings store.

#include <QSignalBlocker>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/gemini/gemini_translation_wire.h"
#include "core/settings/settings.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

namespace {

// Accepts null, so callers can pass widgets that have not been built. Visibility and enabling are
// set independently: a visible row can be greyed out.
void show_enable(QWidget* widget, bool visible, bool enabled) {
    if (!widget) return;
    widget->setVisible(visible);
    widget->setEnabled(enabled);
}

void enable(QWidget* widget, bool enabled) {
    if (widget) widget->setEnabled(enabled);
}

void show(QWidget* widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

}  // namespace

// Providers are read once into flags, then applied row by row. In general a row is visible when
// its provider is chosen, and enabled when controls_enabled is also true. With title "openai",
// description "anthropic" and controls_enabled false, the OpenAI title combo and the Claude
// description combo are visible but greyed, and their counterparts are hidden.
void RoutingController::show_route_controls(const RouteKeyFacts& keys) {
    const QString& claude = anthropic::ANTHROPIC_PROVIDER_ID;
    const bool controls_enabled = keys.controls_enabled;
    const QString title = _title_translation_provider();
    const QString description = _description_translation_provider();
    const bool title_openai = title == QStringLiteral("openai");
    const bool description_openai = description == QStringLiteral("openai");
    const bool title_gemini = title == QStringLiteral("gemini");
    const bool description_gemini = description == QStringLiteral("gemini");
    const bool title_claude = title == claude;
    const bool description_claude = description == claude;
    // One field on smart is enough: title "smart" with description "google" shows the smart rows.
    const bool smart = title == QStringLiteral("smart") || description == QStringLiteral("smart");
    const bool subtitle_openai = _uses_openai_for_subtitles();
    const bool subtitle_claude = _subtitle_translation_provider() == claude;
    // Claude as the paid AI counts only while smart is in use; a stored choice of Claude alone
    // changes no smart row.
    const bool smart_claude = smart && keys.smart_ai_provider == claude;
    const Widgets& route = widgets_;

    // The provider combos stay visible whatever is chosen, since they are the way to another
    // route.
    for (QWidget* combo : {static_cast<QWidget*>(route.title_provider_combo), static_cast<QWidget*>(route.description_provider_combo)}) {
        enable(combo, controls_enabled);
    }
    show_enable(route.openai_title_model_combo, title_openai, controls_enabled && title_openai);
    show_enable(route.openai_description_model_combo, description_openai, controls_enabled && description_openai);
    show_enable(route.openai_subtitle_model_combo, subtitle_openai, controls_enabled && subtitle_openai);
    // One label serves both the OpenAI and the Claude combo in its cell, so it is shown for
    // either. Google, Gemini and smart have no model per stage here, and the label goes.
    show(route.title_model_label, title_openai || title_claude);
    show(route.description_model_label, description_openai || description_claude);
    show(route.subtitle_model_label, subtitle_openai || subtitle_claude);
    // The three Claude stage combos are created together, so testing one of them stands for the
    // group.
    if (route.anthropic_subtitle_model_combo) {
        show_enable(route.anthropic_title_model_combo, title_claude, controls_enabled && title_claude);
        show_enable(route.anthropic_description_model_combo, description_claude, controls_enabled && description_claude);
        show_enable(route.anthropic_subtitle_model_combo, subtitle_claude, controls_enabled && subtitle_claude);
    }
    // Without the combo for the paid AI there are no Claude rows to show instead, so the OpenAI
    // rows then follow smart alone.
    const bool smart_openai_rows = route.smart_ai_provider_combo ? smart && !smart_claude : smart;
    for (QWidget* combo : {static_cast<QWidget*>(route.smart_premium_model_combo), static_cast<QWidget*>(route.smart_reach_model_combo),
                           static_cast<QWidget*>(route.smart_fallback_model_combo)}) {
        show_enable(combo, smart_openai_rows, controls_enabled && smart);
    }
    // Shown for both paid AIs, unlike the combos above: the labels name the rows, and the Claude
    // combos take the place of the OpenAI ones beside them.
    for (QWidget* label : {route.smart_premium_label, route.smart_reach_label, route.smart_fallback_label}) show(label, smart);
    if (route.smart_ai_provider_combo) {
        show(route.smart_ai_provider_label, smart);
        show(route.smart_ai_provider_note, smart);
        show_enable(route.smart_ai_provider_combo, smart, controls_enabled && smart);
        for (QWidget* combo :
             {static_cast<QWidget*>(route.anthropic_smart_premium_model_combo), static_cast<QWidget*>(route.anthropic_smart_reach_model_combo),
              static_cast<QWidget*>(route.anthropic_smart_fallback_model_combo)}) {
            show_enable(combo, smart_claude, controls_enabled && smart_claude);
        }
    }
    // A stored Gemini key keeps the row in view even when no field uses Gemini. With title
    // "google", description "openai" and a key, the combo is visible but disabled, because
    // enabling asks for a route that uses it.
    const bool gemini_relevant = title_gemini || description_gemini || smart || keys.has_gemini_key;
    if (route.gemini_model_combo) {
        show_enable(route.gemini_model_combo, gemini_relevant, controls_enabled && (title_gemini || description_gemini || smart));
        show(route.gemini_model_label, gemini_relevant);
    }
    enable(route.english_bridge_combo, controls_enabled);
    const bool bridge_claude = keys.english_master_uses_claude;
    // The mode comes from the combo, not from the settings, so it reflects what is on screen. No
    // combo, or an item without data, counts as "auto".
    QString bridge_mode = route.english_bridge_combo ? route.english_bridge_combo->currentData().toString() : QString();
    if (bridge_mode.isEmpty()) bridge_mode = QStringLiteral("auto");
    // In direct mode the bridge model is not a choice to make, so both bridge model combos are
    // disabled but not hidden for it.
    const bool bridge_direct = bridge_mode == QStringLiteral("direct");
    if (route.english_bridge_model_combo) {
        // The OpenAI combo gives way only if a Claude combo exists to replace it; otherwise its
        // visibility is left as it was.
        if (route.anthropic_bridge_model_combo) route.english_bridge_model_combo->setVisible(!bridge_claude);
        // Also needs an OpenAI key, which the stage combos above do not ask for.
        route.english_bridge_model_combo->setEnabled(controls_enabled && !bridge_direct && keys.has_openai_key);
    }
    show_enable(route.anthropic_bridge_model_combo, bridge_claude, controls_enabled && bridge_claude && !bridge_direct);
    if (route.smart_routing_note) {
        route.smart_routing_note->setVisible(smart);
        // The text is set even while the note is hidden, so it is already right when smart is next
        // chosen.
        route.smart_routing_note->setText(
            smart_claude
                ? QStringLiteral("Умный режим с Claude: важные/крупные языки переводит Claude по вашему ключу Anthropic; остальные "
                                 "идут через Gemini API (если подключён) или бесплатный Google. OpenAI в этом режиме не "
                                 "используется. Studio публикует строго по одному языку.")
                : QStringLiteral("Умный режим: если OpenAI подключён — важные/крупные языки остаются на OpenAI; остальные идут "
                                 "через быстрый Gemini API. Если OpenAI не подключён, Gemini берёт все языки. Google остаётся "
                                 "бесплатным резервом. Studio публикует строго по одному языку."));
    }
    if (route.batch_openai_note) {
        // False only when title, description and subtitles all stay off the AI services and smart
        // is off, for example with Google for the three.
        const bool any_api = title_openai || description_openai || subtitle_openai || smart || title_gemini || description_gemini ||
                             title_claude || description_claude || subtitle_claude;
        // OpenAI wins in a mixed setup: title on Claude and description on OpenAI gives the OpenAI
        // text. Smart counts as OpenAI unless Claude is its paid AI, whether or not an OpenAI key
        // is stored.
        const bool openai_in_use = title_openai || description_openai || subtitle_openai || (smart && !smart_claude);
        route.batch_openai_note->setVisible(any_api);
        route.batch_openai_note->setText(
            openai_in_use
                ? QStringLiteral("OpenAI переводит языки пакетами, чтобы не отправлять исходный текст заново для каждого языка.")
                : QStringLiteral("AI-переводчик переводит языки пакетами, чтобы не отправлять исходный текст заново для каждого "
                                 "языка."));
    }
}

// For a provider other than these two the text falls to the OpenAI one, but the note is hidden
// then.
void RoutingController::show_srt_route_note() {
    if (!widgets_.openai_srt_note) return;
    const bool subtitle_claude = _subtitle_translation_provider() == anthropic::ANTHROPIC_PROVIDER_ID;
    widgets_.openai_srt_note->setVisible(_uses_openai_for_subtitles() || subtitle_claude);
    widgets_.openai_srt_note->setText(
        subtitle_claude ? QStringLiteral("Claude API берёт SRT с компьютера или из Studio, переводит только текст сегментов и "
                                         "сохраняет исходные таймкоды.")
                        : QStringLiteral("OpenAI берёт SRT с компьютера или из Studio, переводит только текст сегментов и "
                                         "сохраняет исходные таймкоды."));
}

void RoutingController::show_stored_test_choices() {
    show_stored_ticks(*services.settings, {{widgets_.safe_single_test_check, "safe_single_language_test", false},
                                           {widgets_.show_excluded_languages_check, "show_excluded_languages", false}});
}

// Puts the stored values back into combos that already exist, without running their slots. Since
// those slots stay silent, the rows are not shown or hidden here; that remains the work of
// show_route_controls. The Claude model combos are not in the list and keep their choice.
void RoutingController::show_stored_routes() {
    using anthropic::ANTHROPIC_PROVIDER_ID;
    using anthropic::normalize_provider_id;
    using gemini::GEMINI_DEFAULT_MODEL;
    AppSettings& settings = *services.settings;
    // The fallback is given twice for two cases: the settings use it when the key is missing,
    // setting_text_or when the stored value is empty.
    const auto text = [&settings](const char* key, const char* fallback) {
        return setting_text_or(settings.get(QString::fromLatin1(key), fallback), QString::fromUtf8(fallback));
    };
    const Widgets& route = widgets_;
    // The values are worked out before the first combo is touched. A combo that has not been built
    // is a null entry, which both loops below skip.
    const std::array<std::pair<QComboBox*, QString>, 12> combos{{
        {route.title_provider_combo, normalize_provider_id(text("title_translation_provider", "google"), QStringLiteral("google"))},
        {route.description_provider_combo,
         normalize_provider_id(text("description_translation_provider", "google"), QStringLiteral("google"))},
        {route.openai_title_model_combo, text("openai_title_model", "gpt-5.4-mini")},
        {route.openai_description_model_combo, text("openai_description_model", "gpt-5.4-nano")},
        {route.openai_subtitle_model_combo, text("openai_subtitle_model", "gpt-5.4-nano")},
        {route.gemini_model_combo, setting_text_or(settings.get(QStringLiteral("gemini_model"), to_utf8(GEMINI_DEFAULT_MODEL)),
                                                GEMINI_DEFAULT_MODEL)},
        {route.smart_premium_model_combo, text("smart_premium_model", "gpt-5.4-mini")},
        {route.smart_reach_model_combo, text("smart_reach_model", "gpt-5.4-nano")},
        {route.smart_fallback_model_combo, text("smart_google_fallback_model", "gpt-5.4-nano")},
        {route.english_bridge_combo, text("english_bridge_mode", "auto")},
        {route.english_bridge_model_combo, text("english_bridge_model", "gpt-5.4-mini")},
        {route.smart_ai_provider_combo,
         normalize_provider_id(text("smart_ai_provider", "openai"), QStringLiteral("openai")) == ANTHROPIC_PROVIDER_ID
             ? ANTHROPIC_PROVIDER_ID
             : QStringLiteral("openai")},
    }};
    // QSignalBlocker has no default constructor, so the optional leaves a place empty where there
    // is no combo. The vector lives to the end of the method and keeps the signals blocked through
    // the setting loop.
    std::vector<std::optional<QSignalBlocker>> blockers(combos.size());
    // The combos are blocked before the first one is set. Otherwise a slot could run with half of
    // the routes restored and treat the restored value as the user's new choice.
    for (std::size_t i = 0; i < combos.size(); ++i) {
        if (combos[i].first) blockers[i].emplace(combos[i].first);
    }
    for (const auto& [combo, value] : combos) {
        if (combo) _set_combo_data(combo, value);
    }
}

}  // namespace vorlenta
