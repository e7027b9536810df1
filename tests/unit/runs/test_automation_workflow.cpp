// Phase plans, the final retry, user stops, live status cells and the merging and wording of phase
// results.

#include <gtest/gtest.h>

#include <tuple>

#include "core/browser/browser_worker.h"

#include "core/i18n/i18n.h"
#include "core/languages/language_exclusions.h"
#include "core/runs/automation_workflow.h"
#include "core/studio/captions/caption_publish.h"
#include "support/qt_printers.h"

namespace vorlenta {
namespace {

// A null name leaves the key out altogether, while an empty string stores an empty name. The tests
// need both forms, because each has to end up with the code as its name.
Json target(const char* code, const char* name = nullptr) {
    Json item{{"code", code}};
    if (name != nullptr) item["name"] = name;
    return item;
}

// The codes keep the plan's order, so a comparison with the result checks the order of the
// languages as well as which ones are there.
QStringList codes_of(const AutomationPhasePlan& plan) {
    QStringList codes;
    for (const LanguageTarget& t : plan.targets()) codes.append(t.code);
    return codes;
}

// Folds a whole plan into strings such as "subtitles:ja,ko", so one comparison covers the order of
// the phases, their names and their languages.
QStringList phases_of(const AutomationPlan& plan) {
    QStringList phases;
    for (const AutomationPhasePlan& phase : plan) phases.append(phase.phase() + ":" + codes_of(phase).join(','));
    return phases;
}

// Phase names are plain strings with fallbacks: an empty name gets the general label and an
// unknown one is shown as it is. The retry and catch-up variants belong to the same side as their
// base phase, which the is_ checks must recognise.
TEST(PhasePlans, LabelsAndTargetNormalisation) {
    EXPECT_EQ(phase_label("metadata_final_retry"), "Заголовки и описания — финальная повторная попытка");
    EXPECT_EQ(phase_label("metadata_catchup"), "Заголовки и описания — отложенный второй проход");
    EXPECT_EQ(phase_label(""), "Локализация");
    EXPECT_EQ(phase_label("custom"), "custom");
    EXPECT_TRUE(is_metadata_phase("metadata_catchup"));
    EXPECT_TRUE(is_caption_phase("subtitles_final_retry"));
    EXPECT_FALSE(is_metadata_phase("subtitles"));

    // Six items become two. " fr " is trimmed and its empty name is replaced by the code. "FR"
    // repeats it when case is ignored, so its own name is lost with it. The empty code, the
    // missing code and the item that is no object are skipped, and "de" without a name is named by
    // its code.
    const std::vector<LanguageTarget> targets =
        detail::normalized_targets({target(" fr ", ""), target("FR", "Français"), target(""), Json{{"name", "x"}},
                                    target("de"), Json("not a map")},
                                   "metadata");
    EXPECT_EQ(targets, (std::vector<LanguageTarget>{{"fr", "fr"}, {"de", "de"}}));
    // The exclusion test comes before the duplicate test: an excluded item blocks nothing.
    EXPECT_EQ(detail::normalized_targets({target("tl", "Тагалог"), target("tl", "Filipino?")}, "metadata"),
              (std::vector<LanguageTarget>{}));
    // The same code passes under another name, so here the name alone excludes the first item. The
    // second is then no duplicate and keeps its upper-case code.
    EXPECT_EQ(detail::normalized_targets({target("xx", "Тагалог"), target("XX", "Other")}, "metadata"),
              (std::vector<LanguageTarget>{{"XX", "Other"}}));
}

TEST(PhasePlans, InitialPlanFollowsTheCheckBoxesAndExclusions) {
    // Guards the premise of the test: "tlh" must be excluded for captions and allowed for
    // metadata. If the exclusion lists change, the test stops here instead of failing below for an
    // unclear reason.
    ASSERT_TRUE(is_caption_translation_excluded("tlh") && !is_language_excluded("tlh"));
    const std::vector<Json> metadata{target("de"), target("tlh", "Клингонский"), target("fr")};
    const std::vector<Json> captions{target("ja"), target("tlh"), target("ko")};
    const std::vector<Json> deferred{target("pt"), target("tlh")};

    // The deferred metadata pass comes last, after the subtitles, and not next to the first
    // metadata pass. "tlh" is dropped from the subtitles and stays in both metadata phases.
    EXPECT_EQ(phases_of(build_automation_workflow({.metadata_enabled = true,
                                                   .captions_enabled = true,
                                                   .metadata_targets = metadata,
                                                   .caption_targets = captions,
                                                   .metadata_deferred_targets = deferred})),
              (QStringList{"metadata:de,tlh,fr", "subtitles:ja,ko", "metadata_catchup:pt,tlh"}));
    // The limit applies to each phase by itself: every phase keeps its first target, so the plan
    // still names three languages, de, ja and pt.
    EXPECT_EQ(phases_of(build_automation_workflow({.metadata_enabled = true,
                                                   .captions_enabled = true,
                                                   .metadata_targets = metadata,
                                                   .caption_targets = captions,
                                                   .safe_single_language = true,
                                                   .metadata_deferred_targets = deferred})),
              (QStringList{"metadata:de", "subtitles:ja", "metadata_catchup:pt"}));
    // Both switches are false by default, so targets alone start no phase.
    EXPECT_TRUE(build_automation_workflow({.metadata_targets = metadata, .caption_targets = captions}).empty());
    // The catch-up belongs to the metadata switch. With captions alone switched on, the deferred
    // targets are ignored.
    EXPECT_EQ(phases_of(build_automation_workflow(
                  {.captions_enabled = true, .caption_targets = captions, .metadata_deferred_targets = deferred})),
              QStringList{"subtitles:ja,ko"});
    // A phase without targets is left out.
    const AutomationPlan only_deferred =
        build_automation_workflow({.metadata_enabled = true, .metadata_deferred_targets = {target("es", "Испанский")}});
    // An assertion that ends the test, because the lines below index the first phase and would
    // read past the end of an empty plan.
    ASSERT_EQ(only_deferred.size(), 1u);
    EXPECT_EQ(only_deferred[0].label(), "Заголовки и описания — отложенный второй проход");
    EXPECT_EQ(only_deferred[0].total(), 1);
    EXPECT_EQ(only_deferred[0].targets()[0].to_json(), (Json{{"code", "es"}, {"name", "Испанский"}}));
}

TEST(PhasePlans, TheFinalRetryTakesWhatStayedUnresolved) {
    // In these initialisers a braced pair that begins with a string inside another brace, as in
    // {{"es", "reason"}}, becomes an object, while {"it"} or {"ko", " "} becomes an array. Buckets
    // with messages are therefore objects and plain lists of codes are arrays; dropping one pair
    // of braces changes the type.
    const Json metadata_result{
        {"done", {"it"}},
        {"already", {"nl"}},
        {"stopped", {"sv"}},
        {"unavailable", {"ko", " "}},
        {"failed", {{"de", "Перевод остановлен пользователем."}, {"fr", "HTTP 500"}, {"tlh", "HTTP 500"}}},
        {"quality_blocked", {{"es", "reason"}}},
        {"publication_retry_pending", {{"ja", "later"}}},
        {"studio_deferred", {{"zh-Hant", "wait"}, {"zz-b", "wait"}}},
    };
    // Klingon and Aramaic subtitles are excluded: they are never retried, listed or not.
    const Json caption_result{
        {"quality_blocked", {{"es", "x"}}}, {"failed", {{"ko", "boom"}, {"tlh", "boom"}}}, {"unavailable", {"arc"}}};
    // The order here decides the order of the retry. "FR" repeats "fr" under another name, and
    // "it" is already done, so neither may appear in the plan a second time or at all.
    const std::vector<Json> metadata_targets{target("fr", "French"), target("es"), target("FR", "again"),
                                             target("ja"), target("ko"), target("tlh"), target("it")};
    const AutomationPlan plan = build_final_reconciliation_workflow({.metadata_enabled = true,
                                                                     .captions_enabled = true,
                                                                     .metadata_result = metadata_result,
                                                                     .caption_result = caption_result,
                                                                     .metadata_targets = metadata_targets,
                                                                     .caption_targets = {target("es"), target("ko"), target("tlh")}});
    // Metadata: fr and tlh failed, es was blocked by quality, ja awaits publication and ko was
    // unavailable, all in target order. The deferred codes missing from the targets follow in
    // lower case. "de" failed with a user stop message and "sv" was stopped, so both stay out, as
    // does the blank code. For subtitles a quality block is not retried, which drops es and leaves
    // ko.
    EXPECT_EQ(phases_of(plan), (QStringList{"metadata_final_retry:fr,es,ja,ko,tlh,zh-hant,zz-b",
                                            "subtitles_final_retry:ko"}));
    // The name comes from the first matching target, so "again" from the later duplicate must not
    // replace it.
    EXPECT_EQ(plan[0].targets()[0].name, "French");
    // A code that is in no target list has no name to borrow, so its lower-case code serves as
    // both.
    EXPECT_EQ(plan[0].targets()[5], (LanguageTarget{"zh-hant", "zh-hant"}));
    EXPECT_EQ(plan[1].total(), 1);
    EXPECT_EQ(plan[1].label(), "Субтитры — финальная повторная попытка");

    // Everything resolved, or the side switched off: nothing to retry.
    const Json resolved{{"done", {"de"}}, {"already", {"fr"}}, {"stopped", {"it"}}};
    // "it" is in neither target list, yet an unresolved code would be added to the plan all the
    // same. The empty plan therefore shows that a stopped language counts as settled too.
    EXPECT_TRUE(build_final_reconciliation_workflow({.metadata_enabled = true,
                                                     .captions_enabled = true,
                                                     .metadata_result = resolved,
                                                     .caption_result = resolved,
                                                     .metadata_targets = {target("de")},
                                                     .caption_targets = {target("de")}})
                    .empty());
    // Both switches are off here, so even a result full of failures gives an empty plan.
    EXPECT_TRUE(build_final_reconciliation_workflow({.metadata_result = metadata_result}).empty());
}

TEST(UserStop, MessagesThatMeanTheUserStopped) {
    // Letter case, outer spaces and a trailing mix of dots, exclamation marks and ellipses are
    // ignored. What remains must be one of the known phrases.
    for (const char* stop : {"Перевод остановлен пользователем.", "  ОСТАНОВЛЕНО ПОЛЬЗОВАТЕЛЕМ!!! …",
                             "Общий процесс остановлен пользователем", "процесс остановлен пользователем…. !"}) {
        EXPECT_TRUE(is_user_stop_message(QString::fromUtf8(stop))) << stop;
    }
    // The whole message has to match, not just its beginning: the first two open with the stop
    // phrase and go on, so they do not count. Text made of punctuation alone is no stop either.
    for (const char* other : {"Остановлено пользователем. Можно сразу продолжить оставшиеся переводы.",
                              "Остановлено пользователем во время публикации", "", "...", "HTTP 500"}) {
        EXPECT_FALSE(is_user_stop_message(QString::fromUtf8(other))) << other;
    }
    // Values that are not strings, such as the null or false a stored record may hold, are
    // answered with false.
    EXPECT_FALSE(is_user_stop_message(Json(nullptr)));
    EXPECT_FALSE(is_user_stop_message(Json(false)));
    EXPECT_TRUE(is_user_stop_message(Json("остановлено пользователем")));
}

TEST(LiveStatus, RunStatusComesBeforeTheStoredState) {
    // The stored state is set so that it gives a bare "—" on both sides. Any other text in the
    // cells below must then come from the run's status.
    const LanguageRow base{{"code", "de"}, {"name", "Немецкий"}, {"metadata_exists", false}, {"captions_exists", false},
                           {"row_present", true}, {"available_to_add", false}};
    struct Case {
        const char* status;
        const char* message;
        PhaseCell cell;
    };
    // The cases keep plain character pointers, so these bytes need a named owner that lives as
    // long as the table. A pointer into a temporary would dangle.
    const QByteArray unconfirmed = browser::BROWSER_GONE_UNCONFIRMED_TEXT.toUtf8();
    // The status is trimmed and compared without case, and the message is trimmed as well.
    // "failed" has three outcomes by its message: a user stop, a publication left unconfirmed, or
    // a real error. An unknown status such as "paused" falls through to the stored state, just
    // like an empty one.
    const Case cases[] = {
        {"working", "", {"В работе…", "working", ""}},
        {" Queued ", "  в очереди ", {"В очереди", "neutral", "в очереди"}},
        {" Done ", "ok", {"Опубликовано ✓", "success", "ok"}},
        {"already", "", {"Опубликовано ✓", "success", ""}},
        {"stopped", "", {"Остановлено", "warning", ""}},
        {"failed", "остановлено пользователем", {"Остановлено", "warning", "остановлено пользователем"}},
        {"quality_blocked", "q", {"Не удалось качественно", "warning", "q"}},
        {"retry_pending", "", {"Ждёт публикации", "warning", ""}},
        {"failed", "HTTP 500", {"Ошибка ✗", "error", "HTTP 500"}},
        {"unconfirmed", "u", {"Не подтверждено", "warning", "u"}},
        {"failed", unconfirmed.constData(),
         {"Не подтверждено", "warning", browser::BROWSER_GONE_UNCONFIRMED_TEXT}},
        {"unavailable", "", {"Недоступно", "warning", ""}},
        {"paused", "", {"—", "neutral", ""}},
        {"", "", {"—", "neutral", ""}},
    };
    for (const Case& c : cases) {
        // The update returns a new row, so the same base serves every case and no status leaks
        // into the next.
        const LanguageRow row = apply_live_progress_to_row(base, {.phase = "metadata", .status = c.status, .message = c.message});
        // The status was written for "metadata" and is read through the retry phase: both names
        // lead to the same keys of the row.
        EXPECT_EQ(live_phase_cell(row, "metadata_final_retry"), c.cell) << c.status;
        EXPECT_EQ(live_phase_cell(row, "subtitles").text, "—") << c.status;  // the other side is untouched
    }
    // The working text ends in the single ellipsis character and not in three dots, which look
    // alike in the source but compare as different.
    EXPECT_EQ(QString::fromUtf8("В работе…").back(), QChar(0x2026));

    // Done on an ordinary row: exists, "Опубликовано", present, not offered.
    const LanguageRow done = apply_live_progress_to_row(base, {.phase = "subtitles", .status = "already", .message = "m"});
    EXPECT_EQ(done["captions_exists"], true);
    EXPECT_EQ(done["captions_text"], "Опубликовано");
    EXPECT_EQ(done["captions_runtime_status"], "already");
    EXPECT_EQ(done["metadata_exists"], false);
    EXPECT_EQ(base["captions_exists"], false);
    // A draft kept in Studio reads as a draft, now and after the run.
    const LanguageRow draft =
        apply_live_progress_to_row(base, {.phase = "subtitles", .status = "already", .message = studio::CAPTION_DRAFT_MESSAGE});
    // The status is "already", as in the row above; the draft message alone turns the cell from
    // success into a warning.
    EXPECT_EQ(live_phase_cell(draft, "subtitles"), (PhaseCell{"Черновик в Studio", "warning", studio::CAPTION_DRAFT_MESSAGE}));
    EXPECT_EQ(draft["captions_text"], "Черновик в Studio");
    // This works because the first update also stored the draft text in captions_text. The empty
    // status removes the run's view, and the stored text takes over.
    EXPECT_EQ(live_phase_cell(apply_live_progress_to_row(draft, {.phase = "subtitles", .status = ""}), "subtitles").text,
              "Черновик в Studio");
    // An empty status falls back to the stored state.
    const LanguageRow cleared = apply_live_progress_to_row(done, {.phase = "subtitles", .status = ""});
    // The tick is missing because this text comes from the stored state; "Опубликовано ✓" is the
    // run's own wording.
    EXPECT_EQ(live_phase_cell(cleared, "subtitles"), (PhaseCell{"Опубликовано", "success", ""}));

    // The source language: only the run keys change.
    const LanguageRow source{{"is_original", true}, {"metadata_exists", false}};
    const LanguageRow source_done = apply_live_progress_to_row(source, {.phase = "metadata", .status = "done"});
    // Comparing the whole row catches any extra key. metadata_exists has to stay false, although
    // the same status on an ordinary row would set it.
    EXPECT_EQ(source_done, (LanguageRow{{"is_original", true}, {"metadata_exists", false},
                                        {"metadata_runtime_status", "done"}, {"metadata_runtime_message", ""}}));
    EXPECT_EQ(live_phase_cell(source, "metadata"), (PhaseCell{"Исходный язык", "neutral", ""}));
    // The run's status wins over the source-language text too, in the same order as for ordinary
    // rows.
    EXPECT_EQ(live_phase_cell(apply_live_progress_to_row(source, {.phase = "metadata", .status = "working"}), "metadata").text,
              "В работе…");
}

TEST(LiveStatus, StoredStateCells) {
    // A text of spaces counts as missing and gets the default wording. That the translation exists
    // also outweighs the mark that its status is unknown.
    const LanguageRow exists{{"metadata_exists", true}, {"metadata_text", " "}, {"metadata_status_unknown", true}};
    EXPECT_EQ(live_phase_cell(exists, "metadata"), (PhaseCell{"Опубликовано", "success", ""}));
    // Waiting for the source captions is shown before the exclusion when a row has both. Both are
    // caption matters, so the metadata cell of the same row stays "—".
    const LanguageRow pending{{"source_captions_pending", true}, {"caption_translation_excluded", true}};
    EXPECT_EQ(live_phase_cell(pending, "subtitles").text, "Ожидание: YouTube создаёт исходные субтитры");
    EXPECT_EQ(live_phase_cell(pending, "subtitles").tone, "warning");
    EXPECT_EQ(live_phase_cell(pending, "metadata").text, "—");
    // An empty reason in the row is replaced by the general one, so the cell never shows the
    // exclusion without an explanation here.
    const LanguageRow excluded{{"caption_translation_excluded", true}, {"caption_translation_exclusion_reason", ""}};
    EXPECT_EQ(live_phase_cell(excluded, "subtitles"),
              (PhaseCell{"Исключён: нестабильно в YouTube Studio", "warning", CAPTION_EXCLUSION_REASON_RU}));
    // A language is offered when row_present is stored as false. Without that key, as in the last
    // check, the row does not count as absent and the cell stays "—".
    const LanguageRow offered{{"available_to_add", true}, {"row_present", false}};
    EXPECT_EQ(live_phase_cell(offered, "metadata"), (PhaseCell{"Можно добавить и перевести", "neutral", ""}));
    EXPECT_EQ(live_phase_cell(LanguageRow{{"available_to_add", true}}, "metadata").text, "—");
}

TEST(LiveStatus, ARunsSuccessCountsOnlyWhileTheScanCannotTell) {
    // Takes the row by value, so the caller's row is not changed. The odd " DONE" checks on the
    // way that the status is trimmed and read without case.
    const auto with_done = [](LanguageRow row, const char* phase) {
        row[is_metadata_phase(phase) ? "metadata_runtime_status" : "captions_runtime_status"] = " DONE";
        return row;
    };
    // The run's success counts when the scan left the metadata status unknown. On the empty row of
    // the next check the scan is taken at its word, and the translation does not exist.
    EXPECT_TRUE(phase_effective_exists(with_done(LanguageRow{{"metadata_status_unknown", true}}, "metadata"), "metadata"));
    EXPECT_FALSE(phase_effective_exists(with_done(LanguageRow::object(), "metadata"), "metadata"));
    EXPECT_TRUE(phase_effective_exists(with_done(LanguageRow{{"source_captions_pending", true}}, "subtitles"), "subtitles"));
    // Pending source captions cast doubt on the caption side alone, so the same flag does not let
    // a metadata success count.
    EXPECT_FALSE(phase_effective_exists(with_done(LanguageRow{{"source_captions_pending", true}}, "metadata"), "metadata"));
    // A stored translation needs no run status, and the retry phase reads the same stored key as
    // its base phase.
    EXPECT_TRUE(phase_effective_exists(LanguageRow{{"captions_exists", true}}, "subtitles_final_retry"));

    // Captions that were found are a certain answer, even while the source captions are still
    // pending.
    EXPECT_TRUE(phase_status_authoritative(LanguageRow{{"captions_exists", true}, {"source_captions_pending", true}}, "subtitles"));
    // Two things together make the scan uncertain: a row stored as absent and a conflict text that
    // is not blank. The two checks at the end each take one of them away.
    const LanguageRow conflict{{"row_present", false}, {"catalog_conflict", "picker-disabled-without-table-row"}};
    EXPECT_FALSE(phase_status_authoritative(conflict, "metadata"));
    EXPECT_TRUE(phase_status_authoritative(LanguageRow{{"row_present", false}, {"catalog_conflict", "  "}}, "metadata"));
    EXPECT_TRUE(phase_status_authoritative(LanguageRow{{"catalog_conflict", "x"}}, "metadata"));  // row_present absent
}

TEST(PhaseResults, SummaryLines) {
    // A record without a phase is worded as subtitles. The four basic counts are shown even at
    // zero; the other parts appear when they have something to count.
    EXPECT_EQ(phase_result_text(Json::object()), "Субтитры: создано 0, уже было 0, недоступно 0, ошибок 0.");
    EXPECT_EQ(phase_result_text(Json{{"phase", "metadata"}}),
              "Заголовки и описания: опубликовано 0, уже было 0, недоступно 0, ошибок 0.");
    // "de" awaits publication and "DE" failed; they are one language whatever the case, and the
    // pending state wins. Two failures therefore give one error, the one for "fr".
    EXPECT_EQ(phase_result_text(Json{{"phase", "metadata_final_retry"},
                                     {"done", {"a", "b", "c", "d", "e"}},
                                     {"already", {"f", "g"}},
                                     {"unavailable", {"h"}},
                                     {"quality_blocked", {{"i", "q"}, {"j", "q"}}},
                                     {"publication_retry_pending", {{"de", "p"}}},
                                     {"failed", {{"DE", "x"}, {"fr", "y"}}}}),
              "Заголовки и описания — финальная повторная попытка: опубликовано 5, уже было 2, недоступно 1, не удалось "
              "качественно 2 (заблокировано качеством 2), ожидает повторной публикации 1, ошибок 1.");
    // Two stops come from two places: "e" from the stopped list and "g" from the failures,
    // recognised by its message. That leaves "f" as the one error.
    EXPECT_EQ(phase_result_text(Json{{"phase", "subtitles"},
                                     {"done", {"a", "b", "c"}},
                                     {"already", {"d"}},
                                     {"stopped", {"e"}},
                                     {"failed", {{"f", "boom"}, {"g", "Остановлено пользователем."}}}}),
              "Субтитры: создано 3, уже было 1, недоступно 0, ошибок 1, остановлено пользователем 2.");
    // The heading of this line is shorter than the label of the same phase, which also says
    // "отложенный". They are separate texts, and each has its own check.
    EXPECT_EQ(phase_result_text(Json{{"phase", "metadata_catchup"},
                                     {"studio_deferred", {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}},
                                     {"failed", {{"e", "x"}}}}),
              "Заголовки и описания — второй проход: опубликовано 0, уже было 0, недоступно 0, ждёт готовности Studio 4, "
              "ошибок 1.");
    // The subtitles line has no wording for these three buckets, so their entries change none of
    // its counts.
    EXPECT_EQ(phase_result_text(Json{{"phase", "subtitles_final_retry"}, {"quality_blocked", {{"a", ""}}},
                                     {"publication_retry_pending", {{"b", ""}}}, {"studio_deferred", {{"c", ""}}}}),
              "Субтитры — финальная повторная попытка: создано 0, уже было 0, недоступно 0, ошибок 0.");
    // A publication the browser's loss left without Studio's confirmation is counted apart from errors.
    EXPECT_EQ(phase_result_text(Json{{"phase", "metadata"},
                                     {"failed", {{"de", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)},
                                                 {"fr", to_utf8(browser::BROWSER_GONE_STEP_TEXT)}}}}),
              "Заголовки и описания: опубликовано 0, уже было 0, недоступно 0, не подтверждено Studio 1 (браузер закрыт до "
              "подтверждения), ошибок 1.");
    // Buckets that are null or false count as empty, and an unknown phase falls back to the
    // subtitles wording.
    EXPECT_EQ(phase_result_text(Json{{"phase", "other"}, {"done", nullptr}, {"failed", false}}),
              "Субтитры: создано 0, уже было 0, недоступно 0, ошибок 0.");
}

// A caption Studio has not confirmed yet (auto-translated, uploaded, or its browser closed first) is
// counted apart from errors, in the line, in its cell and in either side's counts.
TEST(PhaseResults, NotConfirmedCaptionsAreNoErrors) {
    // Five failures split three ways by message: de, fr and es are not confirmed, pt is an error
    // and ja is a user stop. Together with "it" this gives 1 created, 3 not confirmed, 1 error and
    // 1 stopped.
    const Json result{{"phase", "subtitles_final_retry"},
                      {"done", {"it"}},
                      {"failed",
                       {{"de", studio::CAPTION_UNCONFIRMED_MESSAGE},
                        {"fr", studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE},
                        {"es", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)},
                        {"pt", "HTTP 500"},
                        {"ja", "Перевод остановлен пользователем."}}}};
    EXPECT_EQ(phase_result_text(result),
              "Субтитры — финальная повторная попытка: создано 1, уже было 0, недоступно 0, не подтверждено Studio 3, ошибок 1, "
              "остановлено пользователем 1.");
    const PhaseOutcomeCounts counts = phase_outcome_counts(result);
    EXPECT_EQ(std::tuple(counts.done, counts.unconfirmed, counts.errors, counts.stopped), std::tuple(1, 3, 1, 1));
    // "de" is in two buckets and counts as awaiting publication alone. "fr" is unconfirmed, so no
    // error is left even though the failed bucket holds two entries.
    const Json pending{{"phase", "metadata"},
                       {"publication_retry_pending", {{"de", "p"}}},
                       {"failed", {{"de", "p"}, {"fr", studio::CAPTION_UNCONFIRMED_MESSAGE}}}};
    EXPECT_EQ(std::tuple(phase_outcome_counts(pending).retry_pending, phase_outcome_counts(pending).unconfirmed,
                         phase_outcome_counts(pending).errors),
              std::tuple(1, 1, 0));

    for (const char* message : {studio::CAPTION_UNCONFIRMED_MESSAGE, studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE}) {
        const LanguageRow row =
            apply_live_progress_to_row(LanguageRow::object(), {.phase = "subtitles", .status = "failed", .message = message});
        EXPECT_EQ(live_phase_cell(row, "subtitles_final_retry"), (PhaseCell{"Не подтверждено", "warning", message})) << message;
    }

    testing::use_delivered_tables();
    i18n::set_language("en");
    EXPECT_EQ(i18n::tr(phase_result_text(Json{{"phase", "subtitles"}, {"failed", {{"de", studio::CAPTION_UNCONFIRMED_MESSAGE}}}})),
              "Subtitles: created 0, already there 0, unavailable 0, not confirmed by Studio 1, errors 0.");
    // The language is shared by the whole process, so it must be set back, or later tests that
    // expect Russian texts would see English ones. A failed EXPECT above does not skip this line.
    i18n::set_language("ru");
}

TEST(PhaseResults, SummaryLinesTranslateByTheirFragments) {
    testing::use_delivered_tables();
    i18n::set_language("en");
    // The failure carries the stop message, so the line must show 0 errors and 1 stopped in
    // translation as well.
    const Json result{{"phase", "metadata_catchup"}, {"done", {"de"}}, {"studio_deferred", {{"fr", ""}}},
                      {"failed", {{"it", "Перевод остановлен пользователем."}}}};
    EXPECT_EQ(i18n::tr(phase_result_text(result)),
              "Titles and descriptions — second pass: published 1, already there 0, unavailable 0, waiting for Studio "
              "to be ready 1, errors 0, stopped by the user 1.");
    EXPECT_EQ(i18n::tr(phase_label("metadata_catchup")), "Titles and descriptions — deferred second pass");
    i18n::set_language("ru");
}

TEST(PhaseResults, TheLatestStatusOfEachLanguageWins) {
    const Json empty = combine_metadata_phase_results({});
    // Comparing the dumped text fixes the order of the keys and the kind of each empty bucket:
    // lists of codes are arrays, buckets with messages are objects.
    EXPECT_EQ(empty.dump(), R"({"phase":"metadata","done":[],"already":[],"unavailable":[],"quality_blocked":{},)"
                            R"("publication_retry_pending":{},"studio_deferred":{},"failed":{},"stopped":[],"cancelled":false})");

    // The later failure removes the earlier success although the codes differ in case, and the
    // result keeps the later spelling "DE". Keys outside the fixed set of ten, here video_id, are
    // not carried over.
    Json merged = combine_metadata_phase_results({Json{{"phase", "metadata"}, {"done", {"de"}}, {"video_id", "v"}},
                                                  Json{{"phase", "metadata_final_retry"}, {"failed", {{"DE", "boom"}}}}});
    EXPECT_EQ(merged["done"], Json::array());
    EXPECT_EQ(merged["failed"], (Json{{"DE", "boom"}}));
    EXPECT_FALSE(merged.contains("video_id"));
    EXPECT_EQ(merged.size(), 10u);

    // The reverse direction: a later success clears the earlier failure of "fr". A null between
    // the results is skipped, and one cancelled result marks the whole as cancelled.
    merged = combine_metadata_phase_results(
        {Json{{"failed", {{"fr", "x"}}}, {"done", {"it"}}}, nullptr, Json{{"done", {"fr"}}, {"cancelled", true}}});
    EXPECT_EQ(merged["failed"], Json::object());
    EXPECT_EQ(merged["done"], (Json{"it", "fr"}));
    EXPECT_EQ(merged["cancelled"], true);

    merged = combine_metadata_phase_results({Json{{"failed", {{"es", "x"}}},
                                                  {"done", {"es", "de", "fr", "de", "", 7}},
                                                  {"quality_blocked", {{"it", "q"}, {"", "skipped"}}},
                                                  {"publication_retry_pending", {{"it", "p"}}}}});
    // Within one record "done" beats "failed" for es, and awaiting publication beats the quality
    // block for it. The second "de" moves that code behind "fr", the empty code is dropped and the
    // number 7 becomes text.
    EXPECT_EQ(merged["done"], (Json{"es", "fr", "de", "7"}));
    EXPECT_EQ(merged["failed"], Json::object());
    EXPECT_EQ(merged["quality_blocked"], Json::object());
    EXPECT_EQ(merged["publication_retry_pending"], (Json{{"it", "p"}}));

    // The later deferral of "ja" removes its earlier success, but the caption result does not
    // record deferrals. The language therefore ends up in none of the buckets checked here.
    const Json captions = combine_caption_phase_results(
        {Json{{"phase", "subtitles"}, {"done", {"ja"}}}, Json{{"studio_deferred", {{"ja", "m"}}}, {"failed", {{"ko", "x"}}}}});
    for (const char* bucket : {"done", "already", "unavailable", "stopped"}) EXPECT_EQ(captions[bucket], Json::array()) << bucket;
    EXPECT_EQ(captions["studio_deferred"], Json::object());
    EXPECT_EQ(captions["failed"], (Json{{"ko", "x"}}));
    EXPECT_EQ(captions["phase"], "subtitles");

    // JSON keys differ by case, so one object can hold both "DE" and "de". Clearing a code has to
    // remove both spellings and leave the other languages alone.
    Json combined = combine_metadata_phase_results({Json{{"failed", {{"DE", "a"}, {"de", "b"}, {"fr", "c"}}}}});
    detail::clear_code_from_combined(combined, Json("De"));
    EXPECT_EQ(combined["failed"], (Json{{"fr", "c"}}));
    // A value that is no usable code clears nothing.
    detail::clear_code_from_combined(combined, Json(false));
    EXPECT_EQ(combined["failed"], (Json{{"fr", "c"}}));
}

}  // namespace
}  // namespace vorlenta
