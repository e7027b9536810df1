// The video catalog of the main window, each beside the bare Qt work of the same end state:
//   - the arrival of a 5,000-video whole-channel list that keeps 500 selected ids
//     (`_browser_videos_loaded`, start to return) beside sort_videos, 25,000 plain items set with
//     updates off, one QItemSelection of the 500 rows and one setRowHidden pass: at most 1.5x;
//   - one filter keystroke over 5,000 loaded videos beside a setRowHidden loop over the same rows
//     from a precomputed answer: at most 2x.
// Interleaved in blocks, one run each; the window lives on a temporary state root and gets no worker.
//
//   bench_video_catalog

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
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
#include "core/studio/videos/video_sorting.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/channel/video_catalog.h"
#include "gui/main_window/main_window.h"

using namespace vorlenta;
using vorlenta::bench::interleaved;
using vorlenta::bench::report;

namespace {

Json channel_videos(int count) {
    Json videos = Json::array();
    for (int i = 0; i < count; ++i) {
        videos.push_back({{"index", i + 1},
                          {"video_id", "vid" + std::to_string(100000 + i)},
                          {"title", "Битва за крепость — часть " + std::to_string(i + 1)},
                          {"published_at", "2025-" + std::to_string(i % 12 + 1) + "-" + std::to_string(i % 28 + 1)},
                          {"source", "Браузер"}});
    }
    return videos;
}

}  // namespace

int main(int argc, char** argv) {
    bench::BenchWindow bench_window(argc, argv);
    MainWindow& window = bench_window.window;
    window.session->own_state().browser_authorized = true;

    constexpr int kVideos = 5000;
    constexpr int kSelected = 500;
    const Json delivered = channel_videos(kVideos);
    QStringList selected;
    for (int i = 0; i < kSelected; ++i) selected << QStringLiteral("vid%1").arg(100000 + i * 10);

    // The reference: the same end state with bare Qt.
    QTableWidget bare(0, 5);
    const std::vector<VideoItem> items = videos_from_json(delivered);
    const auto bare_arrival = [&] {
        const std::vector<VideoItem> sorted = sort_videos(items, QStringLiteral("date_desc"));
        bare.setUpdatesEnabled(false);
        bare.setRowCount(static_cast<int>(sorted.size()));
        QItemSelection selection;
        const QSet<QString> ids(selected.begin(), selected.end());
        for (int row = 0; row < static_cast<int>(sorted.size()); ++row) {
            const VideoItem& video = sorted[static_cast<std::size_t>(row)];
            bare.setItem(row, 0, new QTableWidgetItem(QString::number(video.index)));
            bare.setItem(row, 1, new QTableWidgetItem(video.title));
            bare.setItem(row, 2, new QTableWidgetItem(video.published_at));
            bare.setItem(row, 3, new QTableWidgetItem(video.video_id));
            bare.setItem(row, 4, new QTableWidgetItem(video.source));
            if (ids.contains(video.video_id)) selection.select(bare.model()->index(row, 0), bare.model()->index(row, 0));
        }
        bare.selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        for (int row = 0; row < bare.rowCount(); ++row) bare.setRowHidden(row, row >= 30);
        bare.setUpdatesEnabled(true);
    };
    const auto window_arrival = [&] {
        window.session->own_state()._video_selection_order = selected;
        window.session->own_state()._pending_video_preserve_selection = true;
        window.session->own_state()._pending_video_load_target = 0;
        window.session->_browser_videos_loaded(delivered, QStringLiteral("UCbench"), true);
    };
    const auto [arrival, bare_arrival_time] = interleaved(5, 1, window_arrival, bare_arrival);
    report("list arrival (5,000 videos, 500 kept)", arrival, "bare Qt of the same end state", bare_arrival_time, 1.5);

    // One keystroke of the filter over the loaded list.
    const std::vector<int> answer = matching_video_rows(window.session->own_state().videos, QStringLiteral("часть 12"));
    std::vector<char> visible(kVideos, 0);
    for (std::size_t at = 0; at < answer.size() && at < 30; ++at) visible[static_cast<std::size_t>(answer[at])] = 1;
    bool flip = false;
    auto* filter_input = qobject_cast<i18n::QLineEdit*>(window.attribute_widget(QStringLiteral("video_filter_input")));
    const auto keystroke = [&] {
        flip = !flip;
        {
            const QSignalBlocker blocker(filter_input);
            filter_input->setText(flip ? QStringLiteral("часть 12") : QStringLiteral("часть 1"));
        }
        window.session->_filter_video_rows(filter_input->text());
    };
    QTableWidget* table = window.session->widgets().video_table;
    const auto hidden_loop = [&] {
        for (int row = 0; row < kVideos; ++row) table->setRowHidden(row, flip ? visible[static_cast<std::size_t>(row)] : !visible[static_cast<std::size_t>(row)]);
        flip = !flip;
    };
    const auto [filter, bare_filter] = interleaved(9, 1, keystroke, hidden_loop);
    report("filter keystroke (5,000 videos)", filter, "setRowHidden loop from the answer", bare_filter, 2.0);
    return 0;
}
