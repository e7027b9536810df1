// The rules of the Studio page readers that need no page: title-and-description texts, row
// scores, the settle rules over sequences of samples, subtitle cell states, status summaries, the
// wait notice's clock, source names from the explanation, page budgets, addresses and video ids,
// and the language rows of table records with their code sources and the catalog name index.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/base/state_files.h"
#include "core/studio/videos/channel_videos.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/metadata_cell_state.h"
#include "core/studio/page_readers/source_caption_wait.h"
#include "core/studio/page_readers/source_srt_download.h"
#include "core/studio/page_readers/translation_rows_scan.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/page_readers/translation_table.h"
#include "core/studio/videos/video_details.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::testing {
namespace {

using ::testing::ElementsAre;

TEST(StudioReaderRules, MetadataTextOfMarkersAndAddLabelsShowsNoTranslation) {
    struct Case {
        const char* text;
        bool exists;
    };
    const Case cases[] = {{"", false},          {"\u2014", false},     {" - ", false},       {"\u2013", false},
                          {"\u00a0\u2014\u00a0", false}, {"Add", false}, {"\u2014 ADD", false}, {"Добавить", false},
                          {"- Hinzufügen", false}, {"Add translation", false}, {"\u2014 ADD  Translation", false},
                          {"Übersetzung hinzufügen", false}, {"— Добавить перевод", false}, {"翻訳を追加", false},
                          {"Add translations", true}, {"Translation", true}, {"Add translation notes", true},
                          {"Added", true}, {"Titre", true}, {"Published", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(studio::metadata_cell_text_indicates_existing(QString::fromUtf8(c.text)), c.exists);
    }
}

TEST(StudioReaderRules, RowScoresKeepRegionalVariantsApart) {
    struct Case {
        const char* name;
        const char* code;
        const char* text;
        int score;
    };
    const Case cases[] = {
        {"french", "", "French (Belgium)\nDraft", -1},
        {"french", "", "French(Belgium)", -1},
        {"french", "", "French\nFrench (Canada)", 100},
        {"english", "", "English - UK\nPublished", 80},
        {"english", "", "Old English\nx", 60},
        {"english", "", "Englishman", 0},
        {"english", "", "English-UK", 80},
        {"", "tr", "Turkish\ntr", 10},
        {"turkish", "tr", "Turkish\ntr", 110},
        {"turkish", "tr", "Turkish\ntrue", 100},
        {"日本語", "", "日本語\n公開済み", 100},
        {"suomi", "", "suomi_x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(studio::language_row_score(QString::fromUtf8(c.name), QString::fromUtf8(c.code), QString::fromUtf8(c.text)),
                  c.score);
    }
}


Json evidence(int rows, bool busy = false, bool add_ready = true, bool pending = false, const char* text = "") {
    return Json{{"row_hosts", rows},   {"table_rows", rows}, {"body_language_cells", rows}, {"role_rows", 0},
                {"header_language_cells", 1}, {"busy", busy}, {"add_ready", add_ready},
                {"source_captions_pending", pending}, {"source_caption_progress", false},
                {"source_caption_snapshot", pending}, {"section_text", text}};
}

// Feeds samples 300 ms apart until a rule holds; the number of samples it took, 0 for none.
int samples_until_settled(studio::TranslationSettleTracker& tracker, const std::vector<Json>& sequence,
                          Json* result = nullptr) {
    long long elapsed = 0;
    int count = 0;
    for (const Json& sample : sequence) {
        ++count;
        if (std::optional<Json> settled = tracker.add(sample, elapsed)) {
            if (result) *result = *settled;
            return count;
        }
        elapsed += 300;
    }
    return 0;
}

TEST(StudioReaderRules, AKnownRowCountSettlesOnceItHoldsForOneMoreSample) {
    {
        // The count known from an earlier read: the second sample that shows it settles (300 ms).
        studio::TranslationSettleTracker tracker(4);
        Json result;
        EXPECT_EQ(samples_until_settled(tracker, std::vector<Json>(10, evidence(4)), &result), 2);
        EXPECT_EQ(tracker.event(), std::string("TRANSLATION TABLE SETTLED | %s"));
        EXPECT_EQ(result["final"]["elapsed_ms"], 300);
        EXPECT_EQ(result["known_rows"], 4);
    }
    {
        // Rows still coming settle only once the known count is there, never on a part of it.
        studio::TranslationSettleTracker tracker(4);
        std::vector<Json> sequence;
        for (int rows = 1; rows <= 4; ++rows) sequence.insert(sequence.end(), 4, evidence(rows));
        Json result;
        EXPECT_EQ(samples_until_settled(tracker, sequence, &result), 14);
        EXPECT_EQ(result["final"]["row_hosts"], 4);
    }
    {
        // A busy table, and a table that grew past the count, wait as a first read does.
        studio::TranslationSettleTracker busy(4);
        EXPECT_EQ(samples_until_settled(busy, {evidence(4, true), evidence(4, true), evidence(4)}), 0);
        studio::TranslationSettleTracker grown(4);
        Json result;
        EXPECT_EQ(samples_until_settled(grown, std::vector<Json>(10, evidence(5)), &result), 8);
        EXPECT_FALSE(result.contains("known_rows"));
        // Once the read saw more rows than known, the count no longer settles it, even when shown.
        studio::TranslationSettleTracker shrunk(4);
        std::vector<Json> sequence{evidence(5), evidence(5)};
        sequence.insert(sequence.end(), 10, evidence(4));
        EXPECT_EQ(samples_until_settled(shrunk, sequence, &result), 10);
        EXPECT_FALSE(result.contains("known_rows"));
    }
}

TEST(StudioReaderRules, SettleRulesHoldAtTheirThresholdsInOrder) {
    {
        // Rows settle once equal non-busy samples have held for 2 s (the eighth sample, at 2100 ms).
        studio::TranslationSettleTracker tracker;
        Json result;
        EXPECT_EQ(samples_until_settled(tracker, std::vector<Json>(10, evidence(3)), &result), 8);
        EXPECT_EQ(tracker.event(), std::string("TRANSLATION TABLE SETTLED | %s"));
        EXPECT_EQ(result["final"]["elapsed_ms"], 2100);
        EXPECT_FALSE(result["accepted_zero"].get<bool>());
        EXPECT_FALSE(result.contains("reason"));
    }
    {
        // A spinner that comes and goes resets the count each time; so does a change of rows.
        studio::TranslationSettleTracker tracker;
        std::vector<Json> sequence{evidence(3), evidence(3), evidence(3, true), evidence(3)};
        sequence.insert(sequence.end(), 10, evidence(4));
        EXPECT_EQ(samples_until_settled(tracker, sequence), 12);
    }
    {
        // Rows drawn one by one about a second apart are a table still growing, not a table of one row.
        studio::TranslationSettleTracker tracker;
        std::vector<Json> sequence;
        for (int rows = 1; rows <= 4; ++rows) sequence.insert(sequence.end(), rows < 4 ? 3 : 10, evidence(rows));
        Json result;
        EXPECT_EQ(samples_until_settled(tracker, sequence, &result), 17);
        EXPECT_EQ(result["final"]["row_hosts"], 4);
        EXPECT_EQ(result["max_observed_rows"], 4);
    }
    {
        // Header cells, the progress and snapshot flags and the empty-state text are not part of the
        // signature.
        studio::TranslationSettleTracker tracker;
        std::vector<Json> sequence(8, evidence(2));
        sequence[2]["header_language_cells"] = 7;
        sequence[4]["source_caption_progress"] = true;
        sequence[6]["section_text"] = "no translations";
        EXPECT_EQ(samples_until_settled(tracker, sequence), 8);
    }
    {
        // Rows come first: an empty-state phrase beside rows never accepts zero rows.
        studio::TranslationSettleTracker tracker;
        Json result;
        const Json both = evidence(2, false, true, false, "No translations");
        EXPECT_EQ(samples_until_settled(tracker, std::vector<Json>(8, both), &result), 8);
        EXPECT_FALSE(result["accepted_zero"].get<bool>());
    }
    {
        // The explicit empty table: three equal samples, any letter case and spacing.
        studio::TranslationSettleTracker tracker;
        const Json empty = evidence(0, false, false, false, "Переводов\u00a0  ПОКА нет");
        EXPECT_EQ(samples_until_settled(tracker, {empty, empty, empty}), 3);
        EXPECT_EQ(tracker.event(), std::string("TRANSLATION TABLE SETTLED EMPTY | %s"));
    }
    {
        // Source captions pending: three equal samples and 1200 ms (the fifth sample at 1200 ms).
        studio::TranslationSettleTracker tracker;
        Json result;
        const Json pending = evidence(0, false, true, true);
        EXPECT_EQ(samples_until_settled(tracker, std::vector<Json>(8, pending), &result), 5);
        EXPECT_EQ(result["reason"], "source-captions-generating");
        EXPECT_EQ(result["final"]["elapsed_ms"], 1200);
        EXPECT_TRUE(result["source_captions_pending"].get<bool>());
    }
    {
        // The structural empty table: twelve equal samples and 3000 ms.
        studio::TranslationSettleTracker tracker;
        Json result;
        EXPECT_EQ(samples_until_settled(tracker, std::vector<Json>(20, evidence(0)), &result), 12);
        EXPECT_EQ(result["reason"], "structural-empty-stable");
        // Without the Add button it never settles.
        studio::TranslationSettleTracker without_add;
        EXPECT_EQ(samples_until_settled(without_add, std::vector<Json>(20, evidence(0, false, false))), 0);
    }
    {
        // A progress bar makes every sample busy: the count stays at 1; 40 samples are kept.
        studio::TranslationSettleTracker tracker;
        EXPECT_EQ(samples_until_settled(tracker, std::vector<Json>(50, evidence(3, true))), 0);
        EXPECT_EQ(tracker.stable_count(), 1);
        const Json timeout = tracker.timeout_result();
        EXPECT_EQ(timeout["samples"].size(), 40u);
        EXPECT_EQ(timeout["samples"].front()["elapsed_ms"], 3000);
        EXPECT_EQ(timeout["max_observed_rows"], 3);
        EXPECT_FALSE(timeout["settled"].get<bool>());
    }
    {
        studio::TranslationSettleTracker tracker;
        EXPECT_EQ(tracker.timeout_result()["final"], Json::object());
    }
}

TEST(StudioReaderRules, SampleValuesReadAsIntegersAndTruths) {
    const Json sample = studio::translation_surface_sample(
        Json{{"row_hosts", "3"}, {"table_rows", nullptr}, {"body_language_cells", ""}, {"busy", 1}, {"add_ready", "x"},
             {"section_text", "KEINE  Übersetzungen"}},
        250);
    EXPECT_EQ(sample["elapsed_ms"], 250);
    EXPECT_EQ(sample["row_hosts"], 3);
    EXPECT_EQ(sample["table_rows"], 0);
    EXPECT_EQ(sample["body_language_cells"], 0);
    EXPECT_EQ(sample["role_rows"], 0);
    EXPECT_TRUE(sample["busy"].get<bool>());
    EXPECT_TRUE(sample["add_ready"].get<bool>());
    EXPECT_FALSE(sample["source_captions_pending"].get<bool>());
    EXPECT_TRUE(sample["explicit_empty"].get<bool>());
    EXPECT_EQ(studio::translation_surface_sample(Json::array(), 0)["row_hosts"], 0);
}

TEST(StudioReaderRules, SubtitleCellsExistByControlsStatusWordsOrTheAbsenceOfAnAction) {
    struct Case {
        const char* text;
        bool published_controls;
        bool enabled_action;
        bool exists;
    };
    const Case cases[] = {
        {"\u2014", true, true, true},     {"\u2014", false, false, false}, {"", false, false, false},
        {"Auto-generated", false, false, true}, {"Auto-generated Add", false, true, false}, {"PUBLISHED Add", false, true, true},
        {"Черновик", false, true, true}, {" - ", false, false, false}, {"公開済み", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(studio::captions_cell_exists(QString::fromUtf8(c.text), c.published_controls, c.enabled_action), c.exists);
    }
}

TEST(StudioReaderRules, SmallTextsOfTheReaders) {
    const std::map<QString, int> statuses{{"b", 2}, {"a", 2}, {"c", 5}, {"d", 1}, {"e", 1}, {"f", 1}, {"g", 1},
                                          {"h", 1}, {"i", 1}, {"j", 1}, {"k", 1}, {"l", 1}, {"m", 1}, {"n", 1}};
    const auto compact = studio::compact_statuses(statuses);
    ASSERT_EQ(compact.size(), 12u);
    EXPECT_EQ(compact[0], std::make_pair(QStringLiteral("c"), 5));
    EXPECT_EQ(compact[1], std::make_pair(QStringLiteral("a"), 2));
    EXPECT_EQ(compact[2], std::make_pair(QStringLiteral("b"), 2));
    EXPECT_EQ(compact[11].first, QStringLiteral("l"));

    EXPECT_EQ(studio::minutes_and_seconds(0), QStringLiteral("0:00"));
    EXPECT_EQ(studio::minutes_and_seconds(75), QStringLiteral("1:15"));
    EXPECT_EQ(studio::minutes_and_seconds(605), QStringLiteral("10:05"));

    EXPECT_EQ(studio::source_language_name_from_explanation(QStringLiteral("German \u2013 the video's language")),
              QStringLiteral("German"));
    // The en dash is tried first, wherever the hyphen stands.
    EXPECT_EQ(studio::source_language_name_from_explanation(QStringLiteral("Deutsch - German \u2013 language")),
              QStringLiteral("Deutsch - German"));
    EXPECT_EQ(studio::source_language_name_from_explanation(QStringLiteral("  French \u2014  langue ")), QStringLiteral("French"));
    EXPECT_EQ(studio::source_language_name_from_explanation(QStringLiteral("Spanish - idioma")), QStringLiteral("Spanish"));
    EXPECT_EQ(studio::source_language_name_from_explanation(QStringLiteral("No separator here")), QString());

    EXPECT_EQ(studio::crawl_page_budget(std::nullopt), 1000);
    EXPECT_EQ(studio::crawl_page_budget(30), 5);
    EXPECT_EQ(studio::crawl_page_budget(1), 5);
    EXPECT_EQ(studio::crawl_page_budget(0), 5);
    EXPECT_EQ(studio::crawl_page_budget(31), 6);
    EXPECT_EQ(studio::crawl_page_budget(60), 6);

    EXPECT_TRUE(studio::is_video_edit_url(QStringLiteral("https://studio.youtube.com/video/abc123/edit"), QStringLiteral("abc123")));
    EXPECT_TRUE(studio::is_video_edit_url(QStringLiteral("https://studio.youtube.com/video/abc123/edit?hl=en"), QStringLiteral("abc123")));
    EXPECT_TRUE(studio::is_video_edit_url(QStringLiteral("https://studio.youtube.com/video/abc123/edit#x"), QStringLiteral("abc123")));
    // An id that only begins with the given one, another page, another host, a pattern character.
    EXPECT_FALSE(studio::is_video_edit_url(QStringLiteral("https://studio.youtube.com/video/abc1234/edit"), QStringLiteral("abc123")));
    EXPECT_FALSE(studio::is_video_edit_url(QStringLiteral("https://studio.youtube.com/video/abc123/editor"), QStringLiteral("abc123")));
    EXPECT_FALSE(studio::is_video_edit_url(QStringLiteral("https://www.youtube.com/video/abc123/edit"), QStringLiteral("abc123")));
    EXPECT_FALSE(studio::is_video_edit_url(QStringLiteral("https://studio.youtube.com/video/abXc123/edit"), QStringLiteral("ab.c123")));

    for (const char* id : {"abcdef", "A1_b-9Z", "fixv000001"}) EXPECT_TRUE(studio::is_studio_video_id(QString::fromLatin1(id))) << id;
    for (const char* id : {"abcde", "../x/../y", "a?b=cdef", "abc def", "", "abc/def", "\u0430bcdef"})
        EXPECT_FALSE(studio::is_studio_video_id(QString::fromUtf8(id))) << id;
}

class TableRowsTest : public ::testing::Test {
protected:
    studio::StudioContext context() {
        studio::StudioContext c;
        c.catalog_cache_path = root.data(QStringLiteral("studio_language_catalog.json"));
        c.catalog_seed_path = root.file(QStringLiteral("seed.json"));
        c.studio_catalog_name_index = &cache;
        return c;
    }
    static Json record(const char* language, const char* code = "", const char* source = "") {
        return Json{{"language", language}, {"language_code", code}, {"language_code_source", source},
                    {"captions_text", "Published"}, {"metadata_text", "Title"}, {"captions_has_published_controls", false},
                    {"captions_has_enabled_action", false}, {"row_text", language}};
    }
    static void write_catalog(const QString& path, const char* names_and_codes) {
        write_bytes(path, QByteArray(R"({"schema_version": 1, "languages": [)") + names_and_codes + "]}");
    }
    TempStateRoot root;
    studio::CatalogNameIndexCache cache;
};

TEST_F(TableRowsTest, CodesComeFromTheNameTheCatalogsOrTheDomInThatOrder) {
    write_catalog(root.data(QStringLiteral("studio_language_catalog.json")), R"({"code": "xa", "name": "Alphish"})");
    write_catalog(root.file(QStringLiteral("seed.json")),
                  R"({"code": "xb", "name": "Alphish"}, {"code": "xc", "name": "Betish"})");
    studio::TableRowCounts counts;
    const std::vector<Json> rows = studio::table_language_rows(
        context(),
        {record("German", "fr", "host.@data-language-code"), record("Alphish"), record("Betish", "xz"),
         record("Gammish", "en_US", "row.@test-id"), record("Deltish", "english"), record("Epsish", "zz", ""),
         record("   "), record("German (Switzerland)")},
        QStringLiteral("German"), QStringLiteral("de"), counts);
    ASSERT_EQ(rows.size(), 7u);
    const auto code_of = [&](int i) { return rows[i]["code"].get<std::string>() + "|" + rows[i]["code_source"].get<std::string>(); };
    EXPECT_EQ(code_of(0), "de|localized-registry");        // the registry's name wins over the DOM code
    EXPECT_EQ(code_of(1), "xa|studio-catalog-name");       // the verified catalog wins over the seed
    EXPECT_EQ(code_of(2), "xc|studio-catalog-name");
    EXPECT_EQ(code_of(3), "en-US|row.@test-id");
    EXPECT_EQ(code_of(4), "|unresolved");                  // "english" is no code
    EXPECT_EQ(code_of(5), "zz|dom-model");
    EXPECT_EQ(rows[6]["name"], "German (Switzerland)");
    EXPECT_EQ(code_of(6), "de-CH|localized-registry");
    EXPECT_EQ(rows[6]["index"], 7);
    EXPECT_TRUE(rows[0]["is_original"].get<bool>());       // its name is the source language's
    EXPECT_FALSE(rows[6]["is_original"].get<bool>());
    EXPECT_EQ(counts.original_count, 1);
    EXPECT_EQ(counts.unresolved_names, QStringList{QStringLiteral("Deltish")});
    EXPECT_EQ(counts.code_sources.at(QStringLiteral("studio-catalog-name")), 2);
    EXPECT_EQ(counts.captions_statuses.at(QStringLiteral("Published")), 7);
    QStringList keys;
    for (const auto& [key, value] : rows[0].items()) keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, (QStringList{"index", "name", "code", "code_source", "captions_text", "metadata_text", "captions_exists",
                                 "metadata_exists", "is_original", "row_present", "available_to_add", "catalog_source",
                                 "source_language_code"}));
}

TEST_F(TableRowsTest, NameIndexIsReadOncePerModificationTimeAndAFileThatFailsIsSkipped) {
    const QString cache_file = root.data(QStringLiteral("studio_language_catalog.json"));
    write_catalog(cache_file, R"({"code": "xa", "name": "Alphish"})");
    write_catalog(root.file(QStringLiteral("seed.json")), R"({"code": "xc", "name": "Betish"})");
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scoped(ops);
    const studio::StudioContext c = context();
    EXPECT_EQ(studio::studio_catalog_code_for_name(c, QStringLiteral("alphish")), QStringLiteral("xa"));
    // A name that normalises to nothing touches no file; a cached index reads nothing again.
    ops->fail(FaultyFileOps::Op::Read, QStringLiteral("studio_language_catalog"));
    EXPECT_EQ(studio::studio_catalog_code_for_name(c, QStringLiteral("  ")), QString());
    EXPECT_EQ(studio::studio_catalog_code_for_name(c, QStringLiteral("ALPHISH")), QStringLiteral("xa"));
    EXPECT_EQ(ops->failures(), 0);
    // A new modification time rebuilds that file's index; a file that cannot be read is logged and
    // skipped, and the seed still answers.
    LogCapture log;
    write_catalog(cache_file, R"({"code": "xd", "name": "Alphish"})");
    std::filesystem::last_write_time(std::filesystem::path(cache_file.toStdU16String()),
                                     std::filesystem::last_write_time(std::filesystem::path(cache_file.toStdU16String())) +
                                         std::chrono::nanoseconds(1));
    EXPECT_EQ(studio::studio_catalog_code_for_name(c, QStringLiteral("Betish")), QStringLiteral("xc"));
    EXPECT_GE(ops->failures(), 1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("STUDIO CATALOG NAME INDEX FAILED | path=")).size(), 1);
    ops->clear();
    EXPECT_EQ(studio::studio_catalog_code_for_name(c, QStringLiteral("Alphish")), QStringLiteral("xd"));
    // A byte-order mark makes a file unreadable JSON; a missing file is skipped quietly.
    write_bytes(cache_file, QByteArray("\xEF\xBB\xBF") + R"({"languages": [{"code": "xe", "name": "Alphish"}]})");
    QFile::remove(root.file(QStringLiteral("seed.json")));
    log->clear();
    EXPECT_EQ(studio::studio_catalog_code_for_name(c, QStringLiteral("Alphish")), QString());
    EXPECT_EQ(log->with_prefix(QStringLiteral("STUDIO CATALOG NAME INDEX FAILED")).size(), 1);
}

}  // namespace
}  // namespace vorlenta::testing
