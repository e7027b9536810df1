// Building logs.zip from 12 session logs of 15 MiB each plus diagnostics folders, timed beside
// `zip -3 -r` of the same files in the same run. The report includes masking every text file.
//   bench_support_report [log_mib]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include "core/diagnostics/diagnostics.h"

using namespace vorlenta;

namespace {

QByteArray realistic_log(qint64 bytes, int seed) {
    QRandomGenerator random(static_cast<quint32>(seed));
    QByteArray out;
    out.reserve(bytes + 4096);
    const char* events[] = {"COMMAND START | command=auto_translate_metadata | payload={\"video_id\": \"dQw4w9WgXcQ\"}",
                            "OPENAI REQUEST | model=gpt-5-mini | input_tokens=1532 | output_tokens=411",
                            "NAVIGATE | url=https://studio.youtube.com/video/abc/translations?key=AIzaSyD3f9Kq2LmZx8VtR7uW1yB4nP6sQ0eHjC",
                            "HTTP | headers={'Authorization': 'Bearer eyJhbGciOiJIUzI1NiJ9.c2VjcmV0.abc'}",
                            "UI | Перевод названия на немецкий язык завершён успешно",
                            "TRANSLATION MEMORY HIT | surface=metadata-title | lang=de | score=0.97"};
    int line = 0;
    while (out.size() < bytes) {
        out += "2026-12-21 10:00:";
        out += QByteArray::number(line % 60).rightJustified(2, '0');
        out += ".123 | INFO     | pid=5120 | thread=BrowserWorker | vorlenta_core.browser | browser_worker.cpp:";
        out += QByteArray::number(100 + line % 900);
        out += " | ";
        out += events[random.bounded(6)];
        if (line % 97 == 0) out += " | api_key=sk-proj-Zq9XvLm2Rt7YpW4sKd8NbQ1c";
        out += '\n';
        ++line;
    }
    out.truncate(bytes);
    return out;
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 log_bytes = (argc > 1 ? std::atoll(argv[1]) : 15) * 1024 * 1024;
    QTemporaryDir state;
    const QString logs = state.filePath(QStringLiteral("data/logs"));
    for (int i = 0; i < 12; ++i) write(logs + QStringLiteral("/session_%1.log").arg(i), realistic_log(log_bytes, i));
    for (int i = 0; i < 4; ++i) {
        const QString dir = state.filePath(QStringLiteral("data/diagnostics/browser_2026-12-21_10-0%1-00").arg(i));
        write(dir + QStringLiteral("/page.html"), realistic_log(2 * 1024 * 1024, 100 + i));
        QByteArray png(3 * 1024 * 1024, '\0');
        for (qsizetype k = 0; k < png.size(); ++k) png[k] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        write(dir + QStringLiteral("/screenshot.png"), png);
    }

    DiagnosticsManager manager(state.path(), QStringLiteral("0.8.74"));
    QElapsedTimer timer;
    timer.start();
    manager.create_report(QStringLiteral("benchmark"));
    const double ours = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    QTemporaryDir out;
    timer.restart();
    QProcess zip;
    zip.setWorkingDirectory(state.filePath(QStringLiteral("data")));
    zip.start(QStringLiteral("zip"), {QStringLiteral("-3"), QStringLiteral("-r"), QStringLiteral("-q"),
                                      out.filePath(QStringLiteral("ref.zip")), QStringLiteral("logs"), QStringLiteral("diagnostics")});
    zip.waitForFinished(-1);
    const double reference = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    std::printf("support report from 12 logs x %lld MiB + 4 snapshot folders\n", log_bytes / 1024 / 1024);
    std::printf("  create_report (masking + deflate 3): %6.2f s, archive %lld bytes\n", ours,
                static_cast<long long>(QFileInfo(manager.report_path).size()));
    std::printf("  zip -3 -r of the same files        : %6.2f s, archive %lld bytes\n", reference,
                static_cast<long long>(QFileInfo(out.filePath(QStringLiteral("ref.zip"))).size()));
    std::printf("  ratio ours/zip: %.2f (target <= 1.5)\n", ours / reference);
    return 0;
}
