// Maintenance at open on real files: the one-time rebuild of description lines (withdrawn lines stay
// withdrawn), the one-time contamination audit, and their log lines and markers.

#include <gtest/gtest.h>

#include "core/base/logging.h"
#include "support/log_capture.h"
#include "unit/memory/memory_test_support.h"

namespace vorlenta::memory::testing {
namespace {

using vorlenta::testing::LogCapture;

// Fills a memory opened without maintenance, closes it, reopens it with maintenance on and checks
// what changed in the rows, the log and the lookups. The rebuild relearns single lines from
// trusted whole descriptions, and the audit quarantines outputs shared by unrelated languages.
// Both leave a marker in the meta table, so a later open skips them. The log capture starts after
// the filling, so that it holds only what maintenance wrote.
const QString kLogger = QStringLiteral("vorlenta_core.translation_memory");

// Even with nothing to process, both steps log their zero counts, the rebuild first and the audit
// second. The second open logs nothing, which shows that an empty run counts as done too.
TEST_F(MemoryTest, AnEmptyFileRunsBothStepsOnce) {
    LogCapture capture(kLogger);
    { auto memory = open(true); }
    EXPECT_EQ(capture->messages(LogLevel::Info, QStringLiteral("TM")),
              (QStringList{"TM DESCRIPTION CONSENSUS REBUILD | source_descriptions=0 | aligned=0 | imported_or_touched=0 | "
                           "old_units_removed=0 | min_confirmations=2",
                           "TM QUALITY AUDIT | scanned=0 | contaminated_groups=0 | quarantined=0"}));
    capture->clear();
    { auto memory = open(true); }
    EXPECT_TRUE(capture->with_prefix(QStringLiteral("TM")).isEmpty());
}

// Starts from two trusted descriptions, a quarantined one, a trusted line and a quarantined line.
// The rebuild drops the old trusted line, splits the trusted descriptions into line pairs and
// learns each pair with the video of its description, so confirmations are counted anew.
TEST_F(MemoryTest, TheRebuildLearnsLinesFromTrustedDescriptionsOnly) {
    const MemoryContext description = context(SURFACE_DESCRIPTION);
    const MemoryContext line = context(SURFACE_DESCRIPTION_UNIT);
    {
        auto memory = open(false);
        // Two videos whose descriptions share their first line.
        memory->remember(QStringLiteral("Welcome to my cooking channel\nNew recipes every week"),
                         QStringLiteral("Willkommen auf meinem Kochkanal\nNeue Rezepte jede Woche"), description,
                         from_video("v1"));
        memory->remember(QStringLiteral("Welcome to my cooking channel\nToday: pasta"),
                         QStringLiteral("Willkommen auf meinem Kochkanal\nHeute: Pasta"), description, from_video("v2"));
        // An old trusted line entry, and one that the quality gate withdrew.
        memory->remember(QStringLiteral("Old line"), QStringLiteral("Alte Zeile"), line, from_video("v0"));
        // This pair also occurs in the description of v1, so the rebuild meets it again. Its row
        // has to survive with its status, or relearning would bring back a translation that was
        // withdrawn.
        const auto withdrawn = memory->remember(QStringLiteral("New recipes every week"),
                                                QStringLiteral("Neue Rezepte jede Woche"), line, from_video("v0"));
        memory->quarantine_entries(std::vector<qint64>{*withdrawn}, QStringLiteral("universal-quality:wrong-language"));
        // A withdrawn description teaches nothing.
        const auto bad = memory->remember(QStringLiteral("Bad source line\nSecond bad line"),
                                          QStringLiteral("Schlechte Zeile\nZweite schlechte Zeile"), description,
                                          from_video("v3"));
        memory->quarantine_entries(std::vector<qint64>{*bad}, QStringLiteral("quality-gate"));
    }
    LogCapture capture(kLogger);
    auto memory = open(true);
    // Two descriptions with two lines each give 4 imported or touched pairs, and the shared first
    // line counts twice. The removed unit is "Old line"; the quarantined line is not removed, and
    // the quarantined description is not among the 2 sources.
    EXPECT_EQ(capture->messages(LogLevel::Info, QStringLiteral("TM DESCRIPTION CONSENSUS REBUILD")),
              QStringList{"TM DESCRIPTION CONSENSUS REBUILD | source_descriptions=2 | aligned=2 | "
                          "imported_or_touched=4 | old_units_removed=1 | min_confirmations=2"});
    RawDb raw(db_path());
    EXPECT_EQ(raw.rows("SELECT source_raw, quality_status FROM entries WHERE surface='metadata-description-unit' "
                       "ORDER BY source_raw"),
              (std::vector<QStringList>{{"New recipes every week", "quarantined"},
                                        {"Today: pasta", "trusted"},
                                        {"Welcome to my cooking channel", "trusted"}}));
    // Looks for confirmations whose entry no longer exists.
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM confirmations c LEFT JOIN entries e ON e.id = c.entry_id WHERE e.id IS NULL"),
              "0");  // the removed line's confirmations went with it
    // The shared line is confirmed by both videos; the withdrawn line stays withdrawn although relearned.
    EXPECT_TRUE(memory->lookup(QStringLiteral("Welcome to my cooking channel"), line).hit);
    // Only v2 contains this line, so it has one confirmation of the two required. It is stored and
    // trusted but not served yet.
    EXPECT_EQ(memory->lookup(QStringLiteral("Today: pasta"), line).reason, "low-confirmation");
    // A quarantined row is invisible to lookup, so the reason is not-found and not
    // low-confirmation.
    EXPECT_EQ(memory->lookup(QStringLiteral("New recipes every week"), line).reason, "not-found");
    EXPECT_EQ(memory->lookup(QStringLiteral("Bad source line"), line).reason, "not-found");
    EXPECT_EQ(raw.value("SELECT value FROM meta WHERE key='description_units_v2_consensus'"), "done");
}

// A group is one source with one output stored for several languages. It counts as contaminated
// when the base languages differ, so de and fr are both quarantined, as nothing tells which of
// them is right. pt and pt-br share a base and stay trusted, and so does the one-word pair
// Alps/Alpen, although de and nl share it.
TEST_F(MemoryTest, TheAuditQuarantinesGroupsAcrossBaseLanguages) {
    const QString source = QStringLiteral("The best hiking trails in the Alps");
    const QString shared = QStringLiteral("Die besten Wanderwege in den Alpen");
    {
        auto memory = open(false);
        memory->remember(source, shared, title_ctx(QStringLiteral("de")), from_video("v1"));
        memory->remember(source, shared, title_ctx(QStringLiteral("fr")), from_video("v1"));
        memory->remember(source, QStringLiteral("As melhores trilhas nos Alpes"), title_ctx(QStringLiteral("pt")),
                         from_video("v1"));
        memory->remember(source, QStringLiteral("As melhores trilhas nos Alpes"), title_ctx(QStringLiteral("pt-br")),
                         from_video("v1"));
        memory->remember(QStringLiteral("Alps"), QStringLiteral("Alpen"), title_ctx(QStringLiteral("de")), from_video("v1"));
        memory->remember(QStringLiteral("Alps"), QStringLiteral("Alpen"), title_ctx(QStringLiteral("nl")), from_video("v1"));
    }
    LogCapture capture(kLogger);
    auto memory = open(true);
    RawDb raw(db_path());
    // Ordered by id, the rows appear in the order they were learned. The reason ends in "history"
    // here, while the check during a lookup writes "runtime", so the two origins can be told apart
    // in the file.
    EXPECT_EQ(raw.rows("SELECT target_lang, quality_status, quality_reason FROM entries ORDER BY id"),
              (std::vector<QStringList>{{"de", "quarantined", "cross-language-duplicate-history"},
                                                 {"fr", "quarantined", "cross-language-duplicate-history"},
                                                 {"pt", "trusted", ""},
                                                 {"pt-br", "trusted", ""},
                                                 {"de", "trusted", ""},
                                                 {"nl", "trusted", ""}}));
    // All 6 rows were trusted and therefore scanned. One group, with its de and fr rows, was
    // withdrawn.
    EXPECT_EQ(capture->messages(LogLevel::Info, QStringLiteral("TM QUALITY AUDIT")),
              QStringList{"TM QUALITY AUDIT | scanned=6 | contaminated_groups=1 | quarantined=2"});

    // Forced again: only what is still trusted, and the marker is written again.
    memory->remember(source, shared, title_ctx(QStringLiteral("it")), from_video("v2"));
    // remember() accepts both rows as trusted although they share one output, so finding them is
    // left to the audit or to a later lookup.
    memory->remember(source, shared, title_ctx(QStringLiteral("es")), from_video("v2"));
    // Overwriting the marker makes the later "done" meaningful: it can only come from the forced
    // run, not from the one at open.
    raw.exec("UPDATE meta SET value='stale' WHERE key='cross_language_contamination_audit_v1'");
    // Forcing runs the audit although it has already run at open. The result is 2, for it and es;
    // de and fr belong to the same group but are already quarantined and are not counted again.
    EXPECT_EQ(memory->audit_cross_language_contamination(true), 2);
    EXPECT_EQ(raw.value("SELECT value FROM meta WHERE key='cross_language_contamination_audit_v1'"), "done");
    // Without forcing, nothing more is withdrawn, since the group has no trusted rows left.
    EXPECT_EQ(memory->audit_cross_language_contamination(), 0);
}

}  // namespace
}  // namespace vorlenta::memory::testing
