// The opened video's details, the scan request and the language table filled from a scan, on the
// real window with a scripted worker: stale replies, cells, check boxes, colours, published fields,
// texts, settings and the batch hand-off.

#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>

#include "core/base/state_files.h"
#include "core/browser/browser_worker.h"
#include "core/i18n/i18n.h"
#include "core/languages/language_exclusions.h"
#include "core/runs/automation_state.h"
#include "core/runs/language_selection.h"
#include "core/runs/not_reached.h"
#include "core/settings/settings.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/scan_fixture.h"
#include "support/faulty_file_ops.h"
#include "support/locale_fixture.h"
#include "support/log_capture.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// The fixture owns the window and `window` only borrows it, so a test that builds another window
// must assign the pointer again before using it.
struct LanguageScanTest : ::testing::Test {
    ScanFixture fixture;
    MainWindow* window = nullptr;
    void SetUp() override { window = &fixture.build_scan(); }

    // The id travels beside the rows, so a test can deliver a reply about a video other than the
    // open one. Delivery has to be finished on return, because callers read the window's state on
    // the next line.
    void rows_arrive(ScriptedBrowserWorker* worker, const Json& rows, const QString& id) {
        worker->emit_signal(&W::translation_rows_loaded, rows, id);
        fixture.deliver(worker);
    }
};

// Takes the row by value, so a literal can be passed straight in, and overwrites any
// `catalog_complete` the row already had. The scan's log line reports this as
// catalog_complete=True.
Json complete(Json row) {
    row["catalog_complete"] = true;
    return row;
}

// Every cell of the table as its roles and flags, a hidden row's flags marked.
std::vector<std::pair<QList<QVariant>, int>> table_cells(const QTableWidget& table) {
    // The cells are flattened row by row. With the same columns, tables of different row counts
    // give vectors of different length, so they never compare equal.
    std::vector<std::pair<QList<QVariant>, int>> out;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            QList<QVariant> roles;
            // Qt::UserRole is 256, so roles 0 to 320 are read, both ends included. Data kept under
            // a higher role would escape the comparison. A missing item leaves the list empty.
            for (int role = 0; item && role <= Qt::UserRole + 64; ++role) roles << item->data(role);
            // Bit 30 lies far above the Qt item flags, so the hidden mark cannot be mistaken for
            // one. A missing item gives -1 whether or not its row is hidden.
            out.emplace_back(roles, item ? int(item->flags()) | (table.isRowHidden(r) ? 1 << 30 : 0) : -1);
        }
    }
    return out;
}

}  // namespace

TEST_F(LanguageScanTest, DetailsAndPageReadyOfTheOpenedVideoOnly) {
    ScriptedBrowserWorker* worker = fixture.open("B", "List B");
    // Taken after the open, so whatever opening the video logged is part of the baseline and only
    // lines caused by the stale replies would show as a difference.
    const QStringList log_before = fixture.log_lines();
    // Replies about video A, or that are no details at all, change nothing.
    worker->emit_signal(&W::video_details_loaded, Json{{"video_id", "A"}, {"title", "Title A"}});
    // An array holding the right id is still not a details object. The next reply is an object but
    // lacks `video_id`, so it cannot be matched to B either.
    worker->emit_signal(&W::video_details_loaded, Json::array({"B"}));
    worker->emit_signal(&W::video_details_loaded, Json{{"title", "No id"}});
    worker->emit_signal(&W::video_page_ready, QStringLiteral("A"));
    fixture.deliver(worker);
    // The title from the list and the first busy text both stand, and no scan was requested: A's
    // page-ready signal must not start step 2 for B.
    EXPECT_EQ(window->session->own_state().current_video_title, "List B");
    EXPECT_EQ(window->shell->own_state()._busy_message, "Открываю видео…");
    EXPECT_EQ(fixture.log_lines(), log_before);
    EXPECT_FALSE(fixture.commands().contains("scan_translation_rows"));

    worker->emit_signal(&W::video_details_loaded,
                        Json{{"video_id", "B"}, {"title", " \n Титул Б \t"}, {"description", "  Опис 😀 "}});
    // Sent twice on purpose; the count at the end of the test expects one scan request for each.
    worker->emit_signal(&W::video_page_ready, QStringLiteral("B"));
    worker->emit_signal(&W::video_page_ready, QStringLiteral("B"));
    fixture.deliver(worker);
    // Line breaks and tabs around the title are trimmed along with the spaces, while the space
    // inside it stays.
    EXPECT_EQ(window->session->own_state().current_video_title, "Титул Б");
    EXPECT_EQ(window->scan->own_state().current_video_description, "Опис 😀");
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "original_title_label")->text(), "Оригинальное название: Титул Б");
    // Lengths are counted after trimming and in code points: "Титул Б" is 7, and "Опис 😀" is 4 + 1
    // + 1 = 6, although the emoji takes two UTF-16 units and QString::size() would give 7.
    EXPECT_TRUE(fixture.log_lines().contains("Сведения прочитаны из DOM: title=7, description=6 символов."));
    EXPECT_EQ(window->shell->own_state()._busy_message, "Загружаю данные выбранного видео — шаг 2 из 2…");
    EXPECT_EQ(window->shell->own_state()._busy_scope, "video-data");
    int scans = 0;
    for (const auto& call : worker->calls()) {
        if (call.command != "scan_translation_rows") continue;
        ++scans;
        EXPECT_EQ(call.payload, Json("B"));  // the bare id
    }
    // Both come from B's two signals, as the earlier check found no scan after A's. A change that
    // merges repeated page-ready signals has to change this number.
    EXPECT_EQ(scans, 2);
}

// A title of blanks counts as no title, so the one known from the video list is kept. The second
// pass has no list title either and reaches the placeholder.
TEST_F(LanguageScanTest, EmptyPageTitleKeepsTheListTitle) {
    for (const QString& list_title : {QStringLiteral("Из списка"), QString()}) {
        ScriptedBrowserWorker* worker = fixture.open("V", list_title);
        worker->emit_signal(&W::video_details_loaded, Json{{"video_id", "V"}, {"title", "  "}});
        fixture.deliver(worker);
        EXPECT_EQ(window->session->own_state().current_video_title, list_title);
        // The placeholder exists only in the label. The state keeps the empty string, as the check
        // before this one shows.
        EXPECT_EQ(window_widget<i18n::QLabel>(*window, "original_title_label")->text(),
                  "Оригинальное название: " + (list_title.isEmpty() ? QStringLiteral("не удалось прочитать") : list_title));
        // The logged length is that of the title finally kept, not of the page's blanks: 9 for "Из
        // списка" and 0 for the empty one, where the placeholder is not counted. QString::size()
        // suffices here because Cyrillic letters take one UTF-16 unit each.
        EXPECT_EQ(fixture.log_lines().last(),
                  QStringLiteral("Сведения прочитаны из DOM: title=%1, description=0 символов.").arg(list_title.size()));
    }
}

TEST_F(LanguageScanTest, RowsOfAnotherVideoChangeNothing) {
    ScriptedBrowserWorker* worker = fixture.open("B");
    rows_arrive(worker, Json::array({complete({{"code", "de"}})}), "A");
    // B's own reply is still awaited, so a stale one must not end the loading state or release the
    // busy window.
    EXPECT_TRUE(window->scan->own_state().scan_loading);
    EXPECT_TRUE(window->shell->own_state().ui_busy);
    EXPECT_EQ(fixture.table()->rowCount(), 0);
    // The last video is remembered only from an accepted scan;
    // PublishedFieldsTextsSettingsAndFollowUp checks the opposite case.
    EXPECT_FALSE(window->settings->get("last_video_id").is_string());
}

TEST_F(LanguageScanTest, TheTableFromRowFixtures) {
    window_widget<i18n::QCheckBox>(*window, "show_excluded_languages_check")->setChecked(false);
    ScriptedBrowserWorker* worker = fixture.open("V");
    // Nearly every row carries a different state, and the checks below address them by position: 0
    // is English, 2 the excluded Hindi, 3 Arabic with subtitles excluded, 8 the row without a
    // code. Inserting a row shifts all of those indices.
    const Json rows = Json::array({
        complete({{"code", "en"}, {"name", "English"}, {"is_original", true}}),
        complete({{"code", "de"}, {"name", "German"}, {"captions_exists", true}}),
        complete({{"code", "hi"}, {"name", "Hindi"}, {"translation_excluded", true}, {"translation_exclusion_reason", "  "}}),
        complete({{"code", "ar"}, {"name", "Arabic"}, {"caption_translation_excluded", true}}),
        complete({{"code", "nl"}, {"name", "Dutch"}, {"automation_unavailable", true}, {"captions_exists", true}}),
        complete({{"code", "it"}, {"name", "Italian"}, {"catalog_conflict", "missing"}}),
        complete({{"code", "ko"}, {"name", "Korean"}, {"available_to_add", true}, {"row_present", false}}),
        complete({{"code", "ja"}, {"name", "Japanese"}, {"metadata_status_unknown", true}}),
        complete({{"code", ""}, {"name", "Zzyzxian"}}),
    });
    rows_arrive(worker, rows, "V");
    QTableWidget* table = fixture.table();
    ASSERT_EQ(table->rowCount(), 9);
    // The excluded row shows a dash and uses up no number, so Arabic in row 3 is numbered 3 rather
    // than 4, and the ninth row ends at 8.
    const QStringList numbers{"1", "2", "—", "3", "4", "5", "6", "7", "8"};
    for (int r = 0; r < 9; ++r) EXPECT_EQ(fixture.cell(r, 0), numbers[r]) << r;
    EXPECT_EQ(fixture.cell(8, 2), "?");
    EXPECT_EQ(fixture.cell(1, 2), "de");
    // Statuses with their source under the role.
    EXPECT_EQ(fixture.cell(0, 5), "Исходный язык");
    // Column 5 holds the subtitles status and column 6 the titles status; the check boxes follow
    // the same order in columns 3 and 4.
    EXPECT_EQ(fixture.cell(1, 5), "Готово ✓");
    EXPECT_EQ(fixture.source_of(1, 5), "Готово ✓");
    EXPECT_EQ(fixture.cell(2, 6), "Исключён: нестабильно в YouTube Studio");
    EXPECT_EQ(table->item(2, 6)->toolTip(), "");  // a present but blank reason
    // The same blank reason is treated differently by cell: the name cell falls back to the stock
    // explanation, while the status cell's tooltip stays empty.
    EXPECT_EQ(table->item(2, 1)->toolTip(), QString::fromUtf8(EXCLUSION_REASON_RU));
    // `caption_translation_excluded` closes the subtitles side only, which is why column 4 of this
    // row can still be ticked further down.
    EXPECT_EQ(fixture.cell(3, 5), "Исключён: нестабильно в YouTube Studio");
    // Dutch is marked unavailable but already has subtitles. The existing track wins in column 5,
    // and only the titles side reads as unavailable.
    EXPECT_EQ(fixture.cell(4, 5), "Готово ✓");
    EXPECT_EQ(fixture.cell(4, 6), "Недоступно: язык отсутствует в текущем каталоге Studio");
    EXPECT_EQ(fixture.cell(6, 5), "Можно добавить и перевести");
    EXPECT_EQ(fixture.cell(7, 6), "Ожидание: статус временно скрыт YouTube");
    // Colours: the excluded row grey in columns 0 to 4, its status cells by their tone.
    EXPECT_EQ(table->item(2, 0)->foreground().color(), QColor("#777777"));
    EXPECT_EQ(table->item(2, 4)->background().color(), QColor("#f2f2f2"));
    EXPECT_EQ(table->item(2, 5)->background().color(), QColor("#f0f0f0"));
    EXPECT_EQ(table->item(1, 5)->foreground().color(), QColor("#116b2c"));
    EXPECT_EQ(table->item(4, 6)->background().color(), QColor("#fff4d6"));
    // Check boxes: changeable only with a code, not excluded, not original; subtitles also not caption-excluded.
    const auto changeable = [table](int r, int c) { return bool(table->item(r, c)->flags() & Qt::ItemIsUserCheckable); };
    EXPECT_FALSE(changeable(0, 3) || changeable(0, 4));
    EXPECT_TRUE(changeable(1, 3) && changeable(1, 4));
    EXPECT_FALSE(changeable(2, 3) || changeable(2, 4));
    EXPECT_FALSE(changeable(3, 3));
    EXPECT_TRUE(changeable(3, 4));
    // Without a code there is nothing to store a choice under, so neither box of this row may be
    // changed.
    EXPECT_FALSE(changeable(8, 3) || changeable(8, 4));
    EXPECT_EQ(table->item(1, 3)->checkState(), Qt::Checked);  // the default rule: every language
    EXPECT_EQ(table->item(3, 3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->item(3, 3)->toolTip(), "Перевод недоступен для этого столбца в YouTube Studio");
    EXPECT_EQ(table->item(1, 3)->textAlignment(), int(Qt::AlignCenter));
    // The excluded row hidden while the box is clear.
    EXPECT_TRUE(table->isRowHidden(2));
    EXPECT_FALSE(table->isRowHidden(1));
    EXPECT_FALSE(window->scan->own_state()._language_table_populating);
    EXPECT_EQ(window->scan->own_state()._language_table_mode, "video");
    // The table's counts follow the scanned rows.
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "language_table_summary")->text(), "Выбрано: субт. 4/4 · назв. 5/5");
    // The header box is fully checked although the excluded rows are unticked: it follows the 4 of
    // 4 that can be chosen, not every row of the table.
    EXPECT_EQ(window_widget<i18n::QCheckBox>(*window, "table_captions_all")->checkState(), Qt::Checked);
}

// A rescan keeps the cells already in the table and rewrites them: what it shows must be what a fill of
// an empty table shows, down to every role and flag, whatever the cells showed before (another
// language, an excluded row, a live status, the queue list).
TEST_F(LanguageScanTest, ARescanOverAFilledTableShowsWhatAFreshFillShows) {
    window_widget<i18n::QCheckBox>(*window, "show_excluded_languages_check")->setChecked(false);
    ScriptedBrowserWorker* worker = fixture.open("V");
    const Json first = Json::array({
        complete({{"code", "en"}, {"name", "English"}, {"is_original", true}}),
        complete({{"code", "de"}, {"name", "German"}, {"captions_exists", true}}),
        complete({{"code", "hi"}, {"name", "Hindi"}, {"translation_excluded", true}}),
        complete({{"code", "ar"}, {"name", "Arabic"}, {"caption_translation_excluded", true}}),
        complete({{"code", "nl"}, {"name", "Dutch"}, {"automation_unavailable", true}}),
        complete({{"code", "ko"}, {"name", "Korean"}, {"available_to_add", true}, {"row_present", false}}),
        complete({{"code", "fr"}, {"name", "French"}}),
    });
    // The same languages in another order and other states, one fewer and then one more row.
    const Json fewer = Json::array({
        complete({{"code", "hi"}, {"name", "Hindi"}}),
        complete({{"code", "de"}, {"name", "German"}, {"translation_excluded", true}, {"translation_exclusion_reason", "  "}}),
        complete({{"code", "fr"}, {"name", "French"}, {"is_original", true}}),
        complete({{"code", "en"}, {"name", "English"}, {"metadata_exists", true}}),
        complete({{"code", "ko"}, {"name", "Korean"}, {"metadata_status_unknown", true}}),
        complete({{"code", ""}, {"name", "Zzyzxian"}}),
    });
    // The first scan has 7 rows, `fewer` has 6 and `more` has 8, so the kept table both shrinks
    // and grows under a rescan.
    Json more = fewer;
    more.push_back(complete({{"code", "ar"}, {"name", "Arabic"}, {"captions_exists", true}}));
    more.push_back(complete({{"code", "nl"}, {"name", "Dutch"}}));

    // Looks the table up at each call and copies its values, so a snapshot stays valid after the
    // rows it came from are removed.
    const auto cells = [this] { return table_cells(*fixture.table()); };
    for (const Json& second : {fewer, more}) {
        SCOPED_TRACE(second.size());
        // Refills the table with the first scan on every pass; otherwise the second pass would
        // start from cells that already show the target rows.
        rows_arrive(worker, first, "V");
        // Live statuses colour cells and set texts outside a fill. They are applied between the
        // two scans so the rescan has such leftovers to overwrite.
        window->scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_METADATA), "fr", "French", "working", "m");
        window->scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_CAPTIONS), "de", "German", "failed", "квота");
        rows_arrive(worker, second, "V");
        const auto kept = cells();
        // A rescan merges run statuses from the rows shown before it, so the resulting rows are
        // kept too, to be compared with those of the second fill.
        const Json kept_rows = window->scan->own_state().translation_rows;
        // Removing the rows deletes their items, so the next fill has to create each cell anew.
        // The scanned rows in the controller's state are not touched by this.
        fixture.table()->setRowCount(0);
        rows_arrive(worker, second, "V");
        // Comparing cells means something only if both fills rendered the same data. A difference
        // in the merged rows would otherwise show up as a puzzling difference in the cells.
        ASSERT_EQ(window->scan->own_state().translation_rows, kept_rows);
        EXPECT_EQ(kept, cells());
    }
    // The queue list's cells under a video's scan.
    window->scan->own_state().translation_rows = Json::array();
    window->scan->render_queue_language_table(0);
    // Guards the comparison: with an empty queue list the rescan would itself be a fresh fill and
    // the check would pass without testing anything.
    ASSERT_GT(fixture.table()->rowCount(), 0);
    rows_arrive(worker, fewer, "V");
    const auto over_queue = cells();
    fixture.table()->setRowCount(0);
    rows_arrive(worker, fewer, "V");
    EXPECT_EQ(over_queue, cells());
}

// A rescan of the very same rows leaves the cells its last fill wrote alone; whatever changed a cell
// since, or what the cells depend on besides the rows, is put back as a fresh fill shows it.
TEST_F(LanguageScanTest, ARescanOfTheSameRowsRestoresWhatChangedSince) {
    ScriptedBrowserWorker* worker = fixture.open("V");
    const Json rows = Json::array({
        complete({{"code", "en"}, {"name", "English"}, {"is_original", true}}),
        complete({{"code", "de"}, {"name", "German"}, {"captions_exists", true}}),
        complete({{"code", "fr"}, {"name", "French"}}),
        complete({{"code", "hi"}, {"name", "Hindi"}, {"translation_excluded", true}}),
    });
    QTableWidget* table = fixture.table();
    const auto cells = [table] { return table_cells(*table); };
    // Works on the same table as the rescan under test, so it destroys that result; take the
    // snapshot to compare before calling it.
    const auto fresh_fill = [&] {
        table->setRowCount(0);
        rows_arrive(worker, rows, "V");
        return cells();
    };
    const QString by_phase = QString::fromLatin1(selection::SETTING_SELECTION_BY_PHASE);
    // Under these rules German is ticked for titles and French is not, while subtitles stay ticked
    // for every language that allows them.
    const Json only_german = Json{{"metadata", {{"mode", "only"}, {"codes", {"de"}}}}, {"subtitles", {{"mode", "all"}, {"codes", Json::array()}}}};
    // The order matters. Settings and interface language outlast their pass, so each "back" entry
    // has to follow the change it undoes, and the passes between would otherwise run under the
    // altered state.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"nothing", [] {}},
        {"a name cell's text", [&] { table->item(2, 1)->setText(QStringLiteral("Changed")); }},
        {"a status cell's colour", [&] { table->item(2, 5)->setBackground(QColor(Qt::red)); }},
        {"a tick by the model", [&] { table->model()->setData(table->model()->index(2, 4), Qt::Unchecked, Qt::CheckStateRole); }},
        {"a check cell's flags", [&] { table->item(2, 3)->setFlags(Qt::ItemIsSelectable); }},
        {"a cell replaced", [&] { table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("9"))); }},
        {"a live status",
         [&] { window->scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_CAPTIONS), "fr", "French", "working", "m"); }},
        {"the phase rules", [&] { window->settings->set(by_phase, only_german); }},
        {"the rules back", [&] { window->settings->set(by_phase, Json(nullptr)); }},
        {"the interface language", [&] { i18n::set_language(QStringLiteral("en")); }},
        {"the interface language back", [&] { i18n::set_language(QStringLiteral("ru")); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Brings the cells level with the rows first, under whatever settings the previous passes
        // left, so the coming change is the only thing out of step.
        rows_arrive(worker, rows, "V");
        change();
        rows_arrive(worker, rows, "V");
        // Copied before the comparison, since fresh_fill() empties this very table while the
        // second argument is evaluated.
        const auto rescanned = cells();
        EXPECT_EQ(rescanned, fresh_fill());
    }
    // The rules reach the ticks through the rescan, not only through a fresh fill.
    window->settings->set(by_phase, only_german);
    rows_arrive(worker, rows, "V");
    // Row 1 is German and row 2 is French, so the titles column now splits the two. A rescan that
    // skipped unchanged rows without looking at the rules would leave French ticked.
    EXPECT_EQ(table->item(1, 4)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(2, 4)->checkState(), Qt::Unchecked);
    // With both selection settings null, the default applies again and every language that allows
    // it is ticked.
    window->settings->set(by_phase, Json(nullptr));
    window->settings->set(QString::fromLatin1(selection::SETTING_SELECTION), Json(nullptr));
    rows_arrive(worker, rows, "V");
    EXPECT_EQ(table->item(2, 4)->checkState(), Qt::Checked);
}

TEST_F(LanguageScanTest, PublishedFieldsTextsSettingsAndFollowUp) {
    ScriptedBrowserWorker* worker = fixture.open("V");
    const Json rows = Json::array({complete({{"code", "en"}, {"name", "English"}, {"is_original", true}}),
                                   complete({{"code", "de"}, {"name", "German"}}),
                                   complete({{"code", "fr"}, {"name", "French"}, {"metadata_exists", true}})});
    rows_arrive(worker, rows, "V");
    const ScanController::State& scan_state = window->scan->own_state();
    EXPECT_FALSE(scan_state.scan_loading);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_TRUE(window->session->widgets().open_video_button->isEnabled());
    EXPECT_EQ(window->session->widgets().open_video_button->text(), "Открыть сведения и загрузить данные");
    // Taken from the code of the row marked `is_original`.
    EXPECT_EQ(scan_state.current_source_language, "en");
    EXPECT_TRUE(scan_state._translation_scan_safe);
    EXPECT_FALSE(scan_state._source_captions_pending);
    // Neither German nor French has `captions_exists`, so both await subtitles. English is the
    // source and is never its own target.
    EXPECT_EQ(scan_state._pending_caption_targets, (Json::array({Json{{"code", "de"}, {"name", "German"}}, Json{{"code", "fr"}, {"name", "French"}}})));
    // French already has `metadata_exists`, which leaves German alone. The count in the label
    // below and metadata_missing=1 in the log come to the same number.
    EXPECT_EQ(scan_state._pending_metadata_targets, (Json::array({Json{{"code", "de"}, {"name", "German"}}})));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "languages_count_label")->text(),
              "Список языков: показано 3 из 3. К локализации метаданных: 1. Статусы обновляются прямо во время работы.");
    // Three languages count as already added because the original is included, unlike in the
    // target lists above.
    EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "summary_label")->text().startsWith("Уже добавлено языков: 3; "));
    EXPECT_EQ(window->settings->get("last_video_id"), Json("V"));
    EXPECT_EQ(window->settings->get("last_translation_row_count"), Json(3));
    // The figures follow from the three rows: captions_missing=2 is German and French,
    // metadata_missing=1 is German, and metadata_ready=1 is French.
    EXPECT_EQ(fixture.log_lines().last(),
              "Сканирование завершено: total=3, existing=3, addable=0, excluded=0, catalog_complete=True, captions_missing=2, "
              "metadata_missing=1 (direct=1, deferred=0), metadata_ready=1, source_language=en.");
    // Outside a batch an accepted scan brings the language tab forward; the batch test below
    // relies on this contrast.
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 1);
    EXPECT_TRUE(fixture.routing->calls.contains("_refresh_translation_action_buttons"));
    EXPECT_TRUE(fixture.routing->calls.contains("_refresh_translation_provider_ui"));  // through the SRT line
}

// A good scan comes first, so the empty table and target list prove that old data was cleared and
// not merely that none ever arrived.
TEST_F(LanguageScanTest, NotAListIsAnEmptyUnsafeScan) {
    ScriptedBrowserWorker* worker = fixture.open("V");
    rows_arrive(worker, Json::array({complete({{"code", "de"}})}), "V");
    rows_arrive(worker, Json{{"rows", 1}}, "V");
    EXPECT_EQ(fixture.table()->rowCount(), 0);
    // An empty result from a malformed reply must not pass for a video with no languages left to
    // do, so the scan is marked as not to be relied on.
    EXPECT_FALSE(window->scan->own_state()._translation_scan_safe);
    EXPECT_TRUE(window->scan->own_state()._pending_caption_targets.empty());
    EXPECT_EQ(window->scan->own_state().current_source_language, "");
}

TEST_F(LanguageScanTest, DuringABatchTheVideoIsHandedOverOnceAndTheTabStays) {
    // Replaces the real hand-off with a record of it. The ":loading" suffix appears if the
    // hand-off comes while the scan is still marked as loading, so a plain "V" also proves the
    // order.
    struct BatchRun : RunController {
        explicit BatchRun(MainWindow& window) : RunController(window), window(window) {}
        MainWindow& window;
        QStringList handed;
        void _handle_video_batch_scan_ready(const QString& id) override { handed << id + (window.scan->own_state().scan_loading ? ":loading" : ""); }
    };
    // Destroys the window made by SetUp before another is built in the same fixture. `window`
    // dangles from here until it is assigned below.
    fixture.window.reset();
    MainWindowOptions options = fixture.session_options();
    options.controllers.scan = {};
    // A borrowed pointer to the controller that the window will own. The factory captures it by
    // reference and fills it during build, so it may be used only after that call and while the
    // window lives.
    BatchRun* run = nullptr;
    options.controllers.run = [&run](MainWindow& w) {
        auto made = std::make_unique<BatchRun>(w);
        run = made.get();
        return made;
    };
    window = &fixture.build(std::move(options));
    // Starts away from tab 1, to which an ordinary scan would switch; otherwise a wrong switch
    // could not be seen.
    window->shell->widgets().tabs->setCurrentIndex(0);
    window->run->own_state().video_batch_running = true;
    ScriptedBrowserWorker* worker = fixture.open("V");
    worker->emit_signal(&W::translation_rows_loaded, Json::array({complete({{"code", "de"}})}), QStringLiteral("V"));
    // Driven step by step instead of through rows_arrive, so the test regains control after the
    // rows slot has run but before the queued hand-off does.
    worker->drain();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);  // the rows slot
    window->session->own_state().current_video_id = "W";  // the id is bound when the hand-off is queued
    settle();
    // One entry means a single hand-off. Had the id been read on delivery rather than on queueing,
    // it would be "W".
    EXPECT_EQ(run->handed, (QStringList{"V"}));
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 0);
}

// A rescan keeps the run's verdicts: the saved state of the opened video, and what the shown rows
// carried, laid over it.
TEST_F(LanguageScanTest, SavedAndShownRunStatusesSurviveTheRescan) {
    // Saved before the video is opened, so the verdicts are already there for the first scan to
    // merge.
    Json saved = AutomationStateStore::new_state("V");
    saved["metadata_done"] = Json::array({"de"});
    saved["caption_failed"] = Json{{"fr", "квота"}};
    window->automation_state_store->save(saved);
    ScriptedBrowserWorker* worker = fixture.open("V");
    const Json rows = Json::array({complete({{"code", "de"}, {"name", "German"}, {"metadata_status_unknown", true}}),
                                   complete({{"code", "fr"}, {"name", "French"}})});
    rows_arrive(worker, rows, "V");
    // YouTube hides the titles status of this row, so the scan alone could not tell; the saved
    // success fills the gap and shows as published.
    EXPECT_EQ(window->scan->own_state().translation_rows[0].value("metadata_runtime_status", ""), "done");
    EXPECT_EQ(fixture.cell(0, 6), "Опубликовано ✓");
    EXPECT_EQ(fixture.cell(1, 5), "Ошибка ✗");
    // The saved failure keeps its reason as the map's value, and that text becomes the tooltip.
    EXPECT_EQ(fixture.table()->item(1, 5)->toolTip(), "квота");

    // The run's live verdict on a shown row beats the saved one; a live "working" does not survive.
    window->scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_CAPTIONS), "fr", "French", "done", "готово");
    window->scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_CAPTIONS), "de", "German", "working", "");
    rows_arrive(worker, Json::array({complete({{"code", "de"}, {"name", "German"}}),
                                     complete({{"code", "fr"}, {"name", "French"}, {"captions_exists", true}})}),
                "V");
    // The saved state still says French subtitles failed. The later "done" came from the shown row
    // and takes precedence, and this scan shows the track as well.
    EXPECT_EQ(window->scan->own_state().translation_rows[1].value("captions_runtime_status", ""), "done");
    // "working" describes a step in progress, not a result; carried over, it would leave the row
    // looking busy with nothing to end it.
    EXPECT_FALSE(window->scan->own_state().translation_rows[0].contains("captions_runtime_status"));

    // A state of another video adds nothing.
    ScriptedBrowserWorker* other = fixture.open("Other");
    rows_arrive(other, rows, "Other");
    // The same languages arrive for a different video, and German was "done" for V. Neither V's
    // saved state nor its shown rows may leak into this one.
    EXPECT_FALSE(window->scan->own_state().translation_rows[0].contains("metadata_runtime_status"));
}

// A run cut short leaves the languages it never began not reached: on a window started on the saved
// state they read "Не начат" apart from the begun language's error, and a live not-reached verdict
// that no saved state holds (the full disk kept it from being saved) survives the rescan.
TEST_F(LanguageScanTest, LanguagesACutShortRunNeverBeganReadNotStarted) {
    Json saved = AutomationStateStore::new_state("V");
    // Both languages are stored in the same failure map. Only the reason text tells them apart:
    // the not-reached text turns French into "Не начат", while German stays an error.
    saved["metadata_failed"] = Json{{"de", to_utf8(browser::BROWSER_GONE_STEP_TEXT)}, {"fr", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}};
    window->automation_state_store->save(saved);
    ScriptedBrowserWorker* worker = fixture.open("V");
    const Json rows = Json::array({complete({{"code", "de"}, {"name", "German"}}), complete({{"code", "fr"}, {"name", "French"}})});
    rows_arrive(worker, rows, "V");
    EXPECT_EQ(fixture.cell(0, 6), "Ошибка ✗");
    EXPECT_EQ(fixture.cell(1, 6), "Не начат");
    EXPECT_EQ(fixture.table()->item(1, 6)->toolTip(), BROWSER_GONE_NOT_REACHED_TEXT);

    // Applied to the shown row alone and not written to the store by this test, so after the
    // rescan it can only have come from that row.
    window->scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_CAPTIONS), "fr", "French", QString::fromLatin1(NOT_REACHED_STATUS),
                                                 DISK_FULL_NOT_REACHED_TEXT);
    rows_arrive(worker, rows, "V");
    EXPECT_EQ(fixture.cell(1, 5), "Не начат");
    EXPECT_EQ(fixture.table()->item(1, 5)->toolTip(), DISK_FULL_NOT_REACHED_TEXT);
    // The subtitles verdict does not displace the one for titles; each phase keeps its own status.
    EXPECT_EQ(fixture.cell(1, 6), "Не начат");
}

// The store passes over a state file it cannot read: the merge runs on what the shown rows carry.
TEST_F(LanguageScanTest, AnUnreadableSavedStateLeavesTheShownStatuses) {
    Json saved = AutomationStateStore::new_state("V");
    saved["caption_done"] = Json::array({"fr"});
    window->automation_state_store->save(saved);
    ScriptedBrowserWorker* worker = fixture.open("V");
    // With the source captions pending, the missing French track is no proof against the saved
    // "done", so that success stays on the shown row for the next scan to pick up.
    rows_arrive(worker, Json::array({complete({{"code", "de"}, {"name", "German"}, {"source_captions_pending", true}}),
                                     complete({{"code", "fr"}, {"name", "French"}, {"source_captions_pending", true}})}),
                "V");
    window->scan->_apply_live_automation_progress(QString::fromUtf8(PHASE_CAPTIONS), "de", "German", "failed", "сбой");
    auto faulty = std::make_shared<FaultyFileOps>();
    faulty->fail(FaultyFileOps::Op::Read, "automation_state");
    // Installed only after the first scan, which had to read the saved state successfully, and in
    // force until the test ends.
    const ScopedFileOps scoped(faulty);
    LogCapture log;
    rows_arrive(worker, Json::array({complete({{"code", "de"}, {"name", "German"}}), complete({{"code", "fr"}, {"name", "French"}})}),
                "V");
    // Proves that the rescan did try to read the state and was refused; without this the checks
    // below could pass on a normal read.
    EXPECT_GT(faulty->failures(), 0);
    // With the store unreadable, the live failure can only have been taken from the row shown
    // before.
    EXPECT_EQ(window->scan->own_state().translation_rows[0].value("captions_runtime_status", ""), "failed");
    // fr's saved "done" reached the shown row at the first scan and is captured from it now; this
    // scan can be trusted and does not show the track, so the success is not confirmed.
    EXPECT_EQ(window->scan->own_state().translation_rows[1].value("captions_runtime_status", ""), "failed");
    EXPECT_TRUE(log->with_prefix(QStringLiteral("PERSISTED RUNTIME ANNOTATIONS LOAD FAILED")).isEmpty());
    // A failed read of the run's history does not touch what was scanned, so the scan still counts
    // as reliable.
    EXPECT_TRUE(window->scan->own_state()._translation_scan_safe);
}

// The summary's counted sentence and the deferred pass's log line take the plural form of their count,
// and the summary is formatted again when the interface language changes.
TEST_F(LanguageScanTest, CountedSentencesFollowTheCountAndTheLanguage) {
    use_delivered_tables();
    // There are 21 codes, exactly as many as the largest case uses as an index range. A case with
    // more hidden languages needs more codes here, or the loop reads past the array.
    const char* const codes[] = {"de", "fr", "es", "it", "pt", "nl", "pl", "sv", "da", "fi", "cs",
                                 "sk", "hu", "ro", "bg", "el", "tr", "uk", "ko", "ja", "id"};
    // The counts cover the Russian plural forms: 1 and 21 share one, 2 and 5 take the others. The
    // summary needs the genitive ("Для 21 языка") and the log the nominative ("21 язык"), so one
    // number has two sets of forms. English turns plural at 21, and Japanese has a single form.
    struct Case {
        int hidden;
        const char* ru;
        const char* ru_log;
        const char* en;
        const char* ja;
    } cases[] = {
        {1, " Для 1 языка YouTube временно скрывает строки метаданных.",
         "Отложенный metadata-проход: 1 язык сейчас скрыт/disabled",
         " For 1 language YouTube is temporarily hiding", " 1 言語のメタデータ行を YouTube が一時的に非表示"},
        {2, " Для 2 языков YouTube временно скрывает строки метаданных.",
         "Отложенный metadata-проход: 2 языка сейчас скрыты/disabled",
         " For 2 languages YouTube is temporarily hiding", " 2 言語のメタデータ行を"},
        {5, " Для 5 языков YouTube временно скрывает строки метаданных.",
         "Отложенный metadata-проход: 5 языков сейчас скрыты/disabled",
         " For 5 languages YouTube is temporarily hiding", " 5 言語のメタデータ行を"},
        {21, " Для 21 языка YouTube временно скрывает строки метаданных.",
         "Отложенный metadata-проход: 21 язык сейчас скрыт/disabled",
         " For 21 languages YouTube is temporarily hiding", " 21 言語のメタデータ行を"},
    };
    // Setting the language does not by itself redo the texts already on screen here; walking the
    // window's widgets afterwards does.
    const auto switch_to = [this](const char* code) {
        i18n::set_language(QString::fromLatin1(code));
        i18n::retranslate_tree(window);
    };
    int scan = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        // A new id for each case keeps rows and statuses of the previous case out of this scan.
        const QString id = QStringLiteral("V%1").arg(++scan);
        Json rows = Json::array({complete({{"code", "en"}, {"name", "English"}, {"is_original", true}})});
        for (int i = 0; i < c.hidden; ++i) {
            // These three flags together put a row in the deferred pass: its titles status is
            // hidden for as long as the source captions are pending.
            rows.push_back(complete({{"code", codes[i]},
                                     {"metadata_status_unknown", true},
                                     {"status_hidden_while_source_pending", true},
                                     {"source_captions_pending", true}}));
        }
        ScriptedBrowserWorker* worker = fixture.open(to_utf8(id).c_str());
        rows_arrive(worker, rows, id);
        const QLabel* summary = window_widget<i18n::QLabel>(*window, "summary_label");
        EXPECT_TRUE(summary->text().contains(QString::fromUtf8(c.ru))) << summary->text().toStdString();
        // The log accumulates over the cases, so each line must be found exactly once. The text
        // before the number keeps "1 язык" from also matching inside "21 язык".
        EXPECT_EQ(fixture.log_lines().filter(QString::fromUtf8(c.ru_log)).size(), 1)
            << fixture.log_lines().join('\n').toStdString();
        for (const auto& [code, expected] : {std::pair{"en", c.en}, std::pair{"ja", c.ja}}) {
            switch_to(code);
            EXPECT_TRUE(summary->text().contains(QString::fromUtf8(expected)))
                << code << ": " << summary->text().toStdString();
            // Searches the entire summary for the Cyrillic block U+0400 to U+04FF, so any other
            // sentence left in Russian fails too, not only the counted one.
            EXPECT_FALSE(
                summary->text().contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]"))))
                << code << ": " << summary->text().toStdString();
        }
        // Checks the way back from a translation and also restores the language in which the next
        // case expects its summary and log line.
        switch_to("ru");
        EXPECT_TRUE(summary->text().contains(QString::fromUtf8(c.ru))) << summary->text().toStdString();
        // The hidden languages still count as added, plus the original: for 21 hidden ones the
        // summary begins with 22.
        EXPECT_TRUE(
            summary->text().startsWith(QStringLiteral("Уже добавлено языков: %1; ").arg(c.hidden + 1)))
            << summary->text().toStdString();
    }
}
