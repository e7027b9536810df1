// A picture of the language table after a scan and a live update, with every tone, an excluded row
// and the count line, in Russian and in English: saved under the build folder's test artifacts
// (language_table_ru.png, language_table_en.png) for a person to look at.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>

#include "gui/main_window/scan_fixture.h"
#include "support/test_paths.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// Stacks the count line above the table with an 8-pixel gap, on an image as wide as the wider of
// the two. It paints copies of the widgets as they look at the call, so a caller that changes the
// language must let the window catch up first.
QImage picture_of(MainWindow& window) {
    QTableWidget* table = window_widget<i18n::QTableWidget>(window, "languages_table");
    QLabel* count = window_widget<i18n::QLabel>(window, "languages_count_label");
    // The texts change length with the language, so the columns are fitted before the table is
    // grabbed.
    table->resizeColumnsToContents();
    const QPixmap table_shot = table->grab();
    const QPixmap count_shot = count->grab();
    QImage image(std::max(table_shot.width(), count_shot.width()), table_shot.height() + count_shot.height() + 8,
                 QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels. Without the fill the gap and the strip beside the
    // narrower picture would be noise, which the later colour search could take for a tone.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, count_shot);
    painter.drawPixmap(0, count_shot.height() + 8, table_shot);
    return image;
}

}  // namespace

TEST(LanguageTableScreenshot, EveryToneAnExcludedRowAndTheCountLineInRussianAndEnglish) {
    ScanFixture fixture;
    MainWindow& window = fixture.build_scan();
    window.resize(1500, 1000);
    window.show();
    window_widget<i18n::QCheckBox>(window, "show_excluded_languages_check")->setChecked(true);
    ScriptedBrowserWorker* worker = fixture.open("V");
    Json rows = Json::array({
        Json{{"code", "en"}, {"name", "English"}, {"is_original", true}},
        Json{{"code", "de"}, {"name", "German"}, {"captions_exists", true}, {"metadata_exists", true}},
        Json{{"code", "fr"}, {"name", "French"}},
        Json{{"code", "es"}, {"name", "Spanish"}, {"automation_unavailable", true}},
        Json{{"code", "ar"}, {"name", "Arabic"}, {"caption_translation_excluded", true}},
        Json{{"code", "hi"}, {"name", "Hindi"}, {"translation_excluded", true}},
        Json{{"code", "ko"}, {"name", "Korean"}, {"available_to_add", true}, {"row_present", false}},
    });
    for (Json& row : rows) row["catalog_complete"] = true;
    worker->emit_signal(&W::translation_rows_loaded, rows, QStringLiteral("V"));
    fixture.deliver(worker);
    // No scanned row is being worked on or has failed, so French supplies both tones: its title
    // side is working and its subtitle side has failed.
    window.scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_METADATA), "fr", "French", "working", "");
    window.scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_CAPTIONS), "fr", "French", "failed", "Ошибка сети");
    // Row 5 is Hindi, the excluded row, which the ticked checkbox keeps in view.
    ASSERT_FALSE(fixture.table()->isRowHidden(5));

    const QString folder = QDir(vorlenta::testing::binary_path()).filePath(QStringLiteral("test-artifacts"));
    QDir().mkpath(folder);
    for (const QString& code : {QStringLiteral("ru"), QStringLiteral("en")}) {
        window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(code));
        settle();
        const QImage image = picture_of(window);
        const QString path = QDir(folder).filePath(QStringLiteral("language_table_%1.png").arg(code));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        // Every tone's background is in the picture.
        for (const char* tone : {"success", "error", "warning", "working", "disabled"}) {
            // Both sides of the comparison are opaque: rgb() drops a colour's alpha, and a
            // Format_RGB32 image reads back with full alpha.
            const QRgb wanted = ScanController::_live_cell_colors(QString::fromLatin1(tone)).second.rgb();
            bool found = false;
            // A cell's background covers a wide area, so testing every second pixel both ways is
            // enough, at a quarter of the reads.
            for (int y = 0; y < image.height() && !found; y += 2) {
                for (int x = 0; x < image.width() && !found; x += 2) found = image.pixel(x, y) == wanted;
            }
            EXPECT_TRUE(found) << tone << " in " << code.toStdString();
        }
    }
    EXPECT_EQ(fixture.cell(2, 6), "In progress…");  // English by now
}
