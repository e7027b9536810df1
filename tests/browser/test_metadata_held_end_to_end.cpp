// Title-and-description publications held across commands: the program's real browser worker in
// tests/helpers/worker_runner on a temporary state root, Debian's chromium on the metadata pages of the
// Studio fixture site, whose table shows a publication only on a page loaded a while after Studio
// received it. The worker killed a few milliseconds after its click, a Stop right after the click,
// the browser lost after it, and a queue that works another video in between: no later command
// publishes the language again before Studio shows it, and the command that sees the row files it done.

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include <QDateTime>
#include <QThread>

#include "core/browser/browser_worker.h"
#include "core/runs/automation_state.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/unconfirmed_publication.h"
#include "tests/support/latch.h"
#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_metadata.h"
#include "tests/support/worker_runner_rig.h"

namespace vorlenta::testing {
namespace {

// Studio shows a French publication only on a page loaded this long after it received it.
constexpr double LAND_SECONDS = 15.0;

class MetadataHeldEndToEnd : public WorkerRunnerTest {
protected:
    WorkerRunnerSettings settings(const QString& video) {
        const Json payload{{"video_id", to_utf8(video)},
                           {"title", to_utf8(QStringLiteral("How we restored an old sailing boat (%1)").arg(video))},
                           {"description", to_utf8(QStringLiteral("We show every step of the work on %1.").arg(video))},
                           {"source_language", "en"},
                           {"translation_provider", "google"},
                           {"languages", Json::array({Json{{"code", "fr"}, {"name", "French"}}})}};
        return runner_settings(QStringLiteral("auto_translate_metadata"), payload);
    }
    // French lands late; `forced`: its row holds an older text that French is to be republished over;
    // `extra`: further options of the page.
    void set_video(const QString& video, bool forced, double land_seconds = LAND_SECONDS, const Json& extra = Json::object()) {
        Json french{{"code", "fr"}};
        if (forced) french = Json{{"code", "fr"}, {"title", "Ancien titre"}, {"description", "Une ancienne description."}};
        Json spec{{"publish", 300}, {"land_s", Json{{"fr", land_seconds}}},
                  {"rows", Json::array({Json{{"code", "en"}, {"original", true}}, french})}};
        spec.update(extra);
        set_metadata_spec(site_.server(), video, spec);
        if (!forced) return;
        Json state = AutomationStateStore::new_state(video);
        state["metadata_force_republish"] = Json::array({"fr"});
        AutomationStateStore(state_root_).save(state);
    }
    int french_publications(const QString& video) { return metadata_publish_count(site_.server(), video, QStringLiteral("fr")); }
    // The saved record of French holds the click, with the texts it sent.
    void expect_click_held(const QString& video) {
        const Json state = saved(video);
        const std::optional<metadata::HeldPublication> held = metadata::held_publication(state["generated_localizations"]["fr"]);
        ASSERT_TRUE(held) << dump_json(state);
        const std::vector<MetadataPublication> sent = metadata_publications(site_.server(), video);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(held->title, sent[0].title);
    }
    // The run that finds French published as Studio shows it, asking nothing of Studio.
    void expect_done_without_publishing(WorkerRunnerProcess& runner, const QString& video) {
        const Json summary = run_to_end(runner, settings(video));
        EXPECT_EQ(summary["done"], Json::array({"fr"})) << dump_json(summary) << runner.error_text().right(8000).toStdString();
        EXPECT_EQ(summary["failed"], Json::object());
        EXPECT_EQ(french_publications(video), 1);
        const Json state = saved(video);
        EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "published");
        EXPECT_FALSE(state["generated_localizations"]["fr"].contains("publication_sent"));
        EXPECT_EQ(state["metadata_done"], Json::array({"fr"}));
    }
    // Until the fixture shows French's publication on a page loaded now.
    void wait_for_landing(const QString& video) {
        const std::vector<MetadataPublication> sent = metadata_publications(site_.server(), video);
        ASSERT_FALSE(sent.empty());
        while (QDateTime::currentMSecsSinceEpoch() < sent[0].received_ms + static_cast<qint64>(LAND_SECONDS * 1000) + 500)
            QThread::msleep(100);
    }
    // A run of `video` whose Chromium is killed the moment the fixture receives French's texts, to its
    // end: French is left not confirmed, with the words of a browser closed before Studio confirmed it.
    void run_browser_killed_at_receipt(WorkerRunnerProcess& first, const QString& video) {
        const QString profile = QDir(state_root_).filePath(QStringLiteral("data/browser_profile"));
        on_metadata_published(site_.server(), [&](const QString&, const QString& code, int) {
            if (code == QLatin1String("fr")) kill_processes_naming(profile);
        });
        first.start(settings(video));
        const bool ended = first.wait_for_end();
        on_metadata_published(site_.server(), {});
        ASSERT_TRUE(ended) << first.error_text().right(8000).toStdString();
        const std::vector<Json> finished = first.signals_named(QStringLiteral("automation_finished"));
        ASSERT_EQ(finished.size(), 1u) << first.error_text().right(8000).toStdString();
        const Json lost = finished[0].at(0);
        EXPECT_EQ(lost["failed"], (Json{{"fr", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}})) << dump_json(lost);
        EXPECT_EQ(lost["done"], Json::array());
    }
    // Starts a run of `video` whose worker is killed `delay_ms` after the fixture receives French's
    // publication (before the page hears back at 0), and waits for its end.
    void run_killed_at_click(const QString& video, int delay_ms) {
        WorkerRunnerProcess first;
        std::thread killer;
        on_metadata_published(site_.server(), [&](const QString&, const QString& code, int) {
            if (code != QLatin1String("fr")) return;
            if (delay_ms == 0) return first.kill_now();
            killer = std::thread([&first, delay_ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                first.kill_now();
            });
        });
        first.start(settings(video));
        EXPECT_FALSE(first.wait_for_end()) << first.error_text().right(8000).toStdString();
        on_metadata_published(site_.server(), {});
        if (killer.joinable()) killer.join();
        EXPECT_TRUE(first.signals_named(QStringLiteral("automation_finished")).empty()) << "killed before its end";
    }
};

struct KillCase {
    const char* name;
    bool forced;
    int delay_ms;
    int video;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class MetadataKilledAtClick : public MetadataHeldEndToEnd, public ::testing::WithParamInterface<KillCase> {};

// The worker killed 0, 5 or 50 ms after Studio received French's texts, for a new row and for a
// forced republication over an older one: the click was saved before it went out, the run started at
// once waits for the row within the hold and files French done once Studio shows it, and a run after
// the landing finds it done: one publication over all.
TEST_P(MetadataKilledAtClick, TheNextRunPublishesNothingAndFilesTheLanguageOnceStudioShowsIt) {
    const KillCase c = GetParam();
    const QString video = metadata_fixture_video(c.video);
    set_video(video, c.forced);
    ASSERT_NO_FATAL_FAILURE(run_killed_at_click(video, c.delay_ms));
    ASSERT_EQ(french_publications(video), 1);
    ASSERT_NO_FATAL_FAILURE(expect_click_held(video));

    WorkerRunnerProcess second;
    expect_done_without_publishing(second, video);
    EXPECT_TRUE(second.error_text().contains(QStringLiteral("METADATA HELD PUBLICATION SHOWN | language=French | code=fr")))
        << second.error_text().right(8000).toStdString();
    if (c.forced) {
        EXPECT_EQ(saved(video)["metadata_force_republish"], Json::array());
    }

    WorkerRunnerProcess third;
    const Json again = run_to_end(third, settings(video));
    EXPECT_EQ(again["failed"], Json::object()) << dump_json(again);
    EXPECT_EQ(french_publications(video), 1);
    EXPECT_EQ(saved(video)["generated_localizations"]["fr"]["status"], "published");
}

INSTANTIATE_TEST_SUITE_P(Kills, MetadataKilledAtClick,
                         ::testing::Values(KillCase{"NewRowAt0ms", false, 0, 17}, KillCase{"NewRowAt5ms", false, 5, 18},
                                           KillCase{"NewRowAt50ms", false, 50, 19}, KillCase{"ForcedAt0ms", true, 0, 20},
                                           KillCase{"ForcedAt5ms", true, 5, 21}, KillCase{"ForcedAt50ms", true, 50, 22}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// Stopped right after the click, Studio showing the row later: the run files French not confirmed,
// never stopped; the read the window asks for after the stop keeps it not confirmed while the row
// does not show the texts (or files it done where it does); the next run, after the landing, files it
// done without publishing it again.
TEST_F(MetadataHeldEndToEnd, AStopRightAfterTheClickNeverFilesTheLanguageStopped) {
    const QString video = metadata_fixture_video(23);
    set_video(video, false);
    Latch received;
    on_metadata_published(site_.server(), [&](const QString&, const QString& code, int) {
        if (code == QLatin1String("fr")) received.open();
    });
    WorkerRunnerProcess runner;
    runner.start(settings(video));
    ASSERT_TRUE(runner.wait_until([&](const std::vector<Json>&) { return received.is_open(); }, 180000))
        << runner.error_text().right(8000).toStdString();
    runner.send(QStringLiteral("cancel"));
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    on_metadata_published(site_.server(), {});
    const Json summary = runner.signals_named(QStringLiteral("automation_finished")).at(0).at(0);
    EXPECT_EQ(summary["stopped"], Json::array());
    EXPECT_EQ(summary["failed"], (Json{{"fr", to_utf8(STOP_UNCONFIRMED_TEXT)}})) << dump_json(summary);

    WorkerRunnerProcess read;
    read.start(runner_settings(QStringLiteral("read_unconfirmed_publications"),
                               Json{{"video_id", to_utf8(video)}, {"languages", Json::array({Json{{"code", "fr"}, {"name", "French"}}})}}));
    ASSERT_TRUE(read.wait_for_end()) << read.error_text().right(8000).toStdString();
    const std::vector<Json> outcomes = read.signals_named(QStringLiteral("publications_read"));
    ASSERT_EQ(outcomes.size(), 1u) << read.error_text().right(8000).toStdString();
    const Json french = outcomes[0].at(0)["languages"].at(0);
    const bool shown = french["status"] == "done";
    if (!shown) {
        EXPECT_EQ(french["status"], "unconfirmed") << dump_json(french);
        EXPECT_EQ(french["message"], to_utf8(STOP_UNCONFIRMED_TEXT));
        EXPECT_EQ(saved(video)["metadata_failed"], (Json{{"fr", to_utf8(STOP_UNCONFIRMED_TEXT)}}));
    }
    EXPECT_EQ(french_publications(video), 1);

    wait_for_landing(video);
    WorkerRunnerProcess next;
    const Json again = run_to_end(next, settings(video));
    EXPECT_EQ(again[shown ? "already" : "done"], Json::array({"fr"})) << dump_json(again);
    EXPECT_EQ(again["failed"], Json::object());
    EXPECT_EQ(french_publications(video), 1);
    EXPECT_EQ(saved(video)["generated_localizations"]["fr"]["status"], "published");
}

// Chromium killed the moment Studio receives French's texts: the recheck after the loss does not see
// them yet, so French is not confirmed (no error), and the next run, before the landing, waits for
// the row and files French done without publishing it again.
TEST_F(MetadataHeldEndToEnd, ABrowserLostAfterTheClickLeavesTheLanguageHeldForTheNextRun) {
    const QString video = metadata_fixture_video(24);
    set_video(video, false, 40.0);
    WorkerRunnerProcess first;
    ASSERT_NO_FATAL_FAILURE(run_browser_killed_at_receipt(first, video));
    ASSERT_NO_FATAL_FAILURE(expect_click_held(video));

    WorkerRunnerProcess second;
    expect_done_without_publishing(second, video);
}

// Chromium killed the moment Studio receives French's texts while the page's click handler, busy
// after the request left, keeps the click's page script from hearing back: the click may have gone
// out, so the record stays and French is not confirmed, never failed nor told it has no publish
// button; the next run, before the landing, publishes nothing more and files French done once the
// row shows the texts.
TEST_F(MetadataHeldEndToEnd, ABrowserLostWhileTheClickRunsLeavesTheLanguageHeld) {
    const QString video = metadata_fixture_video(27);
    set_video(video, false, 40.0, Json{{"busy", 1500}});
    WorkerRunnerProcess first;
    ASSERT_NO_FATAL_FAILURE(run_browser_killed_at_receipt(first, video));
    EXPECT_FALSE(first.error_text().contains(QStringLiteral("status=not-clicked"))) << first.error_text().right(8000).toStdString();
    ASSERT_NO_FATAL_FAILURE(expect_click_held(video));

    WorkerRunnerProcess second;
    expect_done_without_publishing(second, video);
}

// A queue's first video killed at French's click, its second video worked to its end (the state file
// now holds that video), then the first again before Studio shows French: the click rode along in the
// second video's state, and the first video's run publishes nothing more.
TEST_F(MetadataHeldEndToEnd, AQueuesOtherVideoDoesNotDropTheFirstVideosHeldClick) {
    const QString first_video = metadata_fixture_video(25);
    const QString second_video = metadata_fixture_video(26);
    set_video(first_video, false, 40.0);
    set_metadata_spec(site_.server(), second_video, Json{{"publish", 300}});
    ASSERT_NO_FATAL_FAILURE(run_killed_at_click(first_video, 5));

    WorkerRunnerProcess second;
    const Json other = run_to_end(second, settings(second_video));
    EXPECT_EQ(other["done"], Json::array({"fr"})) << dump_json(other);
    const std::optional<Json> stored = AutomationStateStore(state_root_).read_latest_snapshot();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["video_id"], to_utf8(second_video));
    EXPECT_TRUE((*stored)["metadata_publications_of_other_videos"].contains(to_utf8(first_video))) << dump_json(*stored);

    WorkerRunnerProcess third;
    expect_done_without_publishing(third, first_video);
}

struct OtherTextsCase {
    const char* name;
    Json alter;  // what Studio adds to the ends of the sent texts
    double land_seconds;  // 0: at once
    int video;
};

void PrintTo(const OtherTextsCase& c, std::ostream* out) { *out << c.name; }

class MetadataOtherTextsShown : public MetadataHeldEndToEnd, public ::testing::WithParamInterface<OtherTextsCase> {};

// Studio fills French's new row with other texts than the ones sent, at once or on a page loaded 20 s
// later: the run never files French done nor "already" but tells that Studio shows other texts, with
// no click held; the next run tells the same, reading and publishing nothing: one publication over all.
TEST_P(MetadataOtherTextsShown, ANewRowShowingOtherTextsIsToldSoAndNeverPublishedAgain) {
    const OtherTextsCase c = GetParam();
    const QString video = metadata_fixture_video(c.video);
    Json extra{{"alter", Json{{"fr", c.alter}}}};
    if (c.land_seconds <= 0) extra["land_s"] = Json::object();
    set_video(video, false, c.land_seconds, extra);
    WorkerRunnerSettings s = settings(video);
    s.metadata_publish_hold_seconds = 30.0;
    const Json told{{"fr", to_utf8(metadata::OTHER_TEXTS_SHOWN_MESSAGE)}};
    for (const char* run : {"the clicking run", "the next run"}) {
        SCOPED_TRACE(run);
        WorkerRunnerProcess runner;
        const Json summary = run_to_end(runner, s);
        EXPECT_EQ(summary["failed"], told) << dump_json(summary) << runner.error_text().right(8000).toStdString();
        EXPECT_EQ(summary["done"], Json::array());
        EXPECT_EQ(summary["already"], Json::array());
        EXPECT_EQ(french_publications(video), 1);
        const Json state = saved(video);
        const Json& record = state["generated_localizations"]["fr"];
        EXPECT_TRUE(metadata::other_texts_shown(record)) << dump_json(record);
        EXPECT_FALSE(record.contains("publication_sent"));
        EXPECT_NE(record["status"], "published");
        EXPECT_EQ(state["metadata_done"], Json::array());
        EXPECT_EQ(state["metadata_failed"], told);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MetadataOtherTextsShown,
    ::testing::Values(OtherTextsCase{"TitleEndAndDescriptionAtOnce",
                                     Json{{"title", " (version revue)"}, {"description", " Avec quelques mots ajoutés."}}, 0.0, 33},
                      OtherTextsCase{"TitleEndAndDescription20sLater",
                                     Json{{"title", " (version revue)"}, {"description", " Avec quelques mots ajoutés."}}, 20.0, 34},
                      OtherTextsCase{"DescriptionWordsAddedAtOnce", Json{{"description", " Avec quelques mots ajoutés."}}, 0.0, 35}),
    [](const ::testing::TestParamInfo<OtherTextsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlenta::testing
