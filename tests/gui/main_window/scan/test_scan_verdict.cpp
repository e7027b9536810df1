// The verdict of one scan, from rows to fields: targets per phase, problems, counters, source
// language, the deferred metadata pass, and the texts written from them (count line, summary, log).

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/languages/language_exclusions.h"
#include "core/studio/record_values.h"
#include "gui/main_window/scan/scan_summary.h"
#include "gui/main_window/scan/scan_verdict.h"
#include "support/locale_fixture.h"
#include "support/qt_printers.h"

using namespace vorlenta;

namespace {

// Rows of a completely read catalog; each given row is laid over {"catalog_complete": true}.
Json scan(std::initializer_list<Json> rows) {
    Json out = Json::array();
    for (const Json& row : rows) {
        Json full{{"catalog_complete", true}};
        // The given members are written after the default, so a row may set catalog_complete
        // itself and override it.
        for (const auto& [key, value] : row.items()) full[key] = value;
        out.push_back(full);
    }
    return out;
}

QStringList codes_of(const Json& targets) {
    QStringList codes;
    // A target without a text code makes at() or get() throw, so a malformed target fails the test
    // instead of being skipped.
    for (const Json& target : targets) codes << QString::fromStdString(target.at("code").get<std::string>());
    return codes;
}

}  // namespace

TEST(ScanVerdict, EmptyOrMalformedScansAreNeverSafe) {
    // An empty list, a text, a null and an object all end alike: nothing is counted, and the
    // catalog is taken as unread, so the lack of targets can't be mistaken for finished work.
    for (const Json& rows : {Json::array(), Json("rows"), Json(nullptr), Json::object()}) {
        const ScanVerdict v = judge_scan_rows(rows);
        EXPECT_FALSE(v.safe()) << rows.dump();
        EXPECT_FALSE(v.catalog_complete);
        EXPECT_TRUE(v.missing_targets.empty() && v.missing_metadata_targets.empty() && v.deferred_metadata_targets.empty());
        EXPECT_EQ(v.source_language, "");
        EXPECT_FALSE(v.source_captions_pending);
        EXPECT_EQ(v.row_count, 0);
    }
}

TEST(ScanVerdict, SafetyFollowsCatalogUnresolvedAndConflicts) {
    // Three things make a scan unsafe on their own: a row without catalog_complete, a language
    // with no code that can be found, and a catalog conflict. An unavailable language is only
    // listed, and an excluded row isn't asked for its code. An entry that is no map counts as
    // unresolved under an empty label, so it can't vanish unnoticed.
    struct Case {
        const char* what;
        Json rows;
        bool safe;
        QStringList unresolved, unavailable, conflicts;
    } cases[] = {
        {"clean", scan({{{"code", "de"}, {"name", "German"}}}), true, {}, {}, {}},
        {"one row without catalog_complete",
         Json::array({Json{{"code", "de"}, {"catalog_complete", true}}, Json{{"code", "fr"}}}), false, {}, {}, {}},
        {"unknown name, no code", scan({{{"name", "Zzyzxian"}}, {{"code", "de"}}}), false, {"Zzyzxian"}, {}, {}},
        {"same row excluded", scan({{{"name", "Zzyzxian"}, {"translation_excluded", true}}}), true, {}, {}, {}},
        {"unavailable by label", scan({{{"code", "xx-legacy"}, {"automation_unavailable", true}}}), true, {}, {"xx-legacy"}, {}},
        {"conflict", scan({{{"code", "fr"}, {"name", "French"}, {"catalog_conflict", "  not in picker "}}}), false, {}, {},
         {"French: not in picker"}},
        {"a row that is not a map", Json::array({Json(7), Json{{"code", "de"}, {"catalog_complete", true}}}), false, {""}, {}, {}},
    };
    for (const Case& c : cases) {
        const ScanVerdict v = judge_scan_rows(c.rows);
        EXPECT_EQ(v.safe(), c.safe) << c.what;
        EXPECT_EQ(v.unresolved, c.unresolved) << c.what;
        EXPECT_EQ(v.unavailable, c.unavailable) << c.what;
        EXPECT_EQ(v.conflicts, c.conflicts) << c.what;
    }
}

TEST(ScanVerdict, TargetsPerPhaseInStudioOrderOncePerCode) {
    // Apart from pt_br, each row lacks a reason to be a target on at least one side: it is the
    // source, repeats a code, already has the side, is excluded or unavailable, or is in conflict.
    // Korean's title status is unknown, which removes it from the title targets but not from the
    // subtitle ones.
    const ScanVerdict v = judge_scan_rows(scan({
        {{"code", "en"}, {"name", "English"}, {"is_original", true}},
        {{"code", "pt_br"}, {"name", "Portuguese (Brazil)"}},
        {{"code", "PT-BR"}, {"name", "Second spelling"}},
        {{"code", "de"}, {"name", "German"}, {"captions_exists", true}},
        {{"code", "fr"}, {"name", "French"}, {"metadata_exists", true}},
        {{"code", "ar"}, {"name", "Arabic"}, {"caption_translation_excluded", true}},
        {{"code", "ko"}, {"name", "Korean"}, {"metadata_status_unknown", true}},
        {{"code", "it"}, {"name", "Italian"}, {"catalog_conflict", "x"}},
        {{"code", "nl"}, {"name", "Dutch"}, {"automation_unavailable", true}},
        {{"code", "hi"}, {"name", "Hindi"}, {"translation_excluded", true}},
        {{"name", "German"}, {"code", ""}, {"captions_exists", true}, {"source_language_code", "ru"}},
    }));
    EXPECT_EQ(codes_of(v.missing_targets), (QStringList{"pt-BR", "fr", "ko"}));
    // German has only subtitles and Arabic is excluded only from subtitles, so both still need a
    // title. The second German row adds nothing, since its name leads to a code that is already
    // listed.
    EXPECT_EQ(codes_of(v.missing_metadata_targets), (QStringList{"pt-BR", "de", "ar"}));
    // A target carries nothing but its code and name. The code is in its normalised spelling and
    // the name is from the first of the two rows that share it.
    EXPECT_EQ(v.missing_targets[0], (Json{{"code", "pt-BR"}, {"name", "Portuguese (Brazil)"}}));
    // The original row wins over source_language_code, and is neither a target nor ready.
    EXPECT_EQ(v.source_language, "en");
    EXPECT_EQ(v.captions_ready, 2);   // de, and the second German row, known by its name
    EXPECT_EQ(v.metadata_ready, 1);   // fr
    EXPECT_FALSE(v.safe());           // the conflict
}

// A target names the language as the row reads once trimmed and normalised, in valid UTF-8.
TEST(ScanVerdict, TargetsCarryTheTrimmedNameAndTheNormalisedCode) {
    const ScanVerdict v = judge_scan_rows(scan({
        {{"code", " de "}, {"name", "  Deutsch  "}},
        {{"code", "fr"}, {"name", "Français"}},
        {{"code", "es"}, {"name", std::string("Espa\xC3")}},
        {{"code", "pt_br"}, {"name", "Português"}},
    }));
    // A broken byte sequence: the name as the text helpers read it.
    const std::string broken = to_utf8(value_text(Json(std::string("Espa\xC3"))));
    // The expected name must itself be valid UTF-8, or the comparison below could succeed with two
    // equally broken texts.
    ASSERT_TRUE(is_valid_utf8(broken));
    EXPECT_EQ(v.missing_targets, (Json::array({Json{{"code", "de"}, {"name", "Deutsch"}}, Json{{"code", "fr"}, {"name", "Français"}},
                                               Json{{"code", "es"}, {"name", broken}},
                                               Json{{"code", "pt-BR"}, {"name", "Português"}}})));
    // No row has either side yet, so both phases must list the same four languages in the same
    // form.
    EXPECT_EQ(v.missing_metadata_targets, v.missing_targets);
}

TEST(ScanVerdict, ScanLevelCounts) {
    // Each row feeds several counters at once. French can be added but isn't present yet, so it
    // counts as addable and not as existing; Hindi and Urdu are excluded and count as neither.
    const ScanVerdict v = judge_scan_rows(scan({
        {{"code", "de"}},
        {{"code", "fr"}, {"row_present", false}, {"available_to_add", true}},
        {{"code", "hi"}, {"translation_excluded", true}, {"catalog_source", "table-only-legacy"}},
        {{"code", "ur"}, {"translation_excluded", true}, {"translation_exclusion_name", "Urdu (old)"}},
        {{"code", "ar"}, {"caption_translation_excluded", true}},
        {{"code", "fa"}, {"caption_translation_excluded", true}, {"captions_exists", true}},
        {{"code", "ko"}, {"metadata_status_unknown", true}, {"source_captions_pending", true}},
    }));
    EXPECT_EQ(v.row_count, 7);
    EXPECT_EQ(v.excluded_row_count, 2);
    // Hindi has no name of its own and is listed by its code, while Urdu is listed under its
    // translation_exclusion_name.
    EXPECT_EQ(v.excluded_names, (QStringList{"hi", "Urdu (old)"}));
    // Hindi's source is "table-only-legacy", so it counts as legacy and only Urdu counts as
    // excluded within the catalog.
    EXPECT_EQ(v.excluded_catalog_count, 1);
    EXPECT_EQ(v.legacy_count, 1);
    EXPECT_EQ(v.caption_excluded_row_count, 2);
    // Arabic and Persian are both excluded from subtitles, but Persian already has them, which
    // leaves Arabic alone as missing.
    EXPECT_EQ(v.caption_excluded_missing_count, 1);
    EXPECT_EQ(v.existing_count, 4);  // present and not excluded: de, ar, fa, ko
    EXPECT_EQ(v.addable_count, 1);
    EXPECT_EQ(v.metadata_status_unknown_count, 1);
    // Only the Korean row carries the flag; one row is enough to set it for the whole scan.
    EXPECT_TRUE(v.source_captions_pending);
}

// A hidden title-and-description status while Studio makes the source subtitles: the language waits
// for the second pass and is counted once, as to do, never also as ready.
TEST(ScanVerdict, DeferredMetadataIsCountedOnceAsToDo) {
    const Json hidden{{"metadata_status_unknown", true}, {"status_hidden_while_source_pending", true},
                      {"source_captions_pending", true}};
    // The row is taken by value and returned, so each call lays the three flags over its own copy
    // and the shared set stays as it is.
    auto with = [&hidden](Json extra) {
        for (const auto& [key, value] : hidden.items()) extra[key] = value;
        return extra;
    };
    // All rows but German are hidden, yet only Korean has to wait, and its second spelling adds
    // nothing. Vietnamese is the source and Thai is unavailable, so neither is counted at all.
    const ScanVerdict v = judge_scan_rows(scan({
        with({{"code", "ko"}, {"name", "Korean"}}),
        with({{"code", "KO"}, {"name", "Korean again"}}),
        with({{"code", "ja"}, {"metadata_exists", true}}),
        with({{"code", "zh-Hans"}, {"metadata_runtime_status", " Done "}}),
        with({{"code", "vi"}, {"is_original", true}}),
        with({{"code", "th"}, {"automation_unavailable", true}}),
        {{"code", "de"}},
    }));
    EXPECT_EQ(codes_of(v.deferred_metadata_targets), (QStringList{"ko"}));
    EXPECT_EQ(codes_of(v.missing_metadata_targets), (QStringList{"de"}));
    // ja (exists) and zh-Hans (done by the run while Studio hides it) are ready.
    EXPECT_EQ(v.metadata_ready, 2);
    // The four are two ready (ja, zh-Hans), one deferred (ko) and one missing (de). Counting a
    // deferred language as ready or missing too would make the total too high.
    EXPECT_EQ(v.metadata_localizable_total(), 4);
    // Without the scan's pending flag nothing is deferred.
    Json rows = scan({{{"code", "ko"}, {"metadata_status_unknown", true}, {"status_hidden_while_source_pending", true}}});
    EXPECT_TRUE(judge_scan_rows(rows).deferred_metadata_targets.empty());
}

// The chosen languages a run leaves out, per side: an excluded row with its reason (a subtitle-only
// exclusion on the subtitle side alone), a row Studio does not offer among the unavailable, unless
// Studio already holds that side, which counts as held on that side alone.
TEST(ScanVerdict, LanguagesLeftOutArePerSide) {
    // Vietnamese and Korean mirror each other: Studio holds one side of each, so each is held on
    // that side and unavailable on the other. The second Korean row repeats a code, and it must
    // not add an entry on either side.
    const ScanVerdict v = judge_scan_rows(scan({
        {{"code", "en"}, {"is_original", true}, {"automation_unavailable", true}},
        {{"code", "hi"}, {"translation_excluded", true}, {"translation_exclusion_reason", "old script"}},
        {{"code", "ar"}, {"caption_translation_excluded", true}},
        {{"code", "th"}, {"automation_unavailable", true}},
        {{"code", "vi"}, {"automation_unavailable", true}, {"captions_exists", true}},
        {{"code", "ko"}, {"automation_unavailable", true}, {"metadata_exists", true}},
        {{"code", "KO"}, {"automation_unavailable", true}},
        {{"code", "sw"}, {"automation_unavailable", true}},
        {{"code", "de"}},
    }));
    // Swahili is unavailable as well but was not chosen, so it may appear in none of the lists.
    const auto chosen = [](const QString& code) { return code != QLatin1String("sw"); };
    struct Side {
        bool captions;
        QStringList held;
        QStringList unavailable;
        QStringList excluded;
    };
    for (const Side& side : {Side{true, {"vi"}, {"th", "ko"}, {"hi", "ar"}}, Side{false, {"ko"}, {"th", "vi"}, {"hi"}}}) {
        SCOPED_TRACE(side.captions ? "subtitles" : "titles and descriptions");
        QStringList held;
        // The function adds to the lists it is given, so each side starts with new ones; otherwise
        // the subtitle results would show up among those for titles.
        LeftOutLanguages left_out;
        add_languages_left_out(v, side.captions, chosen, held, left_out);
        EXPECT_EQ(held, side.held);
        EXPECT_EQ(left_out.unavailable, side.unavailable);
        QStringList excluded;
        // The exclusions are an object from code to reason, in the order of the rows. Only the
        // codes are compared here.
        for (const auto& [code, reason] : left_out.excluded.items()) excluded << QString::fromStdString(code);
        EXPECT_EQ(excluded, side.excluded);
    }
}

// ----- Texts -----

TEST(ScanSummary, CountLineWithAndWithoutDeferredHint) {
    // French is done already: only German is still to localize.
    ScanVerdict v = judge_scan_rows(scan({{{"code", "de"}}, {{"code", "fr"}, {"metadata_exists", true}}}));
    // The number shown is passed in by the caller and the total comes from the verdict, so a
    // filtered table can read "1 of 2", as it does below.
    EXPECT_EQ(scan_count_line(v, 2),
              "Список языков: показано 2 из 2. К локализации метаданных: 1. Статусы обновляются прямо во время работы.");
    // Setting the list by hand changes only the deferred part: the work grows to 2, one missing
    // and one deferred, while the total stays at the 2 rows that were judged.
    v.deferred_metadata_targets = Json::array({Json{{"code", "ko"}, {"name", "Korean"}}});
    EXPECT_EQ(scan_count_line(v, 1), "Список языков: показано 1 из 2. К локализации метаданных: 2; отложено до появления "
                                     "строк Studio 1. Статусы обновляются прямо во время работы.");
}

TEST(ScanSummary, SummaryPiecesInOrder) {
    const Json hidden{{"metadata_status_unknown", true}, {"status_hidden_while_source_pending", true},
                      {"source_captions_pending", true}};
    Json rows = scan({{{"code", "de"}, {"name", "German"}}, {{"code", "fr"}, {"name", "French"}}, {{"code", "es"}, {"name", "Spanish"}}});
    // Two hidden rows join three plain ones, which gives the split of 5 titles into 3 at once and
    // 2 later that the summary has to spell out.
    for (const char* code : {"ko", "ja"}) {
        Json row = hidden;
        row["code"] = code;
        row["catalog_complete"] = true;
        rows.push_back(row);
    }
    const ScanVerdict v = judge_scan_rows(rows);
    const QString text = scan_summary_text(v, false);
    // None of the rows is excluded, so 33 and 31 are not counted from them, while the zeros in the
    // brackets after them are. The text is compared as one piece because the order of its parts
    // matters too.
    EXPECT_TRUE(text.startsWith("Уже добавлено языков: 5; статус временно скрыт ещё у 2; сейчас можно добавить: 0; "
                                "отложено до появления строк Studio: 2; всего к локализации метаданных: 5; в каталоге Studio: 5; "
                                "распознано кодов: 5. Субтитры готовы: 0; требуется: 5. Заголовок/описание готовы: 0; "
                                "требуется: 5 (3 сразу, 2 автоматически после появления строк Studio). Исключено из всей "
                                "автоматизации: 33 (найдено строк: 0, в каталоге: 0). Только субтитры исключены: 31 "
                                "(найдено строк: 0, без субтитров: 0). Не распознано: 0."))
        << text.toStdString();
    EXPECT_TRUE(text.contains(" YouTube сейчас создаёт исходные автоматические субтитры."));
    EXPECT_TRUE(text.contains(" Для 2 языков YouTube временно скрывает строки метаданных."));
    EXPECT_FALSE(text.contains("Умный маршрут"));

    // With a single plain row the brackets hold only "1 сразу", since no part is written for
    // deferred rows when there are none. The flag passed as true adds the closing sentence about
    // the route, which the summary above must not have.
    const QString plain = scan_summary_text(judge_scan_rows(scan({{{"code", "de"}, {"name", "German"}}})), true);
    EXPECT_TRUE(plain.contains("(1 сразу). Исключено из всей автоматизации: ")) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(" Умный маршрут метаданных: Premium=1, массовые=0, Google=0.")) << plain.toStdString();
}

TEST(ScanSummary, ClosingSentencesAndLogLinesByCase) {
    // An empty list of work can mean three things, and each gets its own closing sentence and log
    // line: all is published, the catalog was not read, or a language is unknown. Only the first
    // is logged as information; the other two are warnings, because no work was found without
    // proof that none is left.
    struct Case {
        const char* what;
        Json rows;
        QString summary_end;
        QString verdict_line;  // the log line before the closing scan line, "" for none
        LogLevel level;
    } cases[] = {
        {"all published", scan({{{"code", "de"}, {"captions_exists", true}, {"metadata_exists", true}}}),
         " Для этого видео все доступные локализации уже опубликованы — запускать нечего.",
         "Для выбранного видео недостающих локализаций нет: общая кнопка отключена правильно.", LogLevel::Info},
        {"catalog not read", Json::array({Json{{"code", "de"}, {"captions_exists", true}, {"metadata_exists", true}}}),
         " Полный каталог «Добавить перевод» прочитать и сверить не удалось. Нельзя считать видео полностью переведённым, "
         "пока полный каталог языков не будет прочитан.",
         "Полный каталог языков не прочитан, поэтому отсутствие работы пока не подтверждено.", LogLevel::Warning},
        {"unknown language", scan({{{"name", "Zzyzxian"}}}),
         " Очередь не запускается, пока неизвестные языки не будут безопасно сопоставлены.",
         "Не удалось сопоставить коды для языков: Zzyzxian", LogLevel::Warning},
        {"work to do", scan({{{"code", "de"}, {"name", "German"}}}), "Не распознано: 0.", "", LogLevel::Info},
    };
    for (const Case& c : cases) {
        const ScanVerdict v = judge_scan_rows(c.rows);
        const QString summary = scan_summary_text(v, false);
        EXPECT_TRUE(summary.endsWith(c.summary_end)) << c.what << ": " << summary.toStdString();
        const std::vector<ScanLogLine> lines = scan_log_lines(v);
        ASSERT_FALSE(lines.empty());
        if (c.verdict_line.isEmpty()) {
            // The size is tested first because the line before the last is read by index, and
            // size() - 2 would wrap around for a list with a single line.
            EXPECT_FALSE(lines.size() >= 2 && lines[lines.size() - 2].text.startsWith("Для выбранного")) << c.what;
        } else {
            ASSERT_GE(lines.size(), 2u) << c.what;
            EXPECT_EQ(lines[lines.size() - 2], (ScanLogLine{c.verdict_line, c.level})) << c.what;
        }
    }
}

TEST(ScanSummary, LogLinesNameFirstTargetsAndCapLists) {
    // The exclusion line's count takes its Russian form from the delivered tables.
    vorlenta::testing::use_delivered_tables();
    // German needs both sides, French needs only a title, and Italian is in conflict. The conflict
    // puts a warning between the first targets and the closing line.
    Json rows = scan({{{"code", "de"}, {"name", "German"}}, {{"code", "fr"}, {"name", "French"}, {"captions_exists", true}},
                      {{"code", "it"}, {"name", "Italian"}, {"catalog_conflict", "gone"}}});
    // Builds one ordinary German row followed by the given number of excluded ones, named X0, X1
    // and so on. They have no code, so the line can list them only by name.
    const auto excluded_rows = [](int count) {
        Json rows = scan({{{"code", "de"}}});
        for (int i = 0; i < count; ++i) {
            rows.push_back(Json{{"catalog_complete", true}, {"translation_excluded", true}, {"name", "X" + std::to_string(i)}});
        }
        return rows;
    };
    const std::vector<ScanLogLine> lines = scan_log_lines(judge_scan_rows(rows));
    // The lines are read by index below, so the test stops here if their number differs.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "Первая цель метаданных по порядку Studio: German (de).");
    EXPECT_EQ(lines[1].text, "Первая цель субтитров по порядку Studio: German (de).");
    EXPECT_EQ(lines[2], (ScanLogLine{"Расхождение таблицы и каталога Studio: Italian: gone", LogLevel::Warning}));
    // Italian still counts as existing but is no target because of its conflict. That leaves
    // German for subtitles, and German and French for titles, both of them direct. No row names a
    // source language, so "auto" is written.
    EXPECT_EQ(lines[3].text, "Сканирование завершено: total=3, existing=3, addable=0, excluded=0, catalog_complete=True, "
                             "captions_missing=1, metadata_missing=2 (direct=2, deferred=0), metadata_ready=0, "
                             "source_language=auto.");
    // The line as the session log records it.
    const auto exclusion_line = [](const std::vector<ScanLogLine>& all) {
        // A log line keeps its text and its values apart, and the count is put in only when the
        // line is rendered for a language. If there is no such line the result is empty, and the
        // checks below fail on it.
        for (const ScanLogLine& line : all) {
            if (line.text.startsWith("Исключено из обеих очередей")) return i18n::trf_for(line.text, line.values, "ru");
        }
        return QString();
    };
    // At most 20 names are listed. With 25 rows the list stops at X19 and an ellipsis marks the
    // rest, while exactly 20 rows end at X19 without one.
    const QString twenty_five = exclusion_line(scan_log_lines(judge_scan_rows(excluded_rows(25))));
    EXPECT_TRUE(twenty_five.startsWith("Исключено из обеих очередей по списку совместимости: 25 строк. X0, X1"))
        << twenty_five.toStdString();
    EXPECT_TRUE(twenty_five.endsWith("X19…")) << twenty_five.toStdString();
    const QString twenty = exclusion_line(scan_log_lines(judge_scan_rows(excluded_rows(20))));
    EXPECT_TRUE(twenty.endsWith("X18, X19")) << twenty.toStdString();
    // The count takes its plural form.
    for (const auto& [rows, counted] : {std::pair{1, "1 строка. X0"}, {2, "2 строки. X0"}, {5, "5 строк. X0"}, {21, "21 строка. X0"}}) {
        const QString line = exclusion_line(scan_log_lines(judge_scan_rows(excluded_rows(rows))));
        EXPECT_TRUE(line.startsWith(QStringLiteral("Исключено из обеих очередей по списку совместимости: ") + QString::fromUtf8(counted)))
            << line.toStdString();
    }
}
