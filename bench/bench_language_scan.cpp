// The language scan's two heaviest moves, each beside the least that move must do:
//   - a scan of 238 rows with a saved automation state naming 100 codes (_translation_rows_loaded,
//     start to return), two scans whose rows differ taken in turn, beside filling the same 238 x 7
//     plain items with updates off plus the two settings writes the slot makes: at most 2x;
//   - 238 progress records through _apply_live_automation_progress beside the bare redraw of the
//     same two cells and the scroll per record: at most 2x.
// Interleaved in blocks, one run each, with the events the previous run left (a posted relayout of the
// table, queued hand-offs) handled untimed before each run, as the event loop does between two scans or
// two records; the window lives on a temporary state root. Each figure is the median of 25 blocks: the
// settings writes' fsyncs vary enough from block to block that a handful of blocks moves the ratio.
//
//   bench_language_scan

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/bench_interleaved.h"
#include "bench/bench_window.h"
#include "core/diagnostics/diagnostics.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/settings/runtime_paths.h"
#include "core/settings/settings.h"
#include "core/studio/catalog/studio_catalog_fallback.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/scan/scan_controller.h"

using namespace vorlenta;
using namespace vorlenta::bench;

namespace {

constexpr int kRows = 238;

// 238 scanned rows from the shipped catalog, with a mix of states a real channel shows; `variant`
// moves the states to other rows (what a rescan after a run, or of the next video, brings back).
Json scan_rows(int variant) {
    Json rows = Json::array();
    for (const Json& entry : load_catalog(seed_catalog_path(application_root()))) {
        if (static_cast<int>(rows.size()) == kRows) break;
        const int i = static_cast<int>(rows.size());
        Json row{{"code", entry.value("code", "")}, {"name", entry.value("name", "")}, {"catalog_complete", true},
                 {"source_language_code", "en"}};
        if (i == 0) row["is_original"] = true;
        if ((i + variant) % 3 == 0) row["captions_exists"] = true;
        if ((i + variant) % 4 == 0) row["metadata_exists"] = true;
        if ((i + variant) % 7 == 0) {
            row["available_to_add"] = true;
            row["row_present"] = false;
        }
        rows.push_back(row);
    }
    while (static_cast<int>(rows.size()) < kRows) {
        rows.push_back(Json{{"code", "x" + std::to_string(rows.size())}, {"name", "Extra"}, {"catalog_complete", true}});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    bench::BenchWindow bench_window(argc, argv);
    MainWindow& window = bench_window.window;
    ScanController& scan = *window.scan;
    // Two scans that differ in the states of most rows, taken in turn, so that every scan finds most
    // rows changed since the one before (the same rows every time would let the fill skip them).
    const Json scans[2] = {scan_rows(0), scan_rows(1)};
    const Json& rows = scans[0];
    const QString video = QStringLiteral("benchvideo1");

    Json saved = AutomationStateStore::new_state(video);
    for (int i = 1; i <= 100; ++i) {
        const std::string code = rows[static_cast<std::size_t>(i)].at("code").get<std::string>();
        if (i % 2 == 0) {
            saved["metadata_done"].push_back(code);
        } else {
            saved["caption_failed"][code] = "quota";
        }
    }
    window.automation_state_store->save(saved);
    window.session->own_state().current_video_id = video;
    std::printf("rows: %d\n", static_cast<int>(rows.size()));

    const auto settle = [] { QCoreApplication::processEvents(); };
    QTableWidget reference(0, 7);
    int slot_calls = 0;
    int plain_calls = 0;
    const auto slot = [&] { scan._translation_rows_loaded(scans[slot_calls++ % 2], video); };
    const auto plain = [&] {
        const Json& rows = scans[plain_calls++ % 2];
        reference.setUpdatesEnabled(false);
        reference.setRowCount(kRows);
        for (int i = 0; i < kRows; ++i) {
            const Json& row = rows[static_cast<std::size_t>(i)];
            const QString code = QString::fromStdString(row.at("code").get<std::string>());
            const QString name = QString::fromStdString(row.at("name").get<std::string>());
            const QString values[7] = {QString::number(i + 1), name, code, QString(), QString(), QStringLiteral("—"), QStringLiteral("—")};
            for (int column = 0; column < 7; ++column) reference.setItem(i, column, new QTableWidgetItem(values[column]));
        }
        reference.setUpdatesEnabled(true);
        window.settings->set(QStringLiteral("last_video_id"), to_utf8(video));
        window.settings->set(QStringLiteral("last_translation_row_count"), kRows);
    };
    const auto [slot_us, plain_us] = interleaved(25, 2, slot, plain, settle);
    report("scan of 238 changed rows, 100 saved codes", slot_us, "plain fill + two settings writes", plain_us, 2.0);
    // For reading the figure: the refreshes of the other areas that the slot calls, alone.
    const auto refreshes = [&] {
        window.scan->refresh_language_table_controls();
        window.scan->refresh_language_selection_summary();
        window.routing->_refresh_translation_action_buttons();
        scan._refresh_srt_source_status();
        window._refresh_easy_guidance();
    };
    const auto [refresh_us, plain_again_us] = interleaved(25, 2, refreshes, plain, settle);
    std::printf("  of which the other areas' refreshes it calls: %.1f us (plain fill again: %.1f us)\n", refresh_us,
                plain_again_us);

    QTableWidget* table = qobject_cast<::QTableWidget*>(window.attribute_widget(QStringLiteral("languages_table")));
    const QString metadata = QString::fromUtf8(PHASE_METADATA);
    int next = 0;
    const auto progress = [&] {
        for (int i = 0; i < kRows; ++i) {
            const Json& row = window.scan->own_state().translation_rows[static_cast<std::size_t>(i)];
            scan._apply_live_automation_progress(metadata, QString::fromStdString(row.at("code").get<std::string>()),
                                                 QString::fromStdString(row.at("name").get<std::string>()),
                                                 (next++ % 2) ? QStringLiteral("working") : QStringLiteral("failed"), QStringLiteral("m"));
        }
    };
    int redrawn = 0;
    const auto redraw = [&] {
        for (int i = 0; i < kRows; ++i) {
            const bool working = (redrawn++ % 2) != 0;
            const QString text = working ? QStringLiteral("В работе…") : QStringLiteral("Ошибка ✗");
            for (int column : {5, 6}) {
                QTableWidgetItem* item = table->item(i, column);
                const auto [fg, bg] = ScanController::_live_cell_colors(working ? QStringLiteral("working") : QStringLiteral("error"));
                item->setData(Qt::UserRole + 31, text);
                item->setText(text);
                item->setToolTip(QStringLiteral("m"));
                item->setForeground(fg);
                item->setBackground(bg);
            }
            table->scrollToItem(table->item(i, 6), QAbstractItemView::PositionAtCenter);
        }
    };
    const auto [progress_us, redraw_us] = interleaved(25, 1, progress, redraw, settle);
    report("238 progress records", progress_us, "bare redraw of two cells + scroll", redraw_us, 2.0);
    return 0;
}
