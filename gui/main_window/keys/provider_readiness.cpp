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

QString key_source_text(const ProviderKeyStore& store) {
    try {
        return store.source_label();
    } catch (const std::exception& error) {
        return i18n::trf(QStringLiteral("ошибка чтения: {error}"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
    }
}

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
    r.smart = r.title == QStringLiteral("smart") || r.description == QStringLiteral("smart");
    r.subtitle_openai = calls.uses_openai_for_subtitles();
    r.subtitle_claude = calls.subtitle_translation_provider() == claude;
    r.has_openai = calls.has_openai_key();
    r.has_gemini = calls.has_gemini_key();
    r.missing = calls.missing_required_provider_keys();
    r.smart_claude = r.smart && calls.smart_ai_provider() == claude;
    return r;
}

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

// The readiness line: the first row that holds, as text and style.
std::pair<const char*, const char*> readiness(const ProviderReadinessCalls& calls, const Routes& r) {
    const QString& claude = anthropic::ANTHROPIC_PROVIDER_ID;
    if (r.missing.contains(QStringLiteral("gemini"))) {
        return {"⚠ Подключите Gemini API — программа откроет Google AI Studio и проведёт по шагам.", READINESS_WARNING_STYLE};
    }
    if (r.missing.contains(claude)) {
        return {"⚠ Для выбранного режима нужен Claude API key (оплачивается отдельно от подписки Claude).", READINESS_WARNING_STYLE};
    }
    if (!r.missing.isEmpty()) return {"⚠ Для выбранного режима нужен OpenAI API key.", READINESS_WARNING_STYLE};
    if (r.smart_claude && r.has_gemini) {
        return {"✓ Smart готов: Claude для важных языков + Gemini для быстрого длинного хвоста.", READINESS_READY_STYLE};
    }
    if (r.smart_claude) return {"✓ Smart готов: Claude для важных групп; длинный хвост — Google с резервом Claude.", READINESS_READY_STYLE};
    if (r.smart && r.has_openai && r.has_gemini) {
        return {"✓ Smart готов: OpenAI для важных языков + Gemini для быстрого длинного хвоста.", READINESS_READY_STYLE};
    }
    if (r.smart && r.has_gemini) {
        return {"✓ Smart готов: Gemini переведёт все группы; Google останется бесплатным резервом.", READINESS_READY_STYLE};
    }
    if (r.smart) return {"✓ Smart готов: OpenAI для важных групп; длинный хвост — Google с резервом OpenAI.", READINESS_READY_STYLE};
    if (r.title_gemini || r.description_gemini) {
        return r.has_gemini ? std::pair{"✓ Gemini API подключён и готов к переводу.", READINESS_READY_STYLE}
                            : std::pair{"⚠ Подключите Gemini API.", READINESS_WARNING_STYLE};
    }
    if (calls.uses_anthropic()) return {"✓ Claude API подключён и готов.", READINESS_READY_STYLE};
    if (calls.uses_openai_for_metadata() || r.subtitle_openai) {
        return r.has_openai ? std::pair{"✓ OpenAI подключён и готов.", READINESS_READY_STYLE}
                            : std::pair{"⚠ Подключите OpenAI API key.", READINESS_WARNING_STYLE};
    }
    return {"AI API для выбранного бесплатного режима не требуется.", READINESS_NEUTRAL_STYLE};
}

}  // namespace

void ProviderReadiness::_refresh_translation_provider_ui() {
    ++refreshes_;
    const RunSettingsNeeds& run = run_settings_needs(keys);
    const bool controls_enabled = !ask(run.run_in_progress);
    const bool profile_controls_enabled = controls_enabled && !calls->scan_loading();

    calls->allow_profile_editing(profile_controls_enabled);
    ask(run.enable_translation_profile_choice, controls_enabled);

    if (ask(run.profile_explanation_built)) {
        const QString compact = calls->easy_profile_compact_explanation();
        ask(run.show_profile_explanation, compact, calls->easy_profile_explanation());
        services.post([w = &services] { w->_fit_easy_profile_explanation_height(); });
    }

    refresh_route_widgets(controls_enabled);
    calls->refresh_video_batch_buttons();
    const RouteWidgets route = calls->route_widgets();

    const Routes r = read_routes(*calls);
    const bool subtitle_api = r.subtitle_openai || r.subtitle_claude;
    const bool video_open = !calls->current_video_id().isEmpty();
    const bool srt_controls_enabled = controls_enabled && video_open;
    ask(run.show_source_srt_group, subtitle_api);
    if (ask(run.source_srt_buttons_built)) {
        const bool browser_authorized = calls->browser_authorized();
        bool has_local_srt = false;
        if (srt_controls_enabled && browser_authorized) {
            has_local_srt =
                services.srt_source_store->load(calls->active_workspace_profile_id(), calls->current_video_id()).has_value();
        }
        ask(run.enable_source_srt_buttons, srt_controls_enabled, srt_controls_enabled && browser_authorized,
            srt_controls_enabled && browser_authorized && has_local_srt);
    }
    if (route.openai_srt_note) {
        route.openai_srt_note->setVisible(subtitle_api);
        route.openai_srt_note->setText(
            r.subtitle_claude ? QStringLiteral("Claude API берёт SRT с компьютера или из Studio, переводит только текст сегментов и "
                                               "сохраняет исходные таймкоды.")
                              : QStringLiteral("OpenAI берёт SRT с компьютера или из Studio, переводит только текст сегментов и "
                                               "сохраняет исходные таймкоды."));
    }

    refresh_readiness_line();
    refresh_key_card(controls_enabled);

    if (translation_controls_enabled) translation_controls_enabled(controls_enabled);
    ask(run.fit_advanced_settings_button);
    refresh_key_status_lines();
    if (own.anthropic_key_status) {
        enable(own.anthropic_setup_button, controls_enabled);
        calls->refresh_anthropic_key_status();
    }
    ask(run.show_claude_billing_button, calls->uses_anthropic() || calls->has_anthropic_key());
    calls->refresh_openai_usage_display();
    if (controls_enabled) ask(run.show_idle_setup_header);
    services.post([w = &services] { w->_refresh_compact_section_heights(); });
    services.post([w = &services] { w->_normalize_localization_splitter_sizes(); });
}

void ProviderReadiness::refresh_route_widgets(bool controls_enabled) {
    const RouteWidgets route = calls->route_widgets();
    const Routes r = read_routes(*calls);
    for (QWidget* combo : {static_cast<QWidget*>(route.title_provider_combo), static_cast<QWidget*>(route.description_provider_combo)}) {
        enable(combo, controls_enabled);
    }
    ask(run_settings_needs(keys).enable_subtitle_route_choice, controls_enabled);
    show_enable(route.openai_title_model_combo, r.title_openai, controls_enabled && r.title_openai);
    show_enable(route.openai_description_model_combo, r.description_openai, controls_enabled && r.description_openai);
    show_enable(route.openai_subtitle_model_combo, r.subtitle_openai, controls_enabled && r.subtitle_openai);
    show(route.title_model_label, r.title_openai || r.title_claude);
    show(route.description_model_label, r.description_openai || r.description_claude);
    show(route.subtitle_model_label, r.subtitle_openai || r.subtitle_claude);
    if (route.anthropic_subtitle_model_combo) {
        show_enable(route.anthropic_title_model_combo, r.title_claude, controls_enabled && r.title_claude);
        show_enable(route.anthropic_description_model_combo, r.description_claude, controls_enabled && r.description_claude);
        show_enable(route.anthropic_subtitle_model_combo, r.subtitle_claude, controls_enabled && r.subtitle_claude);
    }
    const bool smart_openai_rows = route.smart_ai_provider_combo ? r.smart && !r.smart_claude : r.smart;
    for (QWidget* combo : {static_cast<QWidget*>(route.smart_premium_model_combo), static_cast<QWidget*>(route.smart_reach_model_combo),
                           static_cast<QWidget*>(route.smart_fallback_model_combo)}) {
        show_enable(combo, smart_openai_rows, controls_enabled && r.smart);
    }
    for (QWidget* label : {route.smart_premium_label, route.smart_reach_label, route.smart_fallback_label}) show(label, r.smart);
    if (route.smart_ai_provider_combo) {
        show(route.smart_ai_provider_label, r.smart);
        show(route.smart_ai_provider_note, r.smart);
        show_enable(route.smart_ai_provider_combo, r.smart, controls_enabled && r.smart);
        for (QWidget* combo :
             {static_cast<QWidget*>(route.anthropic_smart_premium_model_combo), static_cast<QWidget*>(route.anthropic_smart_reach_model_combo),
              static_cast<QWidget*>(route.anthropic_smart_fallback_model_combo)}) {
            show_enable(combo, r.smart_claude, controls_enabled && r.smart_claude);
        }
    }
    const bool gemini_relevant = r.title_gemini || r.description_gemini || r.smart || r.has_gemini;
    if (route.gemini_model_combo) {
        show_enable(route.gemini_model_combo, gemini_relevant, controls_enabled && (r.title_gemini || r.description_gemini || r.smart));
        show(route.gemini_model_label, gemini_relevant);
    }
    enable(own.gemini_setup_button, controls_enabled);
    enable(route.english_bridge_combo, controls_enabled);
    const bool bridge_claude = calls->english_master_uses_claude();
    QString bridge_mode = route.english_bridge_combo ? route.english_bridge_combo->currentData().toString() : QString();
    if (bridge_mode.isEmpty()) bridge_mode = QStringLiteral("auto");
    const bool bridge_direct = bridge_mode == QStringLiteral("direct");
    if (route.english_bridge_model_combo) {
        if (route.anthropic_bridge_model_combo) route.english_bridge_model_combo->setVisible(!bridge_claude);
        route.english_bridge_model_combo->setEnabled(controls_enabled && !bridge_direct && r.has_openai);
    }
    show_enable(route.anthropic_bridge_model_combo, bridge_claude, controls_enabled && bridge_claude && !bridge_direct);
    if (route.smart_routing_note) {
        route.smart_routing_note->setVisible(r.smart);
        route.smart_routing_note->setText(
            r.smart_claude
                ? QStringLiteral("Умный режим с Claude: важные/крупные языки переводит Claude по вашему ключу Anthropic; остальные "
                                 "идут через Gemini API (если подключён) или бесплатный Google. OpenAI в этом режиме не "
                                 "используется. Studio публикует строго по одному языку.")
                : QStringLiteral("Умный режим: если OpenAI подключён — важные/крупные языки остаются на OpenAI; остальные идут "
                                 "через быстрый Gemini API. Если OpenAI не подключён, Gemini берёт все языки. Google остаётся "
                                 "бесплатным резервом. Studio публикует строго по одному языку."));
    }
    for (QWidget* widget : {static_cast<QWidget*>(own.openai_key_input), static_cast<QWidget*>(own.openai_save_key_button),
                            static_cast<QWidget*>(own.openai_test_button)}) {
        enable(widget, controls_enabled);
    }
    if (route.batch_openai_note) {
        const bool any_api = r.title_openai || r.description_openai || r.subtitle_openai || r.smart || r.title_gemini ||
                             r.description_gemini || r.title_claude || r.description_claude || r.subtitle_claude;
        const bool openai_in_use = r.title_openai || r.description_openai || r.subtitle_openai || (r.smart && !r.smart_claude);
        route.batch_openai_note->setVisible(any_api);
        route.batch_openai_note->setText(
            openai_in_use
                ? QStringLiteral("OpenAI переводит языки пакетами, чтобы не отправлять исходный текст заново для каждого языка.")
                : QStringLiteral("AI-переводчик переводит языки пакетами, чтобы не отправлять исходный текст заново для каждого "
                                 "языка."));
    }
}

void ProviderReadiness::refresh_readiness_line() {
    const RunSettingsNeeds& run = run_settings_needs(keys);
    if (!ask(run.readiness_line_built)) return;
    const auto [text, style] = readiness(*calls, read_routes(*calls));
    ask(run.show_readiness_line, QString::fromUtf8(text), QString::fromLatin1(style));
}

void ProviderReadiness::refresh_key_card(bool controls_enabled) {
    const RunSettingsNeeds& run = run_settings_needs(keys);
    if (!ask(run.key_card_built)) return;
    const QSet<QString> missing = calls->missing_required_provider_keys();
    const bool shown = !missing.isEmpty();
    // A card that appears below the fold of the run settings' scroll area is brought into view.
    if (ask(run.show_key_card, shown) && shown) bring_key_card_into_view(services, keys, false);
    const QVariant reason = i18n::phrase(calls->required_provider_reason(), {});
    QString title = QStringLiteral("Перед запуском подключите OpenAI API key");
    QString button_text = QStringLiteral("Добавить OpenAI API key");
    if (missing.contains(QStringLiteral("gemini"))) {
        title = QStringLiteral("Перед запуском подключите Gemini API");
        button_text = QStringLiteral("Подключить Gemini бесплатно");
    } else if (missing.contains(anthropic::ANTHROPIC_PROVIDER_ID)) {
        title = QStringLiteral("Перед запуском подключите Claude API");
        button_text = QStringLiteral("Подключить Claude API");
    }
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
    if (!own.gemini_key_status) return;
    const QString source = key_source_text(*services.gemini_secret_store);
    if (has_gemini) {
        const QComboBox* model_combo = calls->route_widgets().gemini_model_combo;
        QString model = model_combo ? model_combo->currentData().toString() : QString();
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
        if (own.gemini_setup_button) own.gemini_setup_button->setText(QStringLiteral("Gemini подключён ✓"));
    } else {
        own.gemini_key_status->setText(
            QStringLiteral("Gemini не подключён. Нажмите кнопку — AI Studio откроется в том же служебном Google-профиле."));
        restyle(own.gemini_key_status, QString::fromLatin1(KEY_NOT_STORED_STYLE));
        if (own.gemini_setup_button) own.gemini_setup_button->setText(QStringLiteral("Подключить Gemini бесплатно"));
    }
}

}  // namespace vorlenta
