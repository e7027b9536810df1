// Live status cells on a filled language table: progress records, the pending targets they clear,
// the warning for a language missing from the table, re-translation on a language switch, the tone
// colours, and the excluded rows with their count line and setting.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "core/settings/settings.h"
#include "gui/main_window/scan_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

const QString kMeta = QString::fromUtf8(PHASE_METADATA);
const QString kCaps = QString::fromUtf8(PHASE_CAPTIONS);

struct StatusCellsTest : ::testing::Test {
    ScanFixture fixture;
    MainWindow* window = nullptr;
    void SetUp() override {
        window = &fixture.build_scan();
        window_widget<i18n::QCheckBox>(*window, "show_excluded_languages_check")->setChecked(false);
    }
    // A scanned table of `rows` (each of a completely read catalog).
    void fill(const Json& rows) {
        ScriptedBrowserWorker* worker = fixture.open("V");
        Json complete = Json::array();
        for (Json row : rows) {
            row["catalog_complete"] = true;
            complete.push_back(row);
        }
        worker->emit_signal(&W::translation_rows_loaded, complete, QStringLiteral("V"));
        fixture.deliver(worker);
    }
};

}  // namespace

TEST(LiveCellColors, SixTonesAndNeutralForAnythingElse) {
    const struct {
        QString tone;
        const char* fg;
        const char* bg;
    } cases[] = {{"success", "#116b2c", "#e8f5e9"}, {"error", "#a11212", "#fdecec"},   {"warning", "#8a5a00", "#fff4d6"},
                 {"working", "#0b57a4", "#e8f1fb"}, {"disabled", "#6f6f6f", "#f0f0f0"}, {"neutral", "#202124", "#ffffff"},
                 {"Success", "#202124", "#ffffff"}, {" error", "#202124", "#ffffff"},   {"", "#202124", "#ffffff"}};
    for (const auto& c : cases) {
        const auto [fg, bg] = ScanController::_live_cell_colors(c.tone);
        EXPECT_EQ(fg, QColor(c.fg)) << c.tone.toStdString();
        EXPECT_EQ(bg, QColor(c.bg)) << c.tone.toStdString();
    }
}

TEST_F(StatusCellsTest, ProgressRecordsRedrawBothCellsAndClearPendingTargets) {
    fill(Json::array({Json{{"code", "en"}, {"name", "English"}, {"is_original", true}},
                      Json{{"code", "pt-BR"}, {"name", "Portuguese (Brazil)"}},
                      Json{{"code", "de"}, {"name", "German"}}}));
    ScanController::State& scan_state = window->scan->own_state();
    // A second target with the same language spelt otherwise goes too.
    scan_state._pending_metadata_targets.push_back(Json{{"code", "PT_br"}, {"name", "dup"}});
    ASSERT_EQ(scan_state._pending_metadata_targets.size(), 3u);
    ScanController& scan = *window->scan;

    scan._apply_live_automation_progress(kMeta, "pt-BR", "Portuguese (Brazil)", "working", "Перевожу");
    QTableWidgetItem* item = fixture.table()->item(1, 6);
    EXPECT_EQ(item->text(), "В работе…");
    EXPECT_EQ(item->toolTip(), "Перевожу");
    EXPECT_EQ(item->foreground().color(), QColor("#0b57a4"));
    EXPECT_EQ(item->background().color(), QColor("#e8f1fb"));
    EXPECT_EQ(fixture.cell(1, 5), "—");  // the subtitle cell redrawn from its own fields
    EXPECT_EQ(scan_state._pending_metadata_targets.size(), 3u);

    for (const char* status : {"failed", "stopped", "quality_blocked", "retry_pending", "unavailable"}) {
        scan._apply_live_automation_progress(kMeta, "pt-BR", "", status, "");
    }
    EXPECT_EQ(scan_state._pending_metadata_targets.size(), 3u);

    scan._apply_live_automation_progress(kMeta, "pt_br", "", "  DONE ", "ok");
    EXPECT_EQ(fixture.cell(1, 6), "Опубликовано ✓");
    EXPECT_EQ(fixture.source_of(1, 6), "Опубликовано ✓");
    EXPECT_EQ(scan_state._pending_metadata_targets, (Json::array({Json{{"code", "de"}, {"name", "German"}}})));
    EXPECT_EQ(scan_state._pending_caption_targets.size(), 2u);  // untouched
    EXPECT_TRUE(scan_state.translation_rows[1].value("metadata_exists", false));

    scan._apply_live_automation_progress(kCaps, "de", "German", "already", "");
    EXPECT_EQ(scan_state._pending_caption_targets, (Json::array({Json{{"code", "pt-BR"}, {"name", "Portuguese (Brazil)"}}})));

    // The source row shows the run's cell, its stored state stays.
    scan._apply_live_automation_progress(kCaps, "en", "English", "done", "");
    EXPECT_EQ(fixture.cell(0, 5), "Опубликовано ✓");
    EXPECT_FALSE(scan_state.translation_rows[0].contains("captions_exists"));
}

TEST_F(StatusCellsTest, ALanguageMissingFromTheTableOnlyWarns) {
    fill(Json::array({Json{{"code", "de"}, {"name", "German"}}}));
    const Json rows_before = window->scan->own_state().translation_rows;
    const Json pending_before = window->scan->own_state()._pending_metadata_targets;
    window->scan->_apply_live_automation_progress(kMeta, "xx", "Nowhere", "done", "");
    EXPECT_EQ(fixture.log_lines().last(), "Не удалось локально обновить строку Nowhere (xx): язык отсутствует в таблице.");
    EXPECT_EQ(window->scan->own_state().translation_rows, rows_before);
    EXPECT_EQ(window->scan->own_state()._pending_metadata_targets, pending_before);
}

TEST_F(StatusCellsTest, TheRowLookupFollowsRowsChangedAfterItsKeysWereMade) {
    fill(Json::array({Json{{"code", "de"}, {"name", "German"}}, Json{{"code", "fr"}, {"name", "French"}}}));
    window->scan->_apply_live_automation_progress(kMeta, "de", "German", "working", "");  // the keys are made
    Json& rows = window->scan->own_state().translation_rows;
    // The same number of rows in another order, then a language the keys have never seen.
    std::swap(rows[0], rows[1]);
    window->scan->_apply_live_automation_progress(kMeta, "FR", "", "failed", "m");
    EXPECT_EQ(rows[0].value("metadata_runtime_status", ""), "failed");
    rows[1]["code"] = "ja";
    rows[1]["name"] = "Japanese";
    window->scan->_apply_live_automation_progress(kMeta, "ja", "", "working", "");
    EXPECT_EQ(rows[1].value("metadata_runtime_status", ""), "working");
    window->scan->_apply_live_automation_progress(kMeta, "de", "German", "done", "");
    EXPECT_EQ(fixture.log_lines().last(), "Не удалось локально обновить строку German (de): язык отсутствует в таблице.");
}

TEST_F(StatusCellsTest, RenderingMakesAMissingItemOnceAndIgnoresOutOfRange) {
    fill(Json::array({Json{{"code", "de"}, {"name", "German"}}}));
    delete fixture.table()->takeItem(0, 5);
    ScanController& scan = *window->scan;
    QTableWidgetItem* made = scan._render_live_phase_cell(0, kCaps);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(scan._render_live_phase_cell(0, kCaps), made);
    EXPECT_EQ(scan._render_live_phase_cell(1, kCaps), nullptr);
    EXPECT_EQ(scan._render_live_phase_cell(-1, kMeta), nullptr);
}

TEST_F(StatusCellsTest, ALanguageSwitchRetranslatesTheStatusCells) {
    fill(Json::array({Json{{"code", "en"}, {"name", "English"}, {"is_original", true}}, Json{{"code", "de"}, {"name", "German"}}}));
    // A cell written without its source adopts its shown text.
    fixture.table()->item(1, 6)->setData(STATUS_SOURCE_ROLE, QVariant());
    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("en")));
    settle();
    EXPECT_EQ(fixture.cell(0, 5), i18n::tr_for("Исходный язык", "en"));
    EXPECT_NE(fixture.cell(0, 5), "Исходный язык");
    EXPECT_EQ(fixture.source_of(0, 5), "Исходный язык");
    EXPECT_EQ(fixture.source_of(1, 6), "—");
    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("ru")));
    settle();
    EXPECT_EQ(fixture.cell(0, 5), "Исходный язык");
}

TEST_F(StatusCellsTest, ExcludedRowsFollowTheBoxAndTheSetting) {
    Json rows = Json::array();
    for (int i = 0; i < 40; ++i) {
        Json row{{"code", "x" + std::string(1, char('a' + i % 26)) + std::to_string(i)}, {"name", "L" + std::to_string(i)}};
        if (i < 3) row["translation_excluded"] = true;
        rows.push_back(row);
    }
    fill(rows);
    QTableWidget* table = fixture.table();
    EXPECT_TRUE(table->isRowHidden(0) && table->isRowHidden(2));
    EXPECT_FALSE(table->isRowHidden(3));
    window_widget<i18n::QCheckBox>(*window, "show_excluded_languages_check")->setChecked(true);
    EXPECT_FALSE(table->isRowHidden(0));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "languages_count_label")->text(), "Список языков: показано 40 из 40. Статусы обновляются прямо во время работы.");
    EXPECT_EQ(window->settings->get("show_excluded_languages"), Json(true));
    window_widget<i18n::QCheckBox>(*window, "show_excluded_languages_check")->setChecked(false);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "languages_count_label")->text(), "Список языков: показано 37 из 40. Статусы обновляются прямо во время работы.");

    // In queue mode only the setting changes.
    window->scan->own_state()._language_table_mode = "queue";
    window_widget<i18n::QCheckBox>(*window, "show_excluded_languages_check")->setChecked(true);
    EXPECT_TRUE(table->isRowHidden(0));
    EXPECT_EQ(window->settings->get("show_excluded_languages"), Json(true));

    window->scan->own_state()._language_table_mode = "video";
    window->scan->own_state().translation_rows = Json::array();
    window->scan->_apply_excluded_languages_visibility();
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "languages_count_label")->text(), "Список языков: показано 0 из 0. Статусы обновляются прямо во время работы.");
}
