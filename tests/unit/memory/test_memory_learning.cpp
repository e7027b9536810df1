// Learning into a real memory file: entries and confirmations, what a re-learning changes, slots and
// templates as stored, and descriptions learned line by line.

#include <gtest/gtest.h>

#include "core/base/logging.h"
#include "support/log_capture.h"
#include "unit/memory/memory_test_support.h"

namespace vorlenta::memory::testing {
namespace {

using vorlenta::testing::LogCapture;

// Gives each test a fresh memory on its own temporary root. The root belongs to the base class, so
// the memory is destroyed before it and the file is closed before its directory goes.
class LearningTest : public MemoryTest {
protected:
    // Maintenance stays off so that the rows hold only what the test itself has learned.
    void SetUp() override { memory = open(false); }
    std::unique_ptr<TranslationMemory> memory;
};

// Either side being blank is enough to refuse the pair, and a no-break space counts as blank.
TEST_F(LearningTest, BlankTextsAreNotLearned) {
    EXPECT_FALSE(memory->remember(QStringLiteral("  \n"), QStringLiteral("x"), title_ctx(), from_video("v")));
    EXPECT_FALSE(memory->remember(QStringLiteral("x"), QStringLiteral("\u00A0"), title_ctx(), from_video("v")));
    EXPECT_EQ(memory->count(), 0);
}

// The normalized source and the exact translation decide whether a pair is already known. Learning
// it again returns the same id and updates the entry; a confirmation is added only for a video
// that has not yet confirmed it.
TEST_F(LearningTest, OneEntryPerPairAndOneConfirmationPerVideo) {
    const auto first = memory->remember(QStringLiteral("Hello"), QStringLiteral("Hallo"), title_ctx(), from_video("v1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(memory->remember(QStringLiteral("Hello"), QStringLiteral("Hallo"), title_ctx(), from_video("v1")), first);
    // A second connection sees only committed data, so these queries also show that remember has
    // finished its write by the time it returns.
    RawDb raw(db_path());
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM confirmations"), "1");
    EXPECT_EQ(memory->remember(QStringLiteral("  HELLO "), QStringLiteral("Hallo"), title_ctx(),
                               {QStringLiteral("claude"), QStringLiteral("sonnet"), QStringLiteral("v2")}),
              first);
    EXPECT_EQ(memory->count(), 1);
    EXPECT_EQ(raw.rows("SELECT entry_id, origin_video_id FROM confirmations ORDER BY origin_video_id"),
              (std::vector<QStringList>{{"1", "v1"}, {"1", "v2"}}));
    // The latest learning names provider, model and video; the raw source stays the first one.
    EXPECT_EQ(raw.rows("SELECT source_raw, provider, model, origin_video_id, use_count, quality_status FROM entries"),
              (std::vector<QStringList>{{"Hello", "claude", "sonnet", "v2", "0", "trusted"}}));
    // The tier is "normalized" and not an exact match because the stored raw source is "Hello",
    // which differs from the text asked for in case and spacing.
    EXPECT_EQ(memory->lookup(QStringLiteral("  HELLO "), title_ctx()).tier, "normalized");
    // A translation that differs only in spacing is another entry: the source is then in conflict.
    memory->remember(QStringLiteral("Hello"), QStringLiteral("Hallo "), title_ctx(), from_video("v3"));
    EXPECT_EQ(memory->count(), 2);
    EXPECT_EQ(memory->lookup(QStringLiteral("Hello"), title_ctx()).reason, "conflict");
}

// A video id made of spaces is stored in the entry as given but adds no confirmation row, so it
// cannot help an entry towards the number of videos it needs.
TEST_F(LearningTest, AnOriginOfSpacesConfirmsNothing) {
    memory->remember(QStringLiteral("Hello"), QStringLiteral("Hallo"), title_ctx(), from_video(QStringLiteral("  ")));
    RawDb raw(db_path());
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM confirmations"), "0");
    EXPECT_EQ(raw.value("SELECT origin_video_id FROM entries"), "  ");
    // SQLite returns a comparison as 1 or 0, so "1" means that both times are equal on a new
    // entry.
    EXPECT_EQ(raw.value("SELECT created_at = last_used_at FROM entries"), "1");
}

// A slot is a part of the source that may vary, such as a time or a number. The skeleton has
// numbered markers in place of slots, and the target template has the same markers where the
// translation repeats the values.
TEST_F(LearningTest, SlotsAndTemplatesAsStored) {
    memory->remember(QStringLiteral("Plain title"), QStringLiteral("Schlichter Titel"), title_ctx(), from_video("v"));
    // "@Élan" is not taken as a handle and stays in the skeleton as folded text, which leaves the
    // time as the only slot. Its start 14 and end 19 are offsets into the raw source, with the end
    // exclusive. The marker is lowercase in the skeleton and uppercase in the template.
    memory->remember(QStringLiteral("Join @Élan at 18:30"), QStringLiteral("Kommt zu @élan um 18:30"), title_ctx(),
                     from_video("v"));
    // The translation has a 5 of its own and another inside 15. The slot is still recorded, but no
    // template is stored.
    memory->remember(QStringLiteral("Top 5"), QStringLiteral("Ten 5 and 15"), title_ctx(), from_video("v"));
    memory->remember(QStringLiteral("Thanks @a and @a"), QStringLiteral("Danke @a"), title_ctx(), from_video("v"));
    RawDb raw(db_path());
    EXPECT_EQ(raw.rows("SELECT skeleton, slots_json, target_template FROM entries ORDER BY id"),
              (std::vector<QStringList>{
                  {"plain title", "[]", "NULL"},
                  {QStringLiteral("join @élan at \u27E6time:0\u27E7"),
                   "[{\"kind\": \"TIME\", \"value\": \"18:30\", \"start\": 14, \"end\": 19}]",
                   QStringLiteral("Kommt zu @élan um \u27E6TIME:0\u27E7")},
                  {QStringLiteral("top \u27E6number:0\u27E7"),
                   "[{\"kind\": \"NUMBER\", \"value\": \"5\", \"start\": 4, \"end\": 5}]", "NULL"},
                  // Both handles claim the one "@a": no template, so none can break.
                  {QStringLiteral("thanks \u27E6handle:0\u27E7 and \u27E6handle:1\u27E7"),
                   "[{\"kind\": \"HANDLE\", \"value\": \"@a\", \"start\": 7, \"end\": 9}, "
                   "{\"kind\": \"HANDLE\", \"value\": \"@a\", \"start\": 14, \"end\": 16}]",
                   "NULL"}}));
    const auto unicode = memory->remember(QStringLiteral("Site https://пример.рф"), QStringLiteral("Сайт https://пример.рф"),
                                          title_ctx(QStringLiteral("ru")), from_video("v"));
    EXPECT_TRUE(raw.value("SELECT slots_json FROM entries WHERE id=" + std::to_string(*unicode))
                    .contains(QStringLiteral("https://пример.рф")));
    // The broken-template case never counts as a stored template.
    EXPECT_EQ(memory->lookup(QStringLiteral("Thanks @b and @c"), title_ctx()).reason, "not-found");
}

// Learning the pair again moves the origin to v2 and adds a second confirmation, but the status
// does not change. Otherwise a translation that had been rejected would return as soon as another
// video used it.
TEST_F(LearningTest, ARelearnedQuarantinedEntryStaysQuarantined) {
    const auto id = memory->remember(QStringLiteral("Hello"), QStringLiteral("Hallo"), title_ctx(), from_video("v1"));
    memory->quarantine_entries(std::vector<qint64>{*id}, QStringLiteral("quality-gate"));
    EXPECT_EQ(memory->remember(QStringLiteral("Hello"), QStringLiteral("Hallo"), title_ctx(), from_video("v2")), id);
    RawDb raw(db_path());
    EXPECT_EQ(raw.rows("SELECT quality_status, origin_video_id FROM entries"),
              (std::vector<QStringList>{{"quarantined", "v2"}}));
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM confirmations"), "2");
    // Lookup passes over a quarantined entry and answers as if the source had never been learned.
    EXPECT_EQ(memory->lookup(QStringLiteral("Hello"), title_ctx()).reason, "not-found");
}

// Lines are stored under the surface for description units and with an empty context signature,
// whatever signature the caller passes. The same line can therefore be reused in any description
// with the same remaining context.
TEST_F(LearningTest, DescriptionsAreLearnedLineByLine) {
    MemoryContext description = context(SURFACE_DESCRIPTION, QStringLiteral("de"), QStringLiteral("ignored"));
    const QString source = QStringLiteral("Welcome to the channel\nhttps://example.com\n\nSubscribe for more");
    const QString target = QStringLiteral("Willkommen auf dem Kanal\nhttps://example.com\n\nAbonniere für mehr");
    // The result counts learned lines: of the four here, the link and the blank line are skipped,
    // which leaves 2.
    EXPECT_EQ(memory->remember_description_units(source, target, description, from_video("v1")), 2);
    RawDb raw(db_path());
    EXPECT_EQ(raw.rows("SELECT surface, context_signature, source_raw, target_text FROM entries ORDER BY id"),
              (std::vector<QStringList>{
                  {"metadata-description-unit", "", "Welcome to the channel", "Willkommen auf dem Kanal"},
                  {"metadata-description-unit", "", "Subscribe for more", "Abonniere für mehr"}}));
    // A line needs two videos before it is reused.
    const MemoryContext line = context(SURFACE_DESCRIPTION_UNIT);
    EXPECT_EQ(memory->lookup(QStringLiteral("Subscribe for more"), line).reason, "low-confirmation");
    // The same pairs from a second video add confirmations to the existing entries, which lifts
    // the line over the limit that refused it just before.
    memory->remember_description_units(source, target, description, from_video("v2"));
    EXPECT_EQ(memory->lookup(QStringLiteral("Subscribe for more"), line).text, QStringLiteral("Abonniere für mehr"));

    // Created only now, so that it holds the messages of the two refused calls below.
    LogCapture capture(QStringLiteral("vorlenta_core.translation_memory"));
    EXPECT_EQ(memory->remember_description_units(source, QStringLiteral("Nur eine Zeile"), description, from_video("v3")), 0);
    // The lines match here, but none of them is translatable. No pairs result, so the call returns
    // 0 and logs the same reason as a real mismatch.
    EXPECT_EQ(memory->remember_description_units(QStringLiteral("#tag\nhttps://x.y"), QStringLiteral("#tag\nhttps://x.y"),
                                                 description, from_video("v4")),
              0);
    EXPECT_EQ(capture->messages(LogLevel::Warning, QStringLiteral("TM DESCRIPTION LEARN SKIPPED")),
              (QStringList{"TM DESCRIPTION LEARN SKIPPED | reason=unsafe-line-alignment | target=de | video_id=v3",
                           "TM DESCRIPTION LEARN SKIPPED | reason=unsafe-line-alignment | target=de | video_id=v4"}));
    // Still the two lines from v1: repeated learning added no entries, and the refused
    // descriptions left nothing behind.
    EXPECT_EQ(memory->count(), 2);
}

}  // namespace
}  // namespace vorlenta::memory::testing
