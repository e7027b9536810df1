// The smart router's report and the run's free Google prefetch on the fake model's Google
// endpoint: the persisted cooldown and the browser mode skip it, Google-routed languages other than
// the source are submitted once, the preflight's 429, and the language step writing a prefetched
// title into the state before the publication.
#include <gtest/gtest.h>

#include "core/runs/metadata/run.h"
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
