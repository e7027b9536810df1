// Caption publish clicks across the end of a worker, end to end: the program's real browser worker in
// tests/helpers/worker_runner on a temporary state root, Debian's chromium on the caption fixture
// site and the fake model server in this process. A worker killed the moment Studio has a caption's
// click leaves the click held for the next run; a full disk under the provider stage's files ends
// the command with its summary.

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/disk_full.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/not_reached.h"
#include "core/studio/captions/caption_publish.h"
#include "tests/support/full_file_system.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/temp_state_root.h"
#include "tests/support/worker_runner_rig.h"

namespace vorlenta::testing {
namespace {

class CaptionPublishHoldsEndToEnd : public WorkerRunnerTest {
protected:
    // The video's page: the English source track and French, whose publications Studio lands 400 s
    // of the fixture's clock after their click.
    void french_page(const QString& video) {
        const Json rows = Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}},
                                       Json{{"code", "fr"}, {"name", "Name fr"}}});
        set_caption_spec(site_.server(), video, Json{{"rows", rows}, {"editor", {{"result", "late"}, {"landS", 400}}}});
    }
    // French by Studio's auto-translation, or with `upload` the run's own translation, uploaded.
    WorkerRunnerSettings french_command(const QString& video, bool upload) {
        Json payload{{"video_id", to_utf8(video)}, {"languages", Json::array({Json{{"code", "fr"}, {"name", "Name fr"}}})}};
        if (upload) {
            const QString source = QDir(temp_.path()).filePath(video + QStringLiteral(".srt"));
            write_bytes(source, QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nHello from %1\n").arg(video).toUtf8());
            payload["translation_provider"] = "openai";
            payload["source_language"] = "en";
            payload["source_srt_path"] = to_utf8(source);
        }
        WorkerRunnerSettings s = runner_settings(QStringLiteral("auto_translate_captions"), payload);
        s.openai_key = QStringLiteral("sk-test-key-0123456789");
        return s;
    }
    Json recorded(const QString& video) const { return saved(video).value(captions::CAPTION_PUBLISH_CLICKS_KEY, Json::object()); }
};

// Killed 0, 5 and 50 ms after the fixture has French's publish click (SIGKILL, before the worker
// hears back): the run at once after, before the track lands, reads French and publishes nothing;
// the run after the landing files it done. One publication request over all.
TEST_F(CaptionPublishHoldsEndToEnd, AWorkerKilledAtTheClickLeavesItHeldForTheNextRuns) {
    QElapsedTimer elapsed;
    elapsed.start();
    std::atomic<double> moved{0.0};
    const ScopedCaptionClock studio_clock(site_.server(), [&] { return static_cast<double>(elapsed.elapsed()) / 1000.0 + moved.load(); });
    int number = 60;
    for (const bool upload : {false, true}) {
        for (const int delay_ms : {0, 5, 50}) {
            SCOPED_TRACE((upload ? std::string("the run's upload, ") : std::string("auto-translation, ")) + std::to_string(delay_ms) + " ms");
            const QString video = caption_fixture_video(number++);
            french_page(video);
            const WorkerRunnerSettings command = french_command(video, upload);
            const auto requests = [&] { return caption_publication_requests(site_.server(), video, QStringLiteral("fr")); };
            {
                WorkerRunnerProcess killed;
                on_caption_publication_requested(site_.server(), [&](const QString& at, const QString&) {
                    if (at != video) return;
                    // The moment of the kill is what the case is about.
                    if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                    killed.kill_now();
                });
                killed.start(command);
                EXPECT_FALSE(killed.wait_for_end());
                on_caption_publication_requested(site_.server(), {});
                EXPECT_TRUE(killed.signals_named(QStringLiteral("automation_finished")).empty());
                kill_processes_naming(state_root_);
                ASSERT_TRUE(wait_until_no_process_names(state_root_, 30000));
            }
            ASSERT_EQ(requests(), 1);
            EXPECT_TRUE(recorded(video).contains("fr")) << dump_json(saved(video));

            // At once, before the landing: French is read, nothing is published.
            {
                WorkerRunnerProcess again;
                const Json summary = run_to_end(again, command);
                const char* unconfirmed = upload ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE;
                EXPECT_EQ(summary["failed"], Json({{"fr", unconfirmed}})) << dump_json(summary);
                EXPECT_EQ(requests(), 1);
            }
            // Landed: the next run files French done, still without a publication.
            moved.store(moved.load() + 410.0);
            {
                WorkerRunnerProcess landed;
                const Json summary = run_to_end(landed, command);
                EXPECT_EQ(summary["done"], Json::array({"fr"})) << dump_json(summary);
            }
            EXPECT_EQ(requests(), 1);
            EXPECT_EQ(caption_publish_count(site_.server(), video, QStringLiteral("fr")), 1);
            EXPECT_EQ(recorded(video), Json::object());
        }
    }
}

// The provider stage's folder is a small disk that is full: the stage cannot keep its files, and the
// command ends with the caption summary naming the full disk, each language, none begun, filed as not
// reached, and no error signal.
TEST_F(CaptionPublishHoldsEndToEnd, AFullDiskInTheProviderStageEndsTheCommandWithItsSummary) {
    const QString folder = QDir(state_root_).filePath(QStringLiteral("data/subtitle_sources/translated"));
    FullFileSystem disk(folder);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    disk.fill();
    const QString video = caption_fixture_video(70);
    french_page(video);
    WorkerRunnerProcess runner;
    runner.start(french_command(video, true));
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    EXPECT_TRUE(runner.signals_named(QStringLiteral("error")).empty()) << runner.error_text().right(8000).toStdString();
    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u) << runner.error_text().right(8000).toStdString();
    const Json& summary = finished[0].at(0);
    const std::string full = summary.value("disk_full", std::string());
    const QString named = disk_full_text(QDir(folder).filePath(QStringLiteral("file")));
    EXPECT_TRUE(from_utf8(full).startsWith(named.left(named.indexOf(QDir::toNativeSeparators(folder))) + QDir::toNativeSeparators(folder)))
        << dump_json(summary);
    EXPECT_EQ(summary["failed"], Json({{"fr", to_utf8(DISK_FULL_NOT_REACHED_TEXT)}})) << dump_json(summary);
    EXPECT_EQ(summary["done"], Json::array());
    EXPECT_EQ(caption_publication_requests(site_.server(), video, QStringLiteral("fr")), 0);
}

}  // namespace
}  // namespace vorlenta::testing
