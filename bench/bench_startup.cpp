// Start-up time of the application's real main sequence on the offscreen platform: median time from
// process start to the shown main window, and to a clean exit, over 10 runs (fresh state root each).
//   bench_startup [runs]

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/runtime_probe");
    std::vector<double> to_window, to_exit, reference;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir state;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORLENTA_STATE_ROOT"), state.path());
        env.insert(QStringLiteral("VORLENTA_RUNTIME_ROOT"), state.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(env);
        const qint64 started_ms = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer timer;
        timer.start();
        process.start(probe, {QStringLiteral("timed")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", i, qPrintable(process.readAllStandardError()));
            return 1;
        }
        to_exit.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        const QByteArray out = process.readAllStandardOutput();
        const qsizetype at = out.indexOf("shown_at_ms=");
        if (at >= 0) to_window.push_back(static_cast<double>(out.mid(at + 12).trimmed().toLongLong() - started_ms));

        // Reference: the same process start and exit with no work (the probe's --help-like path is
        // not available, so /bin/true stands for the bare cost of starting a process).
        QElapsedTimer bare;
        bare.start();
        QProcess::execute(QStringLiteral("/bin/true"), {});
        reference.push_back(static_cast<double>(bare.nsecsElapsed()) / 1e6);
    }
    std::printf("start-up over %d runs (offscreen)\n", runs);
    std::printf("  process start -> main window shown : median %7.1f ms\n", median(to_window));
    std::printf("  process start -> clean exit        : median %7.1f ms\n", median(to_exit));
    std::printf("  reference: start and exit of /bin/true: median %7.1f ms\n", median(reference));
    return 0;
}
