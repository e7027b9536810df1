// Live progress of a long run on the real window: 50,000 progress records on a 238-row language
// table during a run, the log box included (every record logs one line), timed in blocks of 1,000.
// The last ten blocks beside the ten warm blocks after the first (the first block alone warms
// what warms once): at most 1.2x, so nothing grows with the run's length.
//
//   bench_run_progress

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/bench_interleaved.h"
#include "bench/bench_window.h"
#include "core/diagnostics/diagnostics.h"
#include "core/runs/automation_workflow.h"
#include "core/settings/runtime_paths.h"
#include "core/studio/catalog/studio_catalog_fallback.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"

using namespace vorlenta;
using namespace vorlenta::bench;

namespace {

constexpr int kRows = 238;
constexpr int kEvents = 50000;
constexpr int kBlock = 1000;

Json scan_rows() {
    Json rows = Json::array();
    for (const Json& entry : load_catalog(seed_catalog_path(application_root()))) {
        if (static_cast<int>(rows.size()) == kRows) break;
        rows.push_back(Json{{"code", entry.value("code", "")}, {"name", entry.value("name", "")}, {"catalog_complete", true}});
    }
    while (static_cast<int>(rows.size()) < kRows) {
        rows.push_back(Json{{"code", "x" + std::to_string(rows.size())}, {"name", "Extra"}, {"catalog_complete", true}});
    }
    rows[0]["is_original"] = true;
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    bench::BenchWindow bench_window(argc, argv);
    MainWindow& window = bench_window.window;
    const Json rows = scan_rows();
    window.session->own_state().current_video_id = QStringLiteral("benchvideo1");
    window.scan->_translation_rows_loaded(rows, window.session->own_state().current_video_id);

    std::vector<LanguageTarget> targets;
    for (int i = 1; i < kRows; ++i) {
        const Json& row = rows[static_cast<std::size_t>(i)];
        targets.push_back({QString::fromStdString(row.at("code").get<std::string>()),
                           QString::fromStdString(row.at("name").get<std::string>())});
    }
    RunController::State& run = window.run->own_state();
    run._workflow_phases = {AutomationPhasePlan(QString::fromUtf8(PHASE_METADATA), phase_label(QString::fromUtf8(PHASE_METADATA)), targets),
                            AutomationPhasePlan(QString::fromUtf8(PHASE_CAPTIONS), phase_label(QString::fromUtf8(PHASE_CAPTIONS)), targets)};
    run._workflow_total_steps = 2 * static_cast<int>(targets.size());
    run._workflow_phase_index = 0;
    run.automation_running = true;

    const QStringList statuses{QStringLiteral("working"), QStringLiteral("done"), QStringLiteral("failed"),
                               QStringLiteral("quality_blocked")};
    std::vector<double> blocks;
    QElapsedTimer timer;
    for (int start = 0; start < kEvents; start += kBlock) {
        timer.start();
        for (int i = start; i < start + kBlock; ++i) {
            const LanguageTarget& target = targets[static_cast<std::size_t>(i) % targets.size()];
            window.run->_automation_progress(Json{{"phase", i % 2 ? "subtitles" : "metadata"},
                                                  {"current", 1 + i % static_cast<int>(targets.size())},
                                                  {"total", static_cast<int>(targets.size())},
                                                  {"code", target.code.toStdString()},
                                                  {"name", target.name.toStdString()},
                                                  {"status", statuses[i % statuses.size()].toStdString()},
                                                  {"message", "Шаг языка"}});
            // The queued deliveries of a real run give the event loop its turn between records.
            if (i % 50 == 49) QCoreApplication::processEvents();
        }
        blocks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0 / kBlock);
    }
    std::printf("progress records: %d on %d rows, log lines: %d\n", kEvents, kRows,
                window.shell->widgets().log_box ? window.shell->widgets().log_box->document()->blockCount() : 0);
    // The very first block pays for what warms once (the log box's first layout, caches filling),
    // so both sides are warm blocks: the median of the ten blocks after it beside the median of the
    // last ten (ten a side, so that a passing load on the shared machine moves neither median much).
    constexpr int kSide = 10;
    const std::vector<double> early(blocks.begin() + 1, blocks.begin() + 1 + kSide);
    const std::vector<double> late(blocks.end() - kSide, blocks.end());
    std::printf("cold first block: %.1f us per record (not compared); medians of each ten blocks:", blocks.front());
    for (std::size_t from = 0; from + 10 <= blocks.size(); from += 10)
        std::printf(" %.1f", median(std::vector<double>(blocks.begin() + static_cast<std::ptrdiff_t>(from),
                                                         blocks.begin() + static_cast<std::ptrdiff_t>(from + 10))));
    std::printf(" us\n");
    report("records 40,001-50,000 (median of 10 blocks)", median(late),
           "records 1,001-11,000 (median of 10 blocks)", median(early), 1.2);
    run.automation_running = false;
    return 0;
}
