// A caption language an earlier command's publish click still holds, in Debian's chromium on the
// caption fixture site, with a real automation state store in a temporary state root: the command
// that meets the click reads the row once and files it; a click dated ahead of the clock holds its
// language only for the hold time from its first read; a track shown after the program's own publish
// click is filed as that publication; the uploads of a source SRT are held as the languages' are;
// a click whose record a full disk refuses is never sent, the first of a language or a later one, and
// a save that fails at the source track ends the command with its summary; a language a full disk
// kept from its click is filed as one the run never began; the standalone upload keeps its click
// without replacing another video's saved state; a click the page closes under stays held, and a
// click that failed part way is never repeated within its run.

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "core/base/state_files.h"
#include "core/memory/translation_memory.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/captions/caption_run.h"
#include "core/runs/captions/held_upload.h"
#include "core/runs/not_reached.h"
#include "core/runs/captions/source_srt_commands.h"
#include "core/studio/captions/caption_publish.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/full_file_system.h"
#include "tests/support/qt_printers.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {
namespace {

class CaptionPublishHolds : public StudioReaderTest {
protected:
    void SetUp() override {
        StudioReaderTest::SetUp();
        store = std::make_unique<AutomationStateStore>(state_.path());
        tm = std::make_unique<memory::TranslationMemory>(state_.path());
    }

    captions::CaptionRunServices services() { return services_on(time); }
    captions::CaptionRunServices services_on(Clock& clock) {
        captions::CaptionRunServices s;
        s.studio = reader_context(clock);
        s.state_store = store.get();
        s.memory = tm.get();
        s.tm_scope_id = QStringLiteral("profile-1");
        s.automation_finished = [this](const Json& summary) { summaries.push_back(summary); };
        return s;
    }
    // The video's page: the English source track and French, whose publications Studio lands
    // `land_seconds` after their click.
    void french_page(const QString& video, double land_seconds, bool stale = true) {
        const Json rows = Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}},
                                       Json{{"code", "fr"}, {"name", "Name fr"}}});
        set_caption_spec(server(), video, Json{{"rows", rows}, {"editor", {{"result", "late"}, {"landS", land_seconds}, {"stale", stale}}}});
    }
    // One command for French; its one phase result.
    Json run_french(const QString& video) {
        summaries.clear();
        const Json payload{{"video_id", to_utf8(video)}, {"languages", Json::array({Json{{"code", "fr"}, {"name", "Name fr"}}})}};
        captions::auto_translate_missing_captions(services(), page_, payload);
        EXPECT_EQ(summaries.size(), 1u);
        return summaries.empty() ? Json::object() : summaries.back();
    }
    // A French click recorded in the video's state, `ago` seconds before now (negative: ahead).
    void record_french_click(const QString& video, double ago) {
        Json state = store->load_for_video(video);
        Json clicks = Json::object();
        captions::record_publish_click(clicks, QStringLiteral("fr"),
                                       {captions::CaptionClickKind::AutoTranslation,
                                        time.now_utc().addMSecs(-static_cast<qint64>(ago * 1000.0))});
        captions::store_publish_clicks(state, clicks);
        store->save(state);
    }
    Json recorded_french(const QString& video) {
        return store->load_for_video(video).value(captions::CAPTION_PUBLISH_CLICKS_KEY, Json::object()).value("fr", Json::object());
    }
    int requests(const QString& video) { return caption_publication_requests(server(), video, QStringLiteral("fr")); }
    // The standalone upload of `source` into the video's English source track, on `clock`: its answer.
    Json upload_english(const QString& video, const QString& source, Clock& clock) {
        Json answer;
        const Json payload{{"video_id", to_utf8(video)}, {"srt_path", to_utf8(source)}, {"source_language_code", "en"},
                           {"source_language_name", "English"}};
        captions::upload_source_srt_command(services_on(clock).studio, page_, payload, [&](const Json& result) { answer = result; },
                                            QString::fromLatin1(captions::STUDIO_ORIGIN), store.get());
        return answer;
    }
    // The video's page for an upload into its English source track, which has none yet.
    void english_page(const QString& video, const Json& editor) {
        const Json rows = Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}},
                                       Json{{"code", "fr"}, {"name", "Name fr"}, {"cell", "published"}}});
        set_caption_spec(server(), video, Json{{"rows", rows}, {"editor", editor}});
    }

    SteppedClock time{40.0};
    std::unique_ptr<AutomationStateStore> store;
    std::unique_ptr<memory::TranslationMemory> tm;
    std::vector<Json> summaries;
};

// A click an earlier command left, 100 s old: the command reads the row once on the page it loaded
// and files the language, with no local retry, page recovery or wait of its own; once the track has
// landed, the same single read files it done.
TEST_F(CaptionPublishHolds, AHeldClickIsReadOnceOnOnePageAndFiled) {
    const QString video = caption_fixture_video(81);
    french_page(video, 100000);
    record_french_click(video, 100.0);
    const Json held = run_french(video);
    EXPECT_EQ(held["failed"], Json({{"fr", studio::CAPTION_UNCONFIRMED_MESSAGE}})) << dump_json(held);
    EXPECT_EQ(caption_page_loads(server(), video), 1);
    EXPECT_EQ(requests(video), 0);
    EXPECT_FALSE(recorded_french(video).empty());
    for (const char* retry : {"CAPTION RETRY LOCAL", "CAPTION RETRY BOUNDED PAGE RECOVERY", "CAPTION OWN PUBLISH WAIT"})
        EXPECT_TRUE(log->with_prefix(QString::fromLatin1(retry)).isEmpty()) << retry;

    set_caption_track(server(), video, QStringLiteral("fr"), QStringLiteral("published"));
    const Json landed = run_french(video);
    EXPECT_EQ(landed["done"], Json::array({"fr"})) << dump_json(landed);
    EXPECT_EQ(caption_page_loads(server(), video), 2);
    EXPECT_EQ(requests(video), 0);
    EXPECT_EQ(recorded_french(video), Json::object());
    Json last;
    for (const Json& progress : record.progress)
        if (progress["code"] == "fr") last = progress;
    EXPECT_EQ(last["message"], "YouTube Studio подтвердил публикацию субтитров при повторной проверке.");
}

// A click dated a day ahead (the clock set back since the click, or a state edited by hand) holds
// French for the hold time from the first command that reads it, and no longer: it is saved dated
// then, and the first command past the hold time publishes once.
TEST_F(CaptionPublishHolds, AClickDatedAheadOfTheClockHoldsOnlyFromItsFirstRead) {
    const QString video = caption_fixture_video(82);
    french_page(video, 100000);
    record_french_click(video, -86400.0);
    const QDateTime first_read = time.now_utc();
    const double first_read_at = time.monotonic();
    EXPECT_TRUE(run_french(video)["failed"].contains("fr"));
    EXPECT_EQ(requests(video), 0);
    const QDateTime dated = QDateTime::fromString(from_utf8(recorded_french(video).value("clicked_at", std::string())), Qt::ISODateWithMs);
    ASSERT_TRUE(dated.isValid()) << dump_json(recorded_french(video));
    EXPECT_GE(dated, first_read);
    EXPECT_LE(dated, time.now_utc());

    time.advance(first_read_at + captions::CAPTION_PUBLISH_HOLD_SECONDS - 60.0 - time.monotonic());
    EXPECT_TRUE(run_french(video)["failed"].contains("fr"));
    EXPECT_EQ(requests(video), 0) << "within the hold time of the first read";

    time.advance(first_read_at + captions::CAPTION_PUBLISH_HOLD_SECONDS + 10.0 - time.monotonic());
    run_french(video);
    EXPECT_EQ(requests(video), 1) << "past it";
}

// Studio takes the click but the row shows the track only after the publish step has handed the
// click over to a fresh page: the language is filed with the published text, never as made without
// a publish button, and the hand-over is told as what it is.
TEST_F(CaptionPublishHolds, ATrackShownAfterTheProgramsClickIsFiledAsItsPublication) {
    const QString video = caption_fixture_video(83);
    const ScopedCaptionClock studio_clock(server(), [this] { return time.monotonic(); });
    french_page(video, 100000, false);
    bool landed = false;
    time.on_sleep = [&] {
        if (landed || log->with_prefix(QStringLiteral("CAPTION PUBLISH TAKEN, NOT YET SHOWN | language=Name fr")).isEmpty()) return;
        landed = true;
        set_caption_track(server(), video, QStringLiteral("fr"), QStringLiteral("published"));
        page_->wait_for_function(QStringLiteral(
            "() => { const row = document.querySelector('ytgn-video-translation-row[data-language-code=\"fr\"] .tablecell-captions');"
            " return !!row && row.textContent.includes('Published'); }"));
    };
    const Json summary = run_french(video);
    time.on_sleep = {};
    ASSERT_TRUE(landed);
    EXPECT_EQ(summary["done"], Json::array({"fr"})) << dump_json(summary);
    EXPECT_EQ(requests(video), 1);
    Json last;
    for (const Json& progress : record.progress)
        if (progress["code"] == "fr") last = progress;
    EXPECT_EQ(last["message"], "Субтитры переведены и опубликованы.") << dump_json(last);
}

// Studio takes the click and the track shows by the time its row is first read: the wait for it is
// still told as Studio's, with the time its window has left, on the first line after the click was
// taken, before the row is read, so the window names it from its first second.
TEST_F(CaptionPublishHolds, StudiosWaitForATakenClickIsToldBeforeItsRowIsRead) {
    const QString video = caption_fixture_video(97);
    const ScopedCaptionClock studio_clock(server(), [this] { return time.monotonic(); });
    french_page(video, 100000, false);
    const QString taken = QStringLiteral("CAPTION PUBLISH TAKEN, NOT YET SHOWN | language=Name fr");
    bool landed = false;
    time.on_sleep = [&] {
        if (landed || log->with_prefix(taken).isEmpty()) return;
        landed = true;
        set_caption_track(server(), video, QStringLiteral("fr"), QStringLiteral("published"));
        page_->wait_for_function(QStringLiteral(
            "() => { const row = document.querySelector('ytgn-video-translation-row[data-language-code=\"fr\"] .tablecell-captions');"
            " return !!row && row.textContent.includes('Published'); }"));
    };
    // The first French line once the click was taken, and the clock then.
    std::optional<Json> first;
    double first_at = 0.0;
    captions::CaptionRunServices s = services();
    const auto told = s.studio.automation_progress;
    s.studio.automation_progress = [&](const Json& progress) {
        if (!first && progress.value("code", std::string()) == "fr" && !log->with_prefix(taken).isEmpty()) {
            first = progress;
            first_at = time.monotonic();
        }
        told(progress);
    };
    const Json payload{{"video_id", to_utf8(video)}, {"languages", Json::array({Json{{"code", "fr"}, {"name", "Name fr"}}})}};
    captions::auto_translate_missing_captions(s, page_, payload);
    time.on_sleep = {};
    ASSERT_TRUE(landed);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries.back()["done"], Json::array({"fr"})) << dump_json(summaries.back());
    const QList<double> asked = caption_publication_request_times(server(), video, QStringLiteral("fr"));
    ASSERT_EQ(asked.size(), 1);
    ASSERT_TRUE(first.has_value()) << dump_json(Json(record.progress));
    EXPECT_EQ((*first)["status"], "working") << dump_json(*first);
    EXPECT_EQ((*first)["message"], studio::CAPTION_PUBLISH_HELD_MESSAGE) << dump_json(*first);
    ASSERT_TRUE(first->contains("studio_wait")) << dump_json(*first);
    const double left = (*first)["studio_wait"].value("seconds_left", -1.0);
    EXPECT_GT(left, 0.0);
    EXPECT_NEAR(left, asked[0] + studio::CAPTION_CONFIRM_WINDOW_SECONDS - first_at, 1.5);
}

// The run's upload of its source track and the standalone upload of a source SRT, each landing 400 s
// after its click: a second command before the landing uploads nothing and says the next one checks
// again, and the third, after it, tells the upload landed. One upload request each.
TEST_F(CaptionPublishHolds, ASourceUploadStudioTookIsNeverRepeatedBeforeItLands) {
    // Slower than the other cases: the upload's file chooser is waited for a fixed span of this clock.
    SteppedClock slow(5.0);
    const ScopedCaptionClock studio_clock(server(), [&slow] { return slow.monotonic(); });
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    const QString landed = QString::fromUtf8(captions::HELD_UPLOAD_LANDED_MESSAGE);
    int number = 84;
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "the standalone upload" : "the run's source track");
        const QString video = caption_fixture_video(number++);
        const Json rows = Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}},
                                       Json{{"code", "fr"}, {"name", "Name fr"}, {"cell", "published"}}});
        set_caption_spec(server(), video, Json{{"rows", rows}, {"editor", {{"result", "late"}, {"landS", 400}, {"stale", true}}}});
        // The command's answer: the standalone upload's status and message; the run's error, or the
        // user's log line that tells a held upload landed.
        const auto command = [&]() -> std::pair<QString, QString> {
            record = {};
            if (standalone) {
                std::pair<QString, QString> answer;
                const Json payload{{"video_id", to_utf8(video)}, {"srt_path", to_utf8(source)}, {"source_language_code", "en"},
                                   {"source_language_name", "English"}};
                captions::upload_source_srt_command(services_on(slow).studio, page_, payload, [&](const Json& result) {
                    answer = {from_utf8(result["status"].get<std::string>()), from_utf8(result["message"].get<std::string>())};
                }, QString::fromLatin1(captions::STUDIO_ORIGIN), store.get());
                return answer;
            }
            const Json payload{{"video_id", to_utf8(video)},
                               {"languages", Json::array({Json{{"code", "fr"}, {"name", "Name fr"}}})},
                               {"source_language", "en"},
                               {"source_language_name", "English"},
                               {"source_srt_path", to_utf8(source)}};
            try {
                captions::auto_translate_missing_captions(services_on(slow), page_, payload);
            } catch (const std::runtime_error& error) {
                return {QStringLiteral("failed"), QString::fromUtf8(error.what())};
            }
            return {QStringLiteral("done"), record.logs.contains(landed) ? landed : record.logs.join(u'\n')};
        };
        const auto requests = [&] { return caption_publication_request_times(server(), video, QStringLiteral("en")); };
        const QString unconfirmed = QString::fromUtf8(studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE);

        const auto first = command();
        EXPECT_EQ(first.first, QStringLiteral("failed"));
        EXPECT_TRUE(first.second.endsWith(unconfirmed)) << first.second.toStdString();
        ASSERT_EQ(requests().size(), 1);
        const auto second = command();
        EXPECT_EQ(second.first, QStringLiteral("failed"));
        EXPECT_TRUE(second.second.endsWith(unconfirmed)) << second.second.toStdString();
        EXPECT_EQ(requests().size(), 1) << "before the landing";
        ASSERT_LT(slow.monotonic(), requests().at(0) + 400.0);

        slow.advance(requests().at(0) + 410.0 - slow.monotonic());
        const auto third = command();
        EXPECT_EQ(third, std::pair(QStringLiteral("done"), landed));
        EXPECT_EQ(requests().size(), 1);
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("en")), 1);
        EXPECT_EQ(store->load_for_video(video).value(captions::CAPTION_PUBLISH_CLICKS_KEY, Json::object()), Json::object());
    }
}

// The state's disk is full when a publish click is due, for the caption run and for the standalone
// upload: the click's record cannot be saved, so the click is never sent, and the command ends with
// its answer naming the full disk; once there is room again the next command publishes once.
TEST_F(CaptionPublishHolds, AClickWhoseRecordCannotBeSavedIsNeverSent) {
    const QString data = QDir(state_.path()).filePath(QStringLiteral("data"));
    FullFileSystem disk(data);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    SteppedClock slow(5.0);
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    const QString full = QString::fromUtf8("На диске не осталось места");
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "the standalone upload" : "the caption run");
        const QString video = caption_fixture_video(standalone ? 87 : 86);
        const QString code = standalone ? QStringLiteral("en") : QStringLiteral("fr");
        if (standalone)
            english_page(video, Json::object());
        else
            set_caption_spec(server(), video,
                             Json{{"rows", Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}},
                                                        Json{{"code", "fr"}, {"name", "Name fr"}}})}});
        const auto command = [&]() -> Json {
            if (standalone) return upload_english(video, source, slow);
            return run_french(video);
        };
        disk.fill();
        const Json refused = command();
        const std::string told = refused.value("disk_full", std::string());
        EXPECT_TRUE(from_utf8(told).startsWith(full)) << dump_json(refused);
        if (standalone) {
            EXPECT_EQ(refused["status"], "failed");
            EXPECT_EQ(refused["message"], told);
        } else {
            // Nothing of French went out: it is filed as a language the full disk kept the run from.
            EXPECT_EQ(refused["failed"], Json({{"fr", to_utf8(DISK_FULL_NOT_REACHED_TEXT)}})) << dump_json(refused);
        }
        EXPECT_EQ(caption_publish_count(server(), video, code), 0);
        EXPECT_EQ(caption_publication_requests(server(), video, code), 0);

        ASSERT_TRUE(QFile::remove(QDir(data).filePath(QStringLiteral("filler.bin"))));
        const Json published = command();
        EXPECT_FALSE(published.contains("disk_full")) << dump_json(published);
        if (standalone)
            EXPECT_EQ(published["status"], "done") << dump_json(published);
        else
            EXPECT_EQ(published["done"], Json::array({"fr"})) << dump_json(published);
        EXPECT_EQ(caption_publish_count(server(), video, code), 1);
    }
}

// The disk fills up between French's first and second publish clicks (Studio publishes only at the
// second): the second click's record cannot be saved, so it is never sent. French stays held by the
// first click, saved before it, and is filed not confirmed; the command ends with the full disk.
TEST_F(CaptionPublishHolds, AFullDiskBetweenTwoClicksOfALanguageWithholdsTheLaterClick) {
    const QString video = caption_fixture_video(95);
    set_caption_spec(server(), video,
                     Json{{"rows", Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}},
                                                Json{{"code", "fr"}, {"name", "Name fr"}}})},
                          {"editor", {{"clicks", 2}}}});
    auto ops = std::make_shared<FaultyFileOps>();
    const ScopedFileOps seam(ops);
    std::atomic<bool> filled{false};
    time.on_sleep = [&] {
        if (filled || log->with_prefix(QStringLiteral("CAPTION PUBLISH CLICK | ")).isEmpty()) return;
        filled = true;
        ops->fail_disk_full(FaultyFileOps::Op::Write, QStringLiteral("automation_state"));
    };
    const Json summary = run_french(video);
    time.on_sleep = {};
    ops->clear();
    ASSERT_TRUE(filled);
    EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION PUBLISH CLICK | ")).size(), 1);
    const Json clicks = page_->evaluate(QStringLiteral("() => window.fixtureActions.filter((a) => a === 'publish-click').length"));
    EXPECT_EQ(clicks, 1) << "the second click is never sent";
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 0);
    EXPECT_EQ(summary["failed"], Json({{"fr", studio::CAPTION_UNCONFIRMED_MESSAGE}})) << dump_json(summary);
    EXPECT_TRUE(from_utf8(summary.value("disk_full", std::string())).startsWith(QString::fromUtf8("На диске не осталось места")))
        << dump_json(summary);
    EXPECT_FALSE(recorded_french(video).empty()) << "the first click, saved before it was sent, holds French";
}

// The state cannot be written (for a reason other than a full disk) when the run's source track is
// to be uploaded: the upload's click is never sent, and the command ends with its phase summary, each
// language filed with the text that says so, instead of an error out of the whole command.
TEST_F(CaptionPublishHolds, ASaveThatFailsAtTheSourceTrackEndsTheCommandWithItsSummary) {
    SteppedClock slow(5.0);
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    const QString video = caption_fixture_video(96);
    english_page(video, Json::object());
    auto ops = std::make_shared<FaultyFileOps>();
    const ScopedFileOps seam(ops);
    ops->fail(FaultyFileOps::Op::Write, QStringLiteral("automation_state"));
    const Json payload{{"video_id", to_utf8(video)},
                       {"languages", Json::array({Json{{"code", "fr"}, {"name", "Name fr"}}, Json{{"code", "de"}, {"name", "Name de"}}})},
                       {"source_language", "en"},
                       {"source_language_name", "English"},
                       {"source_srt_path", to_utf8(source)}};
    EXPECT_NO_THROW(captions::auto_translate_missing_captions(services_on(slow), page_, payload));
    ops->clear();
    ASSERT_EQ(summaries.size(), 1u);
    const Json& summary = summaries.front();
    const std::string text = captions::CAPTION_SOURCE_TRACK_SAVE_FAILED_MESSAGE;
    EXPECT_EQ(summary["failed"], Json({{"fr", text}, {"de", text}})) << dump_json(summary);
    EXPECT_FALSE(summary.contains("disk_full")) << dump_json(summary);
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("en")), 0);
    EXPECT_EQ(caption_publication_requests(server(), video, QStringLiteral("en")), 0);
    std::vector<std::string> told;
    for (const Json& progress : record.progress)
        if (progress["status"] == "failed" && progress["message"] == text) told.push_back(progress["code"].get<std::string>());
    EXPECT_EQ(told, (std::vector<std::string>{"fr", "de"}));
}

// The disk fills up for one save after German's subtitles: when Studio has German's track (the save
// after it is refused, and the run ends before it takes up French), or when French begins (the record
// of French's click is refused, and the click is never sent). French is filed alike both times: not
// started because of the full disk, never an error, in the summary and its line, its progress and the
// saved state; nothing of it is published.
TEST_F(CaptionPublishHolds, AFullDiskBeforeTheClickOrAtItsRecordFilesOneOutcome) {
    int number = 97;
    for (const bool at_record : {false, true}) {
        SCOPED_TRACE(at_record ? "at the record of French's click" : "before French's click");
        const QString video = caption_fixture_video(number++);
        set_caption_spec(server(), video,
                         Json{{"rows", Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}},
                                                    Json{{"code", "de"}, {"name", "Name de"}}, Json{{"code", "fr"}, {"name", "Name fr"}}})}});
        auto ops = std::make_shared<FaultyFileOps>();
        const ScopedFileOps seam(ops);
        std::atomic<bool> filled{false};
        const auto fill = [&] {
            // One save: its state file and the recovery file it falls back to.
            if (!filled.exchange(true)) ops->fail_disk_full(FaultyFileOps::Op::Write, QStringLiteral("automation_state"), 2);
        };
        on_caption_published(server(), [&](const QString& at, const QString& code) {
            if (!at_record && at == video && code == QLatin1String("de")) fill();
        });
        captions::CaptionRunServices run = services();
        const auto told = run.studio.automation_progress;
        run.studio.automation_progress = [&, told](const Json& progress) {
            told(progress);
            if (at_record && progress["code"] == "fr" && progress["status"] == "working") fill();
        };
        summaries.clear();
        record = {};
        const Json payload{{"video_id", to_utf8(video)},
                           {"languages", Json::array({Json{{"code", "de"}, {"name", "Name de"}}, Json{{"code", "fr"}, {"name", "Name fr"}}})}};
        captions::auto_translate_missing_captions(run, page_, payload);
        on_caption_published(server(), {});
        ASSERT_TRUE(filled);
        ASSERT_EQ(ops->failures(), 2);
        ASSERT_EQ(summaries.size(), 1u);
        const Json& summary = summaries.front();
        const std::string not_reached = to_utf8(DISK_FULL_NOT_REACHED_TEXT);
        EXPECT_EQ(summary["done"], Json::array({"de"})) << dump_json(summary);
        EXPECT_EQ(summary["failed"], Json({{"fr", not_reached}})) << dump_json(summary);
        EXPECT_TRUE(from_utf8(summary.value("disk_full", std::string())).startsWith(QString::fromUtf8("На диске не осталось места")));
        EXPECT_EQ(phase_result_text(summary),
                  QStringLiteral("Субтитры: создано 1, уже было 0, недоступно 0, не начато (запуск прерван) 1, ошибок 0."));
        Json last;
        for (const Json& progress : record.progress)
            if (progress["code"] == "fr") last = progress;
        EXPECT_EQ(last["status"], NOT_REACHED_STATUS) << dump_json(last);
        EXPECT_EQ(last["message"], not_reached) << dump_json(last);
        const Json saved = store->load_for_video(video);
        EXPECT_EQ(saved["caption_done"], Json::array({"de"})) << dump_json(saved);
        EXPECT_EQ(saved["caption_failed"], Json({{"fr", not_reached}})) << dump_json(saved);
        EXPECT_TRUE(recorded_french(video).empty()) << dump_json(saved);
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 0);
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("de")), 1);
    }
}

// Video A's progress is saved, then a source SRT is uploaded into video B: A's saved state stays as
// it was, and B's upload click, kept beside it, holds B's track for the next upload.
TEST_F(CaptionPublishHolds, TheStandaloneUploadKeepsWhatAnotherVideoSaved) {
    SteppedClock slow(5.0);
    const ScopedCaptionClock studio_clock(server(), [&slow] { return slow.monotonic(); });
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    const QString video_a = caption_fixture_video(88);
    const QString video_b = caption_fixture_video(89);
    Json a = store->load_for_video(video_a);
    a["caption_done"] = Json::array({"de"});
    a["caption_failed"] = Json{{"it", "boom"}};
    a["metadata_done"] = Json::array({"fr"});
    a["generated_localizations"] = Json{{"fr", {{"title", "Titre"}, {"description", "Description"}}}};
    a["last_phase"] = "captions_finished";
    store->save(a);
    const Json saved_a = store->load_for_video(video_a);

    english_page(video_b, Json{{"result", "late"}, {"landS", 100000}, {"stale", true}});
    const auto requests = [&] { return caption_publication_requests(server(), video_b, QStringLiteral("en")); };
    const QString unconfirmed = QString::fromUtf8(studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE);
    EXPECT_EQ(from_utf8(upload_english(video_b, source, slow).value("message", std::string())), unconfirmed);
    ASSERT_EQ(requests(), 1);

    Json a_after = store->load_for_video(video_a);
    EXPECT_TRUE(captions::publish_clicks_of_video(a_after, video_b).contains("en")) << dump_json(a_after);
    a_after.erase(captions::OTHER_VIDEOS_PUBLISH_CLICKS_KEY);
    a_after["updated_at"] = saved_a["updated_at"];
    EXPECT_EQ(a_after, saved_a);

    EXPECT_EQ(from_utf8(upload_english(video_b, source, slow).value("message", std::string())), unconfirmed);
    EXPECT_EQ(requests(), 1) << "held by the click kept beside A's state";
    EXPECT_EQ(store->load_for_video(video_a)["caption_done"], Json::array({"de"}));
}

// A click dated a day ahead of the clock holds the standalone upload for the hold time from the
// first upload that reads it, and no longer: it is saved dated then, and the first upload past the
// hold time uploads once.
TEST_F(CaptionPublishHolds, AnUploadClickDatedAheadOfTheClockHoldsOnlyFromItsFirstRead) {
    SteppedClock slow(5.0);
    const ScopedCaptionClock studio_clock(server(), [&slow] { return slow.monotonic(); });
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    const QString video = caption_fixture_video(90);
    english_page(video, Json{{"result", "late"}, {"landS", 100000}, {"stale", true}});
    Json state = store->load_for_video(video);
    Json clicks = Json::object();
    captions::record_publish_click(clicks, QStringLiteral("en"), {captions::CaptionClickKind::Upload, slow.now_utc().addDays(1)});
    captions::store_publish_clicks(state, clicks);
    store->save(state);
    const auto requests = [&] { return caption_publication_requests(server(), video, QStringLiteral("en")); };

    const double first_read_at = slow.monotonic();
    EXPECT_EQ(upload_english(video, source, slow)["status"], "failed");
    EXPECT_EQ(requests(), 0);
    slow.advance(first_read_at + captions::CAPTION_PUBLISH_HOLD_SECONDS - 60.0 - slow.monotonic());
    EXPECT_EQ(upload_english(video, source, slow)["status"], "failed");
    EXPECT_EQ(requests(), 0) << "within the hold time of the first read";
    slow.advance(first_read_at + captions::CAPTION_PUBLISH_HOLD_SECONDS + 10.0 - slow.monotonic());
    upload_english(video, source, slow);
    EXPECT_EQ(requests(), 1) << "past it";
}

// The page closes while French's publish click is under way, by a control's click or by the page
// script's: the command ends with the lost browser, the click stays recorded, and the next command
// within the hold time reads French without clicking again.
TEST_F(CaptionPublishHolds, AClickThePageClosesUnderStaysHeld) {
    const ScopedCaptionClock studio_clock(server(), [this] { return time.monotonic(); });
    int number = 91;
    for (const char* way : {"selector", "deep"}) {
        SCOPED_TRACE(way);
        const QString video = caption_fixture_video(number++);
        const Json rows = Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}},
                                       Json{{"code", "fr"}, {"name", "Name fr"}}});
        set_caption_spec(server(), video,
                         Json{{"rows", rows}, {"editor", {{"way", way}, {"result", "late"}, {"landS", 100000}, {"stale", true}, {"holdClick", true}}}});
        // The server has the click while the page still waits for its answer: the page closes then.
        std::mutex guard;
        std::thread closing;
        std::atomic<bool> closed{false};
        on_caption_publication_requested(server(), [&](const QString& at, const QString&) {
            std::lock_guard lock(guard);
            if (at != video || closing.joinable()) return;
            closing = std::thread([&] {
                try {
                    page_->close();
                } catch (...) {
                }
                closed = true;
            });
            for (int waited = 0; !closed && waited < 400; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        });
        const Json payload{{"video_id", to_utf8(video)}, {"languages", Json::array({Json{{"code", "fr"}, {"name", "Name fr"}}})}};
        summaries.clear();
        EXPECT_THROW(captions::auto_translate_missing_captions(services(), page_, payload), playwright::TargetClosedError);
        on_caption_publication_requested(server(), {});
        {
            std::lock_guard lock(guard);
            ASSERT_TRUE(closing.joinable());
            closing.join();
        }
        EXPECT_EQ(requests(video), 1);
        EXPECT_FALSE(recorded_french(video).empty()) << dump_json(store->load_for_video(video));

        page_ = context_->new_page();
        const Json held = run_french(video);
        EXPECT_EQ(held["failed"], Json({{"fr", studio::CAPTION_UNCONFIRMED_MESSAGE}})) << dump_json(held);
        EXPECT_EQ(requests(video), 1) << "no second click within the hold time";
    }
}

// French's publish click outlasts its own time limit while Studio takes the publication (the page
// answers the click only once the server has it), so the click fails part way with the page still
// there: the run neither retries French on its page nor publishes it again after a page recovery;
// it reads French's row once more, files it not confirmed, and keeps the click for the next command.
TEST_F(CaptionPublishHolds, AClickThatFailedPartWayIsNeverRepeatedWithinTheRun) {
    const ScopedCaptionClock studio_clock(server(), [this] { return time.monotonic(); });
    const QString video = caption_fixture_video(94);
    const Json rows = Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}, {"cell", "published"}},
                                   Json{{"code", "fr"}, {"name", "Name fr"}}});
    set_caption_spec(server(), video,
                     Json{{"rows", rows}, {"editor", {{"result", "late"}, {"landS", 100000}, {"stale", true}, {"holdClick", true}}}});
    // The server answers the click once the click itself has failed.
    on_caption_publication_requested(server(), [&](const QString& at, const QString&) {
        if (at != video) return;
        for (int waited = 0; log->with_prefix(QStringLiteral("CAPTION PUBLISH CLICK UNSURE")).isEmpty() && waited < 2400; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    });
    const Json held = run_french(video);
    on_caption_publication_requested(server(), {});
    EXPECT_FALSE(log->with_prefix(QStringLiteral("CAPTION PUBLISH CLICK UNSURE")).isEmpty());
    EXPECT_EQ(held["failed"], Json({{"fr", studio::CAPTION_UNCONFIRMED_MESSAGE}})) << dump_json(held);
    EXPECT_EQ(requests(video), 1) << "one publication asked";
    EXPECT_FALSE(recorded_french(video).empty()) << dump_json(store->load_for_video(video));
    EXPECT_TRUE(log->with_prefix(QStringLiteral("CAPTION RETRY BOUNDED PAGE RECOVERY")).isEmpty());

    EXPECT_EQ(run_french(video)["failed"], Json({{"fr", studio::CAPTION_UNCONFIRMED_MESSAGE}}));
    EXPECT_EQ(requests(video), 1) << "no second click within the hold time";
}

}  // namespace
}  // namespace vorlenta::testing
