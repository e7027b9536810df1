// The smart router's report and the run's free Google prefetch on the fake model's Google
// endpoint: the persisted cooldown and the browser mode skip it, Google-routed languages other than
// the source are submitted once, the preflight's 429, a cooldown or a 429 that moves smart Google
// languages to the paid lane, and the language step taking each prefetch outcome (ready, in the
// grace wait, late, failed, rate-limited) and writing it into the state before the publication.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/runs/metadata/run/run.h"
#include "tests/support/latch.h"
#include "tests/unit/runs/metadata/run_test_support.h"

namespace vorlenta::testing {
namespace {

class RunPrefetchTest : public MetadataRunTest {
protected:
    std::shared_ptr<metadata::MetadataRunContext> planned(const Json& payload_value) {
        const auto ctx = read(payload_value);
        EXPECT_TRUE(metadata::open_translations_page(*ctx));
        EXPECT_TRUE(metadata::start_metadata_run(*ctx));
        metadata::plan_metadata_routes(*ctx);
        return ctx;
    }
    static Json smart(Json extra = Json::object()) {
        Json p{{"title_translation_provider", "smart"}, {"description_translation_provider", "smart"}};
        p.update(extra);
        return p;
    }
    QString route_provider(const metadata::MetadataRunContext& ctx, const char* code, const char* field) const {
        return from_utf8(ctx.routes_by_code.at(code).value(field, std::string()));
    }
};

// The pool's clock: the test's fake clock, with a hook on each reading once armed. The pool reads it
// first, after the take's poll, when the grace wait sets its deadline.
class HookedClock final : public Clock {
public:
    explicit HookedClock(FakeClock& base) : base_(base) {}
    double monotonic() const override {
        if (armed.load() && on_read) on_read();
        return base_.monotonic();
    }
    QDateTime now_local() const override { return base_.now_local(); }
    QDateTime now_utc() const override { return base_.now_utc(); }
    void sleep(double seconds) override { base_.sleep(seconds); }

    std::atomic<bool> armed{false};
    std::function<void()> on_read;

private:
    FakeClock& base_;
};

TEST_F(RunPrefetchTest, RouterReportCountsEachProviderOncePerLanguage) {
    store_keys(/*openai=*/true, /*gemini=*/true, /*claude=*/false);
    const auto ctx = planned(payload({"de", "sw", "en"}, {{"title_translation_provider", "smart"}, {"description_translation_provider", "smart"}}));
    metadata::report_router_plan(*ctx);
    EXPECT_TRUE(lines().contains(QStringLiteral("Умный маршрутизатор: OpenAI=1, Gemini=1, Google=0, copy=1. Gemini используется как "
                                                "быстрый API-маршрут без CAPTCHA; Studio публикует строго по одному языку.")));
    EXPECT_TRUE(logged("SMART ROUTER PLAN | openai=1 | gemini=1 | google=0 | copy=1 | gemini_model=gemini-3.5-flash-lite"));

    const auto plain = planned(payload({"de"}));
    const qsizetype before = lines().size();
    metadata::report_router_plan(*plain);
    EXPECT_EQ(lines().size(), before);  // no smart field: no report
}

TEST_F(RunPrefetchTest, PersistedCooldownOrBrowserModeSkipThePrefetch) {
    cooldown->note_rate_limit();
    const auto ctx = planned(payload({"de"}));
    metadata::setup_google_prefetch(*ctx);
    EXPECT_FALSE(ctx->google_prefetch_pool);
    EXPECT_EQ(ctx->pipeline_stats.at("cooldown_skipped"), 1);
    EXPECT_TRUE(translator->browser_mode_active());
    EXPECT_TRUE(lines().contains(QStringLiteral("Ускорение Google временно на паузе после прошлого HTTP 429: ещё примерно 30 мин. "
                                                "OpenAI fallback недоступен/не выбран, поэтому продолжаю через обычный браузер Google.")));
    EXPECT_TRUE(logged("SMART PIPELINE GOOGLE PREFETCH SKIPPED | reason=persisted-429-cooldown-browser | remaining=1800s"));

    cooldown->note_success();
    const auto again = planned(payload({"de"}));
    metadata::setup_google_prefetch(*again);
    EXPECT_FALSE(again->google_prefetch_pool);
    EXPECT_EQ(again->pipeline_stats, metadata::new_pipeline_stats());
    EXPECT_TRUE(logged("SMART PIPELINE GOOGLE PREFETCH SKIPPED | reason=browser-mode-already-active"));
}

TEST_F(RunPrefetchTest, GoogleLanguagesAreSubmittedOnceAndTheSourceNever) {
    const auto ctx = planned(payload({"de", "DE", "EN", "fr"}, {{"description_translation_provider", "gemini"}}));
    metadata::setup_google_prefetch(*ctx);
    ASSERT_TRUE(ctx->google_prefetch_pool);
    EXPECT_EQ(ctx->google_prefetch_order, (QStringList{QStringLiteral("de"), QStringLiteral("fr")}));
    EXPECT_EQ(ctx->pipeline_stats.at("submitted"), 2);
    EXPECT_EQ(ctx->pipeline_stats.at("google_workers_max"), 2);
    EXPECT_EQ(ctx->google_prefetch_pool->thread_names(),
              (QStringList{QStringLiteral("YTGooglePrefetch-1"), QStringLiteral("YTGooglePrefetch-2")}));
    EXPECT_TRUE(ctx->preflight_outcome.has_value());
    // Only the Google field is translated: the title here, the description is on Gemini.
    const prefetch::PrefetchOutcome de = *ctx->google_prefetch_pool->wait(QStringLiteral("de"));
    EXPECT_FALSE(de.value.at("title").get<std::string>().empty());
    EXPECT_EQ(de.value.at("description"), "");
    ctx->google_prefetch_pool->stop();
}

// A language the video's saved progress has as done asks Google for nothing; one to publish again
// (a cross-language duplicate's recheck) still does.
TEST_F(RunPrefetchTest, LanguagesAlreadyDoneAskGoogleForNothing) {
    Json state = AutomationStateStore::new_state(QStringLiteral("vid12345678"));
    state["metadata_done"] = Json::array({"de", "FR", "it"});
    state["metadata_force_republish"] = Json::array({"it"});
    state_store->save(state);
    const auto ctx = planned(payload({"de", "fr", "it", "es"}, {{"description_translation_provider", "gemini"}}));
    metadata::setup_google_prefetch(*ctx);
    ASSERT_TRUE(ctx->google_prefetch_pool);
    EXPECT_EQ(ctx->google_prefetch_order, (QStringList{QStringLiteral("it"), QStringLiteral("es")}));
    EXPECT_EQ(ctx->pipeline_stats.at("submitted"), 2);
    ctx->google_prefetch_pool->wait(QStringLiteral("es"));
    ctx->google_prefetch_pool->stop();
    for (const ModelRequest& request : model.requests_of(ModelRequest::Kind::FreeGoogle)) {
        const QString target = request.http.query_value(QStringLiteral("tl"));
        EXPECT_TRUE(target == QStringLiteral("it") || target == QStringLiteral("es")) << target.toStdString();
    }
}

TEST_F(RunPrefetchTest, RateLimitedPreflightCountsAndKeepsThePoolWithoutAPaidLane) {
    model.fail_next(ModelRequest::Kind::FreeGoogle, ScriptedResponse::json(429, Json::object({{"error", "slow down"}})), 5);
    preflight_wait_seconds = 1e9;
    // One Google-routed language: with two, the other task can meet the 429 first, end the pool's
    // requests and leave the preflight language an outcome without the rate limit.
    const auto ctx = planned(payload({"de"}));
    metadata::setup_google_prefetch(*ctx);
    EXPECT_EQ(ctx->pipeline_stats.at("preflight_rate_limited"), 1);
    EXPECT_EQ(ctx->pipeline_stats.at("rate_limit_disabled"), 1);
    EXPECT_GT(ctx->pipeline_stats.at("cooldown_remaining_seconds").get<double>(), 0.0);
    EXPECT_TRUE(ctx->google_prefetch_pool);  // nothing could move to a paid lane
    EXPECT_FALSE(ctx->google_prefetch_keys.empty());
    ctx->google_prefetch_pool->stop();
}

TEST_F(RunPrefetchTest, ACooldownOrA429MovesSmartGoogleLanguagesToThePaidLane) {
    // Without a Gemini key the long-tail languages of a smart run go to free Google.
    store_keys(/*openai=*/true, /*gemini=*/false, /*claude=*/false);
    // The preflight case has one Google language: with two, the other task can meet the 429 first.
    const struct {
        const char* label;
        bool persisted_cooldown;
        std::vector<const char*> codes;
        std::vector<const char*> moved;
        const char* event;
    } cases[] = {
        {"persisted cooldown", true, {"sw", "de", "zu"}, {"sw", "zu"},
         "SMART PIPELINE GOOGLE PREFETCH SKIPPED | reason=persisted-429-cooldown-openai-batch | remaining=1800s | rerouted=2"},
        {"rate-limited preflight", false, {"sw", "de"}, {"sw"},
         "SMART PIPELINE PREFLIGHT REROUTED | target=sw | languages=1 | model=gpt-5.4-nano"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        logs->clear();
        cooldown->note_success();
        if (c.persisted_cooldown) {
            cooldown->note_rate_limit();
        } else {
            model.fail_next(ModelRequest::Kind::FreeGoogle, ScriptedResponse::json(429, Json::object({{"error", "slow down"}})), 5);
            preflight_wait_seconds = 1e9;
        }
        Json run_payload = payload({}, smart());
        for (const char* code : c.codes) run_payload["languages"].push_back(Json::object({{"code", code}, {"name", code}}));
        const auto ctx = planned(run_payload);
        ASSERT_EQ(route_provider(*ctx, "sw", "title_provider"), QStringLiteral("google"));
        const qsizetype before = lines().size();
        metadata::setup_google_prefetch(*ctx);

        EXPECT_EQ(ctx->pipeline_stats.at("adaptive_openai_fallback"), 1);
        EXPECT_EQ(ctx->pipeline_stats.at("adaptive_openai_languages"), c.moved.size());
        EXPECT_EQ(ctx->pipeline_stats.at("cooldown_skipped"), c.persisted_cooldown ? 1 : 0);
        EXPECT_EQ(ctx->pipeline_stats.at("preflight_rate_limited"), c.persisted_cooldown ? 0 : 1);
        EXPECT_EQ(ctx->pipeline_stats.at("submitted"), c.persisted_cooldown ? 0 : 1);  // kept after the reroute
        EXPECT_TRUE(logged(c.event));
        // No pool takes or waits any more; both fields of both Google languages are on the paid lane.
        EXPECT_FALSE(ctx->google_prefetch_pool);
        EXPECT_FALSE(ctx->google_prefetch_gate->get());
        EXPECT_TRUE(ctx->google_prefetch_keys.empty());
        for (const char* code : c.moved) {
            EXPECT_EQ(route_provider(*ctx, code, "title_provider"), QStringLiteral("openai")) << code;
            EXPECT_EQ(route_provider(*ctx, code, "description_model"), QStringLiteral("gpt-5.4-nano")) << code;
            EXPECT_TRUE(route_provider(*ctx, code, "routing_signature").endsWith(QStringLiteral("|adaptive-google-openai=v1"))) << code;
        }
        EXPECT_EQ(route_provider(*ctx, "de", "routing_signature").count(QStringLiteral("adaptive")), 0);
        // The breaker tells the user; the browser-mode line and the browser mode itself stay away.
        const QStringList said = lines().mid(before);
        EXPECT_EQ(said.filter(QStringLiteral("Быстрый Google сейчас ограничен.")).size(), 1);
        EXPECT_TRUE(said.filter(QStringLiteral("Ускорение Google временно на паузе")).isEmpty());
        EXPECT_FALSE(translator->browser_mode_active());
        // The summary's line names the moved languages with the count's form ("до" takes the genitive).
        metadata::summarize_prefetch_pipeline(*ctx);
        const QString moved = c.moved.size() == 1 ? QStringLiteral(" до 1 длиннохвостого языка. YouTube Studio")
                                                  : QStringLiteral(" до 2 длиннохвостых языков. YouTube Studio");
        EXPECT_EQ(lines().mid(before).filter(moved).size(), 1) << lines().mid(before).join(u'\n').toStdString();
    }
}

TEST_F(RunPrefetchTest, TheLanguageStepTakesEachPrefetchOutcomeOnce) {
    enum class Arrives { Before, InGrace, Late };
    struct Case {
        const char* label;
        Arrives arrives;
        const char* error;  // the task fails with this text
        bool rate_limited;
        bool gate_disabled;
        bool smart_run;
        // Counters after the step: grace_waits, deadline_miss, outcomes, errors, successful, ready_before, grace_ready.
        std::array<int, 7> counts;
        int fields;
    };
    const std::vector<Case> cases{
        {"ready before needed", Arrives::Before, nullptr, false, false, false, {0, 0, 1, 0, 1, 1, 0}, 2},
        {"ready in the grace wait", Arrives::InGrace, nullptr, false, false, false, {1, 0, 1, 0, 1, 0, 1}, 2},
        // A task already asking when the grace wait ends is waited for: its texts are not asked again.
        {"later than the grace wait", Arrives::Late, nullptr, false, false, false, {1, 1, 1, 0, 1, 0, 0}, 2},
        {"late behind a disabled gate: no wait", Arrives::Late, nullptr, false, true, false, {0, 0, 0, 0, 0, 0, 0}, 0},
        {"failed", Arrives::Before, "Google HTTP 500", false, false, false, {0, 0, 1, 1, 0, 0, 0}, 0},
        {"failed behind a disabled gate", Arrives::Before, "Google HTTP 500", false, true, false, {0, 0, 1, 0, 0, 0, 0}, 0},
        {"stopped by the user", Arrives::Before, "Перевод остановлен пользователем.", false, false, false, {0, 0, 1, 0, 0, 0, 0}, 0},
        {"rate-limited in a smart run", Arrives::Before, nullptr, true, false, true, {0, 0, 1, 0, 1, 1, 0}, 2},
        // Last: the browser mode it forces lasts for the translator's life.
        {"rate-limited, nothing to move", Arrives::Before, nullptr, true, false, false, {0, 0, 1, 0, 1, 1, 0}, 2},
    };
    store_keys(/*openai=*/true, /*gemini=*/false, /*claude=*/false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logs->clear();
        // A video of its own per case: each starts without stored texts.
        const Json video{{"video_id", "vid-" + std::to_string(&c - cases.data())}};
        const auto ctx = planned(payload({"sw", "zu"}, c.smart_run ? smart(video) : video));

        auto release = std::make_shared<Latch>();
        auto started = std::make_shared<Latch>();
        if (c.arrives == Arrives::Before) release->open();
        HookedClock pool_clock(clock);
        const Json value{{"title", "Kichwa"}, {"description", "Maelezo"}, {"rate_limited", c.rate_limited}};
        const std::string error = c.error ? c.error : "";
        prefetch::PrefetchPoolOptions pool_options;
        pool_options.max_workers = 1;
        ctx->google_prefetch_pool = std::make_shared<prefetch::BoundedPrefetchPool>(
            [release, started, value, error](const QString&, const Json&, const prefetch::StopEvent&) -> Json {
                started->open();
                release->wait();
                if (!error.empty()) throw std::runtime_error(error);
                return value;
            },
            pool_options, pool_clock);
        auto gate = std::make_shared<prefetch::AdaptiveRequestGate>(prefetch::RequestGateOptions{}, clock);
        if (c.gate_disabled) gate->disable(QStringLiteral("HTTP 429"));
        ctx->google_prefetch_gate->set(gate);
        ASSERT_TRUE(ctx->google_prefetch_pool->submit(QStringLiteral("sw")));
        ctx->google_prefetch_keys = {QStringLiteral("sw")};
        ctx->pipeline_stats = metadata::new_pipeline_stats();
        if (c.arrives == Arrives::Before) {
            ASSERT_TRUE(ctx->google_prefetch_pool->wait(QStringLiteral("sw")).has_value());
        } else {
            // The pool's worker reads the clock as it takes the task: a worker that starts late
            // would otherwise meet the armed hook first.
            ASSERT_TRUE(started->wait_for(60.0));
        }
        // In the grace wait: the task ends once the wait has set its deadline, so the poll found
        // nothing. Late: the pool's readings move the clock past the deadline while the task holds.
        if (c.arrives == Arrives::InGrace) pool_clock.on_read = [release] { release->open(); };
        if (c.arrives == Arrives::Late) pool_clock.on_read = [this] { clock.advance(0.02); };
        pool_clock.armed = true;

        // Late: the task holds until the step waits for the request it is making.
        std::thread releaser;
        if (c.arrives == Arrives::Late && !c.gate_disabled) {
            releaser = std::thread([this, release] {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!logged("PIPELINE PREFETCH LATE; WAITING FOR ITS REQUESTS | target=sw") &&
                       std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                release->open();
            });
        }

        ctx->current = 1;
        ctx->item = ctx->languages.at(0);
        ctx->code = QStringLiteral("sw");
        EXPECT_EQ(metadata::run_language_step(*ctx), metadata::LanguageStep::Publish);
        pool_clock.armed = false;
        release->open();
        if (releaser.joinable()) releaser.join();

        const Json& stats = ctx->pipeline_stats;
        const char* keys[] = {"grace_waits", "deadline_miss", "outcomes", "errors", "successful_outcomes", "ready_before_needed", "grace_ready"};
        for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(stats.at(keys[i]).get<int>(), c.counts[i]) << keys[i];
        EXPECT_EQ(stats.at("fields_applied").get<int>(), c.fields);
        EXPECT_EQ(stats.at("source_chars_prepared").get<int>(), c.fields ? 30 : 0);  // "Source title" + "Source description"
        if (c.arrives == Arrives::Late && !c.gate_disabled) {
            EXPECT_GE(stats.at("grace_wait_seconds").get<double>(), 0.05);
        } else {
            EXPECT_EQ(stats.at("grace_wait_seconds").get<double>(), 0.0);
        }
        const Json& generated = ctx->state["generated_localizations"];
        EXPECT_EQ(generated.contains("sw") ? generated.at("sw").value("title", std::string()) : std::string(),
                  c.fields ? "Kichwa" : "");
        EXPECT_EQ(logged("PIPELINE PREFETCH FOREGROUND FALLBACK | target=sw"), c.error != nullptr);

        // A 429 the task met: the counters, then the paid lane in a smart run, else the browser mode.
        EXPECT_EQ(stats.at("rate_limit_disabled"), c.rate_limited ? 1 : 0);
        EXPECT_EQ(stats.at("adaptive_openai_fallback"), c.rate_limited && c.smart_run ? 1 : 0);
        EXPECT_EQ(stats.at("adaptive_openai_languages"), c.rate_limited && c.smart_run ? 2 : 0);
        EXPECT_EQ(translator->browser_mode_active(), c.rate_limited && !c.smart_run);  // never before the last case
        if (c.rate_limited && c.smart_run) {
            EXPECT_TRUE(logged("SMART PIPELINE OPENAI CIRCUIT BREAKER | reason=midrun-429 | languages=2"));
            // The re-read after the take: this language is published on the paid lane already.
            EXPECT_EQ(ctx->route_values.title_provider, QStringLiteral("openai"));
            EXPECT_EQ(route_provider(*ctx, "zu", "description_provider"), QStringLiteral("openai"));
        } else {
            EXPECT_EQ(ctx->route_values.title_provider, QStringLiteral("google"));
        }
        ctx->google_prefetch_pool->stop();
    }
}

// A task no thread has started when the grace wait ends is withdrawn: the publication alone asks
// for the language's texts, and the task never runs.
TEST_F(RunPrefetchTest, ALateTaskNotYetStartedIsWithdrawnAndNeverAsks) {
    const auto ctx = planned(payload({"sw", "zu"}));
    auto release = std::make_shared<Latch>();
    auto asked = std::make_shared<std::vector<QString>>();
    auto asked_mutex = std::make_shared<std::mutex>();
    HookedClock pool_clock(clock);
    prefetch::PrefetchPoolOptions pool_options;
    pool_options.max_workers = 1;
    ctx->google_prefetch_pool = std::make_shared<prefetch::BoundedPrefetchPool>(
        [release, asked, asked_mutex](const QString& key, const Json&, const prefetch::StopEvent&) -> Json {
            {
                std::lock_guard lock(*asked_mutex);
                asked->push_back(key);
            }
            release->wait();
            return Json{{"title", "Kichwa"}, {"description", "Maelezo"}, {"rate_limited", false}};
        },
        pool_options, pool_clock);
    ctx->google_prefetch_gate->set(std::make_shared<prefetch::AdaptiveRequestGate>(prefetch::RequestGateOptions{}, clock));
    // The one thread holds zu's task; sw's waits in the queue.
    ASSERT_TRUE(ctx->google_prefetch_pool->submit(QStringLiteral("zu")));
    ASSERT_TRUE(ctx->google_prefetch_pool->submit(QStringLiteral("sw")));
    ctx->google_prefetch_keys = {QStringLiteral("zu"), QStringLiteral("sw")};
    ctx->pipeline_stats = metadata::new_pipeline_stats();
    for (;;) {
        {
            std::lock_guard lock(*asked_mutex);
            if (!asked->empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pool_clock.on_read = [this] { clock.advance(0.02); };
    pool_clock.armed = true;
    ctx->current = 1;
    ctx->item = ctx->languages.at(0);
    ctx->code = QStringLiteral("sw");
    EXPECT_EQ(metadata::run_language_step(*ctx), metadata::LanguageStep::Publish);
    pool_clock.armed = false;
    release->open();
    ASSERT_TRUE(ctx->google_prefetch_pool->wait(QStringLiteral("zu")).has_value());
    ctx->google_prefetch_pool->stop(1.0);
    EXPECT_EQ(*asked, std::vector<QString>{QStringLiteral("zu")});
    EXPECT_FALSE(ctx->google_prefetch_pool->poll(QStringLiteral("sw")).has_value());
    EXPECT_EQ(ctx->pipeline_stats.at("deadline_miss"), 1);
    EXPECT_EQ(ctx->pipeline_stats.at("fields_applied"), 0);
    EXPECT_TRUE(logged("PIPELINE PREFETCH WITHDRAWN | target=sw"));
}

// A task still asking when the translator's limit on a request has passed is left to itself: the
// step goes on to the publication, which asks for the texts on its own path, and the task's outcome,
// when it lands later, is not written into the state.
TEST_F(RunPrefetchTest, ALateTaskStillAskingAtTheRequestLimitIsLeftToItself) {
    const auto ctx = planned(payload({"sw", "zu"}));
    auto started = std::make_shared<Latch>();
    auto release = std::make_shared<Latch>();
    HookedClock pool_clock(clock);
    prefetch::PrefetchPoolOptions pool_options;
    pool_options.max_workers = 1;
    ctx->google_prefetch_pool = std::make_shared<prefetch::BoundedPrefetchPool>(
        [started, release](const QString&, const Json&, const prefetch::StopEvent&) -> Json {
            started->open();
            release->wait();
            return Json{{"title", "Kichwa"}, {"description", "Maelezo"}, {"rate_limited", false}};
        },
        pool_options, pool_clock);
    ctx->google_prefetch_gate->set(std::make_shared<prefetch::AdaptiveRequestGate>(prefetch::RequestGateOptions{}, clock));
    ASSERT_TRUE(ctx->google_prefetch_pool->submit(QStringLiteral("sw")));
    ctx->google_prefetch_keys = {QStringLiteral("sw")};
    ctx->pipeline_stats = metadata::new_pipeline_stats();
    ASSERT_TRUE(started->wait_for(60.0));
    // Each reading of the pool's clock is a second later. A wait with no bound reads no clock and
    // would hold the step for good: the task is let go only when the step has not come back long
    // after it should have.
    const double armed_at = clock.monotonic();
    pool_clock.on_read = [this] { clock.advance(1.0); };
    pool_clock.armed = true;
    auto step_done = std::make_shared<Latch>();
    std::thread guard([step_done, release] {
        if (!step_done->wait_for(120.0)) release->open();
    });
    ctx->current = 1;
    ctx->item = ctx->languages.at(0);
    ctx->code = QStringLiteral("sw");
    EXPECT_EQ(metadata::run_language_step(*ctx), metadata::LanguageStep::Publish);
    const double waited = clock.monotonic() - armed_at;
    step_done->open();
    guard.join();
    pool_clock.armed = false;
    release->open();
    ASSERT_TRUE(ctx->google_prefetch_pool->wait(QStringLiteral("sw")).has_value());
    ctx->google_prefetch_pool->stop(1.0);

    EXPECT_TRUE(logged("PIPELINE PREFETCH ABANDONED; FOREGROUND TRANSLATION | target=sw | reason=request-limit-passed | waited=25.0s"));
    EXPECT_GE(waited, 25.0);
    EXPECT_LT(waited, 60.0);
    EXPECT_EQ(ctx->pipeline_stats.at("deadline_miss"), 1);
    EXPECT_EQ(ctx->pipeline_stats.at("outcomes"), 0);
    EXPECT_EQ(ctx->pipeline_stats.at("fields_applied"), 0);
    const Json& generated = ctx->state["generated_localizations"];
    EXPECT_FALSE(generated.contains("sw") && !generated.at("sw").value("title", std::string()).empty());
}

TEST_F(RunPrefetchTest, TheLanguageStepWritesThePrefetchedTitleBeforePublishing) {
    Json stored_title;
    publisher = [&stored_title](const metadata::PublishRequest& request, Json& state) -> metadata::PublishResult {
        stored_title = state["generated_localizations"][to_utf8(request.language_code)].value("title", Json(""));
        return {QStringLiteral("done"), QStringLiteral("ok")};
    };
    metadata::auto_translate_missing_metadata(services(), nullptr, payload({"de"}));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(stored_title.get<std::string>().empty());
    const Json& pipeline = finished[0].at("parallel_pipeline");
    EXPECT_EQ(pipeline.at("submitted"), 1);
    EXPECT_EQ(pipeline.at("outcomes"), 1);
    EXPECT_GE(pipeline.at("fields_applied").get<int>(), 1);
    EXPECT_EQ(pipeline.at("successful_outcomes"), 1);
    EXPECT_TRUE(logged("SMART PIPELINE SUMMARY | workers_initial=1 | workers_max=2 | submitted=1 | outcomes=1"));
}

}  // namespace
}  // namespace vorlenta::testing
