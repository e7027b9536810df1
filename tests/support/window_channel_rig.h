#pragma once
// The window program's channel for its end-to-end runs: a temporary state root (kept when the
// environment names VORLENTA_KEEP_TEST_STATE), the Studio fixture site listing three caption videos
// (capfix51 to capfix53) whose pages are in Russian and whose English subtitles are published while
// German and French miss subtitles and texts, the fake model server, and the window's settings that
// run both sides into those two languages. Both servers record every publication and request.
//
//     WindowChannelRig rig;
//     rig.prepare_channel();
//     WindowRunnerProcess window;
//     window.start(rig.settings());
//     rig.connect(window);
//     rig.start_queue(window);

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "core/base/json_text.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/studio_fixture_site.h"
#include "tests/support/window_runner_process.h"

namespace vorlenta::testing {

class WindowChannelRig {
public:
    static inline const QStringList TARGETS{QStringLiteral("de"), QStringLiteral("fr")};
    // The videos of the list, from 1.
    static QString video(int place);

    WindowChannelRig();
    ~WindowChannelRig();
    WindowChannelRig(const WindowChannelRig&) = delete;
    WindowChannelRig& operator=(const WindowChannelRig&) = delete;

    void prepare_channel();
    WindowRunnerSettings settings();

    // Each true when the window got that far in time.
    // Connects Studio and waits for the channel's list.
    bool connect(WindowRunnerProcess& window, int videos = 3) const;
    // Opens one video of the list and waits for its `scans`-th scan.
    bool open_video(WindowRunnerProcess& window, const QString& id, int scans = 1) const;
    // Selects the three videos and starts their queue (its confirmation answered yes).
    bool start_queue(WindowRunnerProcess& window) const;

    // Every publication of either side, with its video, on the server's thread; none: nothing.
    void on_published(std::function<void(const QString& video)> published);
    // The publications of both sides of one video, and of the whole channel.
    int publications(const QString& id);
    int publications();
    // The provider requests since `from` that carry a text of the video.
    int requests_naming(const QString& id, std::size_t from = 0) const;
    // The stored queue and the last queue report.
    Json stored_queue() const;
    Json last_report() const;

    QString state_root;
    StudioFixtureSite site;
    FakeModelServer model;

private:
    QTemporaryDir temp_;
};

}  // namespace vorlenta::testing
