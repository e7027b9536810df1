// The language table's two heaviest moves, each beside the least that move must do:
//   - the queue render of the 238-language seed (the rows the render shows, excluded languages left
//     out) beside filling the same table with the same seven items per row and the same flags
//     directly, without rules, colours or translations: at most 1.5x;
//   - a click on "Все субтитры" over those rows (store, tick rewrite, controls, summary) beside one
//     settings write of the same rule map and the subtitle check states written directly: at most
//     1.5x.
// Interleaved in blocks, one run each; the window lives on a temporary state root.
//
//   bench_language_table

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/bench_interleaved.h"
#include "bench/bench_window.h"
#include "core/diagnostics/diagnostics.h"
#include "core/settings/runtime_paths.h"
#include "core/settings/settings.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/routing/routing_controller.h"

using namespace vorlenta;
using namespace vorlenta::bench;

int main(int argc, char** argv) {
    bench::BenchWindow bench_window(argc, argv);
    MainWindow& window = bench_window.window;
    ScanController& scan = *window.scan;
    scan.sync_language_table_mode(2);
    const Json rows = window.scan->own_state()._queue_language_rows;
    const int count = static_cast<int>(rows.size());
    std::printf("queue rows shown: %d\n", count);

    QTableWidget reference_table(0, 7);
    const auto render = [&] { scan.render_queue_language_table(2); };
    const auto direct_fill = [&] {
        reference_table.setRowCount(count);
        for (int i = 0; i < count; ++i) {
            const Json& row = rows[static_cast<std::size_t>(i)];
            const QString code = QString::fromStdString(row.at("code").get<std::string>());
            const QString name = QString::fromStdString(row.at("name").get<std::string>());
            const QString values[7] = {QString::number(i + 1), name, code, QString(), QString(), QStringLiteral("x"), QStringLiteral("x")};
            for (int column = 0; column < 7; ++column) {
                auto* item = new QTableWidgetItem(values[column]);
                if (column == 3 || column == 4) {
                    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                    item->setCheckState(Qt::Checked);
                }
                reference_table.setItem(i, column, item);
            }
        }
    };
    const auto [render_us, fill_us] = interleaved(9, 3, render, direct_fill);
    report("queue render of the seed", render_us, "direct fill of the same items", fill_us, 1.5);

    QCheckBox* box = qobject_cast<::QCheckBox*>(window.attribute_widget(QStringLiteral("table_captions_all")));
    QTableWidget* table = qobject_cast<::QTableWidget*>(window.attribute_widget(QStringLiteral("languages_table")));
    bool all = true;
    const auto click = [&] { box->click(); };
    const auto direct_store = [&] {
        all = !all;
        const Json subtitles = all ? Json{{"mode", "all"}, {"codes", Json::array()}} : Json{{"mode", "only"}, {"codes", Json::array()}};
        window.settings->set(QStringLiteral("target_language_selection_by_phase"),
                             Json{{"metadata", {{"mode", "all"}, {"codes", Json::array()}}}, {"subtitles", subtitles}});
        window.scan->own_state()._language_table_populating = true;
        for (int i = 0; i < count; ++i) {
            if (QTableWidgetItem* item = table->item(i, 3); item && (item->flags() & Qt::ItemIsUserCheckable)) {
                item->setCheckState(all ? Qt::Checked : Qt::Unchecked);
            }
        }
        window.scan->own_state()._language_table_populating = false;
    };
    const auto [click_us, store_us] = interleaved(9, 4, click, direct_store);
    report("click on \"Все субтитры\"", click_us, "settings write + check states", store_us, 1.5);
    return 0;
}
