#include <gtest/gtest.h>

#include "core/base/disk_full.h"
#include "core/base/json_text.h"
#include "core/browser/browser_worker.h"
#include "core/runs/not_reached.h"
#include "core/runs/run_summary.h"
#include "core/runs/unconfirmed_publication.h"
#include "support/locale_fixture.h"

namespace vorlenta {
namespace {

AutomationPhasePlan plan_of(const char* phase, int targets) {
    std::vector<LanguageTarget> list;
    for (int i = 0; i < targets; ++i) list.push_back({QStringLiteral("l%1").arg(i), QStringLiteral("L%1").arg(i)});
    return AutomationPhasePlan(QString::fromUtf8(phase), phase_label(QString::fromUtf8(phase)), list);
}

Json result(const char* phase, Json buckets = Json::object()) {
    buckets["phase"] = phase;
    return buckets;
}

struct SummaryCase {
    const char* name;
    AutomationPlan plan;
    Json results;
    bool cancelled;
    QStringList lines;
    bool failures;
};

TEST(RunSummary, LinesInOrderFailureVerdictAndForms) {
    testing::use_delivered_tables();
    const AutomationPlan metadata_then_captions{plan_of("metadata", 5), plan_of("subtitles", 2)};
    const AutomationPlan full{plan_of("metadata", 3), plan_of("subtitles", 2), plan_of("metadata_catchup", 2),
                              plan_of("metadata_final_retry", 1), plan_of("subtitles_final_retry", 1)};
    const std::vector<SummaryCase> cases{
        {"stopped before any result", metadata_then_captions, Json::object(), true,
         {"Общий процесс остановлен пользователем.", "Не запущены этапы: Заголовки и описания, Субтитры."}, false},
        {"titles only, completed", {plan_of("metadata", 2)},
         Json{{"metadata", result("metadata", Json{{"done", {"de", "fr"}}})}}, false,
         {"Общий процесс локализации завершён.",
          "Заголовки и описания: опубликовано 2, уже было 0, недоступно 0, ошибок 0."},
         false},
        {"stopped in the first phase", metadata_then_captions,
         Json{{"metadata", result("metadata", Json{{"done", {"de", "fr"}}, {"stopped", {"a", "b", "c"}}})}}, true,
         {"Общий процесс остановлен пользователем.",
          "Заголовки и описания: опубликовано 2, уже было 0, недоступно 0, ошибок 0, остановлено пользователем 3.",
          "Не запущены этапы: Субтитры."},
         false},
        {"all five passes, lines in order", full,
         Json{{"metadata", result("metadata", Json{{"failed", {{"de", "boom"}}}, {"done", {"fr"}}})},
              {"subtitles", result("subtitles", Json{{"unavailable", {"ja"}}})},
              {"metadata_catchup", result("metadata_catchup")},  // only empty buckets: still its line, 0
              {"metadata_final_retry", result("metadata_final_retry", Json{{"done", {"de"}}})},
              {"subtitles_final_retry", result("subtitles_final_retry", Json{{"done", {"ja"}}})}},
         false,
         {"Общий процесс локализации завершён.",
          "Заголовки и описания: опубликовано 2, уже было 0, недоступно 0, ошибок 0.",
          "Отложенный второй проход метаданных: обработано 0 языков после появления строк YouTube Studio.",
          "Финальная повторная попытка метаданных: обработан 1 незакрытый язык.",
          "Субтитры: создано 1, уже было 0, недоступно 0, ошибок 0.",
          "Финальная повторная попытка субтитров: обработан 1 незакрытый язык."},
         false},
        {"one caption language unavailable", {plan_of("subtitles", 2)},
         Json{{"subtitles", result("subtitles", Json{{"done", {"de"}}, {"unavailable", {"ja"}}})}}, false,
         {"Общий процесс локализации завершён.", "Субтитры: создано 1, уже было 0, недоступно 1, ошибок 0."}, true},
        // The loss is the first line, in place of the end's, and the phases it left unstarted are named.
        {"the service browser lost in the first phase", metadata_then_captions,
         Json{{"metadata", result("metadata", Json{{"done", {"de"}}, {"failed", {{"fr", to_utf8(browser::BROWSER_GONE_STEP_TEXT)}}}})}},
         false,
         {"Общий процесс прерван: служебный браузер закрыт или неожиданно остановился.",
          "Заголовки и описания: опубликовано 1, уже было 0, недоступно 0, ошибок 1.", "Не запущены этапы: Субтитры."},
         true},
        {"a result filed under no plan phase is left out", {plan_of("metadata", 1)},
         Json{{"subtitles", result("subtitles", Json{{"failed", {{"de", "x"}}}})}}, false,
         {"Общий процесс локализации завершён."}, false},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunSummary summary = build_run_summary(c.plan, c.results, c.cancelled);
        EXPECT_EQ(summary.source_lines(), c.lines);
        EXPECT_EQ(summary.has_failures, c.failures);
        EXPECT_EQ(summary.text(), c.lines.join('\n'));
        EXPECT_EQ(summary.one_line(), c.lines.join(' '));
        EXPECT_EQ(summary.log_line(), c.lines.join(QStringLiteral(" | ")));
    }
}

// A phase that lost the service browser files its language with the loss, or as not confirmed when
// a click was under way, and the ones after it as not reached: any of the three tells the loss, the
// summary's first line says so; a full disk's not reached and an error do not.
TEST(RunSummary, EveryTextOfALostBrowserTellsTheLoss) {
    testing::use_delivered_tables();
    struct Case {
        QString filed;
        bool lost;
    };
    const Case cases[] = {{browser::BROWSER_GONE_STEP_TEXT, true},
                          {browser::BROWSER_GONE_UNCONFIRMED_TEXT, true},
                          {BROWSER_GONE_NOT_REACHED_TEXT, true},
                          {DISK_FULL_NOT_REACHED_TEXT, false},
                          {QStringLiteral("boom"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filed.toStdString());
        const Json phase = result("subtitles", Json{{"done", {"de"}}, {"failed", {{"fr", to_utf8(c.filed)}}}});
        EXPECT_EQ(lost_its_browser(phase), c.lost);
        const RunSummary summary = build_run_summary({plan_of("subtitles", 2)}, Json{{"subtitles", phase}}, false);
        ASSERT_FALSE(summary.source_lines().isEmpty());
        EXPECT_EQ(summary.source_lines().front() ==
                      QStringLiteral("Общий процесс прерван: служебный браузер закрыт или неожиданно остановился."),
                  c.lost);
    }
}

// Languages Studio held before the run count as already there, once each, unless a result of their
// side names them; a side with nothing to do but held languages still has its line.
TEST(RunSummary, HeldLanguagesCountAsAlreadyThere) {
    testing::use_delivered_tables();
    const AutomationPlan plan{plan_of("subtitles", 1)};
    const Json results{{"subtitles", result("subtitles", Json{{"done", {"de"}}, {"already", {"it"}}})}};
    const RunSummary summary = build_run_summary(plan, results, false, HeldLanguages{{"fr", "ja"}, {"fr", "DE", "it", "pt"}});
    EXPECT_EQ(summary.source_lines(), (QStringList{"Общий процесс локализации завершён.",
                                          "Заголовки и описания: опубликовано 0, уже было 2, недоступно 0, ошибок 0.",
                                          "Субтитры: создано 1, уже было 3, недоступно 0, ошибок 0."}));
    EXPECT_EQ(summary.caption_result["already"], Json::array({"it", "fr", "pt"}));
    EXPECT_FALSE(summary.has_failures);
    // Nothing held: no line for a side without a result.
    EXPECT_EQ(build_run_summary(plan, results, false).lines.size(), 2);
}

TEST(RunSummary, StoppedRunWithFailuresIsStillOneWithFailures) {
    // The verdict itself ignores the stop; the window picks the icon from both.
    const RunSummary summary = build_run_summary(
        {plan_of("metadata", 2)}, Json{{"metadata", result("metadata", Json{{"quality_blocked", {{"de", "r"}}}})}}, true);
    EXPECT_TRUE(summary.has_failures);
    EXPECT_EQ(summary.metadata_result.value("phase", ""), "metadata");
    EXPECT_TRUE(summary.caption_result.empty());
}

TEST(RunSummary, ProcessedCountsTakeListsByItemsMapsByKeysAndIgnoreOtherValues) {
    const Json result{{"done", {"a", "b"}},        {"already", {"c"}},       {"unavailable", "not a list"},
                      {"failed", {{"d", "x"}}},    {"stopped", Json::array()}, {"quality_blocked", {{"e", "q"}}},
                      {"studio_deferred", {{"f", "s"}}}, {"publication_retry_pending", 7}};
    EXPECT_EQ(metadata_processed_count(result), 6);
    EXPECT_EQ(caption_processed_count(result), 4);
    EXPECT_EQ(metadata_processed_count(Json("text")), 0);
}

// Languages the run was never given (Studio does not offer them, or they are excluded) are in the
// summary under "unavailable" and "excluded" with their reason, once each, in the first phase's own
// line as in the run's; they alone make no run one with failures, and a retry never takes them.
TEST(RunSummary, LanguagesLeftOutOfTheRunAreNamedWithTheirReason) {
    testing::use_delivered_tables();
    const AutomationPlan plan{plan_of("metadata", 1), plan_of("metadata_final_retry", 1)};
    HeldLanguages held{{"fr"}, {}};
    held.metadata_left_out = {{"ceb", "CEB"}, Json{{"akk", "excluded reason"}, {"fr", "named elsewhere"}}};
    const Json first = with_held_languages(result("metadata", Json{{"done", {"de"}}}), plan, held);
    EXPECT_EQ(first["unavailable"], Json::array({"ceb"}));
    EXPECT_EQ(first["excluded"], (Json{{"akk", "excluded reason"}}));
    EXPECT_EQ(phase_result_text(first),
              "Заголовки и описания: опубликовано 1, уже было 1, недоступно 1, исключено из автоматизации 1, ошибок 0.");
    EXPECT_EQ(with_held_languages(result("metadata_final_retry"), plan, held), result("metadata_final_retry"));

    const Json results{{"metadata", first}, {"metadata_final_retry", result("metadata_final_retry", Json{{"done", {"x"}}})}};
    const RunSummary summary = build_run_summary(plan, results, false, held);
    EXPECT_EQ(summary.source_lines()[1],
              "Заголовки и описания: опубликовано 2, уже было 1, недоступно 1, исключено из автоматизации 1, ошибок 0.");
    EXPECT_EQ(summary.metadata_result["excluded"], (Json{{"akk", "excluded reason"}}));
    EXPECT_FALSE(summary.has_failures);
    const Json retryable = without_left_out(summary.metadata_result, held.metadata_left_out);
    EXPECT_EQ(retryable["unavailable"], Json::array());
    EXPECT_EQ(retryable["excluded"], Json::object());
    EXPECT_EQ(retryable["done"], summary.metadata_result["done"]);

    // A side whose every chosen language was left out still has its line.
    HeldLanguages captions_only;
    captions_only.captions_left_out = {{}, Json{{"de", "caption reason"}}};
    EXPECT_EQ(build_run_summary(plan, Json{{"metadata", result("metadata", Json{{"done", {"de"}}})}}, false, captions_only).source_lines().last(),
              "Субтитры: создано 0, уже было 0, недоступно 0, исключено из автоматизации 1, ошибок 0.");
}

// A counted line takes the form of its count in the language it is read in, Russian included, and
// the phases a stop left unstarted are listed with that language's own separator.
TEST(RunSummary, CountedLinesAndListsTakeTheFormsOfTheLanguageShown) {
    testing::use_delivered_tables();
    const AutomationPlan plan{plan_of("metadata", 1), plan_of("metadata_catchup", 1), plan_of("metadata_final_retry", 1),
                              plan_of("subtitles", 1), plan_of("subtitles_final_retry", 1)};
    const auto summary_of = [&plan](int count) {
        Json languages = Json::array();
        for (int i = 0; i < count; ++i) languages.push_back("l" + std::to_string(i));
        return build_run_summary(plan,
                                 Json{{"metadata", result("metadata")},
                                      {"metadata_catchup", result("metadata_catchup", Json{{"done", languages}})},
                                      {"metadata_final_retry", result("metadata_final_retry", Json{{"already", languages}})}},
                                 true);
    };
    const struct {
        const char* language;
        int count;
        const char* catchup;
        const char* retry;
        const char* unstarted;
    } cases[] = {
        {"ru", 1, "Отложенный второй проход метаданных: обработан 1 язык после появления строк YouTube Studio.",
         "Финальная повторная попытка метаданных: обработан 1 незакрытый язык.",
         "Не запущены этапы: Субтитры, Субтитры — финальная повторная попытка."},
        {"ru", 3, "Отложенный второй проход метаданных: обработано 3 языка после появления строк YouTube Studio.",
         "Финальная повторная попытка метаданных: обработано 3 незакрытых языка.",
         "Не запущены этапы: Субтитры, Субтитры — финальная повторная попытка."},
        {"ru", 5, "Отложенный второй проход метаданных: обработано 5 языков после появления строк YouTube Studio.",
         "Финальная повторная попытка метаданных: обработано 5 незакрытых языков.",
         "Не запущены этапы: Субтитры, Субтитры — финальная повторная попытка."},
        {"en", 1, "Deferred second metadata pass: processed 1 language after YouTube Studio rows appeared.",
         "Final metadata retry: processed 1 unfinished language.", "Stages not started: Subtitles, Subtitles — final retry."},
        {"en", 2, "Deferred second metadata pass: processed 2 languages after YouTube Studio rows appeared.",
         "Final metadata retry: processed 2 unfinished languages.", "Stages not started: Subtitles, Subtitles — final retry."},
        {"ja", 1, "保留していたメタデータの 2 回目のパス: YouTube Studio の行が表示された後に 1 言語を処理しました。",
         "メタデータの最終再試行: 未完了の 1 言語を処理しました。", "開始されなかったステージ: 字幕、字幕 — 最終再試行。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        i18n::set_language(QString::fromLatin1(c.language));
        const QStringList lines = summary_of(c.count).shown(QStringLiteral("\n")).split(u'\n');
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[2], QString::fromUtf8(c.catchup));
        EXPECT_EQ(lines[3], QString::fromUtf8(c.retry));
        EXPECT_EQ(lines[4], QString::fromUtf8(c.unstarted));
    }
    i18n::set_language(QStringLiteral("ru"));
    // The session log's form is Russian whatever the interface shows.
    i18n::set_language(QStringLiteral("en"));
    EXPECT_EQ(summary_of(1).source_lines()[3], QStringLiteral("Финальная повторная попытка метаданных: обработан 1 незакрытый язык."));
    i18n::set_language(QStringLiteral("ru"));
}

// A run ended by a full disk opens its summary with the disk's own text, in the interface language,
// and names the phases it did not reach; a folder name with braces is shown as it is.
TEST(RunSummary, AFullDiskOpensTheSummaryWithItsFolderAsItIs) {
    testing::use_delivered_tables();
    const QString folder = QStringLiteral("/data/{{kanal}} {ton}");
    const AutomationPlan plan{plan_of("metadata", 2), plan_of("subtitles", 1)};
    const Json results{{"metadata", result("metadata", Json{{"done", {"de"}}, {"disk_full", to_utf8(disk_full_text(folder + "/x.json"))}})}};
    const RunSummary summary = build_run_summary(plan, results, false);
    EXPECT_EQ(summary.source_lines().value(0), disk_full_text(folder + "/x.json"));
    EXPECT_EQ(summary.source_lines().value(2), QStringLiteral("Не запущены этапы: Субтитры."));
    i18n::set_language(QStringLiteral("en"));
    const QStringList shown = summary.shown(QStringLiteral("\n")).split(u'\n');
    i18n::set_language(QStringLiteral("ru"));
    EXPECT_TRUE(shown.value(0).startsWith(QStringLiteral("There is no space left on the disk")));
    EXPECT_TRUE(shown.value(0).contains(folder + QLatin1Char('.'))) << shown.value(0).toStdString();
}

// The read after the browser's return corrects only the languages filed as not confirmed after the
// browser's close, in the metadata phase that filed them: done moves them to "done", cut off files them
// with the cut-off text (no error, as the run told them), and an unread one, or one filed otherwise, is
// left as it was.
TEST(RunSummary, TheReadAfterTheBrowsersReturnCorrectsOnlyTheUnconfirmedLanguages) {
    testing::use_delivered_tables();
    const Json unconfirmed = to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT);
    const Json gone = to_utf8(browser::BROWSER_GONE_STEP_TEXT);
    const AutomationPlan plan{plan_of("metadata", 4), plan_of("subtitles", 1)};
    const Json filed{{"metadata", result("metadata", Json{{"done", {"it"}},
                                                         {"failed", {{"de", unconfirmed}, {"es", unconfirmed}, {"pt", unconfirmed}, {"fr", gone}}}})},
                     {"subtitles", result("subtitles", Json{{"failed", {{"de", unconfirmed}}}})}};
    const auto read = [](std::initializer_list<std::pair<const char*, const char*>> statuses) {
        Json languages = Json::array();
        for (const auto& [code, status] : statuses) languages.push_back(Json{{"code", code}, {"status", status}});
        return Json{{"video_id", "v"}, {"languages", languages}};
    };
    Json results = filed;
    const auto changed =
        apply_rows_read(results, read({{"de", "done"}, {"es", "cut_off"}, {"pt", "unconfirmed"}, {"fr", "done"}, {"it", "cut_off"}}));
    EXPECT_EQ(changed, (std::vector<std::pair<QString, QString>>{{QStringLiteral("de"), QStringLiteral("done")},
                                                                  {QStringLiteral("es"), QStringLiteral("cut_off")}}));
    EXPECT_EQ(results["metadata"]["done"], (Json{"it", "de"}));
    EXPECT_EQ(results["metadata"]["failed"], (Json{{"es", to_utf8(BROWSER_GONE_CUT_OFF_TEXT)}, {"pt", unconfirmed}, {"fr", gone}}));
    EXPECT_EQ(results["subtitles"], filed["subtitles"]) << "a caption phase is no metadata row";
    const RunSummary summary = build_run_summary(plan, results, false);
    EXPECT_EQ(summary.source_lines().value(1),
              QStringLiteral("Заголовки и описания: опубликовано 2, уже было 0, недоступно 0, не подтверждено Studio 1 "
                             "(браузер закрыт до подтверждения), прервано (браузер закрыт) 1, ошибок 1."));

    Json untouched = filed;
    EXPECT_TRUE(apply_rows_read(untouched, read({{"pt", "unconfirmed"}})).empty());
    EXPECT_TRUE(apply_rows_read(untouched, Json::object()).empty());
    EXPECT_EQ(untouched, filed);

    // A stopped run's: its line counts the stop's languages apart from a close's, and the read moves
    // them to "done" or "stopped".
    const Json at_stop = to_utf8(STOP_UNCONFIRMED_TEXT);
    Json stopped{{"metadata", result("metadata", Json{{"done", {"it"}}, {"failed", {{"de", at_stop}, {"es", at_stop}}}})}};
    EXPECT_EQ(build_run_summary(plan, stopped, true).source_lines().value(1),
              QStringLiteral("Заголовки и описания: опубликовано 1, уже было 0, недоступно 0, не подтверждено Studio 2 "
                             "(запуск остановлен до подтверждения), ошибок 0."));
    EXPECT_EQ(apply_rows_read(stopped, read({{"de", "done"}, {"es", "stopped"}})).size(), 2u);
    EXPECT_EQ(build_run_summary(plan, stopped, true).source_lines().value(1),
              QStringLiteral("Заголовки и описания: опубликовано 2, уже было 0, недоступно 0, ошибок 0, остановлено пользователем 1."));
}

}  // namespace
}  // namespace vorlenta
