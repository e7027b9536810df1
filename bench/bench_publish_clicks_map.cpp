// The automation state with a large map of caption publish clicks (a damaged or hand-edited state):
// its load, its save, and the carry of its clicks to another video's state and back, through the
// real store on a temporary folder, for 1,000 and 100,000 clicks. Limit: time in proportion to the
// size (the larger map within four times its share of the smaller's time, which fits the processor's
// caches; a cost growing with the square of the size would take ten thousand times), under 2 s at
// 100,000.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/runs/automation_state.h"
#include "core/runs/captions/caption_publish_clicks.h"

using namespace vorlenta;

namespace {

struct Figures {
    double load_ms = 0.0;
    double save_ms = 0.0;
    double carry_ms = 0.0;       // the state of another video made and saved, then this video's again
    double carry_only_ms = 0.0;  // the carry alone, in memory, to another video's new state and back
    std::size_t file_bytes = 0;
};

double elapsed_ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

Figures measure(int clicks_count) {
    QTemporaryDir root;
    const AutomationStateStore store(root.path());
    const QString video = QStringLiteral("benchvideoA");
    Json state = store.load_for_video(video);
    Json clicks = Json::object();
    const QDateTime clicked = QDateTime::currentDateTimeUtc().addSecs(-10);
    Json::object_t& members = clicks.get_ref<Json::object_t&>();
    for (int i = 0; i < clicks_count; ++i)
        members.emplace_back("l" + std::to_string(i),
                             Json{{"kind", "upload"}, {"clicked_at", to_utf8(clicked.toString(Qt::ISODateWithMs))}});
    captions::store_publish_clicks(state, clicks);
    store.save(state);

    Figures figures;
    QElapsedTimer timer;
    timer.start();
    Json loaded = store.load_for_video(video);
    figures.load_ms = elapsed_ms(timer);
    figures.file_bytes = dump_json(loaded).size();

    timer.restart();
    store.save(loaded);
    figures.save_ms = elapsed_ms(timer);

    timer.restart();
    Json other = store.load_for_video(QStringLiteral("benchvideoB"));
    store.save(other);
    Json again = store.load_for_video(video);
    figures.carry_ms = elapsed_ms(timer);
    timer.restart();
    Json there = AutomationStateStore::new_state(QStringLiteral("benchvideoB"));
    captions::carry_publish_clicks(loaded, there, QStringLiteral("benchvideoB"), QDateTime::currentDateTimeUtc());
    Json back = AutomationStateStore::new_state(video);
    captions::carry_publish_clicks(there, back, video, QDateTime::currentDateTimeUtc());
    figures.carry_only_ms = elapsed_ms(timer);
    const std::size_t kept = captions::publish_clicks_of(again).size();
    if (kept != static_cast<std::size_t>(clicks_count))
        std::fprintf(stderr, "carry kept %zu of %d clicks\n", kept, clicks_count);
    return figures;
}

Figures median_of(int clicks_count, int runs) {
    std::vector<Figures> all;
    for (int run = 0; run < runs; ++run) all.push_back(measure(clicks_count));
    const auto median = [&all](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : all) values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(&Figures::load_ms), median(&Figures::save_ms), median(&Figures::carry_ms), median(&Figures::carry_only_ms),
            all.front().file_bytes};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Figures small = median_of(1000, 5);
    const Figures large = median_of(100000, 3);
    const auto row = [](const char* name, double small_ms, double large_ms) {
        const double ratio = small_ms > 0.0 ? large_ms / small_ms : 0.0;
        const bool ok = large_ms < 2000.0 && large_ms <= 4.0 * 100.0 * std::max(small_ms, 0.5);
        std::printf("%-34s %10.2f ms at 1,000   %10.2f ms at 100,000   x%-7.1f (size x100)   %s\n", name, small_ms, large_ms, ratio,
                    ok ? "ok" : "OVER");
    };
    std::printf("state file: %zu bytes at 1,000 clicks, %zu bytes at 100,000\n", small.file_bytes, large.file_bytes);
    row("load", small.load_ms, large.load_ms);
    row("save", small.save_ms, large.save_ms);
    row("carry alone, there and back", small.carry_only_ms, large.carry_only_ms);
    row("other video loaded, saved, back", small.carry_ms, large.carry_ms);
    return 0;
}
