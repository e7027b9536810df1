// The window's queue of three videos (both sides, two languages each) on Debian's chromium and the
// Studio fixture site, as the user runs it in tests/helpers/window_runner: once straight through,
// once killed with SIGKILL right after the fixture records video 2's second publication and resumed
// by a second program on the same state root. Publications and provider requests over both programs
// beside the straight queue's. Limits: publications equal; requests at most the straight queue's
// plus those in flight at the kill (sent after the killed video's first publication, whose answers
// no publication had used yet).
//
// Needs a display for chromium (DISPLAY of an Xvfb) and the built tests/window_runner.

#include <QCoreApplication>

#include <atomic>
#include <cstdio>

#include "tests/support/window_channel_rig.h"
#include "tests/support/json_lines_process.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

struct Figures {
    int publications = 0;
    std::size_t requests = 0;
    std::size_t in_flight = 0;
    bool complete = false;
};

// Resumes a stored queue, or runs a new one, to its report.
bool run_to_report(WindowChannelRig& rig, WindowRunnerProcess& window, bool resume) {
    if (!window.start(rig.settings()) || !rig.connect(window)) return false;
    if (resume) {
        window.command(QStringLiteral("click resume_video_batch_button"));
        window.command(QStringLiteral("answer Yes"));
    } else if (!rig.start_queue(window)) {
        return false;
    }
    if (!window.wait_for_boxes(2, 600000)) return false;
    window.command(QStringLiteral("answer Ok"));
    return window.quit();
}

Figures straight() {
    WindowChannelRig rig;
    rig.prepare_channel();
    WindowRunnerProcess window;
    Figures figures;
    figures.complete = run_to_report(rig, window, false);
    if (!figures.complete) std::fprintf(stderr, "straight queue:\n%s\n", window.transcript().c_str());
    figures.publications = rig.publications();
    figures.requests = rig.model.requests().size();
    return figures;
}

Figures killed_and_resumed() {
    WindowChannelRig rig;
    rig.prepare_channel();
    Figures figures;
    std::atomic<int> second_video{0};
    std::atomic<std::size_t> at_first{0};
    std::atomic<std::size_t> at_kill{0};
    {
        WindowRunnerProcess first;
        rig.on_published([&](const QString& v) {
            if (v != WindowChannelRig::video(2)) return;
            const int count = ++second_video;
            if (count == 1) at_first = rig.model.requests().size();
            if (count == 2) {
                at_kill = rig.model.requests().size();
                first.kill_now();
            }
        });
        if (!first.start(rig.settings()) || !rig.connect(first) || !rig.start_queue(first)) return figures;
        first.wait_until([](const std::vector<Json>&) { return false; }, 600000);
        rig.on_published({});
        kill_processes_naming(rig.state_root);
        if (second_video.load() < 2) {
            std::fprintf(stderr, "the first program was not killed:\n%s\n", first.transcript().c_str());
            return figures;
        }
    }
    figures.in_flight = at_kill.load() - at_first.load();
    WindowRunnerProcess second;
    figures.complete = run_to_report(rig, second, true);
    if (!figures.complete) std::fprintf(stderr, "resumed queue:\n%s\n", second.transcript().c_str());
    figures.publications = rig.publications();
    figures.requests = rig.model.requests().size();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Figures reference = straight();
    const Figures crash = killed_and_resumed();
    if (!reference.complete || !crash.complete) {
        std::fprintf(stderr, "a queue did not reach its report\n");
        return 1;
    }
    const bool publications_ok = crash.publications == reference.publications;
    const bool requests_ok = crash.requests <= reference.requests + crash.in_flight;
    std::printf("%-44s %10d   %-34s %10d   limit equal %s\n", "publications, killed and resumed", crash.publications,
                "publications, straight queue", reference.publications, publications_ok ? "ok" : "OVER");
    std::printf("%-44s %10zu   %-34s %10zu   limit %zu (+ %zu in flight at the kill) %s\n", "provider requests, killed and resumed",
                crash.requests, "provider requests, straight queue", reference.requests, reference.requests + crash.in_flight,
                crash.in_flight, requests_ok ? "ok" : "OVER");
    return publications_ok && requests_ok ? 0 : 2;
}
