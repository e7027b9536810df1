// Run statistics: the derived values, distinct blocked sources, merging another instance's map, and
// taking back reuse that a run did not use.

#include <gtest/gtest.h>

#include "unit/memory/memory_test_support.h"

namespace vorlenta::memory::testing {
namespace {

class StatsTest : public MemoryTest {
protected:
    void SetUp() override { memory = open(false); }
    std::unique_ptr<TranslationMemory> memory;
};

TEST_F(StatsTest, ANewInstanceReportsZeroesInOrder) {
    QStringList keys;
    // The report is kept in a named variable because items() refers to the object it is called on.
    // Looping over a temporary would leave that reference dangling.
    const Json stats = memory->run_stats();
    for (const auto& [key, value] : stats.items()) {
        keys.append(from_utf8(key));
        EXPECT_EQ(value, key == "hit_rate" ? Json(0.0) : Json(0)) << key;
    }
    // Integer and floating zero compare equal in the loop above, so the type of hit_rate needs its
    // own check.
    EXPECT_TRUE(stats["hit_rate"].is_number_float());
    EXPECT_EQ(keys, (QStringList{"lookups", "exact", "normalized", "template", "miss", "saved_chars", "blocked_conflict",
                                 "blocked_low_confirmation", "blocked_context", "blocked_unsafe_template",
                                 "blocked_cross_language", "hits", "hit_rate", "estimated_saved_tokens", "safety_blocks",
                                 "blocked_conflict_unique_sources", "blocked_low_confirmation_unique_sources",
                                 "blocked_context_unique_sources", "blocked_unsafe_template_unique_sources",
                                 "blocked_cross_language_unique_sources"}));
    // The blank map holds the 11 stored counters. The other nine keys of the report, from hits
    // onward, are computed when run_stats is called.
    EXPECT_EQ(TranslationMemory::blank_run_stats().size(), 11u);
}

TEST_F(StatsTest, DerivedValues) {
    // Hits add up exact, normalized and template: 1 + 0 + 1 = 2, and 2 of 3 lookups gives the
    // rate. The 7 saved characters make 1 token, since the estimate rounds down.
    memory->merge_run_stats(Json{{"lookups", 3}, {"exact", 1}, {"template", 1}, {"saved_chars", 7}});
    Json stats = memory->run_stats();
    EXPECT_EQ(stats["hits"], 2);
    EXPECT_EQ(stats["hit_rate"].get<double>(), 2.0 / 3.0);
    EXPECT_EQ(stats["estimated_saved_tokens"], 1);
    // One more character makes 8 and the estimate 2, in line with four characters per token. The
    // total is kept in characters, so the remainder of the first merge is not lost.
    memory->merge_run_stats(Json{{"saved_chars", 1}});
    EXPECT_EQ(memory->run_stats()["estimated_saved_tokens"], 2);
}

TEST_F(StatsTest, BlockedSourcesAreCountedOncePerText) {
    // A single video has confirmed this description unit, which is not enough to reuse it, so both
    // lookups below are blocked for low confirmation.
    memory->remember(QStringLiteral("Line"), QStringLiteral("Zeile"), context(SURFACE_DESCRIPTION_UNIT), from_video("v"));
    memory->lookup(QStringLiteral("Line"), context(SURFACE_DESCRIPTION_UNIT));
    // "  line " normalizes to the same source as "Line". The block counter therefore reaches 2
    // while the distinct sources stay at 1, and each blocked lookup also counts as a miss.
    memory->lookup(QStringLiteral("  line "), context(SURFACE_DESCRIPTION_UNIT));
    Json stats = memory->run_stats();
    EXPECT_EQ(stats["blocked_low_confirmation"], 2);
    EXPECT_EQ(stats["blocked_low_confirmation_unique_sources"], 1);
    EXPECT_EQ(stats["safety_blocks"], 2);
    EXPECT_EQ(stats["lookups"], 2);
    EXPECT_EQ(stats["miss"], 2);
    // The reset has to clear the remembered sources along with the counters, or the unique counts
    // would stay at 1.
    memory->reset_run_stats();
    // The expected report is the blank map plus the derived keys, added in the order in which
    // run_stats lists them.
    EXPECT_EQ(memory->run_stats(), [] {
        Json blank = TranslationMemory::blank_run_stats();
        for (const char* key : {"hits", "hit_rate", "estimated_saved_tokens", "safety_blocks",
                                "blocked_conflict_unique_sources", "blocked_low_confirmation_unique_sources",
                                "blocked_context_unique_sources", "blocked_unsafe_template_unique_sources",
                                "blocked_cross_language_unique_sources"}) {
            blank[key] = std::string_view(key) == "hit_rate" ? Json(0.0) : Json(0);
        }
        return blank;
    }());
}

TEST_F(StatsTest, MergingReadsWhatItCanAndSkipsTheRest) {
    // A null or an array is not a map of counters. Both are ignored without an error.
    memory->merge_run_stats(nullptr);
    memory->merge_run_stats(Json::array({1, 2}));
    // Derived keys in the incoming map are ignored. Hits stays 0 because no exact, normalized or
    // template count came with it.
    memory->merge_run_stats(Json{{"hits", 5}, {"blocked_conflict_unique_sources", 9}});
    EXPECT_EQ(memory->run_stats()["hits"], 0);
    // Numbers are cut toward zero (3.9 gives 3), numeric strings may have spaces around them (" 4
    // " gives 4) and true counts as 1. Other text, the empty string, arrays and null add nothing.
    memory->merge_run_stats(Json{{"lookups", 3.9}, {"miss", "2"}, {"exact", " 4 "}, {"normalized", true},
                                 {"template", "x"}, {"saved_chars", Json::array()}, {"blocked_context", Json::array({1})},
                                 {"blocked_conflict", ""}, {"blocked_unsafe_template", nullptr}});
    const Json stats = memory->run_stats();
    EXPECT_EQ(stats["lookups"], 3);
    EXPECT_EQ(stats["miss"], 2);
    EXPECT_EQ(stats["exact"], 4);
    EXPECT_EQ(stats["normalized"], 1);
    EXPECT_EQ(stats["template"], 0);
    EXPECT_EQ(stats["blocked_context"], 0);
    // A value that cannot be read skips its own key alone: lookups stays 3 while miss still grows
    // from 2 to 4.
    memory->merge_run_stats(Json{{"lookups", "many"}, {"miss", 2}});
    EXPECT_EQ(memory->run_stats()["lookups"], 3);
    EXPECT_EQ(memory->run_stats()["miss"], 4);
}

TEST_F(StatsTest, TakingBackReuse) {
    // The lookup that follows counts one exact hit, 5 saved characters for "Hello" and a use_count
    // of 1. Those are the amounts the rollback works against.
    const auto id = memory->remember(QStringLiteral("Hello"), QStringLiteral("Hallo"), title_ctx(), from_video("v"));
    const MemoryHit reuse = memory->lookup(QStringLiteral("Hello"), title_ctx());
    ASSERT_TRUE(reuse.hit);
    RawDb raw(db_path());
    EXPECT_EQ(raw.value("SELECT use_count FROM entries"), "1");
    memory->merge_run_stats(Json{{"saved_chars", 45}});  // 50 in all
    // Two exact hits are taken back where one was counted, and 123 characters where 50 were saved.
    // Each counter stops at 0 instead of going negative.
    memory->rollback_reuse_hits({{id, QStringLiteral("exact"), 120}, {id, QStringLiteral("exact"), 3}});
    Json stats = memory->run_stats();
    EXPECT_EQ(stats["exact"], 0);
    EXPECT_EQ(stats["saved_chars"], 0);
    EXPECT_EQ(stats["lookups"], 1);  // lookups and misses keep their values
    EXPECT_EQ(raw.value("SELECT use_count FROM entries"), "0");  // never below 0

    memory->merge_run_stats(Json{{"normalized", 2}, {"saved_chars", 10}});
    // "Exact" is not matched because of its case, a miss is no reuse, and the third has no entry
    // id, so these three are skipped. The other two lower normalized from 2 to 0. The -5 takes no
    // characters and the 4 does, so saved_chars goes from 10 to 6; id 999 lowers the counters
    // although no such entry exists.
    memory->rollback_reuse_hits({{id, QStringLiteral("Exact"), 1},
                                 {id, QStringLiteral("miss"), 1},
                                 {std::nullopt, QStringLiteral("normalized"), 1},
                                 {id, QStringLiteral("normalized"), -5},
                                 {999, QStringLiteral("normalized"), 4}});
    stats = memory->run_stats();
    EXPECT_EQ(stats["normalized"], 0);
    EXPECT_EQ(stats["saved_chars"], 6);

    // Nothing to take back: no statement at all, so a lock held elsewhere does not matter.
    auto locked = open(false, 0.1);
    // BEGIN IMMEDIATE takes SQLite's single write lock at once. With a timeout of 0.1 s, a write
    // by the other instance fails quickly.
    raw.exec("BEGIN IMMEDIATE");
    raw.exec("UPDATE entries SET model='held'");
    EXPECT_NO_THROW(locked->rollback_reuse_hits({}));
    EXPECT_NO_THROW(locked->rollback_reuse_hits({{id, QStringLiteral("miss"), 1}}));
    // Counters belong to an instance, so this one needs an exact hit of its own before the
    // rollback has something to lower.
    locked->merge_run_stats(Json{{"exact", 1}});
    EXPECT_THROW(locked->rollback_reuse_hits({{id, QStringLiteral("exact"), 1}}), DatabaseError);
    EXPECT_EQ(locked->run_stats()["exact"], 0);  // lowered before the failing statement, and it stays so
    raw.exec("ROLLBACK");
    EXPECT_EQ(raw.value("SELECT use_count FROM entries"), "0");
}

}  // namespace
}  // namespace vorlenta::memory::testing
