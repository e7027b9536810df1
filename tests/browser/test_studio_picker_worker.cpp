// The translations scan behind the browser worker's dispatcher with the picker's full forms: the
// live Add-translation picker is read, its complete catalog saved as the verified catalog, and the
// picker closed again.

#include <QFile>

#include <gtest/gtest.h>

#include "core/studio/picker/picker_page_services.h"
#include "core/studio/page_readers/studio_page_readers.h"
#include "tests/support/qt_printers.h"
#include "tests/support/browser_worker_rig.h"
#include "tests/support/studio_fixture_picker.h"

namespace vorlenta::testing {
namespace {

TEST(StudioPickerInTheWorker, TheLanguageScanReadsTheLivePickerAndSavesItsCatalog) {
    WorkerRig rig;
    rig.options.handlers.page_readers = studio::make_studio_page_readers(studio::make_picker_page_services());
    browser::BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();

    worker.submit(QStringLiteral("scan_translation_rows"), Json("pk-77"));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("translation_rows_loaded"), 1, 120000))
        << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    const SignalRecord rows = rig.recorder.named(QStringLiteral("translation_rows_loaded")).front();
    int present = 0;
    int addable = 0;
    for (const Json& row : rows.value) {
        present += row.value("row_present", false) ? 1 : 0;
        addable += row.value("available_to_add", false) ? 1 : 0;
    }
    EXPECT_EQ(present, 2) << rows.value.at(0).dump() << rows.value.at(1).dump();
    EXPECT_GE(addable, 200);
    QFile cache(QDir(rig.state_root()).filePath(QStringLiteral("data/studio_language_catalog.json")));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(parse_json_utf8(cache.readAll().toStdString()).at("languages").size(),
              static_cast<std::size_t>(PICKER_FIXTURE_LANGUAGES - 1));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);
}

TEST(StudioPickerInTheWorker, RowsDrawnSecondsApartAreReadAgainUntilTheTableHoldsWhatThePickerShowsAdded) {
    WorkerRig rig;
    rig.options.handlers.page_readers = studio::make_studio_page_readers(studio::make_picker_page_services());
    browser::BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    struct Case {
        const char* added;
        const char* rowgap_ms;
        const char* video;
        QStringList present;  // in the order handed on; sorted when `sorted`
        bool sorted;
    };
    const Case cases[] = {
        // English, German and French, 2.5 s apart: the settle wait's hold passes after the first row.
        {R"(["fr"])", "2500", "pk-78", {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")}, false},
        // Five rows 7.5 s apart: the re-read's time starts over with every row that comes, so the
        // scan reads all five on the same page, as a run's own re-read does.
        {R"(["fr","it","ja"])", "7500", "pk-60",
         {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ja")}, true},
    };
    int scans = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowgap_ms);
        rig.site().server().set_state(QStringLiteral("pk_added"), QString::fromLatin1(c.added));
        rig.site().server().set_state(QStringLiteral("pk_rowgap"), QString::fromLatin1(c.rowgap_ms));
        worker.submit(QStringLiteral("scan_translation_rows"), Json(c.video));
        ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("translation_rows_loaded"), ++scans, 180000))
            << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
        const SignalRecord rows = rig.recorder.named(QStringLiteral("translation_rows_loaded")).back();
        QStringList present;
        for (const Json& row : rows.value) {
            if (row.value("row_present", false)) present.append(from_utf8(row.value("code", std::string())));
            EXPECT_TRUE(row.value("table_complete", false));
            EXPECT_TRUE(row.value("catalog_complete", false));
        }
        if (c.sorted) present.sort();
        EXPECT_EQ(present, c.present) << rig.recorder.texts(QStringLiteral("log")).join(u'\n').toStdString();
    }
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);

    // Rows a minute apart: the table still lacks them when the re-reads end, and says so.
    rig.site().server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["fr"])"));
    rig.site().server().set_state(QStringLiteral("pk_rowgap"), QStringLiteral("60000"));
    worker.submit(QStringLiteral("scan_translation_rows"), Json("pk-79"));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("translation_rows_loaded"), ++scans, 120000))
        << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    const SignalRecord partial = rig.recorder.named(QStringLiteral("translation_rows_loaded")).back();
    int partial_present = 0;
    for (const Json& row : partial.value) {
        partial_present += row.value("row_present", false) ? 1 : 0;
        EXPECT_FALSE(row.value("table_complete", true));
        EXPECT_FALSE(row.value("catalog_complete", true));
    }
    EXPECT_EQ(partial_present, 1);
    const auto told = [&] {
        return rig.recorder.texts(QStringLiteral("log")).filter(QStringLiteral("Таблица языков прочитана не полностью: в ней 1 строк")).size() == 1;
    };
    EXPECT_TRUE(rig.wait_until(told)) << rig.recorder.texts(QStringLiteral("log")).join(u'\n').toStdString();
}

}  // namespace
}  // namespace vorlenta::testing
