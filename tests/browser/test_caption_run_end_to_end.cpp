// The caption run end to end: the program's real browser worker in tests/helpers/worker_runner on a
// temporary state root, Debian's chromium on the caption fixture site and the fake model server in
// this process. Studio's auto-translation and the provider modes over six languages; a run killed
// right after a publication and run again; a stop after the second language; the stall watchdog
// against an auto-translation that never answers.

#include <QElapsedTimer>

#include <atomic>

#include "core/base/disk_full.h"
#include "core/browser/browser_worker.h"
#include "core/runs/captions/translated_srt.h"
#include "core/runs/not_reached.h"
#include "tests/support/full_file_system.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/temp_state_root.h"
#include "tests/support/worker_runner_rig.h"

namespace vorlenta::testing {
namespace {

const QStringList SIX{QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es"),
                      QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("ja")};
constexpr const char* OPENAI_KEY = "sk-test-key-0123456789";
constexpr const char* CLAUDE_KEY = "sk-ant-test-key-0123456789abcdef";

Json codes(const QStringList& list) {
    Json out = Json::array();
    for (const QString& code : list) out.push_back(to_utf8(code));
    return out;
}

class CaptionRunEndToEnd : public WorkerRunnerTest {
protected:
    // The translations page of `video`: the English source track and the targets without subtitles.
    void page_spec(const QString& video, const QStringList& targets, const Json& extra = Json::object()) {
        Json rows = Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}}});
        for (const QString& code : targets) rows.push_back(Json{{"code", to_utf8(code)}, {"name", to_utf8(QStringLiteral("Name ") + code)}});
        Json spec{{"rows", rows}};
        spec.update(extra);
        set_caption_spec(site_.server(), video, spec);
    }
    static Json payload(const QString& video, const QStringList& targets, const Json& extra = Json::object()) {
        Json languages = Json::array();
        for (const QString& code : targets) languages.push_back(Json{{"code", to_utf8(code)}, {"name", to_utf8(QStringLiteral("Name ") + code)}});
        Json out{{"video_id", to_utf8(video)}, {"languages", languages}};
        out.update(extra);
        return out;
    }
    // The source SRT's texts name the video, so no translation of another run is in the memory.
    Json provider_payload(const QString& video, const QString& provider) {
        const QString source = QDir(temp_.path()).filePath(video + QStringLiteral(".srt"));
        write_bytes(source, QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nHello from %1\n\n2\n00:00:05,000 --> 00:00:06,000\n"
                                           "Second line of %1\n").arg(video).toUtf8());
        return payload(video, SIX,
                       Json{{"translation_provider", to_utf8(provider)}, {"source_language", "en"}, {"source_srt_path", to_utf8(source)}});
    }
    WorkerRunnerSettings settings(const Json& run_payload) {
        WorkerRunnerSettings s = runner_settings(QStringLiteral("auto_translate_captions"), run_payload);
        s.openai_key = QString::fromLatin1(OPENAI_KEY);
        s.anthropic_key = QString::fromLatin1(CLAUDE_KEY);
        return s;
    }
    QString translated_folder(const QString& video) const {
        return QDir(state_root_).filePath(QStringLiteral("data/subtitle_sources/translated/") + video);
    }
    void expect_published_once(const QString& video, const QStringList& targets) {
        for (const QString& code : targets) {
            SCOPED_TRACE(code.toStdString());
            EXPECT_EQ(caption_track(site_.server(), video, code), QStringLiteral("published"));
            EXPECT_EQ(caption_publish_count(site_.server(), video, code), 1);
        }
    }
};

TEST_F(CaptionRunEndToEnd, StudioAutoTranslationPublishesSixLanguages) {
    const QString video = caption_fixture_video(41);
    page_spec(video, SIX);
    WorkerRunnerProcess runner;
    const Json summary = run_to_end(runner, settings(payload(video, SIX)));
    EXPECT_EQ(summary["done"], codes(SIX));
    EXPECT_EQ(summary["already"], Json::array());
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_FALSE(summary["cancelled"].get<bool>());
    expect_published_once(video, SIX);
    EXPECT_TRUE(caption_uploaded(site_.server(), video, QStringLiteral("fr")).isEmpty()) << "Studio translated it: nothing uploaded";
    const Json state = saved(video);
    EXPECT_EQ(state["caption_done"], codes(SIX));
    EXPECT_EQ(state["caption_failed"], Json::object());
    EXPECT_EQ(state["last_phase"], "captions_finished");
    EXPECT_TRUE(model_.requests().empty());
}

// Each provider translates the source SRT into six verified files that are uploaded one per language;
// a second run over tracks that are missing again reuses the files and sends nothing.
TEST_F(CaptionRunEndToEnd, ProviderModesUploadSixTranslatedFilesAndReuseThem) {
    struct Case {
        const char* provider;
        int video;
        ModelRequest::Format format;
        const char* sidecar_provider;
    };
    for (const Case& c : {Case{"openai", 42, ModelRequest::Format::OpenAI, "openai"},
                          Case{"claude", 43, ModelRequest::Format::Anthropic, "anthropic"}}) {
        SCOPED_TRACE(c.provider);
        const QString video = caption_fixture_video(c.video);
        page_spec(video, SIX);
        const Json run_payload = provider_payload(video, QString::fromLatin1(c.provider));
        const std::size_t before = model_.creations().size();
        {
            WorkerRunnerProcess runner;
            const Json summary = run_to_end(runner, settings(run_payload));
            EXPECT_EQ(summary["done"], codes(SIX));
            EXPECT_EQ(summary["failed"], Json::object());
        }
        const std::vector<ModelRequest> creations = model_.creations();
        ASSERT_GT(creations.size(), before);
        for (std::size_t i = before; i < creations.size(); ++i) EXPECT_EQ(creations[i].format, c.format);
        expect_published_once(video, SIX);
        const QString folder = translated_folder(video);
        for (const QString& code : SIX) {
            SCOPED_TRACE(code.toStdString());
            const QByteArray file = read_bytes(captions::translated_srt_path(folder, code));
            EXPECT_FALSE(file.isEmpty());
            EXPECT_EQ(caption_uploaded(site_.server(), video, code), file);
            const Json sidecar = parse_json_utf8(read_bytes(captions::translated_sidecar_path(folder, code)).toStdString());
            EXPECT_EQ(sidecar["provider"], c.sidecar_provider);
            EXPECT_EQ(sidecar["cue_count"], 2);
        }
        const Json state = saved(video);
        EXPECT_EQ(state["caption_done"], codes(SIX));
        EXPECT_EQ(state["caption_failed"], Json::object());
        EXPECT_EQ(state["last_phase"], "captions_finished");

        // The tracks are gone again and the progress forgotten: the files are uploaded once more,
        // without a request.
        for (const QString& code : SIX) set_caption_track(site_.server(), video, code, QString());
        Json fresh = AutomationStateStore::new_state(video);
        AutomationStateStore(state_root_).save(fresh);
        const std::size_t after_first = model_.creations().size();
        WorkerRunnerProcess again;
        const Json summary = run_to_end(again, settings(run_payload));
        EXPECT_EQ(summary["done"], codes(SIX));
        EXPECT_EQ(model_.creations().size(), after_first);
        for (const QString& code : SIX) EXPECT_EQ(caption_publish_count(site_.server(), video, code), 2) << code.toStdString();
    }
}

// Killed the moment the fixture records the third publication, before the run hears of it: run
// again, nothing is published or translated twice and the summary covers every language; the third,
// whose click was recorded before it was sent, is read and filed done as that click's.
TEST_F(CaptionRunEndToEnd, AKilledRunResumesWithoutPublishingOrPayingTwice) {
    const QString video = caption_fixture_video(44);
    page_spec(video, SIX);
    const Json run_payload = provider_payload(video, QStringLiteral("openai"));
    WorkerRunnerProcess first;
    std::atomic<int> publications{0};
    on_caption_published(site_.server(), [&](const QString&, const QString&) {
        if (++publications == 3) first.kill_now();
    });
    first.start(settings(run_payload));
    EXPECT_FALSE(first.wait_for_end());
    on_caption_published(site_.server(), {});
    ASSERT_EQ(publications.load(), 3);
    EXPECT_TRUE(first.signals_named(QStringLiteral("automation_finished")).empty());
    const std::size_t requests = model_.creations().size();
    ASSERT_GT(requests, 0u);
    EXPECT_EQ(saved(video)["caption_done"], codes(SIX.mid(0, 2)));

    WorkerRunnerProcess second;
    const Json summary = run_to_end(second, settings(run_payload));
    EXPECT_EQ(summary["done"], codes(SIX.mid(2)));
    EXPECT_EQ(summary["already"], codes(SIX.mid(0, 2)));
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_EQ(model_.creations().size(), requests) << "the files of the first run are reused";
    expect_published_once(video, SIX);
    bool saved_line = false;
    for (const Json& args : second.signals_named(QStringLiteral("automation_progress")))
        saved_line = saved_line || (args.at(0)["code"] == "fr" && args.at(0)["message"] == "Уже отмечено готовым в сохранённом прогрессе.");
    EXPECT_TRUE(saved_line);
    const Json state = saved(video);
    EXPECT_EQ(state["caption_done"].size(), 6u);
    EXPECT_EQ(state["last_phase"], "captions_finished");
}

TEST_F(CaptionRunEndToEnd, AStopAfterTheSecondLanguagePublishesAndRequestsNothingMore) {
    const QString video = caption_fixture_video(45);
    page_spec(video, SIX);
    WorkerRunnerSettings s = settings(provider_payload(video, QStringLiteral("openai")));
    s.cancel_on_progress = Json{{"current", 2}, {"status", "done"}};
    WorkerRunnerProcess runner;
    const Json summary = run_to_end(runner, s);
    const std::size_t requests = model_.creations().size();
    EXPECT_TRUE(summary["cancelled"].get<bool>());
    EXPECT_EQ(summary["done"], codes(SIX.mid(0, 2)));
    expect_published_once(video, SIX.mid(0, 2));
    for (const QString& code : SIX.mid(2)) EXPECT_EQ(caption_publish_count(site_.server(), video, code), 0) << code.toStdString();
    for (const Json& args : runner.signals_named(QStringLiteral("automation_progress"))) EXPECT_LE(args.at(0)["current"].get<int>(), 2);
    EXPECT_EQ(saved(video)["last_phase"], "captions_cancelled");
    EXPECT_EQ(model_.creations().size(), requests);
}

// Chromium killed the moment the fixture records the second publication: the run ends with that
// language, which keeps the product's browser-gone text, files every later one, never begun, as not
// reached (reported and saved, no error), tries nothing again on the dead page, and leaves the loss to
// the worker's closed-browser handling.
TEST_F(CaptionRunEndToEnd, AChromiumKilledMidRunEndsTheRunWithTheProductsTextOnEachLanguageLeft) {
    const QString video = caption_fixture_video(47);
    page_spec(video, SIX);
    const QString profile = QDir(state_root_).filePath(QStringLiteral("data/browser_profile"));
    std::atomic<int> publications{0};
    on_caption_published(site_.server(), [&](const QString&, const QString&) {
        if (++publications == 2) kill_processes_naming(profile);
    });
    WorkerRunnerProcess runner;
    runner.start(settings(payload(video, SIX)));
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    on_caption_published(site_.server(), {});
    Json not_done{{to_utf8(SIX[1]), to_utf8(browser::BROWSER_GONE_STEP_TEXT)}};
    for (const QString& code : SIX.mid(2)) not_done[to_utf8(code)] = to_utf8(BROWSER_GONE_NOT_REACHED_TEXT);
    const Json state = saved(video);
    EXPECT_EQ(state["caption_done"], codes(SIX.mid(0, 1)));
    EXPECT_EQ(state["caption_failed"], not_done);
    std::vector<std::string> reported;
    for (const Json& args : runner.signals_named(QStringLiteral("automation_progress"))) {
        const Json& record = args.at(0);
        if (record["status"] == "working") continue;
        reported.push_back(record["code"].get<std::string>() + "=" + record["status"].get<std::string>());
        if (record["status"] != "done") {
            EXPECT_EQ(record["message"], not_done[record["code"].get<std::string>()]);
        }
    }
    std::vector<std::string> expected{"fr=done", SIX[1].toStdString() + "=failed"};
    for (const QString& code : SIX.mid(2)) expected.push_back(code.toStdString() + "=not_reached");
    EXPECT_EQ(reported, expected);
    for (const char* retry : {"CAPTION RETRY LOCAL", "CAPTION RETRY BOUNDED PAGE RECOVERY"})
        EXPECT_FALSE(runner.error_text().contains(QString::fromLatin1(retry))) << retry;
    EXPECT_EQ(runner.error_text().count(QStringLiteral("CAPTION RUN ENDS; BROWSER GONE | video_id=")), 1);
    EXPECT_FALSE(runner.signals_named(QStringLiteral("browser_closed")).empty());
}

// The data folder's small disk fills up the moment Studio has the first track: the save after it
// finds no room, and the run ends as the metadata run does on a full disk: its summary keeps the
// language filed so far, names the full disk in the user's words (for the summary's first line),
// files every later language, never begun, as not reached (no error), and no error escapes the worker.
TEST_F(CaptionRunEndToEnd, ADiskThatFillsUpMidRunEndsTheRunWithItsSummary) {
    const QString data = QDir(state_root_).filePath(QStringLiteral("data"));
    FullFileSystem disk(data);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the state store's unit tests cover a full disk";
    const QString video = caption_fixture_video(48);
    page_spec(video, SIX);
    std::atomic<int> publications{0};
    on_caption_published(site_.server(), [&](const QString&, const QString&) {
        if (++publications == 1) disk.fill();
    });
    WorkerRunnerProcess runner;
    runner.start(settings(payload(video, SIX)));
    ASSERT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
    on_caption_published(site_.server(), {});
    EXPECT_TRUE(runner.signals_named(QStringLiteral("error")).empty()) << runner.error_text().right(8000).toStdString();
    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u) << runner.error_text().right(8000).toStdString();
    const Json& summary = finished[0].at(0);
    const QString full = disk_full_text(QDir(data).filePath(QStringLiteral("automation_state.json")));
    EXPECT_EQ(from_utf8(summary.value("disk_full", std::string())), full) << dump_json(summary);
    EXPECT_EQ(summary["done"], codes(SIX.mid(0, 1))) << dump_json(summary);
    Json left = Json::object();
    for (const QString& code : SIX.mid(1)) left[to_utf8(code)] = to_utf8(DISK_FULL_NOT_REACHED_TEXT);
    EXPECT_EQ(summary["failed"], left) << dump_json(summary);
    EXPECT_EQ(publications.load(), 1);
}

// Studio's auto-translation never answers: the shortened stall deadline breaks the step, only the
// service Chrome is restarted, and the resumed run publishes once Studio answers again.
TEST_F(CaptionRunEndToEnd, TheStallWatchdogResumesAnAutoTranslationThatNeverAnswers) {
    const QString video = caption_fixture_video(46);
    page_spec(video, {QStringLiteral("fr")}, Json{{"editor", {{"autoNever", true}}}});
    WorkerRunnerSettings s = settings(payload(video, {QStringLiteral("fr")}));
    s.caption_watchdog_seconds = 8.0;
    WorkerRunnerProcess runner;
    runner.start(s);
    ASSERT_TRUE(runner.wait_until([&](const std::vector<Json>&) {
        return runner.shown_logs().filter(QStringLiteral("Защита от зависания: YouTube Studio не дал нового результата для субтитров Name fr (fr)")).size() > 0;
    }, 90000)) << runner.error_text().right(6000).toStdString();
    page_spec(video, {QStringLiteral("fr")});
    QElapsedTimer resumed;
    resumed.start();
    ASSERT_TRUE(runner.wait_for_end(120000)) << runner.error_text().right(6000).toStdString();
    // The closed page ends the hung step at once, far inside the publish loop's own two minutes.
    EXPECT_LT(resumed.elapsed(), 60000);
    EXPECT_TRUE(runner.shown_logs().contains(QStringLiteral(
        "Восстановление после зависания субтитров: попытка 1/2. Уже опубликованные языки будут взяты из сохранённого прогресса.")));
    const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].at(0)["done"], Json::array({"fr"}));
    EXPECT_EQ(caption_publish_count(site_.server(), video, QStringLiteral("fr")), 1);
    EXPECT_EQ(saved(video)["last_phase"], "captions_finished");
    EXPECT_TRUE(runner.signals_named(QStringLiteral("error")).empty());
}

}  // namespace
}  // namespace vorlenta::testing
