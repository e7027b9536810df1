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
};

QVariantHash values_with(int n) {
    return {{"n", n},          {"place", "2/3"},       {"phase", "metadata"},    {"current", 2},
            {"total", 4},      {"name", "German"},     {"code", "de"},           {"status", "working"},
            {"message", ""},   {"position", "1/2"},    {"local", 1},             {"studio", 3},
            {"skipped", 7},    {"mode", "selected"},   {"deep", "False"},        {"subtitles", "True"},
            {"videos", 3},     {"candidates", 40},     {"suggestions", 2},       {"compression", 35},
            {"hashtags", 4},   {"meta_lines", 6},      {"model", "gpt-5.4-nano"}, {"protection", "AES-256-GCM"},
            {"phases", "Titles and descriptions — 2"}};
}

bool has_cyrillic(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x0400 && ch.unicode() <= 0x04FF; });
}

struct ComposedLines : ::testing::Test {
    void SetUp() override { i18n::initialize(vorlenta::testing::source_path()); }
    void TearDown() override { i18n::set_language("ru"); }
};

TEST_F(ComposedLines, EveryLineIsFilledAndFreeOfRussianInEveryLanguage) {
    for (const QString& code : kLanguages) {
        for (const int n : {1, 2, 5, 21}) {
            for (const QString& line : kComposedLines) {
                const QString shown = i18n::trf_for(line, values_with(n), code);
                EXPECT_FALSE(shown.contains(u'{') || shown.contains(u'}'))
                    << code.toStdString() << " " << n << ": " << shown.toStdString();
                if (code != "ru") {
                    EXPECT_FALSE(has_cyrillic(shown)) << code.toStdString() << " " << n << ": " << shown.toStdString();
                }
            }
        }
    }
}

// The count takes the form of its language; the Russian reading (the session log's line) takes the
// Russian form whatever the interface language is.
TEST_F(ComposedLines, TheCountTakesThePluralFormOfTheLanguage) {
    const QString subtitles = kComposedLines[5];
    const QString probe = kComposedLines[6];
    struct Case {
        const char* language;
        const QString& line;
        int n;
        const char* expected;  // a part of the line
    };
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
    };
    for (const Case& c : cases) {
        const QString shown = i18n::trf_for(c.line, values_with(c.n), QString::fromLatin1(c.language));
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.expected))) << c.language << " " << c.n << ": " << shown.toStdString();
    }
    i18n::set_language("en");
    EXPECT_EQ(i18n::trf(kComposedLines[2], values_with(1)), "Unified queue: step 1/2 — metadata, languages: 1.");
    EXPECT_TRUE(i18n::trf_for(probe, values_with(1), "ru").contains("после 1 подряд отсутствующей исходной дорожки"));
}

}  // namespace
