// The language loop and the end of the metadata run on scripted Studio steps and real stores: one
// publication per language, the source language reported "already", outcomes filed by status and
// saved before each progress record, the retry by failure kind with the billing fallback, an OpenAI
// rate limit in the middle of the loop, Claude switched off in a smart Claude run, a cancel in the
// loop, an error that leaves the run (and the chunk it stops), and the final summary with its one
// automation_finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "core/browser/browser_worker.h"
#include "core/languages/language_exclusions.h"
#include "core/net/http_client.h"
#include "core/providers/openai/openai_translation_errors.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/metadata/run/run.h"
#include "core/runs/not_reached.h"
#include "playwright/errors.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/unit/runs/metadata/publisher_test_support.h"
#include "tests/unit/runs/metadata/run_test_support.h"

namespace vorlenta::testing {
namespace {

using metadata::PublishRequest;
using metadata::PublishResult;

class RunLoopTest : public MetadataRunTest {
protected:
    void run(const Json& payload_value) { metadata::auto_translate_missing_metadata(services(), nullptr, payload_value); }
    QStringList published_codes() const {
        QStringList codes;
        for (const PublishRequest& request : requests) codes << request.language_code;
        return codes;
    }
    // The statuses the progress records gave the language, in order.
    QString statuses_of(const char* code) const {
        QStringList statuses;
        for (const Json& record : progress)
            if (record.at("code") == code) statuses << from_utf8(record.at("status").get<std::string>());
        return statuses.join(u',');
    }
    // Statuses by language: each publication of the language answers the next entry (the last repeats).
    void answer(std::map<QString, std::vector<PublishResult>> answers) {
        publisher = [this, answers = std::move(answers), seen = std::make_shared<std::map<QString, size_t>>()](
                        const PublishRequest& request, Json&) mutable -> PublishResult {
            const auto found = answers.find(request.language_code);
            if (found == answers.end()) return {QStringLiteral("done"), QStringLiteral("ok")};
            size_t& n = (*seen)[request.language_code];
            const PublishResult result = found->second.at(std::min(n, found->second.size() - 1));
            ++n;
            return result;
        };
    }
};

TEST_F(RunLoopTest, PlainRunPublishesEachLanguageOnceAndFinishesOnce) {
    run(payload({"de", "EN", "fr"}));
    EXPECT_EQ(published_codes(), (QStringList{QStringLiteral("de"), QStringLiteral("fr")}));
    ASSERT_EQ(finished.size(), 1u);
    const Json& summary = finished[0];
    EXPECT_EQ(summary.at("done"), Json::array({"de", "fr"}));
    EXPECT_EQ(summary.at("already"), Json::array({"EN"}));
    EXPECT_EQ(summary.at("cancelled"), false);
    QStringList keys;
    for (const auto& [key, value] : summary.items()) keys << QString::fromStdString(key);
    EXPECT_EQ(keys.join(u','), QStringLiteral("phase,video_id,done,already,unavailable,quality_blocked,publication_retry_pending,failed,"
                                              "stopped,cancelled,metadata_stream_pipeline,parallel_pipeline,metadata_quality,"
                                              "translation_memory"));
    const Json state = saved_state();
    EXPECT_EQ(state.at("metadata_done"), Json::array({"de", "fr"}));
    EXPECT_EQ(state.at("metadata_saved"), true);
    EXPECT_EQ(state.at("last_phase"), "metadata_finished");
    EXPECT_EQ(editor_closes, 1);  // after de only: fr is followed by nothing but the source language skip
    QStringList statuses;
    for (const Json& record : progress) statuses << from_utf8(record.at("code").get<std::string>()) + u'=' + from_utf8(record.at("status").get<std::string>());
    EXPECT_EQ(statuses.join(u','), QStringLiteral("de=working,de=done,EN=already,fr=working,fr=done"));
    EXPECT_EQ(requests.at(0).routing_signature.left(36), QStringLiteral("route-v5-quality-second-opinion|titl"));
    EXPECT_TRUE(logged("METADATA AUTOMATION FINISH | {\"phase\": \"metadata\""));
}

TEST_F(RunLoopTest, OutcomesAreFiledByStatusAndSavedBeforeProgress) {
    const QString stop = QStringLiteral("Перевод остановлен пользователем.");
    answer({{QStringLiteral("de"), {{QStringLiteral("failed"), stop}}},
            {QStringLiteral("fr"), {{QStringLiteral("unavailable"), QStringLiteral("no row")}}},
            {QStringLiteral("it"), {{QStringLiteral("retry_pending"), QStringLiteral("not confirmed")}}},
            {QStringLiteral("es"), {{QStringLiteral("failed"), QStringLiteral("Studio broke")}}},
            {QStringLiteral("pt"), {{QStringLiteral("weird"), QStringLiteral("odd")}}}});
    // Each progress record of a final status comes after the save of that language.
    std::vector<bool> saved_before;
    const auto check = [this, &saved_before](const Json& record) {
        progress.push_back(record);
        const QString status = from_utf8(record.at("status").get<std::string>());
        if (status == QLatin1String("working")) return;
        const Json state = saved_state();
        const std::string code = record.at("code").get<std::string>();
        saved_before.push_back(state.contains("metadata_failed") &&
                               (state.at("metadata_failed").contains(code) || status == QLatin1String("stopped")));
    };
    metadata::MetadataRunServices s = services();
    s.studio.automation_progress = check;
    metadata::auto_translate_missing_metadata(s, nullptr, payload({"de", "fr", "it", "es", "pt"}));

    ASSERT_EQ(finished.size(), 1u);
    const Json& summary = finished[0];
    EXPECT_EQ(summary.at("stopped"), Json::array({"de"}));
    EXPECT_EQ(summary.at("unavailable"), Json::array({"fr"}));
    EXPECT_EQ(summary.at("publication_retry_pending"), Json({{"it", "not confirmed"}}));
    EXPECT_EQ(summary.at("failed"), Json({{"es", "Studio broke"}, {"pt", "odd"}}));
    EXPECT_EQ(snapshots, (QStringList{QStringLiteral("es"), QStringLiteral("pt")}));
    EXPECT_EQ(saved_before, std::vector<bool>(5, true));
    const Json state = saved_state();
    EXPECT_EQ(state.at("metadata_saved"), false);
    EXPECT_FALSE(state.at("metadata_failed").contains("de"));
    EXPECT_EQ(state.at("metadata_failed").at("it"), "not confirmed");
    // Every failed or pending language was published once more after a reload; other words are final.
    EXPECT_EQ(published_codes().count(QStringLiteral("it")), 2);
    EXPECT_EQ(published_codes().count(QStringLiteral("fr")), 1);
    EXPECT_EQ(published_codes().count(QStringLiteral("pt")), 1);
    EXPECT_EQ(navigations.size(), 1 + 3);
}

TEST_F(RunLoopTest, AnUnavailableLanguageLeavesTheRunUnsavedAndAStopClearsTheLanguagesOldFailure) {
    Json stored = AutomationStateStore::new_state(QStringLiteral("vid12345678"));
    stored["metadata_failed"] = Json{{"de", "an earlier failure"}, {"it", "another"}};
    state_store->save(stored);
    answer({{QStringLiteral("DE"), {{QStringLiteral("stopped"), QStringLiteral("Перевод остановлен пользователем.")}}},
            {QStringLiteral("fr"), {{QStringLiteral("unavailable"), QStringLiteral("no row")}}}});
    run(payload({"DE", "fr"}));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].at("cancelled"), false);
    const Json state = saved_state();
    EXPECT_EQ(state.at("metadata_saved"), false);
    EXPECT_EQ(state.at("metadata_failed"), (Json{{"it", "another"}, {"fr", "no row"}}));
}

// Every language the run was given is in its result: the languages automation leaves out under
// "excluded" with the reason, one that Studio does not offer under "unavailable".
TEST_F(RunLoopTest, EveryRequestedLanguageAppearsInTheResultWithItsReason) {
    answer({{QStringLiteral("ceb"), {{QStringLiteral("unavailable"), QStringLiteral("not offered")}}}});
    run(payload({"de", "akk", "ceb", "VO", "fr"}));
    EXPECT_EQ(published_codes(), (QStringList{QStringLiteral("de"), QStringLiteral("ceb"), QStringLiteral("fr")}));
    ASSERT_EQ(finished.size(), 1u);
    const Json& summary = finished[0];
    EXPECT_EQ(summary.at("excluded"), (Json{{"akk", EXCLUSION_REASON_RU}, {"VO", EXCLUSION_REASON_RU}}));
    EXPECT_EQ(summary.at("unavailable"), Json::array({"ceb"}));
    EXPECT_EQ(summary.at("done"), Json::array({"de", "fr"}));
}

// The language whose publication the browser's loss cut off is read again once the browser is back:
// shown published, it is done in the result and the saved progress, and leaves the languages to be
// republished; not shown, it stays failed with the browser-gone text and stays to be republished.
// Either way the languages after it, never begun, are filed as not reached (in the result, the saved
// progress and their progress records) and never published.
TEST_F(RunLoopTest, TheLanguageTheBrowserLossCutOffIsReadAgainBeforeItIsFiled) {
    const QString gone = browser::BROWSER_GONE_STEP_TEXT;
    for (const bool shown_published : {false, true}) {
        SCOPED_TRACE(shown_published);
        requests.clear();
        finished.clear();
        progress.clear();
        Json stored = AutomationStateStore::new_state(QStringLiteral("vid12345678"));
        stored["metadata_force_republish"] = Json::array({"de", "it"});
        state_store->save(stored);
        answer({{QStringLiteral("de"), {{QStringLiteral("failed"), gone}}}});
        QStringList rechecked;
        metadata::MetadataRunServices s = services();
        s.published_after_browser_loss = [&](const QString&, const QString& name, const QString& code, const QString&,
                                             const QString&) -> std::optional<bool> {
            rechecked << code + u'/' + name;
            return shown_published;
        };
        metadata::auto_translate_missing_metadata(s, nullptr, payload({"fr", "de", "it"}));
        EXPECT_EQ(rechecked, QStringList{QStringLiteral("de/Name de")});
        EXPECT_EQ(published_codes(), (QStringList{QStringLiteral("fr"), QStringLiteral("de")}));
        ASSERT_EQ(finished.size(), 1u);
        const Json state = saved_state();
        const Json left{{"it", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}};
        if (shown_published) {
            EXPECT_EQ(finished[0].at("done"), Json::array({"fr", "de"}));
            EXPECT_EQ(finished[0].at("failed"), left);
            EXPECT_EQ(state.at("metadata_failed"), left);
        } else {
            const Json filed{{"de", to_utf8(gone)}, {"it", left.at("it")}};
            EXPECT_EQ(finished[0].at("done"), Json::array({"fr"}));
            EXPECT_EQ(finished[0].at("failed"), filed);
            EXPECT_EQ(state.at("metadata_failed"), filed);
        }
        EXPECT_EQ(not_reached_count(finished[0]), 1);
        EXPECT_EQ(statuses_of("it"), QStringLiteral("not_reached"));
        EXPECT_EQ(state.at("metadata_done").size(), shown_published ? 2u : 1u);
        EXPECT_EQ(state.at("metadata_force_republish"), shown_published ? Json::array({"it"}) : Json::array({"de", "it"}));
        EXPECT_EQ(logs->at_least(LogLevel::Debug).filter(QStringLiteral("METADATA RECHECK AFTER BROWSER LOSS | ")).size(), 1);
        logs->clear();
    }
}

// The browser goes away during a language, and its row cannot be read again (the user closed the
// browser) or does not show the texts yet: a publication that was clicked is within its hold and is
// filed as not confirmed, with its own status and text; one that went before the click stays failed
// with the browser-gone text.
TEST_F(RunLoopTest, AClickedPublicationWhoseRowCannotBeReadIsNotConfirmedRatherThanFailed) {
    const QString gone = browser::BROWSER_GONE_STEP_TEXT;
    const QString unconfirmed = browser::BROWSER_GONE_UNCONFIRMED_TEXT;
    const struct {
        bool clicked;
        std::optional<bool> recheck;
    } cases[] = {{true, std::nullopt}, {true, false}, {false, std::nullopt}};
    for (const auto& [clicked, recheck] : cases) {
        SCOPED_TRACE(QStringLiteral("clicked=%1 recheck=%2").arg(clicked).arg(recheck ? int(*recheck) : -1).toStdString());
        requests.clear();
        finished.clear();
        progress.clear();
        publisher = [this, clicked](const PublishRequest& request, Json&) -> PublishResult {
            if (request.language_code != QLatin1String("de")) return {QStringLiteral("done"), QStringLiteral("ok")};
            if (clicked) throw metadata::PublicationUnconfirmedError(QStringLiteral("Target page, context or browser has been closed"));
            throw playwright::TargetClosedError(QStringLiteral("Target page, context or browser has been closed"));
        };
        metadata::MetadataRunServices s = services();
        s.published_after_browser_loss = [recheck](const QString&, const QString&, const QString&, const QString&,
                                                   const QString&) -> std::optional<bool> { return recheck; };
        metadata::auto_translate_missing_metadata(s, nullptr, payload({"fr", "de", "it"}));
        ASSERT_EQ(finished.size(), 1u);
        const Json de = to_utf8(clicked ? unconfirmed : gone);
        const Json filed{{"de", de}, {"it", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}};
        EXPECT_EQ(finished[0].at("failed"), filed);
        EXPECT_EQ(saved_state().at("metadata_failed"), filed);
        EXPECT_EQ(statuses_of("de"), clicked ? QStringLiteral("working,unconfirmed") : QStringLiteral("working,failed"));
        EXPECT_EQ(statuses_of("it"), QStringLiteral("not_reached"));
        EXPECT_EQ(published_codes(), (QStringList{QStringLiteral("fr"), QStringLiteral("de")}));
    }
}

// The disk fills up while Studio takes the first language: its save finds no room, the run ends after
// it with its real outcome, and the languages it never began are not reached, in the result and their
// progress records, never errors. The state file is left whole as last saved, never half written.
TEST_F(RunLoopTest, AFullDiskEndsTheRunWithTheLanguagesLeftNotReached) {
    Json stored = AutomationStateStore::new_state(QStringLiteral("vid12345678"));
    stored["metadata_failed"] = Json{{"it", "an earlier failure"}};
    state_store->save(stored);
    auto disk = std::make_shared<FaultyFileOps>();
    const ScopedFileOps scoped(disk);
    QByteArray before;  // the state file as the disk filled up
    publisher = [&](const PublishRequest&, Json&) -> PublishResult {
        before = read_bytes(state_store->path);
        disk->fail_disk_full(FaultyFileOps::Op::Write, QStringLiteral("automation_state"));
        return {QStringLiteral("done"), QStringLiteral("ok")};
    };
    run(payload({"de", "fr", "it"}));

    ASSERT_EQ(finished.size(), 1u);
    const Json& summary = finished[0];
    EXPECT_TRUE(is_disk_full_text(from_utf8(summary.value("disk_full", std::string())))) << dump_json(summary);
    EXPECT_EQ(summary.at("done"), Json::array({"de"}));
    const Json not_reached = to_utf8(DISK_FULL_NOT_REACHED_TEXT);
    EXPECT_EQ(summary.at("failed"), (Json{{"fr", not_reached}, {"it", not_reached}}));
    EXPECT_EQ(not_reached_count(summary), 2);
    EXPECT_EQ(published_codes(), QStringList{QStringLiteral("de")});
    EXPECT_EQ(statuses_of("de"), QStringLiteral("working,done"));
    EXPECT_EQ(statuses_of("fr"), QStringLiteral("not_reached"));
    EXPECT_EQ(statuses_of("it"), QStringLiteral("not_reached"));
    EXPECT_GT(disk->failures(), 0);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(read_bytes(state_store->path), before);
    EXPECT_EQ(saved_state().at("metadata_failed"), (Json{{"it", "an earlier failure"}}));
}

// The real publisher on scripted Studio steps; the disk fills up for one save after German: when
// Studio has German (the save of its outcome is refused, and the run ends before it takes up
// French), or when French begins (the record of French's click is refused, and the click is never
// sent), also over a click of French an earlier command made, past its hold. French is filed alike each
// time: not started because of the full disk, never an error, in the result and its counts, its last
// progress record and the saved state, which keeps no click never sent and the earlier click as it
// was; Studio gets one click, German's.
TEST_F(RunLoopTest, AFullDiskBeforeTheClickOrAtItsRecordFilesOneOutcome) {
    const Json not_reached = to_utf8(DISK_FULL_NOT_REACHED_TEXT);
    const struct {
        const char* name;
        bool at_record;
        bool earlier_click;
    } cases[] = {{"before French's click", false, false},
                 {"at the record of French's click", true, false},
                 {"at the record of French's click over an earlier one", true, true}};
    QString told;  // the first case's counts, which the others must give too
    for (const auto& [name, at_record, earlier_click] : cases) {
        SCOPED_TRACE(name);
        finished.clear();
        progress.clear();
        Json stored = AutomationStateStore::new_state(QStringLiteral("vid12345678"));
        state_store->save(stored);
        Json earlier_note;
        auto disk = std::make_shared<FaultyFileOps>();
        const ScopedFileOps scoped(disk);
        // One save: its state file and the recovery file it falls back to.
        const auto fill = [&disk] { disk->fail_disk_full(FaultyFileOps::Op::Write, QStringLiteral("automation_state"), 2); };
        ScriptedStudio studio(&clock);
        if (!at_record) studio.on_wait = fill;
        // Texts the run prepared earlier, current for the request.
        const auto prepared = [](const PublishRequest& request, const QString& code) {
            return Json{{"name", "Name " + to_utf8(code)}, {"title", "Titel " + to_utf8(code)}, {"description", ""},
                        {"status", "generated"}, {"title_provider", to_utf8(request.title_provider)},
                        {"description_provider", to_utf8(request.description_provider)},
                        {"title_model", to_utf8(request.title_provider)}, {"description_model", to_utf8(request.description_provider)},
                        {"source_hash", to_utf8(metadata::publish_source_hash(request))}};
        };
        publisher = [&](const PublishRequest& request, Json& state) -> PublishResult {
            Json& items = state["generated_localizations"];
            items[to_utf8(request.language_code)].update(prepared(request, request.language_code));
            if (earlier_click && request.language_code == QLatin1String("de")) {
                // French's record as an earlier run left it: its click sent ten minutes ago.
                Json french = prepared(request, QStringLiteral("fr"));
                metadata::note_held_publication(french, QString(), QString(), QStringLiteral("Titel fr"), QString(),
                                                clock.now_utc().addSecs(-600));
                earlier_note = french["publication_sent"];
                items["fr"] = french;
            }
            studio.cell = QStringLiteral("missing");  // each language's own empty row and editor
            studio.title.clear();
            studio.description.clear();
            studio.clicked = false;
            if (at_record && request.language_code == QLatin1String("fr")) fill();
            return metadata::_translate_one_metadata(access(), studio, nullptr, QString(), request, state);
        };
        run(payload({"de", "fr"}, Json{{"description", ""}}));

        EXPECT_EQ(disk->failures(), 2);
        ASSERT_EQ(finished.size(), 1u);
        const Json& summary = finished[0];
        EXPECT_TRUE(is_disk_full_text(from_utf8(summary.value("disk_full", std::string())))) << dump_json(summary);
        EXPECT_EQ(summary.at("done"), Json::array({"de"})) << dump_json(summary);
        EXPECT_EQ(summary.at("failed"), (Json{{"fr", not_reached}})) << dump_json(summary);
        EXPECT_EQ(not_reached_count(summary), 1);
        const QString counts = phase_result_text(summary);
        EXPECT_TRUE(counts.contains(QStringLiteral("ошибок 0"))) << counts.toStdString();
        if (told.isEmpty()) told = counts;
        EXPECT_EQ(counts, told);
        EXPECT_EQ(statuses_of("fr"), at_record ? QStringLiteral("working,not_reached") : QStringLiteral("not_reached"));
        EXPECT_EQ(progress.back().at("message"), not_reached);
        const Json saved = saved_state();
        EXPECT_EQ(saved.at("metadata_done"), Json::array({"de"})) << dump_json(saved);
        EXPECT_EQ(saved.at("metadata_failed"), (Json{{"fr", not_reached}})) << dump_json(saved);
        const Json french = saved.at("generated_localizations").value("fr", Json::object());
        EXPECT_EQ(french.value("publication_sent", Json()), earlier_note) << dump_json(saved);
        EXPECT_FALSE(french.contains("last_error")) << dump_json(saved);
        EXPECT_EQ(studio.count("click_metadata_publish"), 1);
        EXPECT_TRUE(snapshots.isEmpty());
    }
}

TEST_F(RunLoopTest, RetryByFailureKind) {
    struct Case {
        const char* label;
        const char* message;
        const char* title_provider;
        int publications;
        int reloads;
        const char* event;
    };
    const std::vector<Case> cases{
        {"billing words", "OpenAI API: закончился доступный баланс/лимит оплаты. Пополните API-баланс", "openai", 1, 0,
         "METADATA OPENAI BILLING FAILURE WITHOUT PAGE RELOAD"},
        {"rate limit", "OpenAI HTTP 429 rate limit", "openai", 2, 0, "METADATA PROVIDER 429 RETRY WITHOUT PAGE RELOAD"},
        {"billing beats 429", "OpenAI HTTP 429 insufficient_quota", "openai", 1, 0, "METADATA OPENAI BILLING FAILURE"},
        {"Claude refusal", "Claude отказался обрабатывать этот фрагмент (stop_reason=refusal)", "claude", 1, 0,
         "METADATA CLAUDE FAILURE WITHOUT RETRY | video_id=vid12345678 | code=de | disabled=False"},
        {"other Claude failure", "Claude timeout", "claude", 2, 0, "METADATA CLAUDE RETRY WITHOUT PAGE RELOAD"},
        {"Claude words off a Claude route", "Claude timeout", "openai", 2, 1, "METADATA RETRY WITH PAGE RELOAD"},
        {"Google 429", "HTTP 429 from Google", "google", 2, 1, "METADATA RETRY WITH PAGE RELOAD"},
    };
    store_keys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        requests.clear();
        navigations.clear();
        logs->clear();
        answer({{QStringLiteral("de"), {{QStringLiteral("failed"), QString::fromUtf8(c.message)}}}});
        run(payload({"de"}, {{"title_translation_provider", c.title_provider}}));
        EXPECT_EQ(requests.size(), static_cast<size_t>(c.publications));
        EXPECT_EQ(navigations.size(), static_cast<qsizetype>(1 + c.reloads));
        EXPECT_TRUE(logged(c.event));
    }
}

TEST_F(RunLoopTest, BillingErrorMovesSmartOpenAIFieldsAndRepeatsOnTheSamePage) {
    store_keys(/*openai=*/true, /*gemini=*/true, /*claude=*/false);
    int calls = 0;
    publisher = [&calls](const PublishRequest&, Json&) -> PublishResult {
        if (++calls == 1) throw openai::OpenAIBillingError(QStringLiteral("OpenAI API: закончился доступный баланс/лимит оплаты (insufficient_quota). Пополните API-баланс; повтор этого запроса сейчас не поможет."));
        return {QStringLiteral("done"), QStringLiteral("ok")};
    };
    run(payload({"de"}, {{"title_translation_provider", "smart"}, {"description_translation_provider", "openai"}}));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title_provider, QStringLiteral("openai"));
    EXPECT_EQ(requests[1].title_provider, QStringLiteral("gemini"));
    EXPECT_EQ(requests[1].description_provider, QStringLiteral("openai"));  // chosen explicitly: never moved
    EXPECT_EQ(requests[1].google_fallback_model, QString());
    EXPECT_TRUE(requests[1].routing_signature.endsWith(QStringLiteral("|openai-billing-foreground-fallback=v1")));
    EXPECT_EQ(navigations.size(), 1);
    EXPECT_TRUE(access().openai_billing_disabled_for_run());
    EXPECT_TRUE(lines().contains(QStringLiteral("Name de: OpenAI недоступен из-за баланса. Smart повторяет этот язык через gemini/openai без перезагрузки Studio.")));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].at("done"), Json::array({"de"}));
}

// The OpenAI client's own message for an HTTP 429 that is no billing refusal.
QString openai_rate_limit_message() {
    HttpResponse response;
    response.status = 429;
    response.url = QStringLiteral("https://api.openai.com/v1/responses");
    response.body = R"json({"error": {"message": "Rate limit reached for gpt-5.4-mini on requests per min (RPM)",
        "type": "requests", "code": "rate_limit_exceeded"}})json";
    try {
        openai::_raise_openai_http_error(response);
    } catch (const std::exception& error) {
        return openai::error_text(error);
    }
    return {};
}

TEST_F(RunLoopTest, AMidRunOpenAIRateLimitRepeatsThatLanguageOnceOnTheSamePage) {
    const QString limited = openai_rate_limit_message();
    const struct {
        const char* label;
        bool repeat_limited;
    } cases[] = {{"the repeat goes through", false}, {"the repeat is limited again", true}};
    store_keys();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        requests.clear();
        navigations.clear();
        snapshots.clear();
        finished.clear();
        logs->clear();
        std::vector<PublishResult> fr;
        fr.emplace_back(QStringLiteral("failed"), limited);
        if (!c.repeat_limited) fr.emplace_back(QStringLiteral("done"), QStringLiteral("ok"));
        answer({{QStringLiteral("fr"), fr}});
        run(payload({"de", "fr", "it"}, {{"title_translation_provider", "openai"}, {"description_translation_provider", "openai"}}));

        EXPECT_EQ(published_codes(), (QStringList{"de", "fr", "fr", "it"}));
        EXPECT_EQ(navigations.size(), 1);  // no reload: the limit is OpenAI's, not Studio's
        EXPECT_EQ(requests[2].routing_signature, requests[1].routing_signature);
        EXPECT_TRUE(logged("METADATA PROVIDER 429 RETRY WITHOUT PAGE RELOAD | video_id=vid12345678 | code=fr | reason=OpenAI"));
        EXPECT_TRUE(lines().contains(QStringLiteral("OpenAI ограничил частоту запросов для Name fr. Страницу YouTube Studio не "
                                                    "перезагружаю: жду общий cooldown OpenAI и повторяю этот язык на той же странице.")));
        ASSERT_EQ(finished.size(), 1u);
        if (c.repeat_limited) {
            EXPECT_EQ(finished[0].at("done"), Json::array({"de", "it"}));
            EXPECT_EQ(finished[0].at("failed"), Json({{"fr", to_utf8(limited)}}));
            EXPECT_EQ(snapshots, QStringList{QStringLiteral("fr")});
        } else {
            EXPECT_EQ(finished[0].at("done"), Json::array({"de", "fr", "it"}));
            EXPECT_TRUE(finished[0].at("failed").empty());
        }
    }
}

TEST_F(RunLoopTest, ClaudeSwitchedOffInASmartClaudeRunMovesTheLanguageOnce) {
    struct Case {
        const char* label;
        const char* title_provider;
        bool gemini_key;
        int publications;
        const char* moved_to;  // providers of the repeat; none: no repeat
        const char* event;
    };
    const std::vector<Case> cases{
        {"smart Claude with Gemini", "smart", true, 2, "gemini", nullptr},
        {"smart Claude without Gemini", "smart", false, 2, "google", nullptr},
        {"Claude chosen directly", "claude", true, 1, nullptr,
         "METADATA CLAUDE FAILURE WITHOUT RETRY | video_id=vid12345678 | code=de | disabled=True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gemini_keys->delete_key();
        store_keys(/*openai=*/true, c.gemini_key, /*claude=*/true);
        requests.clear();
        navigations.clear();
        finished.clear();
        logs->clear();
        // Claude is switched off for the run while the language is published.
        publisher = [this](const PublishRequest& request, Json&) -> PublishResult {
            if (requests.size() > 1) return {QStringLiteral("done"), QStringLiteral("ok")};
            access()._disable_anthropic_for_run();
            return {QStringLiteral("failed"), QStringLiteral("Claude API: credit balance is too low for ") + request.language_code};
        };
        run(payload({"de"}, {{"title_translation_provider", c.title_provider},
                             {"description_translation_provider", c.title_provider},
                             {"smart_ai_provider", "claude"}}));

        ASSERT_EQ(requests.size(), static_cast<size_t>(c.publications));
        EXPECT_EQ(requests[0].title_provider, QStringLiteral("anthropic"));
        EXPECT_EQ(navigations.size(), 1);
        ASSERT_EQ(finished.size(), 1u);
        if (c.moved_to) {
            const QString moved = QString::fromLatin1(c.moved_to);
            EXPECT_EQ(requests[1].title_provider, moved);
            EXPECT_EQ(requests[1].description_provider, moved);
            EXPECT_EQ(requests[1].google_fallback_model, QString());
            EXPECT_EQ(requests[1].routing_signature, requests[0].routing_signature + "|anthropic-disabled-foreground-fallback=v1");
            EXPECT_TRUE(lines().contains("Name de: Claude недоступен. Умная экономия повторяет этот язык через " + moved + u'/' + moved +
                                         " без перезагрузки Studio."));
            EXPECT_EQ(finished[0].at("done"), Json::array({"de"}));
        } else {
            EXPECT_TRUE(logged(c.event));
            EXPECT_TRUE(finished[0].at("failed").contains("de"));
        }
    }
}

TEST_F(RunLoopTest, CancelInTheLoopEndsItAndTheRunStillFinishes) {
    publisher = [this](const PublishRequest& request, Json&) -> PublishResult {
        if (request.language_code == QLatin1String("fr")) cancel = true;
        return {QStringLiteral("done"), QStringLiteral("ok")};
    };
    run(payload({"de", "fr", "it", "es"}));
    EXPECT_EQ(published_codes(), (QStringList{QStringLiteral("de"), QStringLiteral("fr")}));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].at("cancelled"), true);
    EXPECT_EQ(finished[0].at("done"), Json::array({"de", "fr"}));
    EXPECT_EQ(editor_closes, 1);  // the editor stays open once the user stopped
    const Json state = saved_state();
    EXPECT_EQ(state.at("last_phase"), "metadata_finished");
    EXPECT_EQ(state.at("metadata_saved"), false);
}

TEST_F(RunLoopTest, AnErrorOutsideThePublicationLeavesTheRunWithoutFinishing) {
    metadata::MetadataRunServices s = services();
    s.close_metadata_editor = [](const metadata::PagePtr&) { throw std::runtime_error("editor probe failed"); };
    EXPECT_RUN_ERROR(metadata::auto_translate_missing_metadata(s, nullptr, payload({"de", "fr"})), "editor probe failed");
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(saved_state().at("metadata_done"), Json::array({"de"}));
    // The next run on the same worker is not held up by the first one's background work.
    requests.clear();
    run(payload({"it"}));
    EXPECT_EQ(published_codes(), QStringList{QStringLiteral("it")});
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(RunLoopTest, AnErrorThatLeavesTheRunStopsTheChunkInPreparationWhoseSwitchOffsStayInThatRun) {
    store_keys(/*openai=*/true, /*gemini=*/false, /*claude=*/false);
    const Json paid = Json::object({{"title_translation_provider", "openai"}, {"description_translation_provider", "openai"}});
    const Json targets = payload({"de", "fr", "it", "es", "nl", "sv", "pl", "tr", "cs", "da", "fi", "pt"}, paid);
    // The first request of the second chunk (the ten after "de") is answered late: a translation, or
    // a billing refusal that switches OpenAI off.
    const struct {
        const char* name;
        std::optional<ScriptedResponse> late;
    } cases[] = {{"translation", std::nullopt}, {"billing refusal", openai_billing_refusal()}};
    constexpr double kLateSeconds = 0.4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in_flight = std::make_shared<std::promise<void>>();
        auto held = std::make_shared<std::atomic<bool>>(false);
        model.configure([&, in_flight, held](FakeModelOptions& o) {
            o.answer = [&, in_flight, held](const ModelRequest& request) -> std::optional<ScriptedResponse> {
                if (!request.languages().contains(QStringLiteral("fr")) || held->exchange(true)) return std::nullopt;
                in_flight->set_value();
                std::this_thread::sleep_for(std::chrono::duration<double>(kLateSeconds));
                return c.late;
            };
        });
        metadata::MetadataRunServices s = services();
        s.close_metadata_editor = [in_flight](const metadata::PagePtr&) {
            EXPECT_EQ(in_flight->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
            throw std::runtime_error("editor probe failed");
        };
        EXPECT_RUN_ERROR(metadata::auto_translate_missing_metadata(s, nullptr, targets), "editor probe failed");
        const size_t at_end = model.requests().size();
        access().reset_run_switches();  // the next run starts
        std::this_thread::sleep_for(std::chrono::duration<double>(kLateSeconds + 0.5));
        EXPECT_EQ(model.requests().size(), at_end) << "a provider request after the run ended";
        EXPECT_FALSE(access().openai_billing_disabled_for_run());
        EXPECT_EQ(access()._openai_key_if_available(), kOpenAIKey);
    }
}

TEST_F(RunLoopTest, PerformanceSummaryFromThePublishersSamples) {
    publisher = [this](const PublishRequest&, Json&) -> PublishResult {
        perf_samples.push_back(Json{{"row_scan", 9.0}, {"translation", 2.0}, {"studio_open", 1.0}, {"fill", 1.0}, {"publish", 2.0}, {"total", 6.0}});
        return {QStringLiteral("done"), QStringLiteral("ok")};
    };
    run(payload({"de", "fr"}));
    ASSERT_EQ(finished.size(), 1u);
    const Json& perf = finished[0].at("metadata_performance");
    EXPECT_EQ(perf.at("samples"), 2);
    EXPECT_EQ(perf.at("bottleneck"), "translation");  // ties go to the earlier stage; row_scan never counts
    EXPECT_TRUE(lines().contains(QStringLiteral("Профиль скорости: в среднем язык занимает 6.0 с активной работы Studio; сейчас больше "
                                                "всего времени забирает переводчик (2.0 с на опубликованный язык).")));
    EXPECT_TRUE(logged("METADATA PERF SUMMARY | samples=2 | avg_row_scan=9.00s"));
}

}  // namespace
}  // namespace vorlenta::testing

namespace vorlenta::testing {
namespace {

TEST_F(RunLoopTest, QualityBlockedLanguagesGetTheSecondPassUnlessCancelled) {
    answer({{QStringLiteral("de"), {{QStringLiteral("quality_blocked"), QStringLiteral("too close to the source")}}}});
    run(payload({"de", "fr"}));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].contains("quality_second_pass"));
    EXPECT_EQ(saved_state().at("metadata_saved"), finished[0].at("quality_blocked").empty());

    finished.clear();
    publisher = [this](const PublishRequest& request, Json&) -> PublishResult {
        if (request.language_code == QLatin1String("fr")) cancel = true;
        return {QStringLiteral("quality_blocked"), QStringLiteral("blocked")};
    };
    run(payload({"de", "fr"}));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].contains("quality_second_pass"));
    EXPECT_EQ(finished[0].at("quality_blocked").size(), 2u);
}

TEST_F(RunLoopTest, PipelineSummariesNeverReportANegativeOverlap) {
    struct Case {
        double prep;
        double wait;
        int chunks;
        const char* line;
    };
    const std::vector<Case> cases{
        {30.0, 4.5, 2, "Потоковое ускорение: первый пакет был готов через 7.3 с; примерно 25.5 с подготовки удалось спрятать за работой YouTube Studio."},
        {12.5, 20.0, 1, "Потоковое ускорение: первый пакет был готов через 7.3 с; примерно 0.0 с подготовки удалось спрятать за работой YouTube Studio."},
        {5.0, 0.0, 0, nullptr},
    };
    for (const Case& c : cases) {
        metadata::MetadataRunContext ctx(services(), nullptr, Json::object());
        ctx.stream_stats = Json{{"chunks", c.chunks}, {"background_prep_seconds", c.prep}, {"foreground_wait_seconds", c.wait},
                                {"first_chunk_ready_seconds", 7.34}};
        const qsizetype before = lines().size();
        metadata::summarize_stream_pipeline(ctx);
        EXPECT_DOUBLE_EQ(ctx.summary.at("metadata_stream_pipeline").at("estimated_overlap_seconds").get<double>(), std::max(0.0, c.prep - c.wait));
        if (c.line) {
            EXPECT_EQ(lines().last(), QString::fromUtf8(c.line));
        } else {
            EXPECT_EQ(lines().size(), before);
        }
    }
    EXPECT_TRUE(logged("| estimated_overlap=25.50s |"));
}

}  // namespace
}  // namespace vorlenta::testing
