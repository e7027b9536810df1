// A caption language an earlier command's publish click still holds, in Debian's chromium on the
// caption fixture site, with a real automation state store in a temporary state root: the command
// that meets the click reads the row once and files it; a click dated ahead of the clock holds its
// language only for the hold time from its first read; a track shown after the program's own publish
// click is filed as that publication; the uploads of a source SRT are held as the languages' are.

#include <gtest/gtest.h>

#include "core/memory/translation_memory.h"
#include "core/runs/automation_state.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/captions/caption_run.h"
#include "core/runs/captions/held_upload.h"
#include "core/runs/captions/source_srt_commands.h"
#include "core/studio/captions/caption_publish.h"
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

}  // namespace
}  // namespace vorlenta::testing
