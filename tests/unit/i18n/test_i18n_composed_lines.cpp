// The lines the window composes from its own words and values (log lines, the queue's label, the
// run's progress): each is one template with named values, rendered in every interface language
// with the counts 1, 2, 5 and 21. Every value is filled in, the count takes its plural form, and no
// Russian letter is left outside Russian.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "support/test_paths.h"

using namespace vorlenta;

namespace {

// Russian is the language the templates are written in, which is why the search for leftover
// Russian letters skips it. A language added here is at once required to render all the composed
// lines with all four counts.
const QStringList kLanguages{"ru", "en", "de", "es", "ja", "pt-br"};

// The composed lines of the window, as its code writes them.
const QStringList kComposedLines{
    "Видео {place}: проверяю итоговое состояние Studio…",
    "Автоперевод [{phase}] {current}/{total} {name} ({code}): {status}. {message}",
    "Единая очередь: этап {position} — {phase}, языков: {n}.",
    "Единая очередь: этап {position} — {phase} не отправлен: браузер недоступен. Запуск завершён с ошибкой.",
    "Не удалось локально обновить строку {name} ({code}): язык отсутствует в таблице.",
    "ИИ-словарь: учтены исходные субтитры: {n} видео (локально уже было: {local}, скачано из Studio: {studio}).",
    "ИИ-словарь: после {n} подряд отсутствующих исходных дорожек Studio перестал проверять остальные SRT ({skipped} "
    "пропущено автоматически), чтобы не тратить минуты впустую.",
    "ИИ-словарь: некоторые видео не удалось прочитать: {n}.",
    "ИИ-словарь: начинаю Browser Only сбор исходных текстов. Режим={mode}, deep={deep}, subtitles={subtitles}.",
    "ИИ-словарь: анализ завершён. Видео={videos}, кандидатов={candidates}, предложений={suggestions}, "
    "сжатие={compression}%, игнорировано хэштегов={hashtags}, мета-строк={meta_lines}.",
    "ИИ-словарь: тот же кандидатный пакет повторно проверен моделью {model}; предложений={suggestions}. YouTube Studio "
    "повторно не обходился.",
    "OpenAI API key сохранён через защищённое хранилище {protection}.",
    "OpenAI API key проверен и сохранён через {protection}.",
    "Gemini API key проверен и сохранён через {protection}.",
    "Claude API key проверен и сохранён через {protection}.",
    "OpenAI API успешно проверен через {model}.",
    "Этап завершён. Без участия пользователя запускаю следующий: {phase}.",
    "Запущена единая очередь локализации: {phases}.",
    "Служебный браузер закрылся во время восстановления. Повторяю проверку автоматически ({attempt}/{attempts}).",
    "Список видео загружен через Studio: {count}",
    "Список видео загружен через Studio: {count} (весь канал)",
    "Style Guide канала обновлён: {summary}",
    "Сведения прочитаны из DOM: title={title}, description={n} символов.",
    "Программа запущена. Browser-only ветка {version}. YouTube Data API отсутствует.",
    "Проверяю OpenAI API через {model}…",
    "✓ OpenAI API работает. Соединение и Structured Output проверены через {model}.",
    "✗ OpenAI API: ошибка проверки — {message}",
    "OpenAI API: ключ не сохранён — {message}",
    "OpenAI API: ошибка чтения ключа — {message}",
    "OpenAI API key сохранён ({source}). Не попадает в logs.zip.",
    "✓ Gemini подключён ({source}) · {model}.",
    "{done} / {all}   (этап {step}/{steps})",
    "Текущий этап {step}/{steps}: {phase}. {progress}",
    "Очередь видео: {done} / {videos} — сейчас видео {video}, этап {current}/{total}",
    "{result} Автоматически перехожу к этапу «{phase}»…",
    "Параллельный конвейер: реально применено {fields}; {ready}, {grace}; просрочили подготовку {missed}. YouTube Studio "
    "всё время работал одним безопасным потоком.",
    "Дозагрузить ещё {n}",
    "Канал: {channel}",
    "Выбрано видео: {n}",
    "ЗАПУСТИТЬ ПЕРЕВОД {n} ВИДЕО",
    "✨ Подобрать словарь с ИИ ({n} видео)",
    "Рекомендуемый режим: проанализировать {n} выбранных похожих видео. Сначала программа локально сожмёт тексты и только "
    "потом отправит компактный список кандидатов в OpenAI.",
    "Список языков: показано {shown} из {total}. Статусы обновляются прямо во время работы.",
    "Результат модели: {model}",
    "Очередь видео {place}: загружаю сведения и таблицу языков YouTube Studio…",
    "Не удалось открыть AI Studio автоматически: {error}",
    "Проверяю Gemini API через {model}…",
    "✓ Gemini подключён. Проверка через {model} прошла успешно.",
    "OpenAI API key должен начинаться с {prefix}.",
    "FINAL RECONCILIATION START | {phases}. Сначала повторяю бесплатную публикацию/Studio-операции из кэша; новый "
    "AI-кандидат нужен только для реального Quality-блока metadata.",
    "Очередь видео: {done} / {videos}",
    "Очередь видео: {done} / {videos} — загружаю видео {video}",
    "Очередь видео: {done} / {videos} — остановлена",
    "Очередь видео: {done} / {videos} — завершена",
    "Очередь видео {place} — итоговая проверка…",
    "Очередь видео {place} — загружаю данные, шаг 1 из 2…",
    "Найдена незавершённая очередь. Продолжить с видео {video} из {videos}?",
    "Причина: {reason}\n{advice}",
    "Локальная предобработка: {videos}, {raw_chars} → {compact_chars} (сжатие примерно {compression}%). Метаданные "
    "отделены: проигнорировано хэштегов {hashtags}, SEO/служебных строк {meta_lines}. OpenAI {model}: {input} + "
    "{output}.{cost}",
    "Ничего ещё не добавлено. ИИ намеренно отбросил {n} кандидатов, которые обычный переводчик должен обработать сам. "
    "Правило «НЕ ПЕРЕВОДИТЬ» буквально означает, что строка останется одинаковой во всех языках, поэтому оно подходит "
    "только для кодов, аббревиатур и неизменяемых брендов; локализуемые имена (Middle-earth, Isengard, Mordor, Minas "
    "Tirith) туда попадать не должны. Хэштеги, SEO-ключи и служебные блоки описаний для словаря не анализируются.",
    "Анализирую через {model}…",
    "Claude API: недоступная модель заменена {replacement}",
    "{reason} После проверки программа сама вернёт вас к запуску.",
    "Claude API не прошёл проверку: {error}",
    "Gemini не прошёл проверку: {error}",
    "Ключ не прошёл проверку: {error}",
    "Ключ работает, но не удалось сохранить его: {error}",
    "Gemini отвечает, но не удалось сохранить ключ: {error}",
    "✓ Claude API работает. Доступно моделей: {count}. Проверка: {model}. Окно закроется автоматически.",
    "Видео выбрано: {n}",
    "{title}: опубликовано {done}, уже было {already}, недоступно {unavailable}{excluded}{quality}{pending}{deferred}"
    "{unconfirmed}{not_reached}{cut_off}, ошибок {errors}{stopped}.",
    "{title}: создано {done}, уже было {already}, недоступно {unavailable}{excluded}{unconfirmed}{not_reached}{cut_off}, ошибок "
    "{errors}{stopped}.",
    "Удалить профиль «{name}» вместе с его сохранённым входом Google/YouTube?\n\nДругие профили и ваш обычный браузер не "
    "будут затронуты.",
    "Сбросить сохранённый вход Google/YouTube для профиля «{name}»?\n\nНастройки перевода профиля сохранятся. После этого "
    "откроется чистый служебный браузер для входа в другой аккаунт.",
    "Добавлено новых правил: {added}. Обновлено совпавших правил: {updated}.",
    "Текущий этап: {progress}",
    "Сейчас загружено: {n}",
    "Сейчас загружено: {n} · весь канал",
    "✓ Выбрано видео: {n}. Они пойдут в очередь в сохранённом порядке; при необходимости порядок можно изменить ниже.",
    "Продолжить очередь ({video}/{videos})",
    "Важные рынки ({n}):",
    "Большая аудитория ({n}):",
    "Рабочий SRT с компьютера: {file}; сегментов {cues}; UTF-8; длительность {seconds} с.",
    "Рабочий SRT с компьютера: {file}; сегментов {cues}; UTF-8; длительность {seconds} с. Предупреждений по таймкодам: "
    "{warnings}.",
    "Рабочий SRT из YouTube Studio: {file}; сегментов {cues}; UTF-8; длительность {seconds} с.",
    "Рабочий SRT из YouTube Studio: {file}; сегментов {cues}; UTF-8; длительность {seconds} с. Предупреждений по "
    "таймкодам: {warnings}.",
    "Импортировано {n} сегментов. Рабочая копия сохранена в UTF-8.",
    "Импортировано {n} сегментов. Рабочая копия сохранена в UTF-8.\n\nЕсть предупреждения по структуре: {warnings}. Они "
    "показаны в статусе и журнале.",
    "{name} ({code}) — {status}. {message}",
    "{phase} — {n}",
    "Маршрут перевода: {route}.",
    "Маршрут перевода: {route}. Claude API оплачивается на вашем аккаунте Anthropic отдельно от подписки Claude; другой "
    "платный провайдер автоматически не подключается.",
    "Выбранные видео ({n}) — рекомендуется",
    "Ошибка: {error}",
    "{error}\n\nДиагностика сохранена с заменой:\n{path}",
    "ошибка чтения: {error}",
    "Исключено из обеих очередей по списку совместимости: {n} строк. {names}",
    "Загрузить {n} сегментов в исходный язык текущего видео?\n\nЕсли субтитры в Studio уже существуют, программа их НЕ "
    "перезапишет.",
    "Claude API сегодня: {input} / {output}, оценка ≈ {cost} (цены Anthropic на {date}).",
};

// The line of the parallel pipeline: each of its counts is a counted phrase of its own.
const QString kPipeline = kComposedLines[kComposedLines.indexOf(QStringLiteral("Параллельный конвейер: реально применено {fields}; "
                                                                               "{ready}, {grace}; просрочили подготовку {missed}. "
                                                                               "YouTube Studio всё время работал одним безопасным "
                                                                               "потоком."))];

// One table serves all the lines: each template picks the names it uses, so a new placeholder in
// `kComposedLines` needs an entry here. The count `n` also fills `count`, `added` and `warnings`,
// while values such as `done` or `local` stay fixed. The plain strings must stay free of Cyrillic;
// a Russian value would show up in the other languages and look like a missing translation.
QVariantHash values_with(int n) {
    // Values that contain words are passed as `i18n::phrase` and not as finished strings, so they
    // are rendered in the language of the line around them, with their own plural form. With n =
    // 2, `ready` reads "2 языка были готовы" in Russian and "2 idiomas estaban listos" in Spanish.
    // A string composed beforehand would be fixed in one language.
    return {{"n", n},          {"place", "2/3"},       {"phase", "metadata"},    {"current", 2},
            {"total", 4},      {"name", "German"},     {"code", "de"},           {"status", "working"},
            {"message", ""},   {"position", "1/2"},    {"local", 1},             {"studio", 3},
            {"skipped", 7},    {"mode", "selected"},   {"deep", "False"},        {"subtitles", "True"},
            {"videos", 3},     {"candidates", 40},     {"suggestions", 2},       {"compression", 35},
            {"hashtags", 4},   {"meta_lines", 6},      {"model", "gpt-5.4-nano"}, {"protection", "AES-256-GCM"},
            {"phases", "Titles and descriptions — 2"},
            {"attempt", 1},    {"attempts", 2},        {"count", n},             {"summary", i18n::phrase("Title: neutral", {})},
            {"title", 14},     {"version", "0.8.74"},  {"source", "OPENAI_API_KEY"}, {"done", 1},
            {"all", 35},       {"step", 1},            {"steps", 3},             {"progress", "German (de) — working."},
            {"video", 2},      {"result", "Done."},    {"missed", 0},            {"channel", "UCabc"},
            {"shown", 40},     {"error", "net::ERR_FAILED"}, {"prefix", "sk-"},
            {"fields", i18n::phrase("{n} заранее подготовленных полей", {{"n", n}})},
            {"ready", i18n::phrase("{n} языков были готовы до очереди Studio", {{"n", n}})},
            {"grace", i18n::phrase("{n} успели в короткое окно ожидания", {{"n", n}})},
            {"reason", "net::ERR_FAILED"},
            {"advice", i18n::phrase("Что сделать: проверьте, что Google Chrome или Chromium установлен и открывается, закройте "
                                    "его окна с этим профилем и нажмите «Подключить YouTube» ещё раз. Подробности — в журнале "
                                    "и в отчёте диагностики.", {})},
            {"raw_chars", i18n::phrase("{n} символов исходного текста", {{"n", n == 1 ? QVariant(1) : QVariant("1,234,521")}})},
            {"compact_chars", i18n::phrase("{n} символов кандидатного пакета", {{"n", n}})},
            {"input", i18n::phrase("{n} входных", {{"n", n}})},
            {"output", i18n::phrase("{n} выходных токенов", {{"n", n}})},
            {"cost", i18n::phrase(" Стоимость этого AI-запроса ≈ {cost}. Локальный счётчик этой программы сегодня: {before} → "
                                  "{after}.", {{"cost", "$0.03"}, {"before", "$0.50"}, {"after", "$0.53"}})},
            {"replacement", "title: claude-old → claude-new (ru→en)"},
            {"already", 1},
            {"unavailable", 0},
            {"excluded", i18n::phrase(", исключено из автоматизации {n}", {{"n", n}})},
            {"quality", i18n::phrase(", не удалось качественно {n} (заблокировано качеством {n})", {{"n", n}})},
            {"not_reached", i18n::phrase(", не начато (запуск прерван) {n}", {{"n", n}})},
            {"cut_off", i18n::phrase(", прервано (браузер закрыт) {n}", {{"n", n}})},
            {"pending", i18n::phrase(", ожидает повторной публикации {n}", {{"n", n}})},
            {"deferred", i18n::phrase(", ждёт готовности Studio {n}", {{"n", n}})},
            {"unconfirmed", i18n::phrase(", не подтверждено Studio {n} (браузер закрыт до подтверждения)", {{"n", n}})},
            {"errors", 0},
            {"added", n},
            {"updated", 1},
            {"stopped", i18n::phrase(", остановлено пользователем {n}", {{"n", n}})},
            {"file", "Episode.srt"},
            {"cues", 3},
            {"seconds", "4.0"},
            {"warnings", n},
            {"route", "Titles: Google"},
            {"path", "/tmp/vorlenta/report.zip"},
            {"names", "Akkadian, Cebuano"},
            {"date", "2026-10-20"}};
}

// These constants pick a template by a piece of its text, so they don't depend on its position in
// the list. They must stay below `kComposedLines`, because globals of one source file are
// initialised in the order of their definition. If no line matches, `value(0)` gives an empty
// string instead of stopping, and the rows that use it then fail on their expected text.
const QString kDropped = kComposedLines.filter(QStringLiteral("ИИ намеренно отбросил {n}")).value(0);
// This line also tests a count given as text: for every n except 1, `raw_chars` is the string
// "1,234,521". Its plural form must come from the number behind the separators. It ends in 21, so
// Russian takes the singular "1,234,521 символ", while English says "1,234,521 source characters".
const QString kSummary = kComposedLines.filter(QStringLiteral("Локальная предобработка: {videos}")).value(0);
// Two templates contain this piece, and index 1 takes the second, the one with the structure
// warnings. Swapping them in the list would break the Russian and English rows for n = 1, which
// expect the warning after the blank line.
const QString kImported = kComposedLines.filter(QStringLiteral("Импортировано {n} сегментов")).value(1);
// The piece includes "опубликовано" because a second summary also starts with "{title}:" but goes
// on with "создано". The optional parts bring their own leading comma, so the template has none
// between `{unavailable}` and `{excluded}`. The part for `quality` uses its count twice, and both
// places must be filled: n = 2 gives "не удалось качественно 2 (заблокировано качеством 2)".
const QString kPublished = kComposedLines.filter(QStringLiteral("{title}: опубликовано {done}")).value(0);
// The count stands after a colon near the end and still governs its noun: "1 строка", "2 строки",
// "5 строк", "21 строка". The names that follow are a plain value and are the same in each
// language.
const QString kExcluded = kComposedLines.filter(QStringLiteral("по списку совместимости: {n} строк")).value(0);
// The count is the object of the verb here. The rows compare only the opening question, not the
// paragraph after the blank line.
const QString kUpload = kComposedLines.filter(QStringLiteral("Загрузить {n} сегментов")).value(0);
// The template itself has no `{n}`: both counts arrive inside `{input}` and `{output}`, so each
// needs a plural form of its own. That is why the test below replaces these two values for this
// line.
const QString kClaudeUsage = kComposedLines.filter(QStringLiteral("Claude API сегодня: {input} / {output}")).value(0);

// Looks for the block U+0400 to U+04FF, which holds the Russian alphabet including "Ё" (U+0401)
// and "ё" (U+0451). Checking single UTF-16 units is enough, since the block lies far below the
// surrogates. Signs such as "→", "≈" or "✓" are outside it and don't count, and an empty text
// gives false.
bool has_cyrillic(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x0400 && ch.unicode() <= 0x04FF; });
}

struct ComposedLines : ::testing::Test {
    // Runs before each test, so the translations are set up from the source tree before anything
    // is rendered. The global constants above are created earlier than this, which works because
    // they hold only raw templates and no rendered text.
    void SetUp() override { i18n::initialize(vorlenta::testing::source_path()); }
    // The interface language is shared by the whole process, and the plural test leaves it at
    // English. Without this reset, tests that run later in the same program would start in
    // English.
    void TearDown() override { i18n::set_language("ru"); }
};

// Renders each template 6 × 4 = 24 times. The checks are `EXPECT` and not `ASSERT`, so one run
// reports all the broken combinations, each with its language, count and rendered text.
TEST_F(ComposedLines, EveryLineIsFilledAndFreeOfRussianInEveryLanguage) {
    for (const QString& code : kLanguages) {
        // The four counts separate the plural rules. Russian uses one form for 1 and 21, another
        // for 2 and a third for 5. English treats 21 like 2, so a rule that looks only at the last
        // digit would be caught there.
        for (const int n : {1, 2, 5, 21}) {
            for (const QString& line : kComposedLines) {
                // The language is passed in explicitly, so the loop doesn't have to switch the
                // interface language for each round.
                const QString shown = i18n::trf_for(line, values_with(n), code);
                // Neither the templates nor the values contain a literal brace, so any brace left
                // over comes from a placeholder that wasn't filled. This also covers placeholders
                // inside nested phrases and names misspelt in a translation.
                EXPECT_FALSE(shown.contains(u'{') || shown.contains(u'}'))
                    << code.toStdString() << " " << n << ": " << shown.toStdString();
                if (code != "ru") {
                    // A template that came back in Russian for lack of a translation is caught
                    // here, and so is a nested phrase that was left in Russian inside an otherwise
                    // translated line.
                    EXPECT_FALSE(has_cyrillic(shown)) << code.toStdString() << " " << n << ": " << shown.toStdString();
                }
            }
        }
    }
}

// The count takes the form of its language; the Russian reading (the session log's line) takes the
// Russian form whatever the interface language is.
TEST_F(ComposedLines, TheCountTakesThePluralFormOfTheLanguage) {
    // Positions count from 0 over list entries, not over source lines, as adjacent string literals
    // form one entry. Inserting a template above entry 5 or 6 shifts both picks, here and in the
    // next line, and their rows then fail; the same goes for entry 2 at the end of this test.
    const QString subtitles = kComposedLines[5];
    const QString probe = kComposedLines[6];
    // Only the description's length is counted in words. The title's length stays a bare 14, so it
    // has no plural form to agree with. The template is spelled out here and must stay identical
    // to its entry in the list above.
    const QString kDomLine = QStringLiteral("Сведения прочитаны из DOM: title={title}, description={n} символов.");
    const QString kAnalyseTip = kComposedLines.filter(QStringLiteral("Рекомендуемый режим: проанализировать")).value(0);
    struct Case {
        const char* language;
        // This must remain a reference. The loop below recognises the summary and the usage line
        // by comparing addresses with `kSummary` and `kClaudeUsage`. With a copied `QString`
        // neither comparison would ever be true, and those lines would be rendered with the
        // general values.
        const QString& line;
        int n;
        const char* expected;  // a part of the line
    };
    // Each expected piece includes the words that must agree with the count, not just the number.
    // In Russian that goes beyond the noun: 1 gives "1 язык был готов" and 2 gives "2 языка были
    // готовы", and "который" changes to "которые" in the line about rejected candidates. For 21
    // Russian returns to the form of 1, while English, Spanish and German use the plural. The
    // Japanese rows expect the number with a counter word, as in "5 本".
    const Case cases[] = {
        {"ru", probe, 1, "после 1 подряд отсутствующей исходной дорожки Studio"},
        {"ru", probe, 2, "после 2 подряд отсутствующих исходных дорожек Studio"},
        {"ru", probe, 5, "после 5 подряд отсутствующих исходных дорожек Studio"},
        {"ru", probe, 21, "после 21 подряд отсутствующей исходной дорожки Studio"},
        {"ru", subtitles, 21, "учтены исходные субтитры: 21 видео (локально уже было: 1, скачано из Studio: 3)."},
        {"en", subtitles, 1, "included for 1 video (already local: 1,"},
        {"en", subtitles, 2, "included for 2 videos ("},
        {"en", subtitles, 21, "included for 21 videos ("},
        {"en", probe, 1, "after 1 missing Studio source track in a row"},
        {"en", probe, 5, "after 5 missing Studio source tracks in a row"},
        {"de", subtitles, 1, "für 1 Video ("},
        {"de", probe, 21, "nach 21 fehlenden Studio-Originalspuren in Folge"},
        {"es", subtitles, 1, "de 1 vídeo ("},
        {"es", subtitles, 21, "de 21 vídeos ("},
        {"pt-br", probe, 2, "após 2 faixas originais do Studio ausentes"},
        {"ja", subtitles, 5, "動画: 5 本"},
        {"ru", kDomLine, 1, "title=14, description=1 символ."},
        {"ru", kDomLine, 2, "description=2 символа."},
        {"ru", kDomLine, 5, "description=5 символов."},
        {"ru", kDomLine, 21, "description=21 символ."},
        {"en", kDomLine, 1, "description=1 character."},
        {"en", kDomLine, 21, "description=21 characters."},
        {"ru", kPipeline, 1, "реально применено 1 заранее подготовленное поле; 1 язык был готов до очереди Studio, 1 успел в "
                             "короткое окно ожидания; просрочили подготовку 0."},
        {"ru", kPipeline, 2, "реально применено 2 заранее подготовленных поля; 2 языка были готовы до очереди Studio, 2 успели"},
        {"ru", kPipeline, 5, "реально применено 5 заранее подготовленных полей; 5 языков были готовы до очереди Studio"},
        {"ru", kPipeline, 21, "реально применено 21 заранее подготовленное поле; 21 язык был готов до очереди Studio"},
        {"en", kPipeline, 1, "actually applied 1 field prepared in advance; 1 language was ready before its turn in Studio"},
        {"en", kPipeline, 21, "actually applied 21 fields prepared in advance; 21 languages were ready"},
        {"de", kPipeline, 1, "1 vorab vorbereitetes Feld; 1 Sprache war"},
        {"es", kPipeline, 2, "2 campos preparados de antemano; 2 idiomas estaban listos"},
        {"pt-br", kPipeline, 1, "1 campo preparado com antecedência; 1 idioma estava pronto"},
        {"ja", kPipeline, 5, "事前準備したフィールド 5 件"},
        {"ru", kAnalyseTip, 21, "проанализировать 21 выбранное похожее видео."},
        {"ru", kAnalyseTip, 3, "проанализировать 3 выбранных похожих видео."},
        {"en", kAnalyseTip, 2, "analyze 2 selected similar videos."},
        {"ru", kDropped, 1, "ИИ намеренно отбросил 1 кандидата, который обычный переводчик"},
        {"ru", kDropped, 2, "ИИ намеренно отбросил 2 кандидата, которые обычный переводчик"},
        {"ru", kDropped, 5, "ИИ намеренно отбросил 5 кандидатов, которые обычный переводчик"},
        {"ru", kDropped, 21, "ИИ намеренно отбросил 21 кандидата, который обычный переводчик"},
        {"en", kDropped, 1, "AI intentionally rejected 1 candidate that"},
        {"en", kDropped, 21, "AI intentionally rejected 21 candidates that"},
        {"de", kDropped, 1, "absichtlich 1 Kandidaten verworfen, den"},
        {"ru", kSummary, 1, "1 видео, 1 символ исходного текста → 1 символ кандидатного пакета"},
        {"ru", kSummary, 21, "1,234,521 символ исходного текста → 21 символ кандидатного пакета"},
        {"ru", kSummary, 2, "OpenAI gpt-5.4-nano: 2 входных + 2 выходных токена. Стоимость этого AI-запроса ≈ $0.03."},
        {"ru", kSummary, 1, "1 входной + 1 выходной токен."},
        {"en", kSummary, 1, "1 video, 1 source character → 1 candidate-package character"},
        {"en", kSummary, 21, "21 videos, 1,234,521 source characters"},
        {"de", kSummary, 1, "1 Video, 1 "},
        {"ja", kSummary, 5, "動画 5 本、"},
        {"ru", kImported, 1, "Импортирован 1 сегмент. Рабочая копия сохранена в UTF-8.\n\nЕсть предупреждения по структуре: 1."},
        {"ru", kImported, 2, "Импортировано 2 сегмента."},
        {"ru", kImported, 5, "Импортировано 5 сегментов."},
        {"ru", kImported, 21, "Импортирован 21 сегмент."},
        {"en", kImported, 1, "Imported 1 segment. Working copy saved in UTF-8.\n\nThere are structure warnings: 1."},
        {"en", kImported, 2, "Imported 2 segments."},
        {"de", kImported, 1, "1 Segment importiert."},
        {"es", kImported, 21, "Se importaron 21 segmentos."},
        {"en", kSummary, 5, "5 input + 5 output tokens. Estimated cost"},
        {"en", kPublished, 1, "14: published 1, already there 1, unavailable 0, excluded from automation 1"},
        {"ru", kPublished, 2, "14: опубликовано 1, уже было 1, недоступно 0, исключено из автоматизации 2, не удалось "
                              "качественно 2 (заблокировано качеством 2)"},
        {"ru", kExcluded, 1, "по списку совместимости: 1 строка. Akkadian, Cebuano"},
        {"ru", kExcluded, 2, "по списку совместимости: 2 строки. "},
        {"ru", kExcluded, 5, "по списку совместимости: 5 строк. "},
        {"ru", kExcluded, 21, "по списку совместимости: 21 строка. "},
        {"en", kExcluded, 1, "by the compatibility list: 1 row. Akkadian, Cebuano"},
        {"en", kExcluded, 21, "by the compatibility list: 21 rows. "},
        {"de", kExcluded, 2, "ausgeschlossen: 2 Zeilen. "},
        {"ru", kUpload, 1, "Загрузить 1 сегмент в исходный язык"},
        {"ru", kUpload, 2, "Загрузить 2 сегмента в исходный язык"},
        {"ru", kUpload, 5, "Загрузить 5 сегментов в исходный язык"},
        {"ru", kUpload, 21, "Загрузить 21 сегмент в исходный язык"},
        {"en", kUpload, 1, "Upload 1 segment to the source language"},
        {"en", kUpload, 2, "Upload 2 segments to the source language"},
        {"pt-br", kUpload, 21, "Enviar 21 segmentos para"},
        {"ru", kClaudeUsage, 1, "Claude API сегодня: 1 входной токен / 1 выходной токен, оценка ≈ "},
        {"ru", kClaudeUsage, 2, "Claude API сегодня: 2 входных токена / 2 выходных токена, оценка ≈ "},
        {"ru", kClaudeUsage, 5, "Claude API сегодня: 5 входных токенов / 5 выходных токенов, оценка ≈ "},
        {"ru", kClaudeUsage, 21, "Claude API сегодня: 21 входной токен / 21 выходной токен, оценка ≈ "},
        {"en", kClaudeUsage, 1, "Claude API today: 1 input token / 1 output token, estimate ≈ "},
        {"en", kClaudeUsage, 5, "Claude API today: 5 input tokens / 5 output tokens, estimate ≈ "},
        {"es", kClaudeUsage, 21, "Claude API hoy: 21 tokens de entrada / 21 tokens de salida, "},
    };
    for (const Case& c : cases) {
        // A fresh table for each row keeps the replacements made below from reaching the next one.
        QVariantHash values = values_with(c.n);
        // The summary's video count is a counted phrase of its own.
        if (&c.line == &kSummary) values["videos"] = i18n::phrase("{n} видео", {{"n", c.n}});
        // The usage line's token counts are counted phrases of their own.
        if (&c.line == &kClaudeUsage) {
            // The general `input` value has no noun, because the summary names the tokens once for
            // both counts: "2 входных + 2 выходных токена". The usage line separates the counts
            // with a slash, so each carries its noun: "2 входных токена / 2 выходных токена".
            values["input"] = i18n::phrase("{n} входных токенов", {{"n", c.n}});
            values["output"] = i18n::phrase("{n} выходных токенов", {{"n", c.n}});
        }
        const QString shown = i18n::trf_for(c.line, values, QString::fromLatin1(c.language));
        // The expected text holds Cyrillic, accented and Japanese characters, so it has to be read
        // as UTF-8; for the language codes, which are plain ASCII, Latin-1 is enough. The
        // comparison looks for a part of the line, so wording outside the expected piece can
        // change freely.
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.expected))) << c.language << " " << c.n << ": " << shown.toStdString();
    }
    // From here on the interface language matters: `trf` follows it, while `trf_for` takes its
    // language from the argument. The switch stays in force until `TearDown` restores Russian.
    i18n::set_language("en");
    // This is the one comparison of a whole line. The count stands after a colon, so "languages:
    // 1" is right without a singular form, and the phase is a plain string that appears exactly as
    // it was passed in.
    EXPECT_EQ(i18n::trf(kComposedLines[2], values_with(1)), "Unified queue: step 1/2 — metadata, languages: 1.");
    // Asks for Russian while the interface is English, with n = 1, where the two languages would
    // both choose a singular. The Russian words in the result show that the argument decides, not
    // the current setting.
    EXPECT_TRUE(i18n::trf_for(probe, values_with(1), "ru").contains("после 1 подряд отсутствующей исходной дорожки"));
}

}  // namespace
