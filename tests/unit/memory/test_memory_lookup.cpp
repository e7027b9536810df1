// Lookup on a real memory file: every refusal reason, the three tiers, confirmations, the
// contamination check, hit bookkeeping and the decision lines with their budget.

#include <gtest/gtest.h>

#include "core/base/logging.h"
#include "support/log_capture.h"
#include "unit/memory/memory_test_support.h"

namespace vorlenta::memory::testing {
namespace {

using vorlenta::testing::LogCapture;

// Stores translations through remember(), asks for them back with lookup(), and checks the
// returned MemoryHit against the run counters, the rows in the file and the captured log lines. A
// lookup passes early refusals first, then the exact, normalized and template tiers, and a
// candidate must still survive the conflict, confirmation and cross-language checks before it is
// reused. Counters and log budgets live in the memory object and add up over a test, so the
// expected numbers depend on the order of the calls before them. RawDb opens the same file beside
// the memory to read or alter rows directly.
const QString kLogger = QStringLiteral("vorlenta_core.translation_memory");

// Gives each test its own open memory. Entry ids asserted as literals, such as entry=1 or id=2,
// rely on the file starting empty and on the order in which the test learns its pairs.
class LookupTest : public MemoryTest {
protected:
    // Passing false leaves out the maintenance steps that open(true) runs, so no rebuild or audit
    // touches the rows or adds log lines.
    void SetUp() override { memory = open(false); }
    // Learns with a video as origin, which is what gives an entry a confirmation. The default "v1"
    // means that repeated calls name the same video, so a test that needs a second confirmation
    // must pass another one. A refused remember() comes back as -1, which matches no row id.
    qint64 learn(const QString& source, const QString& target, const MemoryContext& ctx, const QString& video = "v1") {
        return memory->remember(source, target, ctx, from_video(video)).value_or(-1);
    }
    Json stats() const { return memory->run_stats(); }

    std::unique_ptr<TranslationMemory> memory;
};

// Sources that are blank after trimming are answered before the file is touched. U+3000, the
// ideographic space, counts as blank too. Both calls still count as lookups and misses, but not as
// safety blocks, and the hash is that of the source as it was passed in.
TEST_F(LookupTest, AnEmptySourceMissesWithoutQueryOrLogLine) {
    LogCapture capture(kLogger);
    memory->close();  // no query may run
    for (const QString& source : {QString(), QStringLiteral(" \n\u3000")}) {
        const MemoryHit answer = memory->lookup(source, title_ctx());
        EXPECT_EQ(answer.reason, "empty-source");
        EXPECT_FALSE(answer.hit);
        EXPECT_EQ(answer.source_hash, text_hash(source));
    }
    EXPECT_EQ(stats()["lookups"], 2);
    EXPECT_EQ(stats()["miss"], 2);
    EXPECT_EQ(stats()["safety_blocks"], 0);
    EXPECT_TRUE(capture->with_prefix(QStringLiteral("TM")).isEmpty());
}

// A subtitle context must carry a signature. With the memory closed, the context-mismatch answer
// can only come from a check that runs before the query, and it is counted as a blocked context
// rather than a plain miss.
TEST_F(LookupTest, ASubtitleWithoutSignatureIsRefusedBeforeAnyQuery) {
    memory->close();
    const MemoryHit answer = memory->lookup(QStringLiteral("Hello"), context(SURFACE_SUBTITLE));
    EXPECT_EQ(answer.reason, "context-mismatch");
    EXPECT_EQ(stats()["blocked_context"], 1);
}

TEST_F(LookupTest, ReuseTakesTheExactOrTheNormalizedTier) {
    const qint64 id = learn(QStringLiteral("Caf\u00E9 \u201CLive\u201D"), QStringLiteral("Caf\u00E9 \u00ABLive\u00BB"), title_ctx());
    // The query spells é as e plus a combining accent, so it is 12 UTF-16 units long while the
    // stored source has 11. The expected 12 shows that saved characters are counted on the source
    // as passed in, while the source hash is the same for both spellings.
    const MemoryHit exact = memory->lookup(QStringLiteral("Cafe\u0301 \u201CLive\u201D"), title_ctx());  // equal in NFC
    EXPECT_EQ(exact, (MemoryHit{true, QStringLiteral("Caf\u00E9 \u00ABLive\u00BB"), QStringLiteral("exact"), id, 12,
                                QStringLiteral("verified-reuse"), 1, 0,
                                text_hash(QStringLiteral("Caf\u00E9 \u201CLive\u201D")),
                                text_hash(QStringLiteral("Caf\u00E9 \u00ABLive\u00BB"))}));
    // Differs from the stored source in case, spacing and quote style, so only the normalized tier
    // can match it. Its length is 2 + 4 + 3 + 6 + 1 = 16, which brings the saved total to 12 + 16
    // = 28.
    const MemoryHit normalized = memory->lookup(QStringLiteral("  CAF\u00C9   \"live\" "), title_ctx());
    EXPECT_EQ(normalized.tier, "normalized");
    EXPECT_EQ(normalized.saved_chars, 16);  // the untrimmed source
    EXPECT_EQ(stats()["exact"], 1);
    EXPECT_EQ(stats()["normalized"], 1);
    EXPECT_EQ(stats()["saved_chars"], 28);
    RawDb raw(db_path());
    // Each of the two hits so far raised the use count of the single row. This has to be read
    // before the next lookup, which is a hit as well.
    EXPECT_EQ(raw.value("SELECT use_count FROM entries"), "2");
    // Language codes are compared folded.
    EXPECT_TRUE(memory->lookup(QStringLiteral("Café “Live”"), [] {
        MemoryContext ctx = title_ctx(QStringLiteral("DE"));
        ctx.source_lang = QStringLiteral("EN");
        return ctx;
    }()).hit);
}

// Two stored targets for one source in the same context make the memory refuse instead of choosing
// one, and conflicts gives the number of competing translations. The source holds a URL, so it
// could also have matched as a template; the zero template counter shows that a conflict ends the
// lookup.
TEST_F(LookupTest, DisagreeingTranslationsAreAConflict) {
    learn(QStringLiteral("Watch at https://a.b"), QStringLiteral("Schau auf https://a.b"), title_ctx());
    learn(QStringLiteral("Watch at https://a.b"), QStringLiteral("Sieh auf https://a.b"), title_ctx());
    const MemoryHit answer = memory->lookup(QStringLiteral("Watch at https://a.b"), title_ctx());
    EXPECT_EQ(answer.reason, "conflict");
    EXPECT_EQ(answer.conflicts, 2);
    EXPECT_EQ(stats()["blocked_conflict"], 1);
    EXPECT_EQ(stats()["template"], 0);  // the template tier was not tried
}

// A description line needs confirmations from two videos, while a title needs only one. So the
// line is refused after v1 and served after v2, and the title without an origin goes from zero
// confirmations to a hit with v9 alone.
TEST_F(LookupTest, ConfirmationsNeededPerSurface) {
    const MemoryContext line = context(SURFACE_DESCRIPTION_UNIT);
    learn(QStringLiteral("Thanks for watching"), QStringLiteral("Danke fürs Zuschauen"), line, "v1");
    MemoryHit answer = memory->lookup(QStringLiteral("Thanks for watching"), line);
    EXPECT_EQ(answer.reason, "low-confirmation");
    EXPECT_EQ(answer.confirmations, 1);
    learn(QStringLiteral("Thanks for watching"), QStringLiteral("Danke fürs Zuschauen"), line, "v2");
    EXPECT_TRUE(memory->lookup(QStringLiteral("Thanks for watching"), line).hit);

    // Learned without a video: no confirmation, never reused until one comes.
    memory->remember(QStringLiteral("No origin"), QStringLiteral("Ohne Herkunft"), title_ctx());
    answer = memory->lookup(QStringLiteral("No origin"), title_ctx());
    EXPECT_EQ(answer.reason, "low-confirmation");
    EXPECT_EQ(answer.confirmations, 0);
    learn(QStringLiteral("No origin"), QStringLiteral("Ohne Herkunft"), title_ctx(), "v9");
    EXPECT_TRUE(memory->lookup(QStringLiteral("No origin"), title_ctx()).hit);
    EXPECT_EQ(stats()["blocked_low_confirmation"], 2);
}

TEST_F(LookupTest, ContextSignaturesKeepCuesAndTitlesApart) {
    learn(QStringLiteral("Hello"), QStringLiteral("Hallo"), context(SURFACE_SUBTITLE, "de", QStringLiteral("sig-a")));
    EXPECT_TRUE(memory->lookup(QStringLiteral("Hello"), context(SURFACE_SUBTITLE, "de", QStringLiteral("sig-a"))).hit);
    // The lower-case spelling matches the stored "Hello" only after normalization, so the mismatch
    // is also reported for that tier. The reason means that the text is known under another
    // signature; "Never" is stored under none and therefore gives not-found.
    EXPECT_EQ(memory->lookup(QStringLiteral("hello"), context(SURFACE_SUBTITLE, "de", QStringLiteral("sig-b"))).reason,
              "context-mismatch");
    EXPECT_EQ(memory->lookup(QStringLiteral("Never"), context(SURFACE_SUBTITLE, "de", QStringLiteral("sig-b"))).reason,
              "not-found");
    // Titles get no mismatch report: an entry learned under the signature "odd" is simply not
    // found by a title lookup that has no signature.
    learn(QStringLiteral("A title"), QStringLiteral("Ein Titel"), context(SURFACE_TITLE, "de", QStringLiteral("odd")));
    EXPECT_EQ(memory->lookup(QStringLiteral("A title"), title_ctx()).reason, "not-found");
}

TEST_F(LookupTest, TemplatesServeOnlySafeSlots) {
    // The handle is @Guest in the source and @guest in the target, so pairing the slots must
    // ignore case. Otherwise the target would keep the old handle instead of receiving @Other.
    const qint64 id = learn(QStringLiteral("Live with @Guest at https://a.b/1"),
                            QStringLiteral("Live mit @guest auf https://a.b/1"), title_ctx());
    // Both slots are filled from the new source and the surrounding words come from the stored
    // target. The answer carries the id of the learned row, and the 33 saved characters are the
    // length of the new source.
    const MemoryHit answer = memory->lookup(QStringLiteral("Live with @Other at https://c.d/2"), title_ctx());
    EXPECT_EQ(answer, (MemoryHit{true, QStringLiteral("Live mit @Other auf https://c.d/2"), QStringLiteral("template"), id,
                                 33, QStringLiteral("verified-template-reuse"), 1, 0,
                                 text_hash(QStringLiteral("Live with @Other at https://c.d/2")),
                                 text_hash(QStringLiteral("Live mit @Other auf https://c.d/2"))}));
    EXPECT_EQ(stats()["template"], 1);

    learn(QStringLiteral("Top 10 tips"), QStringLiteral("Top 10 Tipps"), title_ctx());
    // "Top 10 tips" and "Top 20 tips" differ only in the number, so the skeleton matches, but a
    // number is not a slot that may be swapped. "Best 7 ideas" has a number too, yet no stored
    // skeleton fits it, so it is a plain miss and the blocked counter stays at 1.
    EXPECT_EQ(memory->lookup(QStringLiteral("Top 20 tips"), title_ctx()).reason, "unsafe-template");
    EXPECT_EQ(memory->lookup(QStringLiteral("Best 7 ideas"), title_ctx()).reason, "not-found");
    EXPECT_EQ(stats()["blocked_unsafe_template"], 1);
    // Lines and cues never use templates.
    learn(QStringLiteral("Visit https://a.b"), QStringLiteral("Besuche https://a.b"), context(SURFACE_DESCRIPTION_UNIT));
    // The second video gives the line its two required confirmations, so the miss below cannot be
    // put down to low confirmation.
    learn(QStringLiteral("Visit https://a.b"), QStringLiteral("Besuche https://a.b"), context(SURFACE_DESCRIPTION_UNIT), "v2");
    EXPECT_EQ(memory->lookup(QStringLiteral("Visit https://x.y"), context(SURFACE_DESCRIPTION_UNIT)).reason, "not-found");
}

TEST_F(LookupTest, TemplateRowsThatCannotServeMiss) {
    learn(QStringLiteral("Join at https://a.b"), QStringLiteral("Komm zu https://a.b"), title_ctx(), "v1");
    RawDb raw(db_path());
    struct Case {
        const char* slots_json;
        const char* reason;
    };
    // The query holds one URL, so a row serves only if its slot list names exactly that kind.
    // Another kind, broken JSON, a non-object element or an empty list gives a miss and no
    // exception, while the extra "value" key is ignored.
    const Case cases[] = {{"[{\"kind\": \"EMAIL\"}]", "not-found"},
                          {"not json", "not-found"},
                          {"[1]", "not-found"},
                          {"", "not-found"},  // empty counts as []
                          {"[{\"kind\": \"URL\", \"value\": \"x\"}]", "verified-template-reuse"}};
    for (const Case& c : cases) {
        // The update has no WHERE clause because only one entry exists here. The row is rewritten
        // behind the open memory, and the next lookup must already see the change.
        raw.exec(std::string("UPDATE entries SET slots_json='") + c.slots_json + "'");
        EXPECT_EQ(memory->lookup(QStringLiteral("Join at https://c.d"), title_ctx()).reason, c.reason) << c.slots_json;
    }
    // A second stored pair with the same skeleton blocks the template.
    raw.exec("UPDATE entries SET slots_json='[{\"kind\": \"URL\"}]'");
    // The two pairs differ only in their URL, in source and target alike, and still count as two
    // conflicting entries.
    learn(QStringLiteral("Join at https://x.y"), QStringLiteral("Komm zu https://x.y"), title_ctx(), "v2");
    const MemoryHit answer = memory->lookup(QStringLiteral("Join at https://c.d"), title_ctx());
    EXPECT_EQ(answer.reason, "conflict");
    EXPECT_EQ(answer.conflicts, 2);
    // Too few confirmations in the template tier report no counts.
    raw.exec("DELETE FROM confirmations");
    // Leaves only the first entry, so a conflict is no longer possible and the missing
    // confirmations decide the answer.
    raw.exec("DELETE FROM entries WHERE id=2");
    const MemoryHit unconfirmed = memory->lookup(QStringLiteral("Join at https://c.d"), title_ctx());
    EXPECT_EQ(unconfirmed.reason, "low-confirmation");
    EXPECT_EQ(unconfirmed.confirmations, 0);
}

// The same Spanish output is stored as trusted for both es and de. The lookup for de notices this,
// refuses the entry and quarantines it in the file, which is why the second de lookup finds
// nothing. Only the row that was asked for is withdrawn; the es row stays trusted and is served
// afterwards.
TEST_F(LookupTest, AnOutputTrustedForAnotherLanguageIsQuarantined) {
    const QString source = QStringLiteral("Learn to paint landscapes with oil");
    const QString output = QStringLiteral("Aprende a pintar paisajes al óleo");
    learn(source, output, title_ctx(QStringLiteral("es")));
    const qint64 german = learn(source, output, title_ctx(QStringLiteral("de")));
    LogCapture capture(kLogger);
    const MemoryHit answer = memory->lookup(source, title_ctx(QStringLiteral("de")));
    EXPECT_EQ(answer.reason, "cross-language-contamination");
    EXPECT_EQ(stats()["blocked_cross_language"], 1);
    RawDb raw(db_path());
    EXPECT_EQ(raw.rows("SELECT id, quality_status, quality_reason FROM entries WHERE target_lang='de'"),
              (std::vector<QStringList>{{QString::number(german), "quarantined", "cross-language-duplicate-runtime"}}));
    EXPECT_EQ(capture->messages(LogLevel::Warning, QStringLiteral("TM QUARANTINE")),
              QStringList{"TM QUARANTINE | entries=1 | reason=cross-language-duplicate-runtime"});
    EXPECT_EQ(memory->lookup(source, title_ctx(QStringLiteral("de"))).reason, "not-found");
    EXPECT_TRUE(memory->lookup(source, title_ctx(QStringLiteral("es"))).hit);  // no other language holds it now
}

TEST_F(LookupTest, DecisionLinesHaveTheirFormAndTheirBudget) {
    learn(QStringLiteral("It's \"live\""), QStringLiteral("Es ist live"), title_ctx());
    LogCapture capture(kLogger);
    memory->lookup(QStringLiteral("It's \"live\""), title_ctx());
    const QString hash = text_hash(QStringLiteral("It's \"live\"")).left(16);
    // Pins the whole line, including field order. Hashes are cut to 16 characters, the empty title
    // signature leaves "context=" blank, and the preview escapes the single quote but leaves
    // double quotes alone, because single quotes enclose it.
    EXPECT_EQ(capture->messages(LogLevel::Debug, QStringLiteral("TM DECISION | action=reuse")),
              QStringList{QStringLiteral("TM DECISION | action=reuse | surface=metadata-title | target=de | tier=exact | "
                                         "entry=1 | confirmations=1 | source_hash=%1 | target_hash=%2 | context= | "
                                         "source_preview='It\\'s \"live\"' | target_preview='Es ist live'")
                              .arg(hash, text_hash(QStringLiteral("Es ist live")).left(16))});
    const MemoryContext cue = context(SURFACE_SUBTITLE, QStringLiteral("DE"), QStringLiteral("0123456789abcdef0123"));
    learn(QStringLiteral("Line"), QStringLiteral("Zeile"), cue);
    // Stored without a video, so this entry has no confirmation, yet it is enough to put the
    // confirmed "Zeile" in conflict.
    memory->remember(QStringLiteral("Line"), QStringLiteral("Zeile 2"), cue);
    memory->lookup(QStringLiteral("Line\nbreak"), context(SURFACE_SUBTITLE));
    memory->lookup(QStringLiteral("line"), cue);
    const QStringList blocks = capture->messages(LogLevel::Debug, QStringLiteral("TM DECISION | action=translate-fresh"));
    ASSERT_EQ(blocks.size(), 2);
    // The line break is shown as a visible mark, so a decision stays on one log line. The refusal
    // comes before any candidate is read, hence zero for both confirmations and required.
    EXPECT_EQ(blocks[0], QStringLiteral("TM DECISION | action=translate-fresh | surface=subtitle | target=de | "
                                        "reason=context-mismatch | confirmations=0 | required=0 | source_hash=%1 | "
                                        "context= | source_preview='Line \u21B5 break'")
                             .arg(text_hash(QStringLiteral("Line\nbreak")).left(16)));
    // The target is logged as the caller wrote it, DE and not de, although codes are compared
    // folded. The 20-character signature is cut to its first 16.
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("| target=DE | reason=conflict |")));
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("| context=0123456789abcdef |")));

    capture->clear();
    // None of these contexts has a signature, so each call is refused and wants a line. The budget
    // limits only the log: the counters go on to 1 + 205 = 206, and the unique count is equal
    // because no source repeats.
    for (int i = 0; i < 205; ++i) memory->lookup(QStringLiteral("Cue %1").arg(i), context(SURFACE_SUBTITLE));
    EXPECT_EQ(capture->with_prefix(QStringLiteral("TM DECISION")).size(), 198);  // 2 of the 200 were spent above
    EXPECT_EQ(stats()["blocked_context"], 206);
    EXPECT_EQ(stats()["blocked_context_unique_sources"], 206);
    memory->lookup(QStringLiteral("It's \"live\""), title_ctx());
    EXPECT_EQ(capture->with_prefix(QStringLiteral("TM DECISION | action=reuse")).size(), 1);  // its own budget
    // Resetting the run counters also renews the log budget, so a refusal is logged again after
    // the 200 lines were used up.
    memory->reset_run_stats();
    capture->clear();
    memory->lookup(QStringLiteral("Cue 1"), context(SURFACE_SUBTITLE));
    EXPECT_EQ(capture->with_prefix(QStringLiteral("TM DECISION")).size(), 1);
}

}  // namespace
}  // namespace vorlenta::memory::testing
