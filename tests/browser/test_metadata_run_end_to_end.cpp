// The metadata run end to end: the program's real browser worker in tests/helpers/worker_runner on a
// temporary state root, Debian's chromium on the metadata pages of the Studio fixture site and the
// fake model server (its free Google endpoint included) in this process. A plain free Google run; a
// run killed right after the fixture records a publication and run again; a stop after the second
// language.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include "core/runs/automation_state.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/qt_app.h"
#include "tests/support/studio_fixture_metadata.h"
#include "tests/support/studio_fixture_site.h"
#include "tests/support/worker_runner_process.h"

namespace vorlenta::testing {
namespace {

constexpr const char* OPENAI_KEY = "sk-test-key-0123456789";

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

class MetadataRunEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_core_application();
        ASSERT_TRUE(temp_.isValid());
        state_root_ = QDir(temp_.path()).filePath(QStringLiteral("Vorlenta Localizer"));
        QDir().mkpath(state_root_);
        site_.start();
    }
    void TearDown() override { site_.stop(); }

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
        WorkerRunnerSettings s;
        s.state_root = state_root_;
        s.command = QStringLiteral("auto_translate_metadata");
        s.payload = run_payload;
        s.site = &site_.server();
        s.model = &model_;
        return s;
    }
    // Runs the command to its end and gives its one phase result.
    Json run_to_end(WorkerRunnerProcess& runner, const WorkerRunnerSettings& s) {
        runner.start(s);
        EXPECT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
        const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
        EXPECT_EQ(finished.size(), 1u);
        const std::vector<Json> errors = runner.signals_named(QStringLiteral("error"));
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : dump_json(errors.at(0)))
                                    << runner.error_text().right(8000).toStdString();
        return finished.empty() ? Json::object() : finished[0].at(0);
    }
    Json saved(const QString& video) const { return AutomationStateStore(state_root_).load_for_video(video); }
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

    QTemporaryDir temp_;
    QString state_root_;
    StudioFixtureSite site_;
    FakeModelServer model_;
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
    EXPECT_FALSE(model_.requests_of(ModelRequest::Kind::FreeGoogle).empty());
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

// Killed the moment the fixture records the fifth publication, before the run hears of it: run
// again, nothing is published twice, the published languages are "already" and the prepared
// language is published without a new translation request.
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
    EXPECT_EQ(summary["done"], codes(slice(SIX, 5, 6)));
    EXPECT_EQ(summary["already"], codes(slice(SIX, 0, 5)));
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_EQ(summary["cancelled"], false);
    EXPECT_EQ(translation_requests(), translations) << "the saved items are published as they were prepared";
    expect_published_once(video, SIX);
    Json state = saved(video);
    EXPECT_EQ(state["metadata_done"].size(), SIX.size());
    EXPECT_EQ(state["metadata_failed"], Json::object());
    EXPECT_EQ(state["metadata_saved"], true);
    EXPECT_EQ(state["last_phase"], "metadata_finished");
    // What the first run published and saved, and what the second one published; the fifth language
    // is Studio's own text to the second run.
    for (const Target& target : {SIX[0], SIX[1], SIX[2], SIX[3], SIX[5]})
        EXPECT_EQ(state["generated_localizations"][target.code]["status"], "published") << target.code;
}

TEST_F(MetadataRunEndToEnd, AStopAfterTheSecondLanguagePublishesAndRequestsNothingMore) {
    const QString video = metadata_fixture_video(3);
    set_metadata_spec(site_.server(), video, Json{{"publish", 300}});
    WorkerRunnerSettings s = settings(payload(video, SIX, Json{{"translation_provider", "google"}}));
    s.cancel_on_progress = Json{{"current", 2}, {"status", "done"}};
    WorkerRunnerProcess runner;
    Json summary = run_to_end(runner, s);
    const std::size_t requests = model_.requests().size();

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
    EXPECT_EQ(model_.requests().size(), requests);
}

}  // namespace
}  // namespace vorlenta::testing
