// The translations page of a video in Studio, read in Debian's chromium on the fixture site: the
// settle wait in every table state, the table reader and the source language, the rows scan with
// its re-reads, snapshot, merge and user lines, and the locale notice.

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "core/browser/browser_worker.h"
#include "core/studio/record_values.h"
#include "core/studio/page_readers/translation_rows_scan.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/page_readers/translation_table.h"
#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test opens a scenario of the fixture site by name, builds a reader context on a clock of
// its choice and runs one reader on the real page. What the readers report is then checked in
// three places: record holds what was sent to the user, log holds the log lines, and state_ is the
// data folder where snapshots land.
class TranslationsBrowserTest : public StudioReaderTest {
protected:
    // Builds a context on each call. Tests about row counts remembered from one read to the next
    // need a single context with its run_memo, so they keep one and call wait_translation_rows
    // themselves.
    Json settle(const QString& scenario, Clock& clock, int timeout_ms = studio::SETTLE_DEFAULT_TIMEOUT_MS) {
        open(QStringLiteral("/video/%1/translations").arg(scenario));
        const studio::StudioContext context = reader_context(clock);
        return studio::wait_translation_rows(context, page_, timeout_ms);
    }
    // Reads the snapshot from disk at the moment of the call. The folder holds the last snapshot,
    // so a test that provokes two of them must read the first before it starts the second.
    Json snapshot_metadata() {
        QFile file(QDir(state_.data(QStringLiteral("diagnostics/translation_table_last"))).filePath(QStringLiteral("metadata.json")));
        // A file that cannot be opened gives a null Json, which a test can tell from a real
        // snapshot with is_object().
        if (!file.open(QIODevice::ReadOnly)) return Json();
        return Json::parse(file.readAll().toStdString());
    }
    // Does not open the page: scan_translation_rows gets the scenario as the video id and goes to
    // the page itself. The rows come back through record.rows_loaded, not as a return value, and
    // an error from the scan passes through to the caller.
    std::vector<Json> scan(const QString& scenario, Clock& clock) {
        const studio::StudioContext context = reader_context(clock);
        studio::scan_translation_rows(context, page_, scenario);
        if (record.rows_loaded.empty()) return {};
        std::vector<Json> rows;
        // The last delivery is copied, so the rows stay valid after a test resets record.
        for (const Json& row : record.rows_loaded.back().first) rows.push_back(row);
        return rows;
    }
    // The pointer goes into the vector passed in, so that vector must be a named one that outlives
    // the pointer. An absent name gives nullptr, and the first match wins.
    static const Json* row_named(const std::vector<Json>& rows, const char* name) {
        for (const Json& row : rows)
            if (row.value("name", "") == name) return &row;
        return nullptr;
    }
    // Rows matched with a catalog entry take the catalog's (Russian) name: they are found by code.
    static const Json* row_coded(const std::vector<Json>& rows, const char* code) {
        // A row counts only with row_present set, so a catalog entry of the same code that the
        // table did not show is passed over.
        for (const Json& row : rows)
            if (row.value("code", "") == code && row.value("row_present", false)) return &row;
        return nullptr;
    }
};

// The less the page says for itself, the longer the wait holds. A table that states it is empty is
// accepted after 3 samples, one that is merely without rows after 12 samples and 3 seconds, and
// drawn rows after 8 samples and 2 seconds.
TEST_F(TranslationsBrowserTest, SettlesByTheRuleEachTableStateCalls) {
    // accepted_zero marks a table accepted as settled without rows. The sample count is exact
    // because the fake clock makes the pace repeatable, while the elapsed time is only a lower
    // bound.
    struct Case {
        const char* scenario;
        bool accepted_zero;
        const char* reason;
        const char* event;
        int samples;
        long long min_elapsed_ms;
    };
    // The sample counts fit a pace of about 300 ms with the first sample at zero: 8 samples span 7
    // steps or 2100 ms, 12 span 3300 ms and 5 span 1200 ms, each at or just above its minimum.
    const Case cases[] = {
        {"tr-basic", false, nullptr, "TRANSLATION TABLE SETTLED | ", 8, 2000},
        {"tr-shadow", false, nullptr, "TRANSLATION TABLE SETTLED | ", 8, 2000},
        {"tr-empty-en", true, nullptr, "TRANSLATION TABLE SETTLED EMPTY | ", 3, 0},
        {"tr-empty-ru", true, nullptr, "TRANSLATION TABLE SETTLED EMPTY | ", 3, 0},
        {"tr-bare", true, "structural-empty-stable", "TRANSLATION TABLE SETTLED STRUCTURAL EMPTY | ", 12, 3000},
        {"tr-dubbing", true, "source-captions-generating", "TRANSLATION TABLE SETTLED SOURCE CAPTIONS PENDING | ", 5, 1200},
        // The generation display with its progress bar, shown for as long as the page lives.
        {"tr-generating", true, "source-captions-generating", "TRANSLATION TABLE SETTLED SOURCE CAPTIONS PENDING | ", 5, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The log is shared by the whole loop, so it is emptied here; otherwise the second case
        // with the same event would count two lines instead of one.
        log->clear();
        FakeClock clock;
        const Json result = settle(QString::fromLatin1(c.scenario), clock);
        EXPECT_TRUE(result["settled"].get<bool>());
        EXPECT_EQ(result["accepted_zero"].get<bool>(), c.accepted_zero);
        // The key is left out when there is no reason, not set to null, so its presence is checked
        // apart from its value.
        EXPECT_EQ(result.contains("reason"), c.reason != nullptr);
        if (c.reason) {
            EXPECT_EQ(result["reason"], c.reason);
        }
        // The null test comes first because a std::string cannot be built from a null pointer, and
        // the conversion makes this a comparison of text instead of addresses.
        const bool pending = c.reason && std::string(c.reason) == "source-captions-generating";
        EXPECT_EQ(result.contains("source_captions_pending"), pending);
        // This holds for tr-generating too: the progress bar of the caption generation must not
        // count as a busy table, or that page would never settle.
        EXPECT_EQ(result["final"]["busy"], false);
        EXPECT_EQ(static_cast<int>(result["samples"].size()), c.samples);
        EXPECT_GE(result["final"]["elapsed_ms"].get<long long>(), c.min_elapsed_ms);
        // The event texts end in their separator, so the prefix for settled rows does not also
        // match the lines for the empty kinds.
        EXPECT_EQ(log->with_prefix(QString::fromLatin1(c.event)).size(), 1);
        const Json& final_sample = result["final"];
        const bool rows = std::string(c.scenario).starts_with("tr-basic") || std::string(c.scenario) == "tr-shadow";
        // The maximum covers all samples, not just the last, so a zero here also shows that no row
        // flickered up on an empty table.
        EXPECT_EQ(result["max_observed_rows"].get<int>(), rows ? 4 : 0);
        EXPECT_EQ(final_sample["add_ready"].get<bool>(), true);
        // Only the two tr-empty tables say in words that they are empty. tr-bare and the caption
        // pages are accepted for other reasons and must leave this false.
        EXPECT_EQ(final_sample["explicit_empty"].get<bool>(), std::string(c.scenario).starts_with("tr-empty"));
    }
}

TEST_F(TranslationsBrowserTest, SampleCountsRowsCellsAndHeadersOfTheTable) {
    FakeClock clock;
    const Json result = settle(QStringLiteral("tr-basic"), clock);
    const Json& sample = result["final"];
    EXPECT_EQ(sample["row_hosts"], 4);
    EXPECT_EQ(sample["table_rows"], 4);
    EXPECT_EQ(sample["body_language_cells"], 4);
    EXPECT_EQ(sample["role_rows"], 0);
    // The header's language cell is counted apart from the body's, which is why the body count is
    // 4 and not 5 and agrees with the number of rows.
    EXPECT_EQ(sample["header_language_cells"], 1);
    EXPECT_EQ(sample["busy"], false);
    EXPECT_FALSE(sample.contains("section_text"));
    // The keys and their order are the sample's.
    QStringList keys;
    // The order is compared as well as the names. It is not alphabetical, so this also relies on
    // Json keeping keys in the order they were inserted.
    for (const auto& [key, value] : sample.items()) keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, (QStringList{"elapsed_ms", "row_hosts", "table_rows", "body_language_cells", "role_rows",
                                 "header_language_cells", "busy", "add_ready", "source_captions_pending",
                                 "source_caption_progress", "source_caption_snapshot", "explicit_empty"}));
}

TEST_F(TranslationsBrowserTest, LateRowsBehindASpinnerSettleOnceTheyHoldStill) {
    // The rows appear on the page's own timers, which run in real time. The test therefore reads
    // on the system clock and checks lower bounds, not an exact number of samples.
    SystemClock clock;
    const Json result = settle(QStringLiteral("tr-late"), clock);
    EXPECT_TRUE(result["settled"].get<bool>());
    EXPECT_FALSE(result["accepted_zero"].get<bool>());
    // Shows that the reading began while the spinner was up. Without it the test could pass on a
    // page whose rows were there from the start.
    EXPECT_TRUE(result["samples"].front()["busy"].get<bool>());
    EXPECT_EQ(result["final"]["row_hosts"], 4);
    EXPECT_GE(result["final"]["elapsed_ms"].get<long long>(), 900);
}

// Each new row changes the count, so the hold has to start again. A wait that counted from the
// first row seen could settle on a part of the table.
TEST_F(TranslationsBrowserTest, RowsDrawnASecondApartSettleOnceTheWholeTableHolds) {
    SystemClock clock;
    const Json result = settle(QStringLiteral("tr-trickle"), clock);
    EXPECT_TRUE(result["settled"].get<bool>());
    EXPECT_EQ(result["final"]["row_hosts"], 4);
    EXPECT_EQ(result["max_observed_rows"], 4);
    // The table settled only after holding its whole four rows for the hold time. The rows' own
    // timers start with the page, before the reading does, so the hold is counted from the first
    // sample that saw them all.
    std::optional<long long> whole_since;
    for (const Json& sample : result["samples"]) {
        // Only the first full sample is kept; the later ones must not move the start of the hold.
        // If four rows are first seen at 3300 ms, the final sample must come at 3300 ms plus the
        // hold time or later.
        if (!whole_since && sample["row_hosts"] == 4) whole_since = sample["elapsed_ms"].get<long long>();
    }
    // Stops the test before an empty optional is read below, and prints the whole result to show
    // which counts were seen.
    ASSERT_TRUE(whole_since) << result.dump();
    EXPECT_GE(result["final"]["elapsed_ms"].get<long long>() - *whole_since, studio::SETTLE_ROWS_HOLD_MS);
}

TEST_F(TranslationsBrowserTest, ALaterReadOfATableOfKnownRowsSettlesOnceThatCountHolds) {
    FakeClock clock;
    // One context serves all the reads here, since the remembered row counts live in its run_memo
    // under the video's id.
    const studio::StudioContext context = reader_context(clock);
    const auto read = [&](const char* scenario) {
        open(QStringLiteral("/video/%1/translations").arg(QString::fromLatin1(scenario)));
        return studio::wait_translation_rows(context, page_);
    };
    // The first read holds the rows for the whole hold time; a later one of the same table settles
    // on its second sample.
    const Json first = read("tr-basic");
    EXPECT_GE(first["final"]["elapsed_ms"].get<long long>(), studio::SETTLE_ROWS_HOLD_MS);
    EXPECT_FALSE(first.contains("known_rows"));
    // A settled read stores its count, which is what lets the next read of the same video finish
    // early.
    EXPECT_EQ(context.run_memo->table_rows.at(QStringLiteral("tr-basic")), 4);
    const Json later = read("tr-basic");
    EXPECT_TRUE(later["settled"].get<bool>());
    EXPECT_EQ(later["known_rows"], 4);
    EXPECT_EQ(later["final"]["row_hosts"], 4);
    // Two samples at the usual pace take about 300 ms, against at least 2 seconds for a first
    // read.
    EXPECT_LT(later["final"]["elapsed_ms"].get<long long>(), 700);
    EXPECT_EQ(later["samples"].size(), 2u);
    // A table that grew past the count known holds for the hold time again.
    context.run_memo->table_rows[QStringLiteral("tr-basic")] = 3;
    // The table shows 4 rows against a remembered 3. The shortcut needs the counts to agree,
    // because a table that has changed may still be drawing rows.
    const Json grown = read("tr-basic");
    EXPECT_FALSE(grown.contains("known_rows"));
    EXPECT_GE(grown["final"]["elapsed_ms"].get<long long>(), studio::SETTLE_ROWS_HOLD_MS);
    // A row this run added counts: the next read waits for one row more.
    studio::note_translation_row_added(context, page_);
    // The read above put the remembered 3 back to 4, and the added row makes it 5. Without the
    // extra one, the next read could settle on the old four rows before the new one is drawn.
    EXPECT_EQ(context.run_memo->table_rows.at(QStringLiteral("tr-basic")), 5);
}

TEST_F(TranslationsBrowserTest, RowsDrawnOverASecondApartAreReadWholeOnEveryRead) {
    SystemClock clock;
    // Made outside the loop so that the second read knows the count of the first.
    const studio::StudioContext context = reader_context(clock);
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        open(QStringLiteral("/video/tr-trickle-slow/translations"));
        const Json result = studio::wait_translation_rows(context, page_);
        EXPECT_EQ(result["final"]["row_hosts"], 4);
        // The first pass has nothing remembered and must hold for the full time; the second takes
        // the shortcut. Both must still end with all four rows, so the remembered count may
        // shorten the hold but not the wait for missing rows.
        EXPECT_EQ(result.contains("known_rows"), read == 1);
    }
}

TEST_F(TranslationsBrowserTest, ABusyTableTimesOutWithASnapshotAndTheLatestFortySamples) {
    FakeClock clock;
    // error_of gives the text of the error thrown by the call, and an empty string when nothing
    // was thrown.
    const QString error = error_of([&] { settle(QStringLiteral("tr-busy"), clock); });
    EXPECT_EQ(error, QString::fromUtf8(studio::SETTLE_TIMEOUT_MESSAGE));
    const Json metadata = snapshot_metadata();
    ASSERT_TRUE(metadata.is_object());
    EXPECT_EQ(metadata["stage"], "existing_rows_wait_timeout");
    const Json& surface = metadata["payload"]["surface"];
    EXPECT_FALSE(surface["settled"].get<bool>());
    // At about 300 ms a sample, 25 seconds give some 84 samples; the list keeps the last 40, so
    // the final one is always among them.
    EXPECT_EQ(surface["samples"].size(), 40u);
    EXPECT_TRUE(surface["final"]["busy"].get<bool>());
    // All four rows were visible the whole time. It is the busy state alone that keeps the table
    // from settling.
    EXPECT_EQ(surface["max_observed_rows"], 4);
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("TRANSLATION TABLE SETTLE TIMEOUT | ")).size(), 1);
    // Sampling ended at 25 s whatever the limit (60 s here); a limit of 10 s ends it at 10 s.
    EXPECT_LT(surface["final"]["elapsed_ms"].get<long long>(), 25000);
    EXPECT_GE(surface["final"]["elapsed_ms"].get<long long>(), 24600);
    FakeClock short_clock;
    // Called for its snapshot, which replaces the one read above; the error is caught here and its
    // text is not checked again.
    error_of([&] { settle(QStringLiteral("tr-busy"), short_clock, 10000); });
    // Copied, not bound to a reference: snapshot_metadata() returns a temporary, and a reference
    // to a part of it would dangle after this line.
    const Json short_surface = snapshot_metadata()["payload"]["surface"];
    EXPECT_LT(short_surface["final"]["elapsed_ms"].get<long long>(), 10000);
    // 33 steps of 300 ms end at 9900 ms, the last sample inside the limit. With 34 samples the cut
    // to forty does not come into play.
    EXPECT_EQ(short_surface["samples"].size(), 34u);
}

TEST_F(TranslationsBrowserTest, TableReaderTakesEachRowOnceWithItsCellsAndCodes) {
    FakeClock clock;
    open(QStringLiteral("/video/tr-basic/translations"));
    const studio::StudioContext context = reader_context(clock);
    // The reader takes the page as it stands, with no settle wait before it, so this checks the
    // parsing alone.
    const std::vector<Json> records = studio::extract_translation_table_rows(context, page_);
    ASSERT_EQ(records.size(), 4u);
    // The reader numbers rows from 0, while the scan hands them on numbered from 1.
    EXPECT_EQ(records[0]["index"], 0);
    EXPECT_EQ(records[0]["language"], "English");
    EXPECT_EQ(records[0]["language_code"], "en");
    EXPECT_EQ(records[0]["language_code_source"], "host.@data-language-code");
    EXPECT_EQ(records[0]["captions_text"], "Published Edit");
    EXPECT_TRUE(records[0]["captions_has_published_controls"].get<bool>());
    EXPECT_THAT(records[0]["row_text"].get<std::string>(), HasSubstr("Original language"));
    EXPECT_EQ(records[1]["language"], "French");
    EXPECT_EQ(records[1]["metadata_text"], "\u2014 Add");
    EXPECT_TRUE(records[1]["metadata_has_controls"].get<bool>());
    EXPECT_TRUE(records[1]["metadata_has_enabled_action"].get<bool>());
    EXPECT_TRUE(records[1]["captions_has_enabled_action"].get<bool>());
    // French has an enabled action in its captions cell but nothing published. The two flags must
    // stay apart, or a button for adding captions would be taken for captions that exist.
    EXPECT_FALSE(records[1]["captions_has_published_controls"].get<bool>());
    EXPECT_EQ(records[2]["language"], "French (Belgium)");
    EXPECT_EQ(records[3]["language_code"], "en-GB");

    // Rows without a row element, of three cells, and with an empty first cell.
    open(QStringLiteral("/video/tr-hostless/translations"));
    const std::vector<Json> hostless = studio::extract_translation_table_rows(context, page_);
    ASSERT_EQ(hostless.size(), 2u);
    EXPECT_EQ(hostless[0]["language"], "German");
    EXPECT_EQ(hostless[1]["language"], "Spanish");
    EXPECT_EQ(hostless[1]["index"], 1);
    EXPECT_EQ(hostless[1]["metadata_text"], "\u2014");
}

TEST_F(TranslationsBrowserTest, CodeCandidatesComeFromAttributesAndComponentDataByScore) {
    FakeClock clock;
    open(QStringLiteral("/video/tr-codes/translations"));
    const studio::StudioContext context = reader_context(clock);
    const std::vector<Json> records = studio::extract_translation_table_rows(context, page_);
    ASSERT_EQ(records.size(), 6u);
    // Flattens each candidate to code/source/score, so one comparison covers the values and the
    // order together.
    const auto codes = [](const Json& record) {
        std::vector<std::string> out;
        for (const Json& candidate : record["language_code_candidates"])
            out.push_back(candidate["code"].get<std::string>() + "/" + candidate["source"].get<std::string>() + "/" +
                          std::to_string(candidate["score"].get<int>()));
        return out;
    };
    // Candidates stand by falling score and the first becomes language_code: here the attribute
    // with 120 wins over component data with 115 and 100.
    EXPECT_THAT(codes(records[0]), ElementsAre("tlh/host.@test-id/120", "xx/host.__data.languageCode/115",
                                               "yy/host.__data.language.code/100"));
    EXPECT_EQ(records[0]["language_code"], "tlh");
    // en_US is taken as en-US; "english" and "e" are no codes. The name came from .language-text.
    EXPECT_EQ(records[1]["language"], "Xyzzy");
    EXPECT_THAT(codes(records[1]), ElementsAre("en-US/host.@data-language/100"));
    EXPECT_TRUE(records[2]["language_code_candidates"].empty());
    EXPECT_EQ(records[4]["language_code"], "fr");
    // pt-BR and pt-br are one code; the first after sorting stays.
    EXPECT_THAT(codes(records[5]), ElementsAre("pt-BR/host.__data.translation.targetLanguageCode/115"));
}

TEST_F(TranslationsBrowserTest, SourceLanguageComesFromTitleHeadingsExplanationOrModel) {
    FakeClock clock;
    const studio::StudioContext context = reader_context(clock);
    struct Case {
        const char* scenario;
        QStringList headings;
        const char* name;
        const char* code;
    };
    // Name and code are found separately. tr-src-model gives a code without a name, and tr-cells
    // gives neither, which must come back as empty strings and not as an error. Only
    // tr-src-headings depends on headings handed in by the caller.
    const Case cases[] = {
        {"tr-basic", {}, "English", "en"},
        {"tr-src-headings", {QStringLiteral("Video translations"), QStringLiteral("Video language: German")}, "German", "de"},
        {"tr-src-explain", {}, "German", "de"},
        {"tr-src-model", {}, "", "de"},
        {"tr-cells", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        open(QStringLiteral("/video/%1/translations").arg(QLatin1String(c.scenario)));
        const auto [name, code] = studio::source_language_identity(context, page_, c.headings);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_EQ(code, QString::fromUtf8(c.code));
    }
    // The log is not cleared between cases, so a count of one shows that only tr-src-model was
    // settled by the model's code alone.
    EXPECT_EQ(log->with_prefix(QStringLiteral("SOURCE LANGUAGE IDENTITY | display=<unknown> | registry_code=<none> | "
                                              "model_code=de | chosen=de"))
                  .size(),
              1);
}

TEST_F(TranslationsBrowserTest, ScanGivesLanguageRowsOrTheStatesErrorForEveryTable) {
    struct Case {
        const char* scenario;
        const char* error;  // a part of the error, or none
        int table_rows;     // rows read from the table
    };
    const Case cases[] = {
        {"tr-basic", nullptr, 4},
        {"tr-shadow", nullptr, 4},
        {"tr-empty-en", nullptr, 0},
        {"tr-empty-ru", nullptr, 0},
        {"tr-bare", nullptr, 0},
        {"tr-dubbing", nullptr, 0},
        {"tr-header-row", nullptr, 1},
        {"tr-hostless", nullptr, 2},
        {"tr-codes", nullptr, 6},
        {"tr-cells", nullptr, 10},
        {"tr-src-headings", nullptr, 2},
        {"tr-busy", "Таблица переводов не подтвердила", 0},
        {"tr-extra-role", "прочитал не все (3 из 4)", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Deliveries of the scenario before must not count in the checks of this one.
        record = {};
        FakeClock clock;
        const QString scenario = QString::fromLatin1(c.scenario);
        std::vector<Json> rows;
        const QString error = error_of([&] { rows = scan(scenario, clock); });
        if (c.error) {
            EXPECT_THAT(error.toStdString(), HasSubstr(c.error));
            // On an error nothing is delivered, not even the three rows that tr-extra-role did
            // yield, so the user never works on a partial list.
            EXPECT_TRUE(record.rows_loaded.empty());
            continue;
        }
        ASSERT_EQ(error, QString());
        ASSERT_EQ(record.rows_loaded.size(), 1u);
        EXPECT_EQ(record.rows_loaded[0].second, scenario);
        // Holds for tables without rows too: the language catalog then fills the list.
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]["index"], static_cast<int>(i) + 1);
            EXPECT_EQ(rows[i]["catalog_existing_count"], c.table_rows);
        }
        // Catalog languages are in the same list as the table's rows, so only the rows marked
        // present may add up to the table's count. For tr-empty-en the list is not empty, yet this
        // stays 0.
        int present = 0;
        for (const Json& row : rows) present += field_truth(row, "row_present") ? 1 : 0;
        EXPECT_EQ(present, c.table_rows);
        EXPECT_EQ(snapshot_metadata()["stage"], "existing_rows_scanned");
        EXPECT_EQ(snapshot_metadata()["payload"]["raw_row_count"], c.table_rows);
    }
}

TEST_F(TranslationsBrowserTest, ScanReadsCellStatesOriginalsAndCodeSources) {
    // A catalog file the name index finds "Fixturese" in.
    write_bytes(state_.data(QStringLiteral("studio_language_catalog.json")),
                R"({"schema_version": 1, "languages": [{"code": "fx", "name": "Fixturese"}]})");
    FakeClock clock;
    const std::vector<Json> codes = scan(QStringLiteral("tr-codes"), clock);
    ASSERT_NE(row_named(codes, "Fixturese"), nullptr);
    // code_source tells which step found the code: an attribute on the page for Qaplah, the
    // catalog file written above for Fixturese, the built-in registry for German. A name that no
    // step knows keeps an empty code and is reported in one warning.
    EXPECT_EQ((*row_named(codes, "Fixturese"))["code_source"], "studio-catalog-name");
    EXPECT_EQ((*row_named(codes, "Fixturese"))["code"], "fx");
    EXPECT_EQ((*row_named(codes, "German"))["code_source"], "localized-registry");
    EXPECT_EQ((*row_named(codes, "German"))["code"], "de");
    EXPECT_EQ((*row_named(codes, "Qaplah"))["code_source"], "host.@test-id");
    EXPECT_EQ((*row_named(codes, "Nowhere"))["code"], "");
    EXPECT_EQ((*row_named(codes, "Nowhere"))["code_source"], "unresolved");
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("UNRESOLVED STUDIO LANGUAGES | count=1 | names=[\"Nowhere\"]")).size(), 1);
    // The table is not in the shipped catalog: every row stays a table-only row and the user reads
    // that the picker's list could not be read.
    EXPECT_EQ((*row_named(codes, "German"))["catalog_source"], "table-only-legacy");
    EXPECT_THAT(record.logs.last().toStdString(), HasSubstr("Таблица языков прочитана: 6 строк."));

    record = {};
    const std::vector<Json> cells = scan(QStringLiteral("tr-cells"), clock);
    struct Expect {
        const char* code;
        bool captions;
        bool metadata;
    };
    // The two flags are independent, and the list covers all four pairs: both for de, captions
    // only for fr, metadata only for nl and neither for it.
    const Expect expected[] = {{"de", true, true},  {"fr", true, false}, {"es", true, false},
                               {"it", false, false}, {"ja", true, false}, {"ko", false, false},
                               {"nl", false, true},  {"pl", false, false}, {"ru", true, false},
                               {"sv", false, false}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.code);
        const Json* row = row_coded(cells, e.code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ((*row)["captions_exists"].get<bool>(), e.captions);
        EXPECT_EQ((*row)["metadata_exists"].get<bool>(), e.metadata);
    }

    // Reset so that the count of background calls at the end belongs to this last scan alone.
    record = {};
    const std::vector<Json> basic = scan(QStringLiteral("tr-basic"), clock);
    ASSERT_NE(row_coded(basic, "en"), nullptr);
    EXPECT_TRUE((*row_coded(basic, "en"))["is_original"].get<bool>());
    EXPECT_FALSE((*row_coded(basic, "fr"))["is_original"].get<bool>());
    // The source language is written on every row, so any single row tells what the video is
    // translated from.
    for (const Json& row : basic) EXPECT_EQ(row["source_language_code"], "en");
    const std::vector<FixtureRequest> visits = requests_of(QStringLiteral("/video/tr-basic/translations"));
    ASSERT_FALSE(visits.empty());
    // The scan opens the page itself and asks for the English interface in the address. The last
    // visit is the one checked.
    EXPECT_EQ(visits.back().query, QStringLiteral("hl=en&persist_hl=1"));
    EXPECT_EQ(record.background, 1);
}

TEST_F(TranslationsBrowserTest, EmptyTablesTakeTheCatalogAndSayWhatWasRead) {
    FakeClock clock;
    const std::vector<Json> rows = scan(QStringLiteral("tr-dubbing"), clock);
    ASSERT_GT(rows.size(), 100u);
    // Counted from the rows and compared with the message below, so the test holds when the
    // shipped catalog gains or loses languages.
    int addable = 0;
    for (const Json& row : rows) {
        EXPECT_EQ(row["catalog_source"], "add-translation-picker");
        // Languages excluded from automation are listed but cannot be added.
        EXPECT_EQ(row["available_to_add"].get<bool>(), !row["translation_excluded"].get<bool>());
        addable += row["available_to_add"].get<bool>() ? 1 : 0;
        EXPECT_TRUE(row["source_captions_pending"].get<bool>());
        EXPECT_TRUE(row["catalog_complete"].get<bool>());
    }
    // Guards the index from the end below. The order matters as well: the note on pending captions
    // comes just before the catalog summary.
    ASSERT_GE(record.logs.size(), 3);
    EXPECT_THAT(record.logs[record.logs.size() - 2].toStdString(), HasSubstr("создаёт исходные автоматические субтитры"));
    EXPECT_EQ(record.logs.last(), QStringLiteral("Каталог языков Studio прочитан: уже добавлено 0, можно добавить ещё %1, "
                                                 "всего %2.")
                                      .arg(addable)
                                      .arg(rows.size()));
}

TEST_F(TranslationsBrowserTest, MismatchKeepsReReadingForEightSecondsAndSnapshotsTheSamples) {
    FakeClock clock;
    const QString error = error_of([&] { scan(QStringLiteral("tr-extra-role"), clock); });
    EXPECT_EQ(error, QStringLiteral("Строки переводов видны в DOM, но универсальный сканер прочитал не все (3 из 4). "
                                    "Автоматизация остановлена; актуальный DOM сохранён в logs.zip/translation_table_last."));
    const Json metadata = snapshot_metadata();
    const Json& samples = metadata["payload"]["surface"]["parser_samples"];
    // The first read and one re-read every 0.35 s for 8 s.
    EXPECT_EQ(samples.size(), 24u);
    for (const Json& count : samples) EXPECT_EQ(count, 3);
    // The rows that could be read are kept in the snapshot though the scan failed, so they can be
    // compared with the saved page.
    EXPECT_EQ(metadata["payload"]["raw_rows"].size(), 3u);
    const QDir folder(state_.data(QStringLiteral("diagnostics/translation_table_last")));
    EXPECT_TRUE(folder.exists(QStringLiteral("page.png")));
    EXPECT_TRUE(folder.exists(QStringLiteral("page.html")));
    EXPECT_TRUE(folder.exists(QStringLiteral("shadow_roots.json")));
}

TEST_F(TranslationsBrowserTest, LocaleNoticeComesOncePerInterfaceLanguage) {
    FakeClock clock;
    const studio::StudioContext context = reader_context(clock);
    // ru comes twice and once more in capitals to show that a repeat is recognised whatever its
    // case.
    for (const char* path : {"/video/tr-basic/translations?lang=ru", "/video/tr-basic/translations?lang=ru",
                             "/video/tr-basic/translations?lang=en-GB", "/video/tr-basic/translations?lang=none",
                             "/video/tr-basic/translations?lang=RU"}) {
        open(QString::fromLatin1(path));
        studio::log_studio_locale(context, page_, QStringLiteral("scan_translation_rows"));
    }
    // Five visits give the user one line, for ru. Neither en-GB nor an unknown language leads to a
    // notice.
    EXPECT_EQ(record.logs, QStringList{QStringLiteral("YouTube Studio открыт на языке ru. Включён международный "
                                                      "структурный режим — менять язык аккаунта не требуется.")});
    // Languages are remembered in lower case, so RU falls together with ru, and lang=none is kept
    // as unknown.
    EXPECT_EQ(reported_locales_, (std::set<QString>{"ru", "en-gb", "unknown"}));
    const QStringList lines = log->with_prefix(QStringLiteral("STUDIO LOCALE | stage=scan_translation_rows | info="));
    // The log gets a line for each visit, repeats included; only the user's notice is held to one
    // per language.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_THAT(lines[0].toStdString(), HasSubstr("\"headings\": [\"Video translations\"]"));
}

}  // namespace
}  // namespace vorlenta::testing
