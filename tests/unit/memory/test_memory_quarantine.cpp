// Quarantine by origin video and by id on a real memory file, long id lists, bad ids, and the
// contamination check.

#include <gtest/gtest.h>

#include "core/base/logging.h"
#include "support/log_capture.h"
#include "unit/memory/memory_test_support.h"

namespace vorlenta::memory::testing {
namespace {

using vorlenta::testing::LogCapture;

// LogCapture filters on this logger name, so the warnings asserted below must come out of this
// logger to be seen at all.
const QString kLogger = QStringLiteral("vorlenta_core.translation_memory");

class QuarantineTest : public MemoryTest {
protected:
    void SetUp() override {
        // The ids follow the order of the learn calls, 1 to 4, and the tests index rows on that
        // basis. Adding a call anywhere but at the end shifts every index used below.
        memory = open(false);
        // Video v1: de title, DE-AT description, fr title; video v2: de title.
        learn("v1", SURFACE_TITLE, "de", "One");
        learn("v1", SURFACE_DESCRIPTION, "de-AT", "Two");
        learn("v1", SURFACE_TITLE, "fr", "Three");
        learn("v2", SURFACE_TITLE, "de", "Four");
    }
    // The translation is "T " plus the text, so the four entries differ in source and output and
    // none of them merges with another.
    void learn(const char* video, const QString& surface, const char* target, const char* text) {
        memory->remember(QString::fromLatin1(text), QStringLiteral("T ") + QString::fromLatin1(text),
                         context(surface, QString::fromLatin1(target)), from_video(QString::fromLatin1(video)));
    }
    // Reads the file through its own connection, so it sees what was committed and not what the
    // instance may hold in memory. Rows come sorted by id: statuses()[0] is entry 1, and its
    // columns are id, status and reason.
    std::vector<QStringList> statuses() {
        return RawDb(db_path()).rows("SELECT id, quality_status, quality_reason FROM entries ORDER BY id");
    }
    std::unique_ptr<TranslationMemory> memory;
};

TEST_F(QuarantineTest, ByVideoWithFilters) {
    LogCapture capture(kLogger);
    // A video id of spaces counts as empty and matches no row, rather than matching entries that
    // have no origin.
    EXPECT_EQ(memory->quarantine_origin_video(QStringLiteral("  "), QStringLiteral("x")), 0);
    // The video id and the filters are trimmed, and language codes are compared in lower case. "
    // DE" and "de" fold into one target, which is why the log shows ['de'] once, and the null and
    // blank items are dropped. Entry 2 is de-at, entry 3 is fr and entry 4 belongs to v2, so 1 row
    // changes.
    EXPECT_EQ(memory->quarantine_origin_video(QStringLiteral(" v1 "), QStringLiteral("v0831-cross-language-exact-duplicate"),
                                              QStringList{QStringLiteral(" DE"), QStringLiteral("de"), QString()},
                                              QStringList{SURFACE_TITLE, QStringLiteral(" "), SURFACE_DESCRIPTION}),
              1);
    EXPECT_EQ(statuses()[0], (QStringList{"1", "quarantined", "v0831-cross-language-exact-duplicate"}));
    EXPECT_EQ(statuses()[1][1], "trusted");  // de-at is another code
    EXPECT_EQ(capture->messages(LogLevel::Warning, QStringLiteral("TM ORIGIN QUARANTINE")),
              QStringList{"TM ORIGIN QUARANTINE | video_id=v1 | entries=1 | targets=['de'] | "
                          "reason=v0831-cross-language-exact-duplicate"});
    capture->clear();
    // Without filters every target of v1 qualifies, but entry 1 is already quarantined, so entries
    // 2 and 3 make the count 2. The null reason is stored as legacy-quality-migration.
    EXPECT_EQ(memory->quarantine_origin_video(QStringLiteral("v1"), QString()), 2);
    EXPECT_EQ(capture->messages(LogLevel::Warning, QStringLiteral("TM ORIGIN QUARANTINE")),
              QStringList{"TM ORIGIN QUARANTINE | video_id=v1 | entries=2 | targets=all | reason=legacy-quality-migration"});
    EXPECT_EQ(statuses()[0][2], "v0831-cross-language-exact-duplicate");  // the first reason stays
    capture->clear();
    // A repeat finds no trusted row left for v1: it returns 0 and logs no warning.
    EXPECT_EQ(memory->quarantine_origin_video(QStringLiteral("v1"), QString()), 0);
    EXPECT_TRUE(capture->with_prefix(QStringLiteral("TM ORIGIN QUARANTINE")).isEmpty());
    EXPECT_EQ(statuses()[3][1], "trusted");  // the other video
    EXPECT_EQ(memory->count(), 4);          // nothing is deleted
    // The one entry of v2 is de, so a filter of fr and it selects nothing.
    EXPECT_EQ(memory->quarantine_origin_video(QStringLiteral("v2"), QStringLiteral("r"), QStringList{"fr", "it"}), 0);
}

TEST_F(QuarantineTest, ByIdWithDefaultsAndBadIds) {
    LogCapture capture(kLogger);
    EXPECT_EQ(memory->quarantine_entries(Json::array({0, -3}), QStringLiteral("x")), 0);
    // 4, "4" and 4.0 all read as id 4, and no entry 7 exists, so five items change two rows. The
    // null reason becomes quality-gate here, a different default from the one used by video.
    EXPECT_EQ(memory->quarantine_entries(Json::array({7, 4, "4", 4.0, 2}), QString()), 2);
    EXPECT_EQ(statuses()[1], (QStringList{"2", "quarantined", "quality-gate"}));
    EXPECT_EQ(statuses()[3], (QStringList{"4", "quarantined", "quality-gate"}));
    EXPECT_EQ(capture->messages(LogLevel::Warning, QStringLiteral("TM QUARANTINE")),
              QStringList{"TM QUARANTINE | entries=2 | reason=quality-gate"});
    // In these lists the valid id 1 stands before the bad item. Code that updated rows while still
    // converting ids would leave entry 1 quarantined.
    for (const Json& bad : {Json::array({1, "x"}), Json::array({1, nullptr}), Json::array({1, Json::object()})}) {
        EXPECT_THROW(memory->quarantine_entries(bad, QStringLiteral("r")), std::invalid_argument) << bad.dump();
    }
    EXPECT_EQ(statuses()[0][1], "trusted");  // nothing ran before the bad id was found
}

TEST_F(QuarantineTest, IdListsBeyondTheParameterLimitAreSplit) {
    LogCapture capture(kLogger);
    std::vector<qint64> ids;
    // 70000 ids are more than twice SQLite's default limit of 32766 bound parameters, so a single
    // IN list could not carry them.
    for (qint64 id = 1; id <= 70000; ++id) ids.push_back(id);
    // Just ids 1 to 4 exist. The result is the sum over all parts, and one warning reports that
    // sum instead of one warning per part.
    EXPECT_EQ(memory->quarantine_entries(ids, QStringLiteral("universal-quality:empty-output")), 4);
    EXPECT_EQ(capture->with_prefix(QStringLiteral("TM QUARANTINE")),
              QStringList{"TM QUARANTINE | entries=4 | reason=universal-quality:empty-output"});
}

TEST_F(QuarantineTest, ContaminationNeedsAMeaningfulOutputOfAnotherBase) {
    const QString source = QStringLiteral("How to bake bread at home");
    const QString output = QStringLiteral("Cómo hornear pan en casa fácilmente");
    // An omitted candidate stands for the learned output, so the calls below vary the target
    // language alone unless they pass a text.
    const auto check = [&](const QString& target, const QString& candidate = {}) {
        return memory->candidate_has_cross_language_contamination(source, candidate.isEmpty() ? output : candidate,
                                                                  title_ctx(target));
    };
    memory->remember(source, output, title_ctx(QStringLiteral("pt")), from_video("v"));
    EXPECT_TRUE(check(QStringLiteral("de")));
    EXPECT_FALSE(check(QStringLiteral("pt")));     // its own language
    EXPECT_FALSE(check(QStringLiteral("pt-BR")));  // the same base
    EXPECT_FALSE(check(QStringLiteral("de"), QStringLiteral("Cómo hornear pan en casa fácilmente ")));  // exact text only
    // Same situation as the positive case, a known output offered for another language, but with
    // texts too short to count as evidence.
    memory->remember(QStringLiteral("Hi"), QStringLiteral("Hola"), title_ctx(QStringLiteral("es")), from_video("v"));
    EXPECT_FALSE(memory->candidate_has_cross_language_contamination(QStringLiteral("Hi"), QStringLiteral("Hola"),
                                                                    title_ctx(QStringLiteral("de"))));  // not meaningful
    // The check for de was true before this call, so the false result after it can come from the
    // quarantine alone.
    memory->quarantine_origin_video(QStringLiteral("v"), QStringLiteral("r"));
    EXPECT_FALSE(check(QStringLiteral("de")));  // quarantined rows count for nothing
}

}  // namespace
}  // namespace vorlenta::memory::testing
