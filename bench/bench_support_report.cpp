// Building logs.zip from 12 session logs of 15 MiB each and 4 snapshot folders, beside `zip -3 -r`
// of exactly the files that report holds (its own archive, unpacked), interleaved block by block
// (ours, zip, ours, zip, ...), once on all cores and once on one core (taskset -c 0), with the peak
// memory of each side. Both sides are measured the same way, as whole processes: from the start of
// the child to its exit, and the peak memory of the program itself. The earlier figures (ours timed
// inside the child from create_report on, peaks from wait4) are printed beside. The report masks
// every text file besides compressing it.
//   bench_support_report [log_mib] [blocks]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

struct ChildRun {
    double seconds = 0;
    long peak_kib = 0;       // the program's own peak resident memory (VmHWM just before it exits)
    long wait4_peak_kib = 0;  // the kernel's account through wait4, which counts the parent's memory too
    int status = -1;
};

long status_kib(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

// Runs a program to its end as a whole process: wall time from the start of the child to its exit,
// and the peak resident memory of the program itself. The child is traced only to be stopped at its
// exit, while its memory is still there to read: the peak that wait4 reports also holds the memory
// of the process it was started from (a spawned child shares it until it runs the program), so a
// small program started from this one would show this one's size.
ChildRun run_child(const std::vector<std::string>& args, const std::string& folder = {}) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFSTOPPED(status))
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    while (WIFSTOPPED(status)) {
        const int event = status >> 16;
        int signal = 0;
        if (event == PTRACE_EVENT_EXIT)
            run.peak_kib = status_kib(pid, "VmHWM");
        else if (event == 0 && WSTOPSIG(status) != SIGTRAP)
            signal = WSTOPSIG(status);
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
        if (wait4(pid, &status, 0, &usage) != pid) break;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.wait4_peak_kib = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// The child side: one report of the state root; writes its own time and starting memory.
int build_one_report(const QString& state, const QString& result_file) {
    DiagnosticsManager manager(state, QStringLiteral("0.8.74"));
    const long before = resident_kib();
    QElapsedTimer timer;
    timer.start();
    manager.create_report(QStringLiteral("benchmark"));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    QFile out(result_file);
    out.open(QIODevice::WriteOnly);
    out.write(QStringLiteral("%1 %2\n").arg(seconds, 0, 'f', 6).arg(before).toUtf8());
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--report") return build_one_report(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const qint64 log_mib = argc > 1 ? std::atoll(argv[1]) : 15;
    const int blocks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    QTemporaryDir state;
    const QString logs = state.filePath(QStringLiteral("data/logs"));
    for (int i = 0; i < 12; ++i) {
        const QString path = logs + QStringLiteral("/session_%1.log").arg(i);
        write(path, realistic_log(log_mib * 1024 * 1024, i));
        // Newer than the logs each report run writes itself, so every report holds these twelve.
        std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now() + std::chrono::hours(24 + i));
    }
    for (int i = 0; i < 4; ++i) {
        const QString dir = state.filePath(QStringLiteral("data/diagnostics/browser_2026-12-21_10-0%1-00").arg(i));
        write(dir + QStringLiteral("/page.html"), realistic_log(2 * 1024 * 1024, 100 + i));
        QByteArray png(3 * 1024 * 1024, '\0');
        for (qsizetype k = 0; k < png.size(); ++k) png[k] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        write(dir + QStringLiteral("/screenshot.png"), png);
    }
    const std::string state_path = state.path().toStdString();
    const std::string report = state.filePath(QStringLiteral("logs.zip")).toStdString();
    QTemporaryDir work;
    const std::string result_file = work.filePath(QStringLiteral("result.txt")).toStdString();
    const std::string unpacked = work.filePath(QStringLiteral("report_files")).toStdString();
    const std::string reference = work.filePath(QStringLiteral("reference.zip")).toStdString();

    std::printf("support report from 12 logs x %lld MiB + 4 snapshot folders (2 MiB page, 3 MiB screenshot each)\n", log_mib);
    std::printf("reference: zip -3 -r of the files the report holds (its archive unpacked), one block = one run of each\n");
    bool unpacked_once = false;
    for (const bool one_core : {false, true}) {
        std::vector<std::string> prefix;
        if (one_core) prefix = {"taskset", "-c", "0"};
        std::vector<double> ratios, old_ratios, ours_s, inner_s, zip_s;
        long ours_peak = 0, ours_base = 0, zip_peak = 0, ours_wait4_peak = 0, zip_wait4_peak = 0;
        for (int block = 0; block < blocks; ++block) {
            std::vector<std::string> ours_args = prefix;
            for (const std::string& a : {self, std::string("--report"), state_path, result_file}) ours_args.push_back(a);
            const ChildRun ours = run_child(ours_args);
            std::ifstream result(result_file);
            double seconds = 0;
            long base = 0;
            result >> seconds >> base;
            if (ours.status != 0 || seconds <= 0) {
                std::fprintf(stderr, "the report run failed\n");
                return 1;
            }
            if (!unpacked_once) {
                run_child({"unzip", "-q", "-o", report, "-d", unpacked});
                unpacked_once = true;
            }
            std::filesystem::remove(reference);
            std::vector<std::string> zip_args = prefix;
            for (const std::string& a : {std::string("zip"), std::string("-3"), std::string("-r"), std::string("-q"), reference, std::string(".")}) zip_args.push_back(a);
            const ChildRun zip = run_child(zip_args, unpacked);
            if (zip.status != 0) {
                std::fprintf(stderr, "zip failed\n");
                return 1;
            }
            ours_s.push_back(ours.seconds);
            inner_s.push_back(seconds);
            zip_s.push_back(zip.seconds);
            ratios.push_back(ours.seconds / zip.seconds);
            old_ratios.push_back(seconds / zip.seconds);
            ours_peak = std::max(ours_peak, ours.peak_kib);
            ours_base = std::max(ours_base, base);
            zip_peak = std::max(zip_peak, zip.peak_kib);
            ours_wait4_peak = std::max(ours_wait4_peak, ours.wait4_peak_kib);
            zip_wait4_peak = std::max(zip_wait4_peak, zip.wait4_peak_kib);
        }
        const double target = one_core ? 1.8 : 1.0;
        const auto print_blocks = [](const std::vector<double>& values) {
            for (double v : values) std::printf("%.2f ", v);
        };
        std::printf("%s:\n", one_core ? "one core (taskset -c 0)" : "all cores");
        std::printf("  report process          median %6.2f s (blocks: ", median(ours_s));
        print_blocks(ours_s);
        std::printf(")\n  zip -3 -r (same files)  median %6.2f s (blocks: ", median(zip_s));
        print_blocks(zip_s);
        std::printf(")\n  ratio ours/zip, whole processes: median %.2f, spread %.2f-%.2f (target <= %.1f)\n", median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), target);
        std::printf("  earlier figure, create_report alone %.2f s beside zip's whole process: ratio %.2f\n", median(inner_s),
                    median(old_ratios));
        std::printf("  peak memory: report process %.1f MiB (%.1f MiB above its %.1f MiB before the report; target <= %.1f MiB, "
                    "4 x the largest log), zip %.1f MiB\n",
                    ours_peak / 1024.0, (ours_peak - ours_base) / 1024.0, ours_base / 1024.0, 4.0 * static_cast<double>(log_mib),
                    zip_peak / 1024.0);
        std::printf("  earlier figures, peaks from wait4 (they count this benchmark's memory too): report process %.1f MiB, "
                    "zip %.1f MiB\n",
                    ours_wait4_peak / 1024.0, zip_wait4_peak / 1024.0);
    }
    std::printf("archive: ours %lld bytes, zip %lld bytes\n", static_cast<long long>(QFileInfo(QString::fromStdString(report)).size()),
                static_cast<long long>(QFileInfo(QString::fromStdString(reference)).size()));
    return 0;
}
