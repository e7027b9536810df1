/*
 * Turns the chosen routes and the stored keys into what the window shows and allows. One refresh
 * first learns whether a run is going on, then passes that flag down through the route widgets,
 * the source SRT buttons, the readiness line, the key card and the key status lines, and posts the
 * layout work last. The helpers share no cached result: they ask the calls object again, so each
 * can be read alone. Widgets of the run area are reached through the run settings needs, and
 * several groups are preceded by a check that they are built.
 */
#include "gui/main_window/keys/provider_readiness.h"

#include <QFontMetrics>
#include <QTimer>

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/gemini/gemini_translation_wire.h"
#include "core/settings/secret_protection.h"
#include "core/settings/secret_store.h"
#include "gui/main_window/keys/provider_keys.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/main_window/keys/run_settings_needs.h"
#include "gui/main_window/window_services.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

// The store may throw while naming its source. The error's text then stands in for the label, so
// the refresh that asked goes on to its remaining steps.
QString key_source_text(const ProviderKeyStore& store) {
    try {
        return store.source_label();
    } catch (const std::exception& error) {
        return i18n::trf(QStringLiteral("ошибка чтения: {error}"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
    }
}

// The whole label must equal a variable's name, case included. A label that merely contains the
// name counts as a key held by the store.
bool key_from_environment(const ProviderKeyStore& store, const QString& source) {
    return std::ranges::any_of(store.env_names(), [&](const char* name) { return source == QLatin1String(name); });
}

namespace {

// The flags one refresh derives from the routes, the keys and the window's activity.
struct Routes {
    QString title;
    QString description;
    bool title_openai = false, description_openai = false;
    bool title_gemini = false, description_gemini = false;
    bool title_claude = false, description_claude = false;
    bool smart = false, smart_claude = false;
    bool subtitle_openai = false, subtitle_claude = false;
    bool has_openai = false, has_gemini = false;
    QSet<QString> missing;
};

// Takes the route names, the key flags and the missing set in one pass. A route name that is none
// of the compared ids leaves its flags false, and the readiness text then depends on the later,
// more general rows.
Routes read_routes(const ProviderReadinessCalls& calls) {
    const QString& claude = anthropic::ANTHROPIC_PROVIDER_ID;
    Routes r;
    r.title = calls.title_translation_provider();
    r.description = calls.description_translation_provider();
    r.title_openai = r.title == QStringLiteral("openai");
    r.description_openai = r.description == QStringLiteral("openai");
    r.title_gemini = r.title == QStringLiteral("gemini");
    r.description_gemini = r.description == QStringLiteral("gemini");
    r.title_claude = r.title == claude;
    r.description_claude = r.description == claude;
    // One smart route is enough. With title "smart" and description "gemini", both smart and
    // description_gemini are true, and the readiness line shows a Smart text because those rows
    // come before the Gemini row.
    r.smart = r.title == QStringLiteral("smart") || r.description == QStringLiteral("smart");
    r.subtitle_openai = calls.uses_openai_for_subtitles();
    r.subtitle_claude = calls.subtitle_translation_provider() == claude;
    r.has_openai = calls.has_openai_key();
    r.has_gemini = calls.has_gemini_key();
    r.missing = calls.missing_required_provider_keys();
    // Depends on smart being set above. A Claude choice for Smart counts for nothing while neither
    // route is smart.
    r.smart_claude = r.smart && calls.smart_ai_provider() == claude;
    return r;
}

// A null widget is skipped, so a refresh can run while some of the key widgets do not exist.
void enable(QWidget* widget, bool enabled) {
    if (widget) widget->setEnabled(enabled);
}

// The readiness line: the first row that holds, as text and style.
std::pair<const char*, ReadinessTone> readiness(const ProviderReadinessCalls& calls, const Routes& r) {
    const QString& claude = anthropic::ANTHROPIC_PROVIDER_ID;
    // Missing keys are tested before any ready text, and one is named at a time. With both Gemini
    // and OpenAI missing, the Gemini text shows first; once that key is present, the next refresh
    // shows the OpenAI text.
    if (r.missing.contains(QStringLiteral("gemini"))) {
        return {"⚠ Подключите Gemini API — программа откроет Google AI Studio и проведёт по шагам.", ReadinessTone::Warning};
    }
    if (r.missing.contains(claude)) {
        return {"⚠ Для выбранного режима нужен Claude API key (оплачивается отдельно от подписки Claude).", ReadinessTone::Warning};
    }
    // Whatever is left in the set is reported as OpenAI without looking at its id, so a further
    // provider with a required key needs its own row above this one.
    if (!r.missing.isEmpty()) return {"⚠ Для выбранного режима нужен OpenAI API key.", ReadinessTone::Warning};
    // From here on the missing set is empty. The Smart rows run from the most specific to the
    // least, and moving a general one up would hide those below it.
    if (r.smart_claude && r.has_gemini) {
        return {"✓ Smart готов: Claude для важных языков + Gemini для быстрого длинного хвоста.", ReadinessTone::Ready};
    }
    if (r.smart_claude) return {"✓ Smart готов: Claude для важных групп; длинный хвост — Google с резервом Claude.", ReadinessTone::Ready};
    if (r.smart && r.has_openai && r.has_gemini) {
        return {"✓ Smart готов: OpenAI для важных языков + Gemini для быстрого длинного хвоста.", ReadinessTone::Ready};
    }
    if (r.smart && r.has_gemini) {
        return {"✓ Smart готов: Gemini переведёт все группы; Google останется бесплатным резервом.", ReadinessTone::Ready};
    }
    // Reached with Smart on, Claude not chosen for it and no Gemini key. The text names OpenAI
    // without testing has_openai; it rests on the missing set having reported the absence of a
    // needed key above.
    if (r.smart) return {"✓ Smart готов: OpenAI для важных групп; длинный хвост — Google с резервом OpenAI.", ReadinessTone::Ready};
    // Gemini comes before Claude and OpenAI, so a Gemini title with a Claude description shows the
    // Gemini text.
    if (r.title_gemini || r.description_gemini) {
        return r.has_gemini ? std::pair{"✓ Gemini API подключён и готов к переводу.", ReadinessTone::Ready}
                            : std::pair{"⚠ Подключите Gemini API.", ReadinessTone::Warning};
    }
    if (calls.uses_anthropic()) return {"✓ Claude API подключён и готов.", ReadinessTone::Ready};
    if (calls.uses_openai_for_metadata() || r.subtitle_openai) {
        return r.has_openai ? std::pair{"✓ OpenAI подключён и готов.", ReadinessTone::Ready}
                            : std::pair{"⚠ Подключите OpenAI API key.", ReadinessTone::Warning};
    }
    return {"AI API для выбранного бесплатного режима не требуется.", ReadinessTone::Neutral};
}

}  // namespace

void ProviderReadiness::_refresh_translation_provider_ui() {
    // Raised before the work starts, so a refresh that ends early through an exception is counted
    // too.
    ++refreshes_;
    const RunSettingsNeeds& run = run_settings_needs(keys);
    const bool controls_enabled = !ask(run.run_in_progress);
    // A loading scan locks the profile controls but not the route choices: with no run and a scan
    // under way, controls_enabled is true and this is false.
    const bool profile_controls_enabled = controls_enabled && !calls->scan_loading();

    calls->allow_profile_editing(profile_controls_enabled);
    ask(run.enable_translation_profile_choice, controls_enabled);

    if (ask(run.profile_explanation_built)) {
        const QString compact = calls->easy_profile_compact_explanation();
        ask(run.show_profile_explanation, compact, calls->easy_profile_explanation());
        // The height is fitted after the new text is set. The lambda holds the address of the
        // window services and not of this object, so the services must outlive the posted call.
        services.post([w = &services] { w->_fit_easy_profile_explanation_height(); });
    }

    refresh_route_widgets(controls_enabled);
    calls->refresh_video_batch_buttons();

    // Read after the route widgets were updated, so the flags describe the state that update left
    // behind.
    const Routes r = read_routes(*calls);
    const bool subtitle_api = r.subtitle_openai || r.subtitle_claude;
    const bool video_open = !calls->current_video_id().isEmpty();
    const bool srt_controls_enabled = controls_enabled && video_open;
    ask(run.show_source_srt_group, subtitle_api);
    if (ask(run.source_srt_buttons_built)) {
        const bool browser_authorized = calls->browser_authorized();
        bool has_local_srt = false;
        // The store is queried just when its answer can matter: no run, an open video and a
        // signed-in browser. Otherwise has_local_srt stays false, and the upload button would be
        // disabled by the other conditions anyway.
        if (srt_controls_enabled && browser_authorized) {
            has_local_srt =
                services.srt_source_store->load(calls->active_workspace_profile_id(), calls->current_video_id()).has_value();
        }
        // The conditions grow from import to download to upload. With a video open, no run and the
        // browser not signed in, the three flags are true, false, false; signing in enables
        // download, and a stored SRT enables upload as well.
        ask(run.enable_source_srt_buttons, srt_controls_enabled, srt_controls_enabled && browser_authorized,
            srt_controls_enabled && browser_authorized && has_local_srt);
    }
    calls->show_srt_route_note();

    refresh_readiness_line();
    refresh_key_card(controls_enabled);

    // The window may not have set this function, and calling an empty std::function throws.
    if (translation_controls_enabled) translation_controls_enabled(controls_enabled);
    ask(run.fit_advanced_settings_button);
    refresh_key_status_lines();
    if (own.anthropic_key_status) {
        enable(own.anthropic_setup_button, controls_enabled);
        calls->refresh_anthropic_key_status();
    }
    // A stored key keeps the button visible after the routes have moved away from Claude.
    ask(run.show_claude_billing_button, calls->uses_anthropic() || calls->has_anthropic_key());
    calls->refresh_openai_usage_display();
    // During a run the header is left as it is; the idle text would overwrite what it shows.
    if (controls_enabled) ask(run.show_idle_setup_header);
    // Posted after the texts and visibilities above have changed, because the section heights and
    // splitter sizes depend on them.
    services.post([w = &services] { w->_refresh_compact_section_heights(); });
    services.post([w = &services] { w->_normalize_localization_splitter_sizes(); });
}

// Gathers the key facts for the routing area, which shows its own rows by them, then locks or
// unlocks the key widgets of this area with the same flag.
void ProviderReadiness::refresh_route_widgets(bool controls_enabled) {
    RouteKeyFacts facts;
    facts.controls_enabled = controls_enabled;
    facts.has_openai_key = calls->has_openai_key();
    facts.has_gemini_key = calls->has_gemini_key();
    facts.smart_ai_provider = calls->smart_ai_provider();
    facts.english_master_uses_claude = calls->english_master_uses_claude();
    calls->show_route_controls(facts);
    ask(run_settings_needs(keys).enable_subtitle_route_choice, controls_enabled);
    enable(own.gemini_setup_button, controls_enabled);
    // The casts give the list a single element type; without them the differing widget classes
    // would not form one initializer list.
    for (QWidget* widget : {static_cast<QWidget*>(own.openai_key_input), static_cast<QWidget*>(own.openai_save_key_button),
                            static_cast<QWidget*>(own.openai_test_button)}) {
        enable(widget, controls_enabled);
    }
}

void ProviderReadiness::refresh_readiness_line() {
    const RunSettingsNeeds& run = run_settings_needs(keys);
    if (!ask(run.readiness_line_built)) return;
    const auto [text, tone] = readiness(*calls, read_routes(*calls));
    // The texts are narrow literals holding Cyrillic, so they must be decoded as UTF-8.
    ask(run.show_readiness_line, QString::fromUtf8(text), tone);
}

void ProviderReadiness::refresh_key_card(bool controls_enabled) {
    const RunSettingsNeeds& run = run_settings_needs(keys);
    if (!ask(run.key_card_built)) return;
    const QSet<QString> missing = calls->missing_required_provider_keys();
    const bool shown = !missing.isEmpty();
    // A card that appears below the fold of the run settings' scroll area is brought into view.
    if (ask(run.show_key_card, shown) && shown) bring_key_card_into_view(services, keys, false);
    const QVariant reason = i18n::phrase(calls->required_provider_reason(), {});
    // The OpenAI texts are the fallback, and Gemini is tested before Claude. This is the order of
    // the readiness line, so the line and the card name the same provider; change both together.
    QString title = QStringLiteral("Перед запуском подключите OpenAI API key");
    QString button_text = QStringLiteral("Добавить OpenAI API key");
    if (missing.contains(QStringLiteral("gemini"))) {
        title = QStringLiteral("Перед запуском подключите Gemini API");
        button_text = QStringLiteral("Подключить Gemini бесплатно");
    } else if (missing.contains(anthropic::ANTHROPIC_PROVIDER_ID)) {
        title = QStringLiteral("Перед запуском подключите Claude API");
        button_text = QStringLiteral("Подключить Claude API");
    }
    // The texts are passed on even when nothing is missing and the card is hidden; the button is
    // then disabled whatever the run state.
    ask(run.show_key_card_texts, reason, title, button_text, controls_enabled && !missing.isEmpty());
}

void ProviderReadiness::refresh_key_status_lines() {
    const bool has_openai = calls->has_openai_key();
    const bool has_gemini = calls->has_gemini_key();
    if (own.openai_key_status) {
        const QString source = key_source_text(*services.openai_secret_store);
        if (has_openai) {
            // A key taken from the environment is not protected by the store.
            const bool from_environment = key_from_environment(*services.openai_secret_store, source);
            if (from_environment) {
                i18n::set_formatted_text(
                    own.openai_key_status,
                    QStringLiteral("OpenAI API key сохранён ({source}). Не попадает в logs.zip."),
                    {{QStringLiteral("source"), source}});
            } else {
                i18n::set_formatted_text(own.openai_key_status,
                                         QStringLiteral("OpenAI API key сохранён ({source}). Защищён {protection} и не попадает в logs.zip."),
                                         {{QStringLiteral("source"), source}, {QStringLiteral("protection"), secret_protection_display_name()}});
            }
            restyle(own.openai_key_status, QString::fromLatin1(KEY_STORED_STYLE));
        } else {
            own.openai_key_status->setText(
                QStringLiteral("OpenAI не подключён. Это нормально, если выбран Gemini/Google и OpenAI SRT не используется."));
            restyle(own.openai_key_status, QString::fromLatin1(KEY_NOT_STORED_STYLE));
        }
    }
    // Without the Gemini status line the method ends here, so the setup button's text is left
    // alone too.
    if (!own.gemini_key_status) return;
    const QString source = key_source_text(*services.gemini_secret_store);
    if (has_gemini) {
        // A combo that is not built and a combo with an empty choice both end as an empty string,
        // and both show the default model.
        QString model = calls->chosen_gemini_model().value_or(QString());
        if (model.isEmpty()) model = gemini::GEMINI_DEFAULT_MODEL;
        const bool from_environment = key_from_environment(*services.gemini_secret_store, source);
        if (from_environment) {
            i18n::set_formatted_text(own.gemini_key_status,
                                     QStringLiteral("✓ Gemini подключён ({source}) · {model}."),
                                     {{QStringLiteral("source"), source}, {QStringLiteral("model"), model}});
        } else {
            i18n::set_formatted_text(own.gemini_key_status, QStringLiteral("✓ Gemini подключён ({source}) · {model}. Ключ защищён {protection}."),
                                     {{QStringLiteral("source"), source},
                                      {QStringLiteral("model"), model},
                                      {QStringLiteral("protection"), secret_protection_display_name()}});
        }
        restyle(own.gemini_key_status, QString::fromLatin1(KEY_STORED_STYLE));
        // The caption follows the stored key here, while enabling the button is the work of
        // refresh_route_widgets.
        if (own.gemini_setup_button) own.gemini_setup_button->setText(QStringLiteral("Gemini подключён ✓"));
    } else {
        own.gemini_key_status->setText(
            QStringLiteral("Gemini не подключён. Нажмите кнопку — AI Studio откроется в том же служебном Google-профиле."));
        restyle(own.gemini_key_status, QString::fromLatin1(KEY_NOT_STORED_STYLE));
        // Needed when a key goes away: the caption would otherwise keep saying that Gemini is
        // connected.
        if (own.gemini_setup_button) own.gemini_setup_button->setText(QStringLiteral("Подключить Gemini бесплатно"));
    }
}

}  // namespace vorlenta
