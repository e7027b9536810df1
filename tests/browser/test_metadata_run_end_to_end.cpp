// The metadata run end to end: the program's real browser worker in tests/helpers/worker_runner on a
// temporary state root, Debian's chromium on the metadata pages of the Studio fixture site and the
// fake model server (its free Google endpoint included) in this process. A plain free Google run; a
// smart run over twelve languages with a billing failure mid-run; a rate-limited preflight with a
// rare language the audit rejects; a publication Studio never confirms; one it shows only after the
// confirmation's wait; a forced republication it drops; a run killed right after the
// fixture records a publication and run again; a stop after the second language; a stop while
// Studio confirms a publication; the recheck after a loss meeting a row with an older title; a
// service browser the user closes during the run; and a disk that fills up mid-run.

#include <atomic>
#include <iostream>
#include <map>
#include <set>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include "core/base/disk_full.h"
#include "core/browser/browser_worker.h"
#include "core/runs/automation_state.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "tests/support/full_file_system.h"
#include "tests/support/json_lines_process.h"
#include "tests/support/latch.h"
#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_metadata.h"
#include "tests/support/worker_runner_rig.h"
#include "tests/unit/memory/memory_test_support.h"
#include "tests/unit/runs/metadata/quality_test_support.h"

namespace vorlenta::testing {
namespace {

constexpr const char* OPENAI_KEY = "sk-test-key-0123456789";
constexpr const char* GEMINI_KEY = "AIzaTestKey0123456789abcdefghijklmnop";
// The hold of a clicked publication in the runs whose publications Studio never shows.
constexpr double HOLD_SECONDS = 25.0;

struct Target {
    const char* code;
    const char* name;
};

const std::vector<Target> THREE{{"fr", "French"}, {"de", "German"}, {"es", "Spanish"}};
const std::vector<Target> SIX{{"fr", "French"}, {"de", "German"}, {"es", "Spanish"},
                              {"it", "Italian"}, {"pt", "Portuguese"}, {"nl", "Dutch"}};

Json codes(const std::vector<Target>& targets) {
    Json out = Json::array();
    for (const Target& target : targets) out.push_back(target.code);
    return out;
}

std::vector<Target> slice(const std::vector<Target>& targets, std::size_t from, std::size_t to) {
    return {targets.begin() + static_cast<std::ptrdiff_t>(from), targets.begin() + static_cast<std::ptrdiff_t>(to)};
}

class MetadataRunEndToEnd : public WorkerRunnerTest {
protected:
    // The source texts name the video, so nothing of another test's run is in the memory.
    static Json payload(const QString& video, const std::vector<Target>& targets, const Json& extra = Json::object()) {
        Json languages = Json::array();
        for (const Target& target : targets) languages.push_back(Json{{"code", target.code}, {"name", target.name}});
        Json out{{"video_id", to_utf8(video)},
                 {"title", to_utf8(QStringLiteral("How we restored an old sailing boat (%1)").arg(video))},
                 {"description", to_utf8(QStringLiteral("We show every step of the work on %1.\nThe tools are listed below.").arg(video))},
                 {"source_language", "en"},
                 {"languages", languages}};
        out.update(extra);
        return out;
    }
    WorkerRunnerSettings settings(const Json& run_payload) {
        return runner_settings(QStringLiteral("auto_translate_metadata"), run_payload);
    }
    void expect_published_once(const QString& video, const std::vector<Target>& targets) {
        for (const Target& target : targets)
            EXPECT_EQ(metadata_publish_count(site_.server(), video, QString::fromLatin1(target.code)), 1) << target.code;
    }
    // Translation requests of the model: every creation but the quality audits.
    std::size_t translation_requests() const {
        std::size_t count = 0;
        for (const ModelRequest& request : model_.creations()) count += request.schema_name().contains(QLatin1String("audit")) ? 0 : 1;
        return count;
    }
};

TEST_F(MetadataRunEndToEnd, AFreeGoogleRunPublishesEachLanguageOnceAndSavesItsState) {
    const QString video = metadata_fixture_video(1);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    const Json run_payload = payload(video, THREE, Json{{"translation_provider", "google"}});
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, settings(run_payload));

    EXPECT_EQ(summary["done"], codes(THREE));
    EXPECT_EQ(summary["already"], Json::array());
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_EQ(summary["cancelled"], false);
    expect_published_once(video, THREE);
    EXPECT_EQ(metadata_added_languages(site_.server(), video), (QStringList{QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es")}));
    Json texts = metadata_published_texts(site_.server(), video);
    for (const Target& target : THREE) {
        SCOPED_TRACE(target.code);
        const QString code = QString::fromLatin1(target.code);
        EXPECT_EQ(from_utf8(texts[target.code]["title"].get<std::string>()), code + u':' + from_utf8(run_payload["title"].get<std::string>()));
        EXPECT_TRUE(from_utf8(texts[target.code]["description"].get<std::string>()).startsWith(code + u':'));
    }
    // Each text is asked for once: a title and a description per language.
    EXPECT_EQ(model_.requests_of(ModelRequest::Kind::FreeGoogle).size(), 2 * THREE.size());
    EXPECT_TRUE(model_.creations().empty());

    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], codes(THREE));
    EXPECT_EQ(state["metadata_failed"], Json::object());
    EXPECT_EQ(state["metadata_saved"], true);
    EXPECT_EQ(state["last_phase"], "metadata_finished");
    for (const Target& target : THREE) EXPECT_EQ(state["generated_localizations"][target.code]["status"], "published") << target.code;
    std::vector<std::string> statuses;
    for (const Json& args : runner.signals_named(QStringLiteral("automation_progress")))
        if (args.at(0)["status"] != "working") statuses.push_back(args.at(0)["code"].get<std::string>() + "=" + args.at(0)["status"].get<std::string>());
    EXPECT_EQ(statuses, (std::vector<std::string>{"fr=done", "de=done", "es=done"}));
}

// Titles by smart routing (OpenAI for the premium and reach languages, Gemini for the long tail),
// descriptions by free Google: the video's own language, a copy, and the last chunk's OpenAI batch
// refused for billing, which moves the last language to Gemini.
TEST_F(MetadataRunEndToEnd, ASmartRunOverTwelveLanguagesPublishesEveryOneOnce) {
    const std::vector<Target> twelve{{"fr", "French"},  {"en", "English"},    {"de", "German"},   {"en-GB", "English (United Kingdom)"},
                                     {"sw", "Swahili"}, {"es", "Spanish"},    {"is", "Icelandic"}, {"pt", "Portuguese"},
                                     {"nl", "Dutch"},   {"ca", "Catalan"},    {"pl", "Polish"},   {"it", "Italian"}};
    std::vector<Target> published;
    for (const Target& target : twelve)
        if (QLatin1String(target.code) != QLatin1String("en")) published.push_back(target);
    const QString video = metadata_fixture_video(4);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    std::atomic<bool> billed{false};
    model_.configure([&billed](FakeModelOptions& o) {
        o.answer = [inner = o.answer, &billed](const ModelRequest& request) -> std::optional<ScriptedResponse> {
            if (request.format == ModelRequest::Format::OpenAI && request.schema_name() != "translation_language_audit" &&
                request.languages() == QStringList{QStringLiteral("it")} && !billed.exchange(true))
                return ScriptedResponse::json(429, Json::parse(R"({"error":{"code":"insufficient_quota","message":"You exceeded your current quota"}})"));
            return inner ? inner(request) : std::nullopt;
        };
    });
    WorkerRunnerSettings s = settings(payload(video, twelve, Json{{"title_translation_provider", "smart"},
                                                                 {"description_translation_provider", "google"}}));
    s.openai_key = QString::fromLatin1(OPENAI_KEY);
    s.gemini_key = QString::fromLatin1(GEMINI_KEY);
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, s);

    EXPECT_EQ(summary["done"], codes(published));
    EXPECT_EQ(summary["already"], Json::array({"en"}));
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_EQ(summary["quality_blocked"], Json::object());
    EXPECT_EQ(summary["cancelled"], false);
    EXPECT_TRUE(billed.load());
    expect_published_once(video, published);
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("en")), 0);
    Json texts = metadata_published_texts(site_.server(), video);
    EXPECT_EQ(texts["en-GB"]["title"], s.payload["title"]) << "a copy of the source";
    std::map<std::string, int> formats;
    for (const ModelRequest& request : model_.creations())
        ++formats[request.format == ModelRequest::Format::Gemini ? "gemini" : request.format == ModelRequest::Format::OpenAI ? "openai" : "claude"];
    EXPECT_GT(formats["gemini"], 0);
    EXPECT_GT(formats["openai"], 0);
    EXPECT_EQ(formats["claude"], 0);
    EXPECT_FALSE(model_.requests_of(ModelRequest::Kind::FreeGoogle).empty());

    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], codes(published));
    EXPECT_EQ(state["metadata_failed"], Json::object());
    EXPECT_EQ(state["metadata_saved"], true);
    EXPECT_EQ(state["last_phase"], "metadata_finished");
    for (const Target& target : published) EXPECT_EQ(state["generated_localizations"][target.code]["status"], "published") << target.code;
    EXPECT_EQ(state["generated_localizations"]["it"]["title_provider"], "gemini") << "moved off OpenAI by the billing failure";
    EXPECT_EQ(state["generated_localizations"]["fr"]["title_provider"], "openai");
    EXPECT_EQ(state["generated_localizations"]["sw"]["title_provider"], "gemini");
    EXPECT_EQ(summary["metadata_stream_pipeline"]["chunks"], 3);
}

// Smart routing without a Gemini key sends the long tail to free Google; the preflight's 429 moves
// those fields to OpenAI's smart fallback model before anything is published. The audit rejects the
// rare language's first translation and the repair is published.
TEST_F(MetadataRunEndToEnd, ARateLimitedPreflightMovesTheGoogleLanguagesToOpenAIAndARejectedRareLanguageIsRepaired) {
    const std::vector<Target> four{{"sw", "Swahili"}, {"fr", "French"}, {"ca", "Catalan"}, {"is", "Icelandic"}};
    ScriptedAuditor auditor;
    auditor.install(model_);
    // The two prefetch threads reach the request gate in either order, and the preflight waits for the
    // first language's own outcome (Swahili's). A run whose first free Google request was another
    // language's meets the 429 outside the preflight: it is run again on a fresh video.
    QString video;
    Json summary;
    std::size_t google_before = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        video = metadata_fixture_video(20 + attempt);
        set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
        google_before = model_.requests_of(ModelRequest::Kind::FreeGoogle).size();
        model_.fail_next(ModelRequest::Kind::FreeGoogle, ScriptedResponse::json(429, Json::object({{"error", "slow down"}})));
        auditor.rescript(QStringLiteral("is"), {verdict(false, "Norwegian", 95)});
        WorkerRunnerSettings s = settings(payload(video, four, Json{{"translation_provider", "smart"}}));
        s.openai_key = QString::fromLatin1(OPENAI_KEY);
        WorkerRunnerProcess runner;
        summary = run_to_end(runner, s);
        const std::vector<ModelRequest> google = model_.requests_of(ModelRequest::Kind::FreeGoogle);
        ASSERT_GT(google.size(), google_before);
        if (google[google_before].http.query_value(QStringLiteral("tl")) == QStringLiteral("sw")) break;
        std::cerr << "the other prefetch thread reached the gate first; running again\n";
        // The 429 left a cooldown behind that would skip the next run's prefetch.
        QDirIterator files(state_root_, {QStringLiteral("smart_pipeline_state.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) ASSERT_TRUE(QFile::remove(files.next()));
    }

    EXPECT_EQ(summary["done"], codes(four));
    EXPECT_EQ(summary["failed"], Json::object());
    const Json& pipeline = summary["parallel_pipeline"];
    EXPECT_EQ(pipeline["preflight_rate_limited"], 1);
    EXPECT_EQ(pipeline["adaptive_openai_fallback"], 1);
    EXPECT_EQ(pipeline["adaptive_openai_languages"], 3);
    EXPECT_EQ(model_.requests_of(ModelRequest::Kind::FreeGoogle).size(), google_before + 1) << "nothing more after the 429";
    expect_published_once(video, four);
    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], codes(four));
    EXPECT_EQ(state["metadata_saved"], true);
    for (const Target& target : four) {
        SCOPED_TRACE(target.code);
        EXPECT_EQ(state["generated_localizations"][target.code]["status"], "published");
        EXPECT_TRUE(state["generated_localizations"][target.code].value("title_provider", std::string()).starts_with("openai"));
    }
    EXPECT_EQ(summary["metadata_quality"]["remote_rejected"], 1);
    EXPECT_EQ(summary["metadata_quality"]["repaired"], 1);
    EXPECT_EQ(summary["metadata_quality"]["blocked"], 0);
    const Json& rare = state["generated_localizations"]["is"];
    EXPECT_EQ(rare["quality_gate"], "v4-field-repaired");
    EXPECT_EQ(rare["quality_repair_reason"], "wrong-language:Norwegian:95");
    EXPECT_EQ(rare["quality_remote_detected"], "Icelandic");
}

// Studio receives a language's texts but its table never shows them: once pages loaded up to the
// publication's hold time have not shown them, the one retry reloads the translations page and
// publishes again, then the language is filed as failed and the run goes on.
TEST_F(MetadataRunEndToEnd, APublicationStudioNeverConfirmsIsRetriedOnceAfterAReloadAndFails) {
    const std::vector<Target> two{{"fr", "French"}, {"de", "German"}};
    const QString video = metadata_fixture_video(6);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}, {"never_confirm", Json::array({"fr"})}});
    WorkerRunnerSettings s = settings(payload(video, two, Json{{"translation_provider", "google"}}));
    s.metadata_publish_hold_seconds = HOLD_SECONDS;
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, s);

    const Json unconfirmed = "Studio не подтвердила публикацию в строке языка.";
    EXPECT_EQ(summary["failed"], Json({{"fr", unconfirmed}}));
    EXPECT_EQ(summary["done"], Json::array({"de"}));
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("fr")), 2);
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("de")), 1);
    const std::vector<MetadataPublication> sent = metadata_publications(site_.server(), video);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_GE(sent[1].received_ms - sent[0].received_ms, static_cast<qint64>(HOLD_SECONDS * 1000)) << "not before the hold time";
    EXPECT_EQ(runner.error_text().count(QStringLiteral("METADATA RETRY WITH PAGE RELOAD")), 1);
    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], Json::array({"de"}));
    EXPECT_EQ(state["metadata_failed"], Json({{"fr", unconfirmed}}));
    EXPECT_EQ(state["metadata_saved"], false);
    EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "failed");
}

// The page in front shows French's publication only 40 s after it: a translations page the
// confirmation loads afresh shows it earlier, so French is counted published, once, without a retry,
// and never as already there.
TEST_F(MetadataRunEndToEnd, APublicationShownAfterTheConfirmationWaitIsCountedPublished) {
    const std::vector<Target> two{{"fr", "French"}, {"de", "German"}};
    const QString video = metadata_fixture_video(15);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}, {"confirm_ms", Json{{"fr", 40000}}}});
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, settings(payload(video, two, Json{{"translation_provider", "google"}})));

    EXPECT_EQ(summary["done"], codes(two)) << summary.dump();
    EXPECT_EQ(summary["already"], Json::array());
    EXPECT_EQ(summary["failed"], Json::object());
    expect_published_once(video, two);
    EXPECT_TRUE(runner.error_text().contains(QStringLiteral("METADATA CONFIRMATION FRESH PAGE | language=French | code=fr")))
        << runner.error_text().right(8000).toStdString();
    EXPECT_FALSE(runner.error_text().contains(QStringLiteral("METADATA RETRY WITH PAGE RELOAD")));
    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], codes(two));
    EXPECT_EQ(state["metadata_failed"], Json::object());
    for (const Target& target : two) EXPECT_EQ(state["generated_localizations"][target.code]["status"], "published") << target.code;
}

// A forced republication of German over its row's older title, every publication of which Studio
// drops (the editor closes, nothing is received): the row keeps reading "exists" as it did before
// the click, so only the sent texts in it could confirm. German is retried once after a reload past
// the hold time, then fails, unpublished and still to be republished.
TEST_F(MetadataRunEndToEnd, AForcedRepublicationStudioDropsIsNotFiledDone) {
    const std::vector<Target> one{{"de", "German"}};
    const QString video = metadata_fixture_video(16);
    set_metadata_spec(site_.server(), video,
                      Json{{"publish", 300},
                           {"confirm", "none"},
                           {"rows", Json::array({Json{{"code", "en"}, {"original", true}}, Json{{"code", "de"}, {"title", "Alter Titel"}}})}});
    Json before = AutomationStateStore::new_state(video);
    before["metadata_force_republish"] = Json::array({"de"});
    AutomationStateStore(state_root_).save(before);
    WorkerRunnerSettings s = settings(payload(video, one, Json{{"translation_provider", "google"}}));
    s.metadata_publish_hold_seconds = HOLD_SECONDS;
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, s);

    const Json unconfirmed = "Studio не подтвердила публикацию в строке языка.";
    EXPECT_EQ(summary["failed"], Json({{"de", unconfirmed}})) << summary.dump();
    EXPECT_EQ(summary["done"], Json::array());
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("de")), 0);
    EXPECT_EQ(runner.error_text().count(QStringLiteral("METADATA RETRY WITH PAGE RELOAD")), 1);
    Json state = saved(video);
    EXPECT_EQ(state["metadata_failed"], Json({{"de", unconfirmed}}));
    EXPECT_EQ(state["metadata_force_republish"], Json::array({"de"}));
    EXPECT_NE(state["generated_localizations"]["de"]["status"], "published");
}

// Italian's row shows German's name: the row finder records the conflict, and Italian is refused at
// once, without the reload a retry would cost; French is published.
TEST_F(MetadataRunEndToEnd, ARowConflictIsRefusedWithoutAReload) {
    const std::vector<Target> two{{"it", "Italian"}, {"fr", "French"}};
    const QString video = metadata_fixture_video(14);
    set_metadata_spec(site_.server(), video,
                      Json{{"publish", 300},
                           {"mislabel", "it:de"},
                           {"rows", Json::array({Json{{"code", "en"}, {"original", true}}, Json{{"code", "it"}}})}});
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, settings(payload(video, two, Json{{"translation_provider", "google"}})));

    EXPECT_EQ(summary["failed"], Json({{"it", studio::ROW_STATUS_ROW_CONFLICT}})) << summary.dump();
    EXPECT_EQ(summary["done"], Json::array({"fr"}));
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("it")), 0);
    EXPECT_EQ(site_.requests(QStringLiteral("/video/") + video + QStringLiteral("/translations")).size(), 1u) << "no reload";
    EXPECT_FALSE(runner.error_text().contains(QStringLiteral("METADATA RETRY WITH PAGE RELOAD"))) << runner.error_text().right(8000).toStdString();
}

// Killed the moment the fixture records the fifth publication, before the run hears of it: run
// again, nothing is published twice, the published languages are "already", the fifth, whose row
// shows what the first run sent, is done, and the prepared language is published without a new
// translation request.
TEST_F(MetadataRunEndToEnd, AKilledRunResumesWithoutPublishingOrTranslatingTwice) {
    const QString video = metadata_fixture_video(2);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    WorkerRunnerSettings s = settings(payload(video, SIX, Json{{"translation_provider", "openai"}}));
    s.openai_key = QString::fromLatin1(OPENAI_KEY);
    WorkerRunnerProcess first;
    std::atomic<int> recorded{0};
    on_metadata_published(site_.server(), [&](const QString&, const QString&, int publications) {
        recorded = publications;
        if (publications == 5) first.kill_now();
    });
    first.start(s);
    EXPECT_FALSE(first.wait_for_end());
    on_metadata_published(site_.server(), {});
    ASSERT_EQ(recorded.load(), 5);
    EXPECT_TRUE(first.signals_named(QStringLiteral("automation_finished")).empty());
    Json interrupted = saved(video);
    EXPECT_EQ(interrupted["metadata_done"], codes(slice(SIX, 0, 4)));
    EXPECT_FALSE(interrupted["generated_localizations"]["nl"].value("title", std::string()).empty()) << "the whole list was prepared";
    const std::size_t translations = translation_requests();
    ASSERT_GT(translations, 0u);

    WorkerRunnerProcess second;
    Json summary = run_to_end(second, s);
    EXPECT_EQ(summary["done"], codes(slice(SIX, 4, 6)));
    EXPECT_EQ(summary["already"], codes(slice(SIX, 0, 4)));
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_EQ(summary["cancelled"], false);
    EXPECT_EQ(translation_requests(), translations) << "the saved items are published as they were prepared";
    expect_published_once(video, SIX);
    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"].size(), SIX.size());
    EXPECT_EQ(state["metadata_failed"], Json::object());
    EXPECT_EQ(state["metadata_saved"], true);
    EXPECT_EQ(state["last_phase"], "metadata_finished");
    // What the first run published and saved, and what the second one found published or published.
    for (const Target& target : SIX) EXPECT_EQ(state["generated_localizations"][target.code]["status"], "published") << target.code;
}

TEST_F(MetadataRunEndToEnd, AStopAfterTheSecondLanguagePublishesAndRequestsNothingMore) {
    const QString video = metadata_fixture_video(3);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    WorkerRunnerSettings s = settings(payload(video, SIX, Json{{"translation_provider", "openai"}}));
    s.openai_key = QString::fromLatin1(OPENAI_KEY);
    s.cancel_on_progress = Json{{"current", 2}, {"status", "done"}};
    // The provider requests made when Studio received the second language, before the stop.
    std::atomic<std::size_t> requests{0};
    on_metadata_published(site_.server(), [&](const QString&, const QString&, int publications) {
        if (publications == 2) requests = model_.requests().size();
    });
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, s);
    on_metadata_published(site_.server(), {});

    EXPECT_EQ(summary["cancelled"], true);
    EXPECT_EQ(summary["done"], codes(slice(SIX, 0, 2)));
    for (const char* bucket : {"already", "unavailable", "stopped"}) EXPECT_EQ(summary[bucket], Json::array()) << bucket;
    for (const char* bucket : {"failed", "quality_blocked", "publication_retry_pending"}) EXPECT_EQ(summary[bucket], Json::object()) << bucket;
    expect_published_once(video, slice(SIX, 0, 2));
    for (const Target& target : slice(SIX, 2, 6))
        EXPECT_EQ(metadata_publish_count(site_.server(), video, QString::fromLatin1(target.code)), 0) << target.code;
    EXPECT_EQ(metadata_added_languages(site_.server(), video), (QStringList{QStringLiteral("fr"), QStringLiteral("de")}));
    for (const Json& args : runner.signals_named(QStringLiteral("automation_progress"))) EXPECT_LE(args.at(0)["current"].get<int>(), 2);
    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], codes(slice(SIX, 0, 2)));
    EXPECT_EQ(state["last_phase"], "metadata_finished");
    EXPECT_EQ(state["metadata_saved"], false);
    EXPECT_GT(requests.load(), 0u);
    EXPECT_EQ(model_.requests().size(), requests.load()) << "no request after the stop";
}

// Chromium killed the moment the fixture records the second publication: the run ends, every
// language after the kill carries the product's own text (the driver's words only in the log's
// traces): a language the run began its browser-gone text, one it never began the not-reached text,
// in the result and the saved progress alike; and the worker judges the loss unexpected.
TEST_F(MetadataRunEndToEnd, AChromiumKilledMidRunLeavesTheProductsTextOnEachRemainingLanguage) {
    const QString video = metadata_fixture_video(7);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    WorkerRunnerSettings s = settings(payload(video, SIX, Json{{"translation_provider", "openai"}}));
    s.openai_key = QString::fromLatin1(OPENAI_KEY);
    const QString profile = QDir(state_root_).filePath(QStringLiteral("data/browser_profile"));
    on_metadata_published(site_.server(), [&](const QString&, const QString&, int publications) {
        if (publications == 2) kill_processes_naming(profile);
    });
    WorkerRunnerProcess runner;
    runner.start(s);
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    on_metadata_published(site_.server(), {});
    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u) << runner.error_text().right(8000).toStdString();
    const Json summary = finished[0].at(0);
    ASSERT_TRUE(summary["failed"].is_object() && !summary["failed"].empty()) << dump_json(summary);
    std::set<std::string> begun;
    for (const Json& args : runner.signals_named(QStringLiteral("automation_progress")))
        if (args.at(0)["status"] == "working") begun.insert(args.at(0)["code"].get<std::string>());
    for (const auto& [code, message] : summary["failed"].items())
        EXPECT_EQ(from_utf8(message.get<std::string>()),
                  begun.count(code) ? browser::BROWSER_GONE_STEP_TEXT : BROWSER_GONE_NOT_REACHED_TEXT)
            << code;
    EXPECT_GE(not_reached_count(summary), 1) << dump_json(summary);
    EXPECT_EQ(saved(video)["metadata_failed"], summary["failed"]);
    const std::string everything = dump_json(Json(runner.lines()));
    EXPECT_EQ(everything.find("Target page, context or browser has been closed"), std::string::npos)
        << "the driver's words reached a signal";
    // The loss is logged once, with the language it ended; nothing is tried again on the dead page.
    EXPECT_EQ(runner.error_text().count(QStringLiteral("METADATA RUN ENDS; BROWSER GONE | video_id=")), 1);
    EXPECT_FALSE(runner.error_text().contains(QStringLiteral("METADATA RETRY")));
    EXPECT_TRUE(runner.error_text().contains(QStringLiteral("BROWSER LOSS | cause=unexpected")))
        << runner.error_text().right(8000).toStdString();
    EXPECT_FALSE(runner.error_text().contains(QStringLiteral("BROWSER LOSS | cause=closed_by_user")));
}

// Chromium killed the moment the fixture records the second publication, while the OpenAI batch of
// the third chunk is held at the fake model. The run ends with that language: once the browser is
// back its row is read again and shows it published, so it is done (in the result, the saved
// progress and its progress signal) and published once; every later language, never begun, is filed
// as not reached (in the result, the saved progress and its progress signal), never as an error;
// nothing is retried or published, and nothing more is paid for. The held batch is answered with a rate limit only after the run's end,
// while the runner still holds what the run left running: no request follows it.
TEST_F(MetadataRunEndToEnd, AChromiumKilledMidRunEndsTheRunWithoutPayingOrPublishingMore) {
    const std::vector<Target> thirteen{{"fr", "French"},  {"de", "German"},  {"es", "Spanish"},  {"it", "Italian"},   {"pt", "Portuguese"},
                                       {"nl", "Dutch"},   {"pl", "Polish"},  {"sv", "Swedish"},  {"da", "Danish"},    {"fi", "Finnish"},
                                       {"cs", "Czech"},   {"hu", "Hungarian"}, {"ro", "Romanian"}};
    const QString video = metadata_fixture_video(9);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    Latch held_arrived;
    Latch released;
    std::atomic<bool> holding{false};
    model_.configure([&](FakeModelOptions& o) {
        o.answer = [&](const ModelRequest& request) -> std::optional<ScriptedResponse> {
            // The third chunk (Hungarian and Romanian) is prepared while the second language publishes.
            if (request.format != ModelRequest::Format::OpenAI || request.schema_name().contains(QLatin1String("audit")) ||
                !request.languages().contains(QStringLiteral("ro")) || holding.exchange(true))
                return std::nullopt;
            held_arrived.open();
            released.wait_for(150.0);
            return ScriptedResponse::json(429, Json::parse(R"({"error":{"type":"rate_limit_error","message":"Rate limit reached"}})"))
                .with_header("Retry-After", "0");
        };
    });
    WorkerRunnerSettings s = settings(payload(video, thirteen, Json{{"translation_provider", "openai"}}));
    s.openai_key = QString::fromLatin1(OPENAI_KEY);
    s.linger_after_end = true;
    const QString profile = QDir(state_root_).filePath(QStringLiteral("data/browser_profile"));
    std::atomic<std::size_t> paid_at_loss{0};
    on_metadata_published(site_.server(), [&](const QString&, const QString&, int publications) {
        if (publications != 2) return;
        EXPECT_TRUE(held_arrived.wait_for(60.0)) << "the third chunk was asked for before the loss";
        paid_at_loss = model_.creations().size();
        kill_processes_naming(profile);
    });
    WorkerRunnerProcess runner;
    runner.start(s);
    const bool ended = runner.wait_for_command_end();
    on_metadata_published(site_.server(), {});
    const std::size_t paid_at_end = model_.creations().size();
    released.open();
    // The held chunk's preparation has ended once it says so; whatever it would still ask has been asked by then.
    const QString chunk_ready = QStringLiteral("METADATA STREAM CHUNK READY | chunk=3/3");
    const bool chunk_done = runner.wait_until([&](const std::vector<Json>&) { return runner.error_text().contains(chunk_ready); }, 120000);
    const std::size_t paid_after = model_.creations().size();
    runner.end_lingering();
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(chunk_done) << runner.error_text().right(8000).toStdString();
    ASSERT_GT(paid_at_loss.load(), 0u);
    EXPECT_EQ(paid_at_end, paid_at_loss.load()) << "no paid request after the loss";
    EXPECT_EQ(paid_after, paid_at_end) << "no paid request after the run's end";

    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u);
    const Json& summary = finished[0].at(0);
    EXPECT_EQ(summary["done"], Json::array({"fr", "de"}));
    Json not_done = Json::object();
    for (const Target& target : slice(thirteen, 2, thirteen.size())) not_done[target.code] = to_utf8(BROWSER_GONE_NOT_REACHED_TEXT);
    EXPECT_EQ(summary["failed"], not_done);
    EXPECT_EQ(saved(video)["metadata_failed"], not_done);
    EXPECT_EQ(saved(video)["metadata_done"], Json::array({"fr", "de"}));
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("de")), 1);
    EXPECT_TRUE(runner.error_text().contains(QStringLiteral("METADATA RECHECK AFTER BROWSER LOSS | video_id=") + video +
                                             QStringLiteral(" | code=de | name=German | published=True")))
        << runner.error_text().right(8000).toStdString();
    std::vector<std::string> reported;
    for (const Json& args : runner.signals_named(QStringLiteral("automation_progress")))
        if (args.at(0)["status"] != "working") reported.push_back(args.at(0)["code"].get<std::string>() + "=" + args.at(0)["status"].get<std::string>());
    std::vector<std::string> expected{"fr=done", "de=done"};
    for (const Target& target : slice(thirteen, 2, thirteen.size())) expected.push_back(std::string(target.code) + "=not_reached");
    EXPECT_EQ(reported, expected);
    // Nothing was tried again on the dead page, and nothing after the lost language was published.
    for (const char* retry : {"METADATA RETRY WITH PAGE RELOAD", "METADATA RETRY ERROR", "METADATA PROVIDER 429 RETRY"})
        EXPECT_FALSE(runner.error_text().contains(QString::fromLatin1(retry))) << retry;
    for (const Target& target : slice(thirteen, 2, thirteen.size()))
        EXPECT_EQ(metadata_publish_count(site_.server(), video, QString::fromLatin1(target.code)), 0) << target.code;
}

// Stopped while Studio confirms German's publication, with the page still waiting for Studio's
// answer: the row read once more does not show the texts yet, so German is filed as not confirmed,
// neither stopped nor an error; the run ends stopped, and the next run finds German's row showing
// the texts the first run sent and files it done, without publishing it again.
TEST_F(MetadataRunEndToEnd, AStopDuringAConfirmationFilesTheLanguageAsItsRowShowsIt) {
    const std::vector<Target> two{{"fr", "French"}, {"de", "German"}};
    const QString video = metadata_fixture_video(11);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    Latch german_received;
    Latch answer_german;
    on_metadata_published(site_.server(), [&](const QString&, const QString& code, int) {
        if (code != QLatin1String("de")) return;
        german_received.open();
        EXPECT_TRUE(answer_german.wait_for(120.0));
    });
    WorkerRunnerProcess runner;
    runner.start(settings(payload(video, two, Json{{"translation_provider", "google"}})));
    ASSERT_TRUE(runner.wait_until([&](const std::vector<Json>&) { return german_received.is_open(); }, 180000))
        << runner.error_text().right(8000).toStdString();
    runner.send(QStringLiteral("cancel"));
    const bool finished_in_time = runner.wait_for_signal(QStringLiteral("automation_finished"));
    answer_german.open();
    ASSERT_TRUE(finished_in_time) << runner.error_text().right(8000).toStdString();
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    on_metadata_published(site_.server(), {});

    const Json summary = runner.signals_named(QStringLiteral("automation_finished")).at(0).at(0);
    EXPECT_EQ(summary["cancelled"], true);
    EXPECT_EQ(summary["done"], Json::array({"fr"}));
    EXPECT_EQ(summary["stopped"], Json::array());
    const Json unconfirmed = to_utf8(STOP_UNCONFIRMED_TEXT);
    EXPECT_EQ(summary["failed"], (Json{{"de", unconfirmed}}));
    EXPECT_TRUE(runner.error_text().contains(
        QStringLiteral("METADATA STOP DURING CONFIRMATION | language=German | code=de | published=False")))
        << runner.error_text().right(8000).toStdString();
    const Json state = saved(video);
    EXPECT_EQ(state["metadata_failed"], (Json{{"de", unconfirmed}}));
    EXPECT_NE(state["generated_localizations"]["de"]["status"], "published");

    WorkerRunnerProcess second;
    const Json again = run_to_end(second, settings(payload(video, two, Json{{"translation_provider", "google"}})));
    EXPECT_EQ(again["already"], Json::array({"fr"}));
    EXPECT_EQ(again["done"], Json::array({"de"})) << "the texts the first run sent";
    EXPECT_EQ(saved(video)["generated_localizations"]["de"]["status"], "published");
    EXPECT_EQ(again["failed"], Json::object());
    expect_published_once(video, two);
}

// A forced republication of German, whose row holds an older title, cut off by Chromium killed the
// moment Studio receives the new texts and before it shows them: once the browser is back the row
// still shows the older title, so German is not counted as published. Its click is within its hold,
// so it is not confirmed (no error, Studio may still show the texts), its new text is not marked
// published, and it stays to be republished.
// Runs `s` on `video` with German to be republished over its row `german_row`, Chromium killed the
// moment Studio receives German's texts, which the table never shows; returns once the runner ended.
void run_forced_german_killed_on_receipt(HttpsFixtureServer& server, const QString& state_root, const QString& video,
                                         const Json& german_row, const WorkerRunnerSettings& s, WorkerRunnerProcess& runner) {
    set_metadata_spec(server, video,
                      Json{{"publish", 300},
                           {"rows", Json::array({Json{{"code", "en"}, {"original", true}}, german_row})},
                           {"never_confirm", Json::array({"de"})}});
    Json state = AutomationStateStore::new_state(video);
    state["metadata_force_republish"] = Json::array({"de"});
    AutomationStateStore(state_root).save(state);
    const QString profile = QDir(state_root).filePath(QStringLiteral("data/browser_profile"));
    on_metadata_published(server, [&](const QString&, const QString& code, int) {
        if (code == QLatin1String("de")) kill_processes_naming(profile);
    });
    runner.start(s);
    const bool ended = runner.wait_for_end();
    on_metadata_published(server, {});
    ASSERT_TRUE(ended) << runner.error_text().right(8000).toStdString();
}

TEST_F(MetadataRunEndToEnd, ARecheckAfterTheLossCountsOnlyTheTextsThisRunSent) {
    const std::vector<Target> two{{"de", "German"}, {"fr", "French"}};
    const QString video = metadata_fixture_video(12);
    WorkerRunnerProcess runner;
    ASSERT_NO_FATAL_FAILURE(run_forced_german_killed_on_receipt(site_.server(), state_root_, video,
                                                                Json{{"code", "de"}, {"title", "Alter Titel"}},
                                                                settings(payload(video, two, Json{{"translation_provider", "google"}})), runner));

    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u) << runner.error_text().right(8000).toStdString();
    const Json held = to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT);
    EXPECT_EQ(finished[0].at(0)["done"], Json::array());
    EXPECT_EQ(finished[0].at(0)["failed"], (Json{{"de", held}, {"fr", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}}));
    EXPECT_TRUE(runner.error_text().contains(QStringLiteral("METADATA RECHECK AFTER BROWSER LOSS | video_id=") + video +
                                             QStringLiteral(" | code=de | name=German | published=False")))
        << runner.error_text().right(8000).toStdString();
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("de")), 1);
    const Json after = saved(video);
    EXPECT_EQ(after["metadata_failed"], finished[0].at(0)["failed"]);
    EXPECT_NE(after["generated_localizations"]["de"]["status"], "published");
    EXPECT_EQ(after["metadata_force_republish"], Json::array({"de"}));
}

// A forced republication of German whose translated title is the one its row already holds, with a
// new description, cut off by Chromium killed the moment Studio receives the texts and before it takes
// them: the row's title alone cannot tell, so the recheck reads the editor, which still holds the
// older description. German stays not confirmed within its hold, unpublished, and to be republished.
TEST_F(MetadataRunEndToEnd, ARecheckAfterTheLossDoesNotTakeAKeptTitleForTheNewDescription) {
    const std::vector<Target> one{{"de", "German"}};
    const QString video = metadata_fixture_video(37);
    const Json run_payload = payload(video, one, Json{{"translation_provider", "google"}});
    const std::string kept_title = "de:" + run_payload["title"].get<std::string>();
    WorkerRunnerProcess runner;
    ASSERT_NO_FATAL_FAILURE(run_forced_german_killed_on_receipt(
        site_.server(), state_root_, video, Json{{"code", "de"}, {"title", kept_title}, {"description", "Eine frühere Beschreibung."}},
        settings(run_payload), runner));

    const std::vector<MetadataPublication> sent = metadata_publications(site_.server(), video);
    ASSERT_EQ(sent.size(), 1u) << runner.error_text().right(8000).toStdString();
    EXPECT_EQ(sent[0].title, from_utf8(kept_title)) << "the run sends the title the row holds";
    EXPECT_NE(sent[0].description, QStringLiteral("Eine frühere Beschreibung."));
    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u) << runner.error_text().right(8000).toStdString();
    EXPECT_EQ(finished[0].at(0)["done"], Json::array());
    EXPECT_EQ(finished[0].at(0)["failed"], (Json{{"de", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}}));
    EXPECT_TRUE(runner.error_text().contains(QStringLiteral("METADATA RECHECK AFTER BROWSER LOSS | video_id=") + video +
                                             QStringLiteral(" | code=de | name=German | published=False")))
        << runner.error_text().right(8000).toStdString();
    const Json after = saved(video);
    EXPECT_NE(after["generated_localizations"]["de"]["status"], "published");
    EXPECT_EQ(after["metadata_force_republish"], Json::array({"de"}));
}

// The user closes the service browser the moment Studio receives German's texts: the run does not
// start it again. German, whose publication was clicked and whose row cannot be read, is filed as
// not confirmed (no error), every later language, never begun, as not reached; the run ends
// soon after the close, the worker judges the close the user's, announces the browser closed, and no
// browser runs on the profile after the command.
TEST_F(MetadataRunEndToEnd, ABrowserTheUserClosedIsNotStartedAgainByTheRun) {
    const QString video = metadata_fixture_video(13);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    const QString profile = QDir(state_root_).filePath(QStringLiteral("data/browser_profile"));
    std::atomic<int> closed{0};
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> closed_at{-1};
    on_metadata_published(site_.server(), [&](const QString&, const QString& code, int) {
        if (code != QLatin1String("de")) return;
        closed = close_browser_naming(profile);
        closed_at = clock.elapsed();
    });
    WorkerRunnerSettings s = settings(payload(video, THREE, Json{{"translation_provider", "google"}}));
    s.linger_after_end = true;
    WorkerRunnerProcess runner;
    runner.start(s);
    const bool ended = runner.wait_for_command_end();
    // The confirmation wait ends with the page: the run does not poll a closed page for its budget.
    const qint64 waited_ms = clock.elapsed() - closed_at.load();
    on_metadata_published(site_.server(), {});
    const bool no_browser = wait_until_no_process_names(profile, 20000);
    runner.end_lingering();
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    ASSERT_TRUE(ended) << runner.error_text().right(8000).toStdString();
    ASSERT_EQ(closed.load(), 1);
    EXPECT_LT(waited_ms, static_cast<qint64>(studio::METADATA_PUBLISHED_TIMEOUT_SECONDS * 1000));

    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u) << runner.error_text().right(8000).toStdString();
    EXPECT_EQ(finished[0].at(0)["done"], Json::array({"fr"}));
    const Json filed{{"de", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}, {"es", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}};
    EXPECT_EQ(finished[0].at(0)["failed"], filed);
    EXPECT_EQ(saved(video)["metadata_failed"], filed);
    EXPECT_TRUE(runner.error_text().contains(QStringLiteral("BROWSER LOSS | cause=closed_by_user")))
        << runner.error_text().right(8000).toStdString();
    EXPECT_TRUE(runner.error_text().contains(QStringLiteral("METADATA RECHECK SKIPPED; BROWSER CLOSED BY USER | code=de")));
    EXPECT_FALSE(runner.signals_named(QStringLiteral("browser_closed")).empty());
    EXPECT_TRUE(no_browser) << processes_naming(profile) << " processes on the profile";
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("es")), 0);
}

// The data folder's disk fills up once Studio has received the first language: the save after it
// fails on the state file and on its recovery file. The run ends there like a run cut short: its
// summary, built from what it holds, names the full disk in the user's words with the data folder
// (not the system's words, not a temporary's name), files the first language as Studio holds it and
// every later one, never begun, as not reached (no error), and no error escapes the worker.
TEST_F(MetadataRunEndToEnd, ADiskThatFillsUpMidRunEndsTheRunWithItsSummary) {
    const QString data = QDir(state_root_).filePath(QStringLiteral("data"));
    FullFileSystem disk(data);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the state store's unit tests cover a full disk";
    const QString video = metadata_fixture_video(9);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    on_metadata_published(site_.server(), [&](const QString&, const QString&, int publications) {
        if (publications == 1) disk.fill();
    });
    WorkerRunnerProcess runner;
    runner.start(settings(payload(video, THREE, Json{{"translation_provider", "google"}})));
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    on_metadata_published(site_.server(), {});
    EXPECT_TRUE(runner.signals_named(QStringLiteral("error")).empty()) << runner.error_text().right(8000).toStdString();
    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u) << runner.error_text().right(8000).toStdString();
    const Json& summary = finished[0].at(0);
    const QString full = disk_full_text(QDir(data).filePath(QStringLiteral("automation_state.json")));
    EXPECT_EQ(from_utf8(summary.value("disk_full", std::string())), full) << dump_json(summary);
    EXPECT_FALSE(full.contains(QStringLiteral(".tmp")) || full.contains(QStringLiteral("No space")));
    EXPECT_EQ(summary["done"], Json::array({"fr"})) << dump_json(summary) << runner.error_text().toStdString();
    const Json not_reached = to_utf8(DISK_FULL_NOT_REACHED_TEXT);
    EXPECT_EQ(summary["failed"], (Json{{"de", not_reached}, {"es", not_reached}})) << dump_json(summary);
    // The first language's row is not left at work: its progress says what Studio holds; the others
    // are told as not reached.
    std::map<std::string, QStringList> statuses;
    for (const Json& record : runner.signals_named(QStringLiteral("automation_progress")))
        statuses[record.at(0).value("code", std::string())] << from_utf8(record.at(0).value("status", std::string()));
    ASSERT_FALSE(statuses["fr"].isEmpty());
    EXPECT_EQ(statuses["fr"].last(), QStringLiteral("done")) << statuses["fr"].join(u',').toStdString();
    for (const char* code : {"de", "es"}) EXPECT_EQ(statuses[code], QStringList{QStringLiteral("not_reached")}) << code;
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("de")), 0);
}

// A memory another program holds locked: the worker starts, says so, and the run refuses with the
// message that names the file; nothing escapes the worker.
TEST_F(MetadataRunEndToEnd, ALockedMemoryLeavesTheWorkerRunningAndTheRunRefusesWithItsMessage) {
    const QString memory_path = QDir(state_root_).filePath(QStringLiteral("data/translation_memory.sqlite3"));
    QDir().mkpath(QFileInfo(memory_path).absolutePath());
    vorlenta::memory::testing::RawDb raw(memory_path);
    raw.exec("CREATE TABLE held(x)");
    raw.exec("PRAGMA locking_mode=EXCLUSIVE");
    raw.exec("BEGIN EXCLUSIVE");
    raw.exec("INSERT INTO held VALUES(1)");
    WorkerRunnerProcess runner;
    runner.start(settings(payload(metadata_fixture_video(8), THREE, Json{{"translation_provider", "google"}})));
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    raw.exec("ROLLBACK");
    EXPECT_FALSE(runner.signals_named(QStringLiteral("ready")).empty());
    const QString expected_start = QStringLiteral("Память переводов недоступна: ") + QDir::toNativeSeparators(memory_path);
    EXPECT_TRUE(runner.shown_logs().filter(expected_start).size() == 1) << runner.shown_logs().join(u'\n').toStdString();
    const std::vector<Json> errors = runner.signals_named(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1u) << runner.error_text().right(8000).toStdString();
    const QString error = from_utf8(errors[0].at(0).get<std::string>());
    EXPECT_TRUE(error.contains(expected_start) && error.contains(QStringLiteral("файл занят другой программой"))) << error.toStdString();
    EXPECT_TRUE(runner.signals_named(QStringLiteral("automation_finished")).empty());
    EXPECT_EQ(metadata_publish_count(site_.server(), metadata_fixture_video(8), QStringLiteral("fr")), 0);
}

}  // namespace
}  // namespace vorlenta::testing
