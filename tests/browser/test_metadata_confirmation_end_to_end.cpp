// The confirmation of title-and-description publications across the metadata run's retry and its
// next command: the program's real browser worker in tests/helpers/worker_runner on a temporary
// state root, Debian's chromium on the metadata pages of the Studio fixture site. A new translation
// Studio shows only on a page loaded 45 s after it; a forced republication over a cell that shows
// only a state, dropped once; and a first publication lost with the retry's shown only after the
// run, which the next command finds.

#include <QDateTime>
#include <QThread>

#include "core/runs/automation_state.h"
#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_metadata.h"
#include "tests/support/worker_runner_rig.h"

namespace vorlenta::testing {
namespace {

// The hold of a clicked publication in the runs whose publications Studio shows late or never.
constexpr double HOLD_SECONDS = 25.0;

class MetadataConfirmationEndToEnd : public WorkerRunnerTest {
protected:
    WorkerRunnerSettings settings(const QString& video, const char* code, const char* name) {
        const Json payload{{"video_id", to_utf8(video)},
                           {"title", to_utf8(QStringLiteral("How we restored an old sailing boat (%1)").arg(video))},
                           {"description", to_utf8(QStringLiteral("We show every step of the work on %1.").arg(video))},
                           {"source_language", "en"},
                           {"translation_provider", "google"},
                           {"languages", Json::array({Json{{"code", code}, {"name", name}}})}};
        return runner_settings(QStringLiteral("auto_translate_metadata"), payload);
    }
    static Json rows_with(const Json& row) { return Json::array({Json{{"code", "en"}, {"original", true}}, row}); }
    // Whether the run gave the language its one retry.
    static bool retried(const WorkerRunnerProcess& runner) {
        return runner.error_text().contains(QStringLiteral("METADATA RETRY WITH PAGE RELOAD"));
    }
};

// French's row shows its publication only on a page loaded 45 s after Studio received it, past the
// old 35 s wait: the confirmation's fresh pages find it, and French is asked of Studio once, done.
TEST_F(MetadataConfirmationEndToEnd, ANewTranslationShownOnlyOnAPageLoaded45SecondsLaterIsPublishedOnce) {
    const QString video = metadata_fixture_video(30);
    set_metadata_spec(site_.server(), video,
                      Json{{"publish", 300}, {"land_s", Json{{"fr", 45}}}, {"rows", rows_with(Json{{"code", "fr"}})}});
    WorkerRunnerProcess runner;
    const Json summary = run_to_end(runner, settings(video, "fr", "French"));

    EXPECT_EQ(summary["done"], Json::array({"fr"})) << dump_json(summary);
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("fr")), 1);
    EXPECT_FALSE(retried(runner));
    const Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], Json::array({"fr"}));
    EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "published");
}

// German's cell reads "Published" and no title; Studio drops its forced republication once and takes
// the retry's: the retry is confirmed through the editor, German is done and off the force list.
TEST_F(MetadataConfirmationEndToEnd, AForcedRepublicationOverAStateOnlyCellDroppedOnceIsDoneOnItsRetry) {
    const QString video = metadata_fixture_video(31);
    set_metadata_spec(site_.server(), video,
                      Json{{"publish", 300},
                           {"cell", "state"},
                           {"confirm", "second"},
                           {"rows", rows_with(Json{{"code", "de"}, {"title", "Alter Titel"}, {"description", "Eine frühere Beschreibung."}})}});
    Json before = AutomationStateStore::new_state(video);
    before["metadata_force_republish"] = Json::array({"de"});
    AutomationStateStore(state_root_).save(before);
    WorkerRunnerSettings s = settings(video, "de", "German");
    s.metadata_publish_hold_seconds = HOLD_SECONDS;
    WorkerRunnerProcess runner;
    const Json summary = run_to_end(runner, s);

    EXPECT_EQ(summary["done"], Json::array({"de"})) << dump_json(summary);
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_TRUE(retried(runner));
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("de")), 1) << "the first publication was lost";
    const Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], Json::array({"de"}));
    EXPECT_EQ(state["metadata_force_republish"], Json::array());
    EXPECT_EQ(state["generated_localizations"]["de"]["status"], "published");
}

// Studio loses French's first publication and shows the retry's only on a page loaded 40 s after it,
// when the run has filed French as not confirmed: the next command finds the row showing what the
// run sent and files French done, asked of Studio once more by no one.
TEST_F(MetadataConfirmationEndToEnd, ARetryShownOnlyAfterTheRunIsFiledDoneByTheNextCommand) {
    const QString video = metadata_fixture_video(32);
    set_metadata_spec(site_.server(), video,
                      Json{{"publish", 300}, {"confirm", "second"}, {"land_s", Json{{"fr", 40}}}, {"rows", rows_with(Json{{"code", "fr"}})}});
    WorkerRunnerSettings s = settings(video, "fr", "French");
    s.metadata_publish_hold_seconds = HOLD_SECONDS;
    WorkerRunnerProcess first;
    const Json failed = run_to_end(first, s);
    EXPECT_TRUE(failed["failed"].contains("fr")) << dump_json(failed);
    EXPECT_TRUE(retried(first));
    const std::vector<MetadataPublication> sent = metadata_publications(site_.server(), video);
    ASSERT_EQ(sent.size(), 1u) << first.error_text().right(8000).toStdString();
    EXPECT_EQ(saved(video)["generated_localizations"]["fr"]["status"], "failed");

    // Until Studio shows the retry's publication.
    while (QDateTime::currentMSecsSinceEpoch() < sent[0].received_ms + 40000) QThread::msleep(100);
    WorkerRunnerProcess second;
    const Json summary = run_to_end(second, s);
    EXPECT_EQ(summary["done"], Json::array({"fr"})) << dump_json(summary);
    EXPECT_EQ(summary["already"], Json::array());
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_EQ(metadata_publish_count(site_.server(), video, QStringLiteral("fr")), 1);
    const Json state = saved(video);
    EXPECT_EQ(state["metadata_done"], Json::array({"fr"}));
    EXPECT_EQ(state["metadata_failed"], Json::object());
    EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "published");
}

}  // namespace
}  // namespace vorlenta::testing
