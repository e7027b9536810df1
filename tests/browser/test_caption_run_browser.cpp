// The caption run in Debian's chromium on the caption fixture site, with a real automation state
// store and translation memory in a temporary state root: Studio mode over languages that are new,
// present or already saved as done; provider mode with a local source SRT and the fake model, whose
// files and sidecars make a second run send nothing; payloads refused before anything is opened.

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/memory/translation_memory.h"
#include "core/runs/automation_state.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/captions/caption_run.h"
#include "core/runs/captions/source_srt_commands.h"
#include "core/runs/captions/translated_srt.h"
#include "core/runs/metadata/run/run.h"
#include "core/studio/captions/caption_publish.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {
namespace {

using ::testing::Contains;

class CaptionRunBrowserTest : public StudioReaderTest {
protected:
    void SetUp() override {
        StudioReaderTest::SetUp();
        store = std::make_unique<AutomationStateStore>(state_.path());
        tm = std::make_unique<memory::TranslationMemory>(state_.path());
    }

    captions::CaptionRunServices services() { return services_on(clock); }
    captions::CaptionRunServices services_on(Clock& time) {
        captions::CaptionRunServices s;
        s.studio = reader_context(time);
        s.state_store = store.get();
        s.memory = tm.get();
        s.tm_scope_id = QStringLiteral("profile-1");
        s.automation_finished = [this](const Json& summary) { summaries.push_back(summary); };
        s.reset_run_switches = [this] { ++resets; };
        s.openai_key = [] { return QStringLiteral("sk-test-key-0123456789"); };
        s.anthropic_key = [] { return QString(); };
        s.new_client = [this](const QString&, const QString& key) {
            openai::OpenAIClientOptions o;
            o.api_host = model.api_host();
            o.http_client = model.http_client();
            o.background_mode = false;
            return std::make_unique<openai::OpenAITranslationClient>(key, std::move(o));
        };
        s.capture_failure = [this](const studio::PagePtr&, const QString&, const QString& code, const QString&, const QString&) {
            captured << code;
        };
        return s;
    }
    static Json row(const char* code, const char* name, const Json& extra = Json::object()) {
        Json out{{"code", code}, {"name", name}};
        out.update(extra);
        return out;
    }
    static Json targets(const QStringList& codes) {
        Json list = Json::array();
        for (const QString& code : codes) list.push_back(Json{{"code", to_utf8(code)}, {"name", to_utf8(QStringLiteral("Name ") + code)}});
        return list;
    }
    // The caption command for `languages` of `video`: auto-translation, or with `upload_from` the
    // run's own translation of that source file, uploaded.
    static Json caption_command(const QString& video, const Json& languages, const QString& upload_from = {}) {
        Json payload{{"video_id", to_utf8(video)}, {"languages", languages}};
        if (!upload_from.isEmpty()) {
            payload["translation_provider"] = "openai";
            payload["source_language"] = "en";
            payload["source_srt_path"] = to_utf8(upload_from);
        }
        return payload;
    }

    // The last record the run reported for a language.
    Json last_progress(const char* code) const {
        Json last;
        for (const Json& progress : record.progress)
            if (progress["code"] == code) last = progress;
        return last;
    }
    static Json original_and(const Json& extra_rows) {
        Json rows = Json::array({row("en", "English", {{"original", true}, {"cell", "published"}})});
        for (const Json& entry : extra_rows) rows.push_back(entry);
        return rows;
    }
    // French beside the source track; Studio lands its publications `land` seconds after their
    // click, shown only on pages loaded after that.
    void late_french_page(const QString& video, int land) {
        set_caption_spec(server(), video,
                         Json{{"rows", original_and(Json::array({row("fr", "Name fr")}))},
                              {"editor", {{"result", "late"}, {"landS", land}, {"stale", true}}}});
    }

    FastClock clock{20.0};
    FakeModelServer model;
    std::unique_ptr<AutomationStateStore> store;
    std::unique_ptr<memory::TranslationMemory> tm;
    std::vector<Json> summaries;
    QStringList captured;
    int resets = 0;
};

TEST_F(CaptionRunBrowserTest, StudioModePublishesWhatIsMissingAndSavesProgress) {
    const QString video = caption_fixture_video(57);
    set_caption_spec(server(), video,
                     Json{{"rows", Json::array({row("en", "English", {{"original", true}, {"cell", "published"}}), row("fr", "Name fr"),
                                                row("de", "Name de", {{"rowAdd", false}}), row("ja", "Name ja", {{"cell", "published"}}),
                                                row("es", "Name es")})}});
    Json saved = AutomationStateStore::new_state(video);
    saved["caption_done"] = Json::array({"ES"});
    store->save(saved);
    captions::auto_translate_missing_captions(services(), page_,
                                              Json{{"video_id", to_utf8(video)}, {"languages", targets({"fr", "de", "ja", "es"})}});
    ASSERT_EQ(summaries.size(), 1u);
    const Json& summary = summaries[0];
    EXPECT_EQ(summary["done"], Json::array({"fr", "de"}));
    EXPECT_EQ(summary["already"], Json::array({"ja", "es"}));
    EXPECT_EQ(summary["failed"], Json::object());
    EXPECT_FALSE(summary["cancelled"].get<bool>());
    EXPECT_TRUE(summary.contains("translation_memory"));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 1);
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("de")), 1);
    const Json state = store->load_for_video(video);
    EXPECT_EQ(state["caption_done"], Json::array({"ES", "fr", "de", "ja"}));
    EXPECT_EQ(state["last_phase"], "captions_finished");
    bool saved_line = false;
    for (const Json& progress : record.progress)
        saved_line = saved_line || (progress["code"] == "es" && progress["message"] == "Уже отмечено готовым в сохранённом прогрессе.");
    EXPECT_TRUE(saved_line);
    EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION PERF SUMMARY | samples=3 |")).size(), 1);
}

TEST_F(CaptionRunBrowserTest, ProviderModeUploadsPreparedFilesAndASecondRunSendsNothing) {
    const QString video = caption_fixture_video(56);
    set_caption_spec(server(), video,
                     Json{{"rows", Json::array({row("en", "English", {{"original", true}, {"cell", "published"}}), row("fr", "Name fr"),
                                                row("de", "Name de")})}});
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    const Json payload{{"video_id", to_utf8(video)},
                       {"translation_provider", " OpenAI "},
                       {"source_language", "en"},
                       {"source_srt_path", to_utf8(source)},
                       {"languages", targets({"fr", "de"})}};
    captions::auto_translate_missing_captions(services(), page_, payload);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["done"], Json::array({"fr", "de"}));
    EXPECT_EQ(model.creations().size(), 1u);
    const QString folder = QDir(state_.path()).filePath(QStringLiteral("data/subtitle_sources/translated/") + video);
    for (const char* code : {"fr", "de"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(caption_uploaded(server(), video, QLatin1String(code)), read_bytes(captions::translated_srt_path(folder, QLatin1String(code))));
        EXPECT_TRUE(QFile::exists(captions::translated_sidecar_path(folder, QLatin1String(code))));
    }
    // The source track was there: it was not uploaded again.
    EXPECT_TRUE(caption_uploaded(server(), video, QStringLiteral("en")).isEmpty());
    EXPECT_EQ(log->with_prefix(QStringLiteral("TM SRT LEARN VERIFIED | video_id=") + video + QStringLiteral(" | target=fr | cues=2")).size(), 1);

    // Again: the saved progress says done, the files are reused, nothing is sent or published.
    summaries.clear();
    captions::auto_translate_missing_captions(services(), page_, payload);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["already"], Json::array({"fr", "de"}));
    EXPECT_EQ(model.creations().size(), 1u);
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 1);
}

TEST_F(CaptionRunBrowserTest, AStopAfterTheSecondLanguageEndsTheRun) {
    const QString video = caption_fixture_video(54);
    set_caption_spec(server(), video,
                     Json{{"rows", Json::array({row("en", "English", {{"original", true}, {"cell", "published"}}), row("fr", "Name fr"),
                                                row("de", "Name de"), row("it", "Name it"), row("pt", "Name pt")})}});
    captions::CaptionRunServices s = services();
    const auto record_progress = s.studio.automation_progress;
    s.studio.automation_progress = [&, record_progress](const Json& progress) {
        record_progress(progress);
        if (progress["current"] == 2 && progress["status"] == "done") cancel_.set();
    };
    captions::auto_translate_missing_captions(s, page_, Json{{"video_id", to_utf8(video)}, {"languages", targets({"fr", "de", "it", "pt"})}});
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0]["cancelled"].get<bool>());
    EXPECT_EQ(summaries[0]["done"], Json::array({"fr", "de"}));
    EXPECT_EQ(summaries[0]["stopped"], Json::array());
    EXPECT_EQ(store->load_for_video(video)["last_phase"], "captions_cancelled");
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("it")), 0);
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("pt")), 0);
    for (const Json& progress : record.progress) EXPECT_LE(progress["current"].get<int>(), 2);

    // The watchdog's resume keeps the run's switches and starts from the saved progress.
    cancel_.clear();
    summaries.clear();
    captions::auto_translate_missing_captions(
        s, page_, Json{{"video_id", to_utf8(video)}, {"languages", targets({"fr", "de", "it", "pt"})}, {"_watchdog_resume", true}});
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["already"], Json::array({"fr", "de"}));
    EXPECT_EQ(summaries[0]["done"], Json::array({"it", "pt"}));
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 1);
}

TEST_F(CaptionRunBrowserTest, WhatThisRunsOwnPublishLeftIsNeverFiledAsExisting) {
    struct Case {
        const char* name;
        const char* before;  // the track Studio holds before the run
        Json editor;
        const char* status;
        const char* message;  // the language's last progress message
        bool saved_done;
        int publications;
    };
    const std::vector<Case> cases{
        {"a draft left by the first publish is published by the retry", "", {{"result", "draft-once"}}, "done",
         "Черновик субтитров опубликован.", true, 1},
        {"a draft that stays a draft fails and is left to the next run", "", {{"result", "draft-stays"}}, "failed",
         "Субтитры остались черновиком: YouTube Studio не подтвердил их публикацию.", false, 0},
        {"a draft from before the run is kept and called a draft", "draft", Json::object(), "already", studio::CAPTION_DRAFT_MESSAGE,
         false, 0},
        {"a publication confirmed after the budget", "", {{"result", "late"}}, "done",
         "YouTube Studio подтвердил публикацию субтитров позже обычного.", true, 1},
        {"the same behind an English discard question", "", {{"result", "late"}, {"discard", true}}, "done",
         "YouTube Studio подтвердил публикацию субтитров позже обычного.", true, 1},
        // Studio lands it as the editor is closed, after the last look at the table in front, which
        // shows it only once loaded again: the retry reads it there and publishes nothing more.
        {"a publication only a fresh page shows", "", {{"result", "late"}, {"stale", true}}, "done",
         "YouTube Studio подтвердил публикацию субтитров при повторной проверке.", true, 1},
    };
    int number = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record = {};
        summaries.clear();
        const QString video = caption_fixture_video(number++);
        set_caption_spec(server(), video, Json{{"rows", original_and(Json::array({row("fr", "Name fr")}))}, {"editor", c.editor}});
        if (*c.before) set_caption_track(server(), video, QStringLiteral("fr"), QLatin1String(c.before));
        captions::auto_translate_missing_captions(services(), page_, Json{{"video_id", to_utf8(video)}, {"languages", targets({"fr"})}});
        ASSERT_EQ(summaries.size(), 1u);
        const Json& summary = summaries[0];
        const std::string status = c.status;
        EXPECT_EQ(summary["done"], status == "done" ? Json::array({"fr"}) : Json::array());
        EXPECT_EQ(summary["already"], status == "already" ? Json::array({"fr"}) : Json::array());
        EXPECT_EQ(summary.value("drafts", Json::array()), *c.before ? Json::array({"fr"}) : Json::array());
        const Json failed = status == "failed" ? Json{{"fr", c.message}} : Json::object();
        EXPECT_EQ(summary["failed"], failed);
        EXPECT_EQ(last_progress("fr")["status"], status);
        EXPECT_EQ(last_progress("fr")["message"], c.message);
        const Json state = store->load_for_video(video);
        EXPECT_EQ(state["caption_done"], c.saved_done ? Json::array({"fr"}) : Json::array());
        EXPECT_EQ(state["caption_failed"].contains("fr"), status == "failed");
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), c.publications);
        if (*c.before) {
            EXPECT_EQ(caption_track(server(), video, QStringLiteral("fr")), QLatin1String(c.before));
        }
    }
}

// Studio takes each publication request at once, holds it on its server and lands it `landS` seconds
// of the run's clock after the request; no page shows the track before it is loaded again. Whenever
// it lands, the language is published once: filed done once a page showed its track, else left
// unconfirmed to the next run.
TEST_F(CaptionRunBrowserTest, ALanguageStudioTookIsPublishedOnceWheneverItsTrackLands) {
    enum class Way { AutoTranslation, RunUpload, StandaloneUpload };
    struct Case {
        const char* name;
        Way way;
        int land;
    };
    std::vector<Case> cases;
    for (const auto& [way, name] : {std::pair{Way::AutoTranslation, "auto-translation"}, std::pair{Way::RunUpload, "the run's upload"},
                                    std::pair{Way::StandaloneUpload, "the standalone upload"}})
        for (const int land : {20, 30, 130, 185, 200, 400}) cases.push_back({name, way, land});
    FastClock fast(40.0);
    const ScopedCaptionClock studio_clock(server(), [&fast] { return fast.monotonic(); });
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    int number = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " landing at " + std::to_string(c.land) + " s");
        summaries.clear();
        record = {};
        log->clear();
        const QString video = caption_fixture_video(number++);
        const Json editor{{"result", "late"}, {"landS", c.land}, {"stale", true}};
        set_caption_spec(server(), video, Json{{"rows", original_and(Json::array({row("fr", "Name fr")}))}, {"editor", editor}});
        captions::CaptionRunServices s = services_on(fast);
        std::optional<double> done_at;
        QString status;
        QString message;
        if (c.way == Way::StandaloneUpload) {
            const Json payload{{"video_id", to_utf8(video)}, {"srt_path", to_utf8(source)}, {"source_language_code", "fr"},
                               {"source_language_name", "Name fr"}};
            captions::upload_source_srt_command(s.studio, page_, payload, [&](const Json& result) {
                status = from_utf8(result["status"].get<std::string>());
                message = from_utf8(result["message"].get<std::string>());
                if (status == QLatin1String("done")) done_at = fast.monotonic();
            });
        } else {
            const auto record_progress = s.studio.automation_progress;
            s.studio.automation_progress = [&, record_progress](const Json& progress) {
                record_progress(progress);
                if (progress["code"] == "fr" && progress["status"] == "done") done_at = fast.monotonic();
            };
            const Json payload = caption_command(video, targets({"fr"}), c.way == Way::RunUpload ? source : QString());
            captions::auto_translate_missing_captions(s, page_, payload);
            ASSERT_EQ(summaries.size(), 1u);
            status = from_utf8(last_progress("fr")["status"].get<std::string>());
            message = from_utf8(last_progress("fr")["message"].get<std::string>());
            const Json state = store->load_for_video(video);
            EXPECT_EQ(state["caption_done"], status == QLatin1String("done") ? Json::array({"fr"}) : Json::array());
            EXPECT_EQ(state["caption_failed"].contains("fr"), status != QLatin1String("done"));
        }
        const bool upload = c.way != Way::AutoTranslation;
        const QList<double> asked = caption_publication_request_times(server(), video, QStringLiteral("fr"));
        ASSERT_EQ(asked.size(), 1);
        if (upload) {
            EXPECT_EQ(caption_uploaded(server(), video, QStringLiteral("fr")).isEmpty(), false);
        }
        if (c.land < studio::CAPTION_CONFIRM_WINDOW_SECONDS) {
            // Confirmed by the first page that shows the track: a page is loaded in every 20 s from the
            // click on, so the track is read within 20 s of its landing.
            ASSERT_EQ(status, QStringLiteral("done")) << message.toStdString();
            ASSERT_TRUE(done_at.has_value());
            EXPECT_LT(*done_at - asked[0] - c.land, studio::CAPTION_CONFIRM_RELOAD_SECONDS);
        } else if (status == QLatin1String("done")) {
            // A page loaded after the confirmation time may still show a track that landed by then.
            EXPECT_EQ(caption_track(server(), video, QStringLiteral("fr")), QStringLiteral("published"));
        } else {
            EXPECT_EQ(status, QStringLiteral("failed"));
            EXPECT_EQ(message, QString::fromUtf8(upload ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE));
        }
        if (c.land > 300) {
            EXPECT_EQ(status, QStringLiteral("failed"));
        }
        if (c.land < studio::CAPTION_CONFIRM_WINDOW_SECONDS) {
            // A track that shows within the run's own confirmation time sets off no retry.
            for (const char* retry : {"CAPTION RETRY LOCAL", "CAPTION RETRY BOUNDED PAGE RECOVERY"})
                EXPECT_TRUE(log->with_prefix(QString::fromLatin1(retry)).isEmpty()) << retry;
        }
        if (c.way != Way::StandaloneUpload && c.land > 60) {
            // The wait on the click Studio holds is told once, as a step of the language under way,
            // and the language's outcome follows it.
            std::vector<std::size_t> held;
            std::vector<std::size_t> french;
            for (std::size_t index = 0; index < record.progress.size(); ++index) {
                const Json& progress = record.progress[index];
                if (progress["code"] != "fr") continue;
                french.push_back(index);
                if (progress["message"] == studio::CAPTION_PUBLISH_HELD_MESSAGE) held.push_back(index);
            }
            ASSERT_EQ(held.size(), 1u) << dump_json(Json(record.progress));
            EXPECT_EQ(record.progress[held[0]]["status"], "working");
            EXPECT_EQ(record.progress[held[0]]["name"], "Name fr");
            EXPECT_LT(held[0], french.back());
        }
        // The run's page recovery may be the first to see an upload's track.
        const QStringList confirmed{QStringLiteral("YouTube Studio подтвердил публикацию субтитров при повторной проверке."),
                                    QStringLiteral("SRT загружен; YouTube Studio подтвердил публикацию позже обычного.")};
        if (status == QLatin1String("done")) {
            EXPECT_TRUE(confirmed.mid(0, upload ? 2 : 1).contains(message)) << message.toStdString();
        }
    }
}

// Studio takes the click and lands the track 400 s later, no page showing it before it is loaded
// again. The watchdog ends the browser during the first run's wait, its requeue, the window's final
// retry and a second run all come before the landing: each reads the recorded click and publishes
// nothing. A run whose read shows the landed track files it done and forgets the click.
TEST_F(CaptionRunBrowserTest, AClickStudioTookIsNeverRepeatedByALaterCommandBeforeItsTrackLands) {
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    int number = 40;
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "the run's upload" : "auto-translation");
        summaries.clear();
        const QString video = caption_fixture_video(number++);
        late_french_page(video, 400);
        SteppedClock time(40.0);
        const ScopedCaptionClock studio_clock(server(), [&time] { return time.monotonic(); });
        captions::CaptionRunServices s = services_on(time);
        const Json payload = caption_command(video, targets({"fr"}), upload ? source : QString());
        const auto requests = [&] { return caption_publication_request_times(server(), video, QStringLiteral("fr")); };
        const auto recorded = [&] {
            return store->load_for_video(video).value(captions::CAPTION_PUBLISH_CLICKS_KEY, Json::object());
        };
        const QString unconfirmed = QString::fromUtf8(upload ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE);

        // A minute after the click the stall watchdog ends the browser under the run's wait: at the
        // run's first sleep after the fixture has the click's request, the clock moves on to a minute
        // after that request and the page closes, however much of the run's wait a busy machine
        // used up meanwhile.
        bool ended = false;
        time.on_sleep = [&] {
            if (ended || requests().size() != 1) return;
            ended = true;
            time.advance(std::max(0.0, requests().at(0) + 60.0 - time.monotonic()));
            page_->close();
        };
        EXPECT_THROW(captions::auto_translate_missing_captions(s, page_, payload), playwright::TargetClosedError);
        time.on_sleep = {};
        ASSERT_TRUE(ended);
        const Json clicks = recorded();
        EXPECT_EQ(clicks.size(), 1u) << dump_json(clicks);
        EXPECT_EQ(clicks.value("fr", Json::object()).value("kind", std::string()), upload ? "upload" : "auto_translation");
        page_ = context_->new_page();

        // The requeue, the final retry and, after the queue's next video took the state file, the
        // second run.
        Json requeue = payload;
        requeue["_watchdog_resume"] = true;
        const std::vector<std::pair<Json, bool>> commands{{requeue, false}, {payload, false}, {payload, true}};
        for (const auto& [command, after_another_video] : commands) {
            if (after_another_video) {
                Json other = store->load_for_video(caption_fixture_video(90));
                store->save(other);
            }
            summaries.clear();
            captions::auto_translate_missing_captions(s, page_, command);
            ASSERT_EQ(summaries.size(), 1u);
            EXPECT_EQ(summaries[0]["failed"], Json({{"fr", to_utf8(unconfirmed)}})) << dump_json(summaries[0]);
            EXPECT_EQ(requests().size(), 1);
            EXPECT_TRUE(recorded().contains("fr"));
        }
        ASSERT_LT(time.monotonic(), requests().at(0) + 400.0) << "the commands came before the landing";

        // Landed: the next run's read of the row files it done, still without a publication.
        time.advance(requests().at(0) + 410.0 - time.monotonic());
        summaries.clear();
        captions::auto_translate_missing_captions(s, page_, payload);
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0]["done"], Json::array({"fr"})) << dump_json(summaries[0]);
        EXPECT_EQ(requests().size(), 1);
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 1);
        const Json state = store->load_for_video(video);
        EXPECT_EQ(state["caption_done"], Json::array({"fr"}));
        EXPECT_EQ(state["caption_failed"], Json::object());
        EXPECT_EQ(recorded(), Json::object());
    }
}

// Studio takes the click but never lands it: until the hold time has passed no command publishes
// the language again; after it, the next run publishes it once more and records the new click.
TEST_F(CaptionRunBrowserTest, AClickStudioDroppedIsPublishedAgainOnceTheHoldTimeHasPassed) {
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    int number = 44;
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "the run's upload" : "auto-translation");
        const QString video = caption_fixture_video(number++);
        late_french_page(video, 100000);
        SteppedClock time(40.0);
        const ScopedCaptionClock studio_clock(server(), [&time] { return time.monotonic(); });
        captions::CaptionRunServices s = services_on(time);
        const Json payload = caption_command(video, targets({"fr"}), upload ? source : QString());
        const auto requests = [&] { return caption_publication_request_times(server(), video, QStringLiteral("fr")); };
        const auto clicked_at = [&] {
            return store->load_for_video(video).value(captions::CAPTION_PUBLISH_CLICKS_KEY, Json::object()).value("fr", Json::object());
        };
        const auto run = [&] {
            summaries.clear();
            captions::auto_translate_missing_captions(s, page_, payload);
            ASSERT_EQ(summaries.size(), 1u);
            EXPECT_EQ(summaries[0]["done"], Json::array());
            EXPECT_TRUE(summaries[0]["failed"].contains("fr"));
        };
        run();
        ASSERT_EQ(requests().size(), 1);
        const Json first = clicked_at();
        ASSERT_FALSE(first.empty());

        // Halfway through the hold time: the run's own steps before it reads the click pass at forty
        // times real speed, a minute of it on a busy machine.
        time.advance(requests().at(0) + captions::CAPTION_PUBLISH_HOLD_SECONDS / 2 - time.monotonic());
        run();
        EXPECT_EQ(requests().size(), 1) << "within the hold time";
        EXPECT_EQ(clicked_at(), first);

        time.advance(requests().at(0) + captions::CAPTION_PUBLISH_HOLD_SECONDS + 10.0 - time.monotonic());
        run();
        ASSERT_EQ(requests().size(), 2) << "past the hold time";
        EXPECT_GE(requests().at(1) - requests().at(0), captions::CAPTION_PUBLISH_HOLD_SECONDS);
        EXPECT_FALSE(clicked_at().empty());
        EXPECT_NE(clicked_at(), first);
    }
}

// A click Studio visibly refused (its editor still offering to publish) is not remembered: the next
// run publishes the language at once. A track that lands past the hold time, after the run loaded
// its page, is read on a fresh page before anything is published.
TEST_F(CaptionRunBrowserTest, ARefusedClickIsNotHeldAndAPastHoldReadIsMadeOnAFreshPage) {
    SteppedClock time(40.0);
    const ScopedCaptionClock studio_clock(server(), [&time] { return time.monotonic(); });
    captions::CaptionRunServices s = services_on(time);
    const auto recorded = [&](const QString& video) {
        return store->load_for_video(video).value(captions::CAPTION_PUBLISH_CLICKS_KEY, Json::object());
    };
    {
        SCOPED_TRACE("refused");
        const QString video = caption_fixture_video(50);
        set_caption_spec(server(), video, Json{{"rows", original_and(Json::array({row("fr", "Name fr")}))}, {"editor", {{"result", "never"}}}});
        const Json payload{{"video_id", to_utf8(video)}, {"languages", targets({"fr"})}};
        captions::auto_translate_missing_captions(s, page_, payload);
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_TRUE(summaries[0]["failed"].contains("fr"));
        EXPECT_EQ(recorded(video), Json::object());
        log->clear();
        set_caption_spec(server(), video, Json{{"rows", original_and(Json::array({row("fr", "Name fr")}))}});
        summaries.clear();
        captions::auto_translate_missing_captions(s, page_, payload);
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0]["done"], Json::array({"fr"}));
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 1);
    }
    {
        SCOPED_TRACE("landing past the hold time");
        const QString video = caption_fixture_video(51);
        const double land = captions::CAPTION_PUBLISH_HOLD_SECONDS + 30.0;
        set_caption_spec(server(), video,
                         Json{{"rows", original_and(Json::array({row("de", "Name de"), row("fr", "Name fr")}))},
                              {"editor", {{"result", "late"}, {"landS", land}, {"stale", true}}}});
        const Json first{{"video_id", to_utf8(video)}, {"languages", targets({"fr"})}};
        summaries.clear();
        captions::auto_translate_missing_captions(s, page_, first);
        const QList<double> asked = caption_publication_request_times(server(), video, QStringLiteral("fr"));
        ASSERT_EQ(asked.size(), 1);
        ASSERT_TRUE(recorded(video).contains("fr"));
        // German is worked first; the track lands while it is, after the run loaded its page.
        time.advance(asked[0] + captions::CAPTION_PUBLISH_HOLD_SECONDS + 10.0 - time.monotonic());
        const auto record_progress = s.studio.automation_progress;
        s.studio.automation_progress = [&, record_progress](const Json& progress) {
            record_progress(progress);
            if (progress["code"] == "de" && progress["status"] == "done") time.advance(asked[0] + land + 5.0 - time.monotonic());
        };
        set_caption_spec(server(), video,
                         Json{{"rows", original_and(Json::array({row("de", "Name de"), row("fr", "Name fr")}))}, {"editor", {{"stale", true}}}});
        summaries.clear();
        log->clear();
        captions::auto_translate_missing_captions(s, page_, Json{{"video_id", to_utf8(video)}, {"languages", targets({"de", "fr"})}});
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0]["done"], Json::array({"de", "fr"})) << dump_json(summaries[0]);
        EXPECT_TRUE(log->with_prefix(QStringLiteral("CAPTION AUTO TRANSLATE CLICK | language=Name fr")).isEmpty());
        EXPECT_EQ(caption_publication_request_times(server(), video, QStringLiteral("fr")).size(), 1);
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 1);
        EXPECT_EQ(recorded(video), Json::object());
    }
}

// A click an earlier command recorded holds French, by Studio's auto-translation and by the run's
// upload of its own translation alike: the run reads French's row once, on the one page it loaded,
// and files it without publishing.
TEST_F(CaptionRunBrowserTest, AHeldClickIsReadOnTheRunsOnePageOnEveryPath) {
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    int number = 58;
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "the run's upload" : "auto-translation");
        summaries.clear();
        const QString video = caption_fixture_video(number++);
        late_french_page(video, 100000);
        Json state = store->load_for_video(video);
        Json clicks = Json::object();
        captions::record_publish_click(clicks, QStringLiteral("fr"),
                                       {upload ? captions::CaptionClickKind::Upload : captions::CaptionClickKind::AutoTranslation,
                                        clock.now_utc().addSecs(-100)});
        captions::store_publish_clicks(state, clicks);
        store->save(state);
        captions::auto_translate_missing_captions(services(), page_, caption_command(video, targets({"fr"}), upload ? source : QString()));
        ASSERT_EQ(summaries.size(), 1u);
        const char* unconfirmed = upload ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE;
        EXPECT_EQ(summaries[0]["failed"], Json({{"fr", unconfirmed}})) << dump_json(summaries[0]);
        EXPECT_EQ(caption_page_loads(server(), video), 1);
        EXPECT_EQ(caption_publication_requests(server(), video, QStringLiteral("fr")), 0);
    }
}

// Italian's row carries German's name: the row finder records the conflict and the run refuses
// Italian at once, on the one page it loaded; French is published.
TEST_F(CaptionRunBrowserTest, ARecordedRowConflictIsRefusedWithOnePageLoad) {
    const QString source = state_.file(QStringLiteral("source.srt"));
    write_bytes(source, fixture_valid_srt());
    int number = 48;
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "the run's upload" : "auto-translation");
        log->clear();
        summaries.clear();
        const QString video = caption_fixture_video(number++);
        set_caption_spec(server(), video, Json{{"rows", original_and(Json::array({row("it", "German"), row("fr", "Name fr")}))}});
        const Json payload = caption_command(video, Json::array({row("it", "Italian"), row("fr", "Name fr")}), upload ? source : QString());
        captions::auto_translate_missing_captions(services(), page_, payload);
        ASSERT_EQ(summaries.size(), 1u);
        const QString refused = studio::caption_row_failure_text(QString::fromUtf8(studio::ROW_STATUS_ROW_CONFLICT));
        EXPECT_EQ(summaries[0]["failed"], Json({{"it", to_utf8(refused)}})) << dump_json(summaries[0]);
        EXPECT_EQ(summaries[0]["done"], Json::array({"fr"}));
        EXPECT_EQ(caption_page_loads(server(), video), 1);
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("it")), 0);
        EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION ROW CONFLICT WITHOUT RETRY | video_id=") + video + QStringLiteral(" | code=it")).size(), 1);
        EXPECT_TRUE(log->with_prefix(QStringLiteral("CAPTION RETRY")).isEmpty()) << log->with_prefix(QStringLiteral("CAPTION RETRY")).join(u'\n').toStdString();
    }
}

TEST_F(CaptionRunBrowserTest, TheLocalRetryAndThePageRecoveryFinishALanguage) {
    struct Case {
        const char* name;
        Json editor;
        const char* recovered;  // the line of the step that finished the language
        int page_loads;
        int page_recoveries;
    };
    const std::vector<Case> cases{
        // The fourth warning is closed, so the retry on the same page can publish.
        {"Studio warns four times", {{"warning", "four"}, {"modal", true}}, "CAPTION RETRY LOCAL RECOVERED", 1, 0},
        // The first page's editor keeps offering its publish button: Studio took no click, and the
        // page recovery publishes on the page it loads.
        {"Studio publishes only on a fresh page", {{"neverUntilLoad", 2}}, "CAPTION RETRY PAGE RECOVERED", 2, 1},
    };
    int number = 76;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        summaries.clear();
        const QString video = caption_fixture_video(number++);
        set_caption_spec(server(), video, Json{{"rows", original_and(Json::array({row("fr", "Name fr")}))}, {"editor", c.editor}});
        captions::auto_translate_missing_captions(services(), page_, Json{{"video_id", to_utf8(video)}, {"languages", targets({"fr"})}});
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0]["done"], Json::array({"fr"}));
        EXPECT_EQ(summaries[0]["failed"], Json::object());
        EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("fr")), 1);
        EXPECT_EQ(caption_page_loads(server(), video), c.page_loads);
        EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION RETRY LOCAL | video_id=") + video + QStringLiteral(" | code=fr")).size(), 1);
        EXPECT_EQ(log->with_prefix(QLatin1String(c.recovered) + QStringLiteral(" | video_id=") + video + QStringLiteral(" | code=fr | status=done"))
                      .size(),
                  1);
        EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION RETRY BOUNDED PAGE RECOVERY | video_id=") + video).size(), c.page_recoveries);
    }
}

TEST_F(CaptionRunBrowserTest, TheSessionIsRecycledOnceAfterSixtyLanguagesAndAfterASlowOne) {
    struct Case {
        const char* name;
        int saved;  // languages already done before the four worked ones
        bool slow;  // every worked language takes 40 s more
        const char* recycle;
        int reused;
    };
    const std::vector<Case> cases{
        {"sixty", 58, false, "CAPTION SESSION RECYCLE | reason=periodic-60 | completed=60 |", 2},
        {"slow", 17, true, "CAPTION SESSION RECYCLE | reason=slow-language | completed=20 |", 2},
    };
    const QStringList worked{QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it"), QStringLiteral("pt")};
    int number = 78;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        summaries.clear();
        const QString video = caption_fixture_video(number++);
        Json rows = Json::array();
        for (const QString& code : worked) rows.push_back(row(to_utf8(code).c_str(), to_utf8(QStringLiteral("Name ") + code).c_str()));
        set_caption_spec(server(), video, Json{{"rows", original_and(rows)}});
        QStringList codes;
        for (int index = 1; index <= c.saved; ++index) codes << QStringLiteral("x%1").arg(index, 2, 10, QLatin1Char('0'));
        Json saved = AutomationStateStore::new_state(video);
        saved["caption_done"] = Json::array();
        for (const QString& code : codes) saved["caption_done"].push_back(to_utf8(code));
        store->save(saved);
        codes << worked;

        // Slow enough that no language is slow by itself on a loaded machine.
        SteppedClock time(5.0);
        captions::CaptionRunServices s = services_on(time);
        const auto record_progress = s.studio.automation_progress;
        s.studio.automation_progress = [&, record_progress](const Json& progress) {
            record_progress(progress);
            if (c.slow && progress["message"] == "Проверяю таблицу языков…") time.advance(40.0);
        };
        captions::auto_translate_missing_captions(s, page_, Json{{"video_id", to_utf8(video)}, {"languages", targets(codes)}});
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0]["done"], Json::array({"fr", "de", "it", "pt"}));
        EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION SESSION RECYCLE | ")).size(), 1)
            << log->with_prefix(QStringLiteral("CAPTION SESSION RECYCLE")).join(u'\n').toStdString();
        EXPECT_EQ(log->with_prefix(QLatin1String(c.recycle)).size(), 1);
        EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION SESSION RECYCLE DONE | ")).size(), 1);
        EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATIONS PAGE REUSED | ")).size(), c.reused);
        EXPECT_EQ(caption_page_loads(server(), video), 2);
        EXPECT_EQ(log->with_prefix(QStringLiteral("CAPTION PERF SUMMARY | samples=4 |")).size(), 1);
    }
}

TEST_F(CaptionRunBrowserTest, ATargetWithoutACodeIsRefusedAloneAndTheOthersRun) {
    const QString video = caption_fixture_video(53);
    set_caption_spec(server(), video, Json{{"rows", original_and(Json::array({row("de", "Name de")}))}});
    const Json codeless = Json::array({Json{{"code", "  "}, {"name", "French"}}, Json{{"code", ""}, {"name", " "}}, Json::object(),
                                       Json{{"name", "French"}}});
    Json languages = codeless;
    languages.push_back(Json{{"code", "de"}, {"name", "Name de"}});
    captions::auto_translate_missing_captions(services(), page_, Json{{"video_id", to_utf8(video)}, {"languages", languages}});
    ASSERT_EQ(summaries.size(), 1u);
    // Each under a name the user knows it by: a code of "" would be published, saved and reported as
    // nothing, and one entry would stand for several targets.
    const Json refused{{"French", captions::CAPTION_MISSING_CODE_MESSAGE},
                       {"#2", captions::CAPTION_MISSING_CODE_MESSAGE},
                       {"#3", captions::CAPTION_MISSING_CODE_MESSAGE},
                       {"French #4", captions::CAPTION_MISSING_CODE_MESSAGE}};
    EXPECT_EQ(summaries[0]["failed"], refused);
    EXPECT_EQ(summaries[0]["done"], Json::array({"de"}));
    EXPECT_EQ(caption_publish_count(server(), video, QStringLiteral("de")), 1);
    const Json state = store->load_for_video(video);
    EXPECT_EQ(state["caption_done"], Json::array({"de"}));
    EXPECT_EQ(state["caption_failed"], Json::object());
    for (const Json& progress : record.progress) EXPECT_EQ(progress["code"], "de");

    // Only targets without a code: nothing to ask Studio for, and nothing is opened. The icon the
    // browser asks for after the first command's pages loaded may still come in: it is no command's.
    summaries.clear();
    const auto pages_asked = [this] {
        const std::vector<FixtureRequest> all = server().requests();
        return std::count_if(all.begin(), all.end(), [](const FixtureRequest& r) { return r.path != QLatin1String("/favicon.ico"); });
    };
    const auto before = pages_asked();
    captions::auto_translate_missing_captions(services(), page_, Json{{"video_id", to_utf8(video)}, {"languages", codeless}});
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["failed"], refused);
    EXPECT_EQ(summaries[0]["done"], Json::array());
    EXPECT_EQ(pages_asked(), before);
}

TEST_F(CaptionRunBrowserTest, PayloadsRefusedBeforeAnythingIsOpened) {
    const std::size_t before = server().requests().size();
    struct Case {
        Json payload;
        const char* message;
    };
    const std::vector<Case> cases{
        {Json{{"languages", targets({"fr"})}}, "Для автоперевода субтитров не передан videoId."},
        {Json{{"video_id", "../../../../x"}, {"languages", targets({"fr"})}}, "Для автоперевода субтитров не передан videoId."},
        {Json{{"video_id", "capfix55"}, {"translation_provider", "deepl"}}, "Неподдерживаемый переводчик субтитров: deepl"},
        {Json{{"video_id", "capfix55"}, {"translation_provider", "claude"}, {"languages", targets({"fr"})}},
         "Для перевода субтитров через Claude API не сохранён ключ. Откройте «Claude API: настроить / проверить» в расширенных настройках AI."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            captions::auto_translate_missing_captions(services(), page_, c.payload);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(server().requests().size(), before);
    EXPECT_TRUE(summaries.empty());
    EXPECT_FALSE(QDir(state_.path()).exists(QStringLiteral("data/subtitle_sources")));
}

}  // namespace
}  // namespace vorlenta::testing
