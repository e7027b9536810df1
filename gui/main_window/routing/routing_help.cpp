/*
 * Builds the help texts that explain translation routing: the easy-mode profiles, the services for
 * titles and descriptions, subtitle modes, model roles and the English Master. The functions
 * compare string ids such as "smart" or "openai" in order and let an id they don't recognise fall
 * through to a default text. Some texts pick English or Russian from a `language` argument; others
 * are Russian templates handed to i18n::tr or i18n::trf, which is how the Claude modes are
 * written. That is why Claude ids are tested before the language split. The only data kept between
 * calls is constant: two lookup tables and the English Master texts.
 */
#include "gui/main_window/routing/routing_help.h"

#include <QVariantHash>

#include <array>

#include "core/i18n/i18n.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/settings/secret_protection.h"
#include "gui/dialogs/widget_helpers.h"

namespace vorlenta::routing_help {

namespace {

// Hands out a reference to the shared id, so the comparisons below make no copy and the Claude id
// is spelled in one place. The other provider ids are literals repeated at each comparison, so
// renaming one means changing every place that tests it.
const QString& claude_id() { return anthropic::ANTHROPIC_PROVIDER_ID; }

// The match is exact and case-sensitive. "en" selects the English texts, while "EN", "en_US" or an
// empty string all select the Russian ones.
bool english(const QString& language) { return language == QStringLiteral("en"); }

using widgets::number;

// The two counted groups of smart routing, each with the route it takes ("OpenAI gpt-…").
QVariantHash smart_group_values(const SmartGroups& groups, const QString& premium_route, const QString& reach_route) {
    // The keys "premium" and "reach" are a contract with two readers: the pattern in
    // smart_groups_line and the value() lookups in smart_claude_mode_info. The whole phrase is
    // built here, count and route included, because the noun after the number changes its form
    // with the count and cannot be glued on afterwards.
    return {{QStringLiteral("premium"),
             i18n::phrase(QStringLiteral("{n} важных групп → {route}"),
                          {{QStringLiteral("n"), groups.premium_count}, {QStringLiteral("route"), premium_route}})},
            {QStringLiteral("reach"),
             i18n::phrase(QStringLiteral("{n} крупных → {route}"),
                          {{QStringLiteral("n"), groups.reach_count}, {QStringLiteral("route"), reach_route}})}};
}

// "12 важных групп → OpenAI gpt-…, 25 крупных → OpenAI gpt-…" with the plural forms of the interface
// language: the help box translates the Russian text around it fragment by fragment.
QString smart_groups_line(const SmartGroups& groups, const QString& premium_route, const QString& reach_route) {
    // The placeholder names must equal the keys of smart_group_values. With counts 12 and 25, both
    // phrases are finished first, and this pattern then only puts a comma between them.
    return i18n::trf(QStringLiteral("{premium}, {reach}"), smart_group_values(groups, premium_route, reach_route));
}

// The Russian profile bodies that follow "Сейчас выбрано: " and the selected text.
QString russian_easy_body(const EasyModeValues& v) {
    // An alias into the caller's struct, valid for this call only. The profiles "claude" and
    // "smart_claude" have no branch below, so easy_mode_info has to take them out first; otherwise
    // they would be described as manual mode.
    const QString& profile = v.profile;
    // Each body starts with a full stop because it is appended straight after the selected text:
    // "Сейчас выбрано: " + selected + ".\n\nЧто программа…". A new branch must start the same way,
    // or the first sentence runs into the body.
    if (profile == QStringLiteral("free")) {
        return QStringLiteral(".\n\nЧто программа сделает:\n"
                              "• заголовки — переведёт через бесплатный Google;\n"
                              "• описания — переведёт через бесплатный Google;\n"
                              "• субтитры — через YouTube Studio;\n"
                              "• OpenAI API key не нужен и OpenAI не используется.\n\n"
                              "Выбирайте этот режим, когда важнее всего полностью бесплатный перевод.");
    }
    // The model name is spliced between two literals, so the spaces and punctuation around it
    // belong to the literals: the first ends with a space, the second starts with a semicolon.
    // Editing either one without the other breaks the sentence.
    if (profile == QStringLiteral("gemini")) {
        return QStringLiteral(".\n\nЧто программа сделает:\n• заголовки и описания → Gemini API ") + v.gemini_model +
               QStringLiteral(";\n• перевод идёт через официальный API, а не через страницу Google Translate — без CAPTCHA "
                              "браузера;\n"
                              "• несколько языков подготавливаются пакетно до того, как Studio дойдёт до них;\n"
                              "• субтитры по умолчанию остаются бесплатными через YouTube Studio.\n\n"
                              "Нужен один Gemini API key из Google AI Studio. Программа поможет получить его в том же "
                              "профиле Google.");
    }
    if (profile == QStringLiteral("smart")) {
        // The routes passed to smart_groups_line already carry the prefix "OpenAI ", since the
        // helper prints a route as given. This lets the same group phrases serve the Claude
        // router, which passes "Claude " instead. The market names come ready-made from `groups`
        // and are not derived from the counts shown above them.
        return QStringLiteral(".\n\nЭто автоматический маршрутизатор. Для КАЖДОГО языка программа выбирает лучший доступный "
                              "путь:\n• если OpenAI подключён: ") +
               smart_groups_line(v.groups, QStringLiteral("OpenAI ") + v.smart_premium_model,
                                 QStringLiteral("OpenAI ") + v.smart_reach_model) +
               QStringLiteral(";\n• остальные языки → Gemini API, если он подключён;\n"
                              "• если OpenAI не подключён, Gemini берёт и важные, и остальные языки;\n"
                              "• если Gemini временно недоступен, программа переключает проблемную группу один раз, а не "
                              "мучает каждый язык повторно;\n"
                              "• Google остаётся бесплатным резервом, OpenAI fallback для Smart — ") +
               v.smart_fallback_model + QStringLiteral(".\n\nВажные рынки: ") + v.groups.premium_names +
               QStringLiteral(".\n\nБольшая аудитория: ") + v.groups.reach_names +
               QStringLiteral(".\n\nДля запуска Smart достаточно подключить Gemini ИЛИ OpenAI. Лучше выбрать Gemini: он "
                              "убирает CAPTCHA Google Translate на длинном хвосте языков.");
    }
    // Both profiles share one opening that names the title and description models; only the
    // closing paragraph differs. The models are taken from the passed values, so the text follows
    // whatever the caller put there and not the profile's name.
    if (profile == QStringLiteral("economy") || profile == QStringLiteral("quality")) {
        // Holds everything after the description model, including the semicolon that ends that
        // bullet. The inner test needs no third case, because the condition above lets only these
        // two profiles in.
        const QString closing =
            profile == QStringLiteral("economy")
                ? QStringLiteral(";\n• все выбранные языки для metadata идут через OpenAI, а не через Google;\n"
                                 "• субтитры по умолчанию остаются бесплатными через YouTube Studio.\n\n"
                                 "OpenAI API key нужен. Это более дешёвый вариант полного перевода metadata через OpenAI.")
                : QStringLiteral(";\n• все выбранные языки для metadata идут через OpenAI;\n"
                                 "• субтитры по умолчанию остаются через YouTube Studio.\n\n"
                                 "OpenAI API key нужен. Этот режим тратит больше OpenAI, чем «Эконом», ради более сильной "
                                 "модели описаний.");
        return QStringLiteral(".\n\nЧто программа сделает:\n• заголовки → OpenAI ") + v.title_model +
               QStringLiteral(";\n• описания → OpenAI ") + v.description_model + closing;
    }
    // Reached by "custom" and by any profile id not matched above. It claims no ready profile and
    // lists the actual route instead: with title provider "google", description provider "openai"
    // and subtitle route "openai", the bullets read Google, OpenAI and OpenAI SRT. "ru" is passed
    // explicitly so that "smart" gets its Russian name inside this Russian body.
    return QStringLiteral(".\n\nЭто ручной режим. Текущая фактическая схема:\n• заголовки → ") +
           provider_name(v.title_provider, QStringLiteral("ru")) + QStringLiteral(";\n• описания → ") +
           provider_name(v.description_provider, QStringLiteral("ru")) + QStringLiteral(";\n• субтитры → ") +
           subtitle_label(v.subtitle_route) +
           QStringLiteral(".\n\nПрограмма не применяет готовый профиль: она использует ровно те параметры, которые сейчас "
                          "выставлены во вкладке «Настройки».");
}

// English counterpart of russian_easy_body, with the same profile ids and the same fallthrough to
// manual mode. The two are independent texts and not translations looked up at run time, so a new
// profile or a changed rule has to be written in both.
QString english_easy_body(const EasyModeValues& v) {
    const QString& profile = v.profile;
    if (profile == QStringLiteral("free")) {
        return QStringLiteral(".\n\nWhat the app will do:\n• titles — free Google translation;\n"
                              "• descriptions — free Google translation;\n• subtitles — YouTube Studio;\n"
                              "• OpenAI is not required or used.\n\nUse this mode for fully free translation.");
    }
    if (profile == QStringLiteral("gemini")) {
        return QStringLiteral(".\n\nTitles and descriptions use the official Gemini API (") + v.gemini_model +
               QStringLiteral("), so browser CAPTCHA is not involved. Languages are prepared in batches while Studio "
                              "publishes them one by one. Subtitles stay free through YouTube Studio by default. A Gemini "
                              "API key is required.");
    }
    if (profile == QStringLiteral("smart")) {
        // The counts are turned to text with number() and followed by a fixed plural, "priority
        // groups", so this branch does not use smart_group_values. With counts 12 and 25 it reads
        // "12 priority groups use OpenAI …" and "25 large-audience groups use OpenAI …".
        return QStringLiteral(".\n\nThis is an automatic router. With OpenAI connected, ") + number(v.groups.premium_count) +
               QStringLiteral(" priority groups use OpenAI ") + v.smart_premium_model + QStringLiteral(" and ") +
               number(v.groups.reach_count) + QStringLiteral(" large-audience groups use OpenAI ") + v.smart_reach_model +
               QStringLiteral("; remaining languages use Gemini when available. Google stays the free fallback and OpenAI ") +
               v.smart_fallback_model + QStringLiteral(" is the Smart fallback model.\n\nPriority markets: ") + v.groups.premium_names +
               QStringLiteral(".\n\nLarge audiences: ") + v.groups.reach_names +
               QStringLiteral(".\n\nSmart mode needs either Gemini or OpenAI; Gemini is recommended for the long tail.");
    }
    // One text covers both profiles. Unlike the Russian body, the English one has no sentence
    // comparing their cost, so the two differ only through the model names passed in.
    if (profile == QStringLiteral("quality") || profile == QStringLiteral("economy")) {
        return QStringLiteral(".\n\nTitles use OpenAI ") + v.title_model + QStringLiteral("; descriptions use OpenAI ") +
               v.description_model +
               QStringLiteral(". All selected metadata languages use OpenAI, while subtitles stay on YouTube Studio by "
                              "default. An OpenAI API key is required.");
    }
    // Also the answer for an unknown profile id. The providers are named with "en", which matters
    // only for "smart"; subtitle_label needs no language because its names are the same in both.
    return QStringLiteral(".\n\nThis is manual mode. Current route:\n• titles → ") +
           provider_name(v.title_provider, QStringLiteral("en")) + QStringLiteral(";\n• descriptions → ") +
           provider_name(v.description_provider, QStringLiteral("en")) + QStringLiteral(";\n• subtitles → ") +
           subtitle_label(v.subtitle_route) +
           QStringLiteral(".\n\nThe app uses exactly the options currently selected in Settings.");
}

// One row per model role. Plain char pointers to literals let the table be constexpr, which
// QString members would not allow, and the literals live as long as the program. The texts are
// UTF-8, so readers must convert them with QString::fromUtf8.
struct RoleSentences {
    // The id compared by role_sentences. It is read as Latin-1, so it should stay plain ASCII.
    const char* role;
    // Russian source text that model_info passes through i18n::tr, so there is no English column
    // beside it. Rewording it also changes the text that is handed to the translation.
    const char* claude;
    // Used with openai_ru as a pair: model_info picks one of the two by its language argument,
    // without i18n::tr. A change of meaning has to be made in both.
    const char* openai_en;
    const char* openai_ru;
};
// The last row is the sentence of a role outside the table (Claude: the "description" sentence).
constexpr std::array<RoleSentences, 8> ROLE_SENTENCES{{
    {"title", "Эта модель Claude используется только для заголовков, когда рядом выбран Claude API.",
     "This model is used only for titles when direct OpenAI is selected.",
     "Эта модель используется только для заголовков, когда рядом выбран прямой OpenAI."},
    {"description", "Эта модель Claude используется только для описаний, когда рядом выбран Claude API.",
     "This model is used only for descriptions when direct OpenAI is selected.",
     "Эта модель используется только для описаний, когда рядом выбран прямой OpenAI."},
    {"srt", "Эта модель Claude переводит только текст SRT; номера и таймкоды остаются неизменными.",
     "This model translates SRT text; timecodes remain unchanged locally.",
     "Эта модель переводит текст SRT, когда во вкладке «Перевод» выбрано «OpenAI — переводить SRT». Таймкоды в модель не "
     "передаются как редактируемая структура."},
    {"premium", "В умной экономии эта модель Claude переводит только важные рынки.",
     "In Smart routing this model is used only for priority markets.",
     "Эта модель используется в Умной маршрутизации только для важных рынков. Точный список этой группы можно увидеть в "
     "подсказке i у основного режима или provider Smart."},
    {"reach", "В умной экономии эта модель Claude переводит только языки с большой аудиторией.",
     "In Smart routing this model is used only for large-audience languages.",
     "Эта модель используется в Умной маршрутизации только для крупных по аудитории языков. Точный список этой группы можно "
     "увидеть в подсказке i у основного режима или provider Smart."},
    {"fallback", "Эта модель Claude используется, только если Google/Gemini реально не справились с отдельным языком.",
     "This model is used only when the primary route genuinely fails for an individual language.",
     "Эта модель используется только для отдельного языка из Google-группы, если Google реально не смог завершить его "
     "перевод."},
    {"bridge", "Эта модель Claude один раз создаёт English Master из неанглийского оригинала.",
     "This model creates the English Master once when that intermediate text is required.",
     "Эта модель один раз создаёт English Master из неанглийского оригинала, когда текущий режим English Master требует "
     "такой промежуточный текст."},
    {"", "Эта модель Claude используется только для описаний, когда рядом выбран Claude API.",
     "This model is used for the currently selected AI stage.", "Эта модель используется в выбранном сейчас AI-этапе."},
}};

// Returns a reference into the static table, so the result stays valid after the call and nothing
// is copied. It never fails: every role, known or not, yields a row with all its sentences.
const RoleSentences& role_sentences(const QString& role) {
    for (const RoleSentences& row : ROLE_SENTENCES) {
        // Exact match, first row wins, so a second row with the same role would never be reached.
        // For "srt" the loop stops at the third row. An empty role matches the last row's empty id
        // here, which gives the same row as the fallback below.
        if (role == QLatin1String(row.role)) return row;
    }
    // Position matters: the catch-all row has to stay last. A new role must be inserted before it,
    // and the array size raised by one with it. A size larger than the number of rows would leave
    // trailing rows of null pointers, and back() would then return one of those.
    return ROLE_SENTENCES.back();
}

// Two lengths of description for each profile, stored as static UTF-8 literals in Russian like the
// role table. The one-line summary and the longer explanation say the same thing at different
// length, so they should be changed together.
struct ProfileTexts {
    const char* profile;
    // Short line with parts separated by bullets. profile_compact_explanation sends it through
    // i18n::tr before returning it.
    const char* summary;
    // Full sentences, returned by profile_explanation as stored, with no translation step on the
    // way.
    const char* explanation;
};
// The row order carries meaning in one place only: the first row is the default that profile_texts
// returns for an unknown id, so "free" must stay in front. The size has to equal the number of
// rows: too small does not compile, too large adds rows of null pointers.
constexpr std::array<ProfileTexts, 8> PROFILE_TEXTS{{
    {"free", "Google для метаданных • YouTube Studio для субтитров • OpenAI не нужен",
     "Бесплатный режим: заголовки и описания переводит Google, субтитры — YouTube Studio. OpenAI для обычной работы не "
     "нужен."},
    {"gemini", "Gemini API для метаданных • без CAPTCHA • субтитры — YouTube Studio",
     "Gemini API: заголовки и описания переводятся через официальный Google Gemini API без CAPTCHA браузерного Google "
     "Translate. Субтитры по умолчанию остаются через YouTube Studio."},
    {"smart", "OpenAI для важных групп (если подключён) • Gemini для остальных • Google резерв",
     "Умная экономия: если подключены оба API, важные/крупные группы идут через OpenAI, длинный хвост — через Gemini. Если "
     "есть только Gemini, он берёт все группы. Google остаётся бесплатным резервом. Субтитры остаются через YouTube Studio, "
     "пока отдельно не выбран OpenAI SRT."},
    {"economy", "Заголовки — OpenAI mini • описания — OpenAI nano • субтитры — YouTube Studio",
     "Эконом: заголовки переводит OpenAI mini, описания — более дешёвая OpenAI nano. Субтитры по умолчанию остаются "
     "бесплатными через YouTube Studio."},
    {"quality", "Заголовки и описания — OpenAI mini • субтитры — YouTube Studio",
     "Качество: заголовки и описания переводятся OpenAI mini. Это дороже эконом-режима, но даёт больше качества для "
     "описаний."},
    {"smart_claude", "Claude для важных групп • Gemini/Google для остальных • OpenAI не нужен",
     "Умная экономия с Claude: важные и крупные языки переводит Claude (Anthropic) по вашему ключу, длинный хвост — Gemini "
     "API или бесплатный Google. OpenAI не используется. Субтитры по умолчанию — YouTube Studio."},
    {"claude", "Заголовки и описания — Claude API • субтитры — YouTube Studio",
     "Claude API: заголовки и описания переводит Claude (Anthropic) по вашему ключу. Оплата идёт с API-баланса Anthropic "
     "отдельно от подписки Claude. Субтитры по умолчанию — YouTube Studio."},
    {"custom", "Ручные сервисы и модели — подробности во вкладке «Настройки»",
     "Свои настройки: вы вручную выбрали сервисы или модели. Подробности смотрите во вкладке «Настройки»; возле каждого "
     "сложного пункта есть кнопка i."},
}};

// Same lookup as role_sentences but with the default at the other end. "quality" stops at the
// fifth row; an id such as "Quality", or an empty one, matches nothing and gets the texts of
// "free".
const ProfileTexts& profile_texts(const QString& profile) {
    for (const ProfileTexts& row : PROFILE_TEXTS) {
        if (profile == QLatin1String(row.profile)) return row;
    }
    // This default differs from the easy-mode bodies, where an unknown profile is described as
    // manual mode. "custom" is not affected, because it has its own row in the table.
    return PROFILE_TEXTS.front();
}

}  // namespace

// Turns a provider id into the name shown to the user. The language matters only for "smart",
// since the other names are brand names written alike in both languages.
QString provider_name(const QString& provider, const QString& language) {
    if (provider == QStringLiteral("google")) return QStringLiteral("Google");
    if (provider == QStringLiteral("gemini")) return QStringLiteral("Gemini API");
    if (provider == QStringLiteral("openai")) return QStringLiteral("OpenAI");
    if (provider == claude_id()) return QStringLiteral("Claude API");
    if (provider == QStringLiteral("smart")) {
        return english(language) ? QStringLiteral("Smart routing") : QStringLiteral("Умная маршрутизация");
    }
    // An unknown id is shown unchanged rather than replaced, so a provider added elsewhere appears
    // in the manual-mode text by its raw id until it gets a line here.
    return provider;
}

// Only two routes are named explicitly. Everything else, an empty route included, is reported as
// YouTube Studio, so a new paid route needs its own line here or the text will present it as the
// Studio one.
QString subtitle_label(const QString& route) {
    if (route == QStringLiteral("openai")) return QStringLiteral("OpenAI SRT");
    if (route == claude_id()) return QStringLiteral("Claude SRT");
    return QStringLiteral("YouTube Studio");
}

// Entry point for the profile help. The opening with the selected text is added here, and the
// bodies continue the sentence; the two Claude functions write their own opening inside their
// templates.
QString easy_mode_info(const EasyModeValues& values, const QString& language) {
    const QString& profile = values.profile;
    // The Claude profiles are handled before the language test because each has a single Russian
    // template that i18n::trf renders. `language` is therefore not used for them, and the easy
    // bodies never see these two ids.
    if (profile == QStringLiteral("claude")) {
        return claude_mode_info(values.selected, values.claude_title_model, values.claude_description_model);
    }
    if (profile == QStringLiteral("smart_claude")) return smart_claude_mode_info(values);
    if (english(language)) return QStringLiteral("Currently selected: ") + values.selected + english_easy_body(values);
    return QStringLiteral("Сейчас выбрано: ") + values.selected + russian_easy_body(values);
}

// The values go in as named placeholders and are not joined with +, so the template stays one
// constant text whatever models are chosen. Each key in the hash must match a placeholder name
// exactly; the compiler cannot check this.
QString claude_mode_info(const QString& selected, const QString& title_model, const QString& description_model) {
    return i18n::trf(QStringLiteral("Сейчас выбрано: {selected}.\n\n"
                                    "Что программа сделает:\n"
                                    "• заголовки → Claude API {title_model};\n"
                                    "• описания → Claude API {description_model};\n"
                                    "• субтитры по умолчанию остаются бесплатными через YouTube Studio (Claude SRT можно "
                                    "выбрать в поле «Субтитры»).\n\n"
                                    "Нужен ваш Claude API key из Anthropic Console и баланс API — подписка Claude Pro/Max его "
                                    "не включает. Программа проведёт вас по шагам: вход, пополнение баланса, создание ключа."),
                     {{QStringLiteral("selected"), selected},
                      {QStringLiteral("title_model"), title_model},
                      {QStringLiteral("description_model"), description_model}});
}

QString smart_claude_mode_info(const EasyModeValues& v) {
    // The two group phrases are rendered first, in their own plural forms, and then inserted into
    // the big template as finished text. With a premium count of 12, {premium_groups} becomes the
    // phrase for 12 groups followed by "→ Claude " and the premium model.
    const QVariantHash groups = smart_group_values(v.groups, QStringLiteral("Claude ") + v.claude_premium_model,
                                                   QStringLiteral("Claude ") + v.claude_reach_model);
    // The hash renames the parts: "premium" and "reach" from smart_group_values become
    // premium_groups and reach_groups here, next to premium_names and reach_names. value() returns
    // an invalid QVariant for a missing key and reports no error, so a misspelled key would only
    // show up in the text.
    return i18n::trf(QStringLiteral("Сейчас выбрано: {selected}.\n\n"
                                    "Это автоматический маршрутизатор с Claude. Для каждого языка программа выбирает путь:\n"
                                    "• {premium_groups}, {reach_groups};\n"
                                    "• остальные языки → Gemini API, если он подключён, иначе бесплатный Google;\n"
                                    "• если Google не справился с языком, он один раз повторяется через Claude {fallback};\n"
                                    "• OpenAI в этом режиме не используется.\n\n"
                                    "Важные рынки: {premium_names}.\n\n"
                                    "Большая аудитория: {reach_names}.\n\n"
                                    "Нужен ваш Claude API key и баланс API (подписка Claude Pro/Max его не включает). Модели "
                                    "можно поменять в «Расширенных настройках AI»."),
                     {{QStringLiteral("selected"), v.selected},
                      {QStringLiteral("premium_groups"), groups.value(QStringLiteral("premium"))},
                      {QStringLiteral("reach_groups"), groups.value(QStringLiteral("reach"))},
                      {QStringLiteral("fallback"), v.claude_fallback_model},
                      {QStringLiteral("premium_names"), v.groups.premium_names},
                      {QStringLiteral("reach_names"), v.groups.reach_names}});
}

// Three routes are possible: Claude, OpenAI and, for everything else, the YouTube Studio text.
// Only the first two send segments to a paid API, and their texts say that numbers and timecodes
// stay local, so a change in that behaviour needs a change in every variant here.
QString subtitle_mode_info(const SubtitleModeValues& v, const QString& language) {
    // The route is normalized for this test only, with "youtube_studio" as the second argument.
    // The OpenAI test further down looks at the raw v.route. The result is compared and dropped,
    // so v is left as it came.
    if (anthropic::normalize_provider_id(v.route, QStringLiteral("youtube_studio")) == claude_id()) {
        return i18n::trf(QStringLiteral("Сейчас выбрано: {selected}.\n\n"
                                        "Программа возьмёт исходный SRT с компьютера или скачает его из Studio и отправит в "
                                        "Claude API (модель {model}) только текст сегментов. Номера, порядок и таймкоды "
                                        "сохраняются локально без изменений; каждый язык проверяется перед загрузкой в YouTube "
                                        "Studio.\n\n"
                                        "Нужен ваш Claude API key. Подписка Claude Pro/Max не включает оплату API. Уже "
                                        "подтверждённые дорожки не перезаписываются."),
                         {{QStringLiteral("selected"), v.selected}, {QStringLiteral("model"), v.claude_model}});
    }
    // Evaluated once and used by both language branches, so the two cannot disagree about which
    // route is selected. Any route other than exactly "openai" gets the free Studio text.
    const bool openai = v.route == QStringLiteral("openai");
    if (english(language)) {
        const QString opening = QStringLiteral("Currently selected: ") + v.selected;
        if (openai) {
            return opening +
                   QStringLiteral(".\n\nThe app uses a source SRT from the computer or Studio and sends only segment text to "
                                  "OpenAI ") +
                   v.openai_model +
                   QStringLiteral(". Sequence numbers and timecodes stay unchanged locally. After validation, one translated "
                                  "SRT per language is uploaded to YouTube Studio. An OpenAI API key is required; already "
                                  "confirmed tracks are not overwritten.");
        }
        // Default for all remaining routes. It states that no SRT goes to OpenAI and that no key
        // is needed, so a new route that does call an API must be given its own branch before this
        // point.
        return opening + QStringLiteral(".\n\nThe app does NOT send SRT to OpenAI. Missing languages use YouTube Studio's "
                                        "built-in subtitle translation and are verified afterward. No OpenAI key is required "
                                        "for the subtitles themselves; this route is free.");
    }
    const QString opening = QStringLiteral("Сейчас выбрано: ") + v.selected;
    if (openai) {
        return opening +
               QStringLiteral(".\n\nПрограмма возьмёт исходный SRT с компьютера или скачает его из Studio и отправит в "
                              "OpenAI ") +
               v.openai_model +
               QStringLiteral(" только текст сегментов. Номера и таймкоды сохраняются локально без изменений; после "
                              "проверки для каждого языка создаётся отдельный SRT и загружается в YouTube Studio.\n\n"
                              "Для этого режима нужен OpenAI API key. Уже подтверждённые дорожки программа не должна "
                              "перезаписывать.");
    }
    return opening + QStringLiteral(".\n\nПрограмма НЕ отправляет SRT в OpenAI. Для недостающих языков она использует "
                                    "встроенный механизм перевода субтитров YouTube Studio и затем проверяет результат в "
                                    "Studio.\n\nOpenAI API key для самих субтитров не нужен. Это бесплатный вариант.");
}

// Explains the provider of one metadata field, title or description as v.is_title says. The order
// is Claude, then language, then provider id. Whatever is not Google, Gemini or OpenAI by then is
// explained as Smart routing.
QString metadata_provider_info(const MetadataProviderValues& v, const QString& language) {
    // Claude leaves first, for the same reason as in easy_mode_info: its text is an i18n::trf
    // template and needs no language argument. It also lets the smart text at the end of each
    // language branch act as the default without catching Claude.
    if (v.provider == claude_id()) return claude_metadata_info(v.is_title, v.selected, v.claude_model);
    const QString& provider = v.provider;
    if (english(language)) {
        // In English the field name fits into the same sentence in both cases, so one word is
        // enough. The Russian branch below picks between two whole openings instead.
        const QString word = v.is_title ? QStringLiteral("title") : QStringLiteral("description");
        const QString opening = QStringLiteral("For ") + word + QStringLiteral(", the selected provider is ") + v.selected;
        if (provider == QStringLiteral("google")) {
            return opening + QStringLiteral(". Each target language is translated through Google in the browser, so the "
                                            "translation itself uses no OpenAI tokens. If English Master is enabled "
                                            "separately, it may use AI before Google to create the English base.");
        }
        if (provider == QStringLiteral("gemini")) {
            return opening + QStringLiteral(". All selected languages use the official Gemini API (") + v.gemini_model +
                   QStringLiteral("); there is no Google Translate browser CAPTCHA.");
        }
        if (provider == QStringLiteral("openai")) {
            return opening + QStringLiteral(". All selected languages use your OpenAI API key with ") + v.openai_model +
                   QStringLiteral("; Google is not used for this field.");
        }
        // Starts its own sentence and leaves `opening` unused, so v.selected does not appear in
        // this text. It is also what an unrecognised provider id gets. For a title with counts 12
        // and 25 it begins "For title, Smart routing selects a route per language" and goes on to
        // name 12 priority groups and 25 large-audience groups.
        return QStringLiteral("For ") + word + QStringLiteral(", Smart routing selects a route per language. With OpenAI "
                                                              "connected, ") +
               number(v.groups.premium_count) + QStringLiteral(" priority groups use ") + v.smart_premium_model +
               QStringLiteral(" and ") + number(v.groups.reach_count) + QStringLiteral(" large-audience groups use ") +
               v.smart_reach_model + QStringLiteral("; the long tail uses Gemini when available. Google / OpenAI ") +
               v.smart_fallback_model + QStringLiteral(" remain fallbacks.\n\nPriority markets: ") + v.groups.premium_names +
               QStringLiteral(".\n\nLarge audiences: ") + v.groups.reach_names +
               QStringLiteral(". Studio still publishes one language at a time.");
    }
    const QString opening =
        (v.is_title ? QStringLiteral("Сейчас для поля «заголовок» выбрано: ") : QStringLiteral("Сейчас для поля «описание» выбрано: ")) +
        v.selected;
    // The remark about English Master is there because choosing Google for a field does not
    // exclude AI use: the English base may be created before Google gets the text. The English
    // variant above makes the same point.
    if (provider == QStringLiteral("google")) {
        return opening + QStringLiteral(".\n\nПрограмма переводит каждый целевой язык этого поля через Google в браузере. Сам "
                                        "этот перевод OpenAI-токены не расходует.\n\n"
                                        "Важно: если отдельно включён English Master, он может использовать OpenAI ДО Google "
                                        "для создания английской основы. В готовом режиме «Бесплатно» English Master "
                                        "принудительно выключен.");
    }
    if (provider == QStringLiteral("gemini")) {
        // Translated here, so that the name of the protection is filled into the translation.
        return i18n::trf(opening +
                             QStringLiteral(".\n\nВсе выбранные языки этого поля переводятся через официальный Gemini API моделью ") +
                             v.gemini_model +
                             QStringLiteral(". Это не браузерный Google Translate: CAPTCHA и DOM-парсинг не нужны.\n\n"
                                            "Ключ хранится только локально через {protection}."),
                         {{QStringLiteral("protection"), secret_protection_display_name()}});
    }
    if (provider == QStringLiteral("openai")) {
        return opening + QStringLiteral(".\n\nВсе выбранные языки этого поля будут переведены через ваш OpenAI API key моделью ") +
               v.openai_model +
               QStringLiteral(". Google для этого поля не используется.\n\n"
                              "Если вы поменяете модель рядом, изменится модель именно этого поля.");
    }
    // Default of the Russian branch, matching the English one: "smart" and any unknown id end
    // here. This text does keep `opening`, so the selected name is shown. The group phrases come
    // from smart_groups_line and are already rendered when they are joined in.
    return opening + QStringLiteral(".\n\nДля этого поля маршрут выбирается отдельно для каждого языка:\n• с OpenAI key: ") +
           smart_groups_line(v.groups, QStringLiteral("OpenAI ") + v.smart_premium_model,
                             QStringLiteral("OpenAI ") + v.smart_reach_model) +
           QStringLiteral(";\n• длинный хвост → Gemini API, если он подключён;\n• без OpenAI key Gemini берёт все группы;\n"
                          "• Google/OpenAI ") +
           v.smart_fallback_model + QStringLiteral(" остаются резервами, если основной API временно недоступен") +
           QStringLiteral(".\n\nВажные рынки: ") + v.groups.premium_names + QStringLiteral(".\n\nБольшая аудитория: ") + v.groups.reach_names +
           QStringLiteral(".\n\nYouTube Studio всё равно публикует строго по одному языку — провайдеры параллельно готовят "
                          "только текст.");
}

QString claude_metadata_info(bool is_title, const QString& selected, const QString& model) {
    // One hash serves both templates below, since each uses the same three placeholders. The name
    // of the key protection is asked for at each call, so the text shows what
    // secret_protection_display_name() returns at that moment.
    const QVariantHash values{{QStringLiteral("selected"), selected},
                              {QStringLiteral("model"), model},
                              {QStringLiteral("protection"), secret_protection_display_name()}};
    // Two complete templates are kept instead of one with the field name filled in, because they
    // differ in more than the noun: the title text says that Google and other paid APIs are not
    // used automatically, and the description text says that links, hashtags, emoji and line
    // breaks are protected and restored.
    if (is_title) {
        return i18n::trf(QStringLiteral("Сейчас для заголовков выбрано: {selected}.\n\n"
                                        "Все выбранные языки для заголовков переводятся через официальный Claude API "
                                        "(Anthropic) моделью {model} с вашим собственным API key. Google и другие платные API "
                                        "для этого поля автоматически не используются.\n\n"
                                        "Подписка Claude Pro/Max не включает оплату API: запросы списываются с баланса вашего "
                                        "аккаунта Anthropic. Ключ хранится только локально через {protection}."),
                         values);
    }
    return i18n::trf(QStringLiteral("Сейчас для описаний выбрано: {selected}.\n\n"
                                    "Все выбранные языки для описаний переводятся через официальный Claude API (Anthropic) "
                                    "моделью {model} с вашим собственным API key. Ссылки, хэштеги, эмодзи и переносы строк "
                                    "защищаются и восстанавливаются программой.\n\n"
                                    "Подписка Claude Pro/Max не включает оплату API: запросы списываются с баланса вашего "
                                    "аккаунта Anthropic. Ключ хранится только локально через {protection}."),
                     values);
}

// Joins three parts: the selected model, the sentence for its role, and a closing remark. For role
// "srt", no Claude, language "en" and model "m", the result is "Selected model: m.", then "This
// model translates SRT text; timecodes remain unchanged locally.", then the remark that only this
// stage's model changes.
QString model_info(const QString& role, bool claude, const QString& model, const QString& language) {
    const RoleSentences& sentences = role_sentences(role);
    if (claude) {
        // The role sentence is a text of its own, so it goes through i18n::tr before it is filled
        // into {role}. Filling it in untranslated would leave a Russian sentence inside a
        // translated message.
        return i18n::trf(QStringLiteral("Сейчас выбрана модель Claude: {model}.\n\n{role}\n\n"
                                        "Список моделей берётся из Models API вашего ключа (кнопка «Claude API: настроить / "
                                        "проверить»). Перед каждым запуском программа проверяет, что модель доступна вашему "
                                        "ключу. Если модели больше нет, программа предложит ближайшую замену (дешевле или "
                                        "дороже) и спросит ваше согласие."),
                         {{QStringLiteral("model"), model},
                          {QStringLiteral("role"), i18n::tr(QString::fromUtf8(sentences.claude))}});
    }
    // Outside Claude the text is picked from the table by language and joined with +. The model
    // name appears as given: an empty name would leave "Selected model: ." without any other sign.
    if (english(language)) {
        return QStringLiteral("Selected model: ") + model + QStringLiteral(".\n\n") + QString::fromUtf8(sentences.openai_en) +
               QStringLiteral("\n\nChanging this list changes only this stage's model, not the overall translation mode.");
    }
    return QStringLiteral("Сейчас выбрана модель: ") + model + QStringLiteral(".\n\n") + QString::fromUtf8(sentences.openai_ru) +
           QStringLiteral("\n\nСмена этого списка не переключает весь режим перевода — она меняет только модель указанного "
                          "этапа.");
}

// Any mode other than "direct" and "english" is explained as the automatic one. The English Master
// is an intermediate English text made from a non-English original, and `model` names the OpenAI
// model that would create it.
QString english_bridge_info(const QString& mode, const QString& selected, const QString& model, const QString& language) {
    // Each text follows the opening and the selected text; the English Master's model sits between the
    // two halves of the "english" and automatic texts.
    struct BridgeTexts {
        // All six members are QString and the initializers below are positional, so swapping two
        // texts still compiles and only shows up as a wrong message. Keep the member order and
        // both initializer lists in step.
        QString opening;
        QString direct;
        QString english_before;
        QString english_after;
        QString automatic_before;
        QString automatic_after;
    };
    // A function-local static, built on the first call and then reused; C++ makes that first
    // construction thread-safe. Control passes both declarations before the language is tested, so
    // the English and the Russian set are both built on that first call.
    static const BridgeTexts english_texts{
        QStringLiteral("Currently selected: "),
        QStringLiteral(".\n\nIf the source is not English, translation goes directly from the source language to every target "
                       "language. No English Master or separate bridge AI request is created."),
        QStringLiteral(".\n\nFor a non-English source the app must create one English Master through an available AI API. With "
                       "OpenAI connected it uses "),
        QStringLiteral("; otherwise the selected Gemini model is used. The saved master is reused until source text changes."),
        QStringLiteral(".\n\nIf the source is already English nothing extra happens. For a non-English source, OpenAI "),
        QStringLiteral(" creates the English Master when an OpenAI key is available; otherwise the app continues directly. The "
                       "saved master is reused until source title/description changes."),
    };
    static const BridgeTexts russian_texts{
        QStringLiteral("Сейчас выбрано: "),
        QStringLiteral(".\n\nЕсли оригинал не английский, программа переводит сразу из исходного языка в каждый целевой язык. "
                       "Промежуточный English Master не создаётся и отдельный OpenAI-запрос на него не тратится."),
        QStringLiteral(".\n\nЕсли оригинал не английский, программа ОБЯЗАТЕЛЬНО один раз создаёт английскую основу через "
                       "доступный AI API. При подключённом OpenAI используется "),
        QStringLiteral("; если OpenAI нет, используется выбранная модель Gemini.\n\n"
                       "Нужен хотя бы один API key: OpenAI или Gemini. Сохранённый English Master повторно используется, пока "
                       "исходный текст не изменится."),
        QStringLiteral(".\n\nЕсли оригинал уже английский — ничего дополнительного не происходит. Если оригинал не английский и "
                       "OpenAI key доступен, программа один раз создаёт English Master через "),
        QStringLiteral(". Если ключа нет, программа продолжает напрямую из оригинального языка.\n\n"
                       "Сохранённый English Master повторно используется, пока исходный title/description не изменятся."),
    };
    // From here on the code is the same for both languages; only the chosen set differs. A mode
    // added below therefore needs its text in both sets.
    const BridgeTexts& texts = english(language) ? english_texts : russian_texts;
    const QString opening = texts.opening + selected;
    // The direct text has no place for a model, because no English Master is made in this mode.
    // `model` is ignored here.
    if (mode == QStringLiteral("direct")) return opening + texts.direct;
    // The halves surround the model name, for example "With OpenAI connected it uses " + model +
    // "; otherwise the selected Gemini model is used." This mode always creates the master for a
    // non-English source, while the automatic text lets the app go on without a key.
    if (mode == QStringLiteral("english")) return opening + texts.english_before + model + texts.english_after;
    return opening + texts.automatic_before + model + texts.automatic_after;
}

// The three model names matter only for Claude. The OpenAI text refers to the models chosen in the
// rows below it and names none, so the arguments are unused there.
QString smart_ai_provider_info(const QString& paid_ai, const QString& premium, const QString& reach, const QString& fallback) {
    if (paid_ai == claude_id()) {
        return i18n::trf(QStringLiteral("Сейчас выбран Claude API (Anthropic).\n\n"
                                        "В умной экономии важные рынки переводит {premium}, а языки с большой аудиторией — "
                                        "{reach}. Остальные языки идут через Gemini API (если он подключён) или бесплатный "
                                        "Google; если Google не справился, этот язык один раз повторяется через {fallback}.\n\n"
                                        "OpenAI в этом режиме не используется. Нужен ваш Claude API key; подписка Claude "
                                        "Pro/Max не включает оплату API."),
                         {{QStringLiteral("premium"), premium},
                          {QStringLiteral("reach"), reach},
                          {QStringLiteral("fallback"), fallback}});
    }
    // Covers every value of paid_ai other than the Claude id, an empty one included, so OpenAI is
    // the default explanation. There are no placeholders to fill, hence tr and not trf.
    return i18n::tr(QStringLiteral("Сейчас выбран OpenAI (GPT).\n\n"
                                   "В умной экономии OpenAI переводит важные и крупные языки (их модели выбираются в строках "
                                   "ниже), остальные идут через Gemini/Google. Можно выбрать Claude API: тогда OpenAI в умном "
                                   "режиме не используется."));
}

QString profile_compact_explanation(const QString& profile) {
    return i18n::tr(QString::fromUtf8(profile_texts(profile).summary));
}

// Gives the stored Russian text whatever the interface language is, unlike
// profile_compact_explanation, which translates its line. A caller that wants another language has
// to translate the result itself.
QString profile_explanation(const QString& profile) { return QString::fromUtf8(profile_texts(profile).explanation); }

// Returns the market names as two strings of the same type, so only their order tells them apart:
// the shorter list first, the longer second. The language comes from i18n::language() and not from
// an argument as in most functions above.
std::pair<QString, QString> smart_language_group_names() {
    if (i18n::language() == QStringLiteral("en")) {
        // These lists are fixed text, while the counts in SmartGroups arrive separately, so a
        // change to the groups must be made here too, in both languages. The first list names 11
        // languages, with Norwegian standing for two Studio codes, which makes 12 entries; the
        // second names 25.
        return {QStringLiteral("English, Japanese, Korean, German, French, Dutch, Swedish, Norwegian (Studio codes no/nb), "
                               "Danish, Finnish, Italian"),
                QStringLiteral("Spanish, Portuguese, Hindi, Indonesian, Arabic, Russian, Turkish, Vietnamese, Thai, Bengali, "
                               "Urdu, Polish, Ukrainian, Malay, Filipino, Tamil, Telugu, Marathi, Gujarati, Punjabi, Persian, "
                               "Romanian, Czech, Greek, Hebrew")};
    }
    // Display texts inside the help messages.
    return {QStringLiteral("английский, японский, корейский, немецкий, французский, нидерландский, шведский, норвежский "
                           "(два Studio-кода no/nb), датский, финский, итальянский"),
            QStringLiteral("испанский, португальский, хинди, индонезийский, арабский, русский, турецкий, вьетнамский, "
                           "тайский, бенгальский, урду, польский, украинский, малайский, филиппинский, тамильский, "
                           "телугу, маратхи, гуджарати, панджаби, персидский, румынский, чешский, греческий, иврит")};
}

}  // namespace vorlenta::routing_help
