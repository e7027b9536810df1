// Throughput of redact_sensitive_text on 25 MiB of log-like text (session-log lines, JSON payloads,
// URLs, HTML snippets, long base64 runs, non-ASCII text) with secrets sprinkled in, beside
// `perl -CSD -pe` running the same six substitutions on the same bytes.
//
// Usage: bench_redaction [MiB] [rounds]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/diagnostics/diagnostics_redaction.h"

using namespace vorlenta;

namespace {

class TextMaker {
public:
    explicit TextMaker(uint64_t seed) : random_(seed) {}

    // Whole lines, `bytes` long give or take one short line.
    std::string make(size_t bytes) {
        std::string text;
        text.reserve(bytes + 2000000);
        while (text.size() < bytes) {
            const int kind = uniform(0, 99);
            if (kind < 38)
                session_line(text);
            else if (kind < 56)
                json_line(text);
            else if (kind < 70)
                url_line(text);
            else if (kind < 84)
                html_line(text);
            else if (kind < 85)
                base64_line(text);
            else if (kind < 94)
                prose_line(text);
            else
                secret_line(text);
        }
        text.resize(text.rfind('\n', bytes - 1) + 1);
        std::string line;
        while (true) {
            line.clear();
            session_line(line);
            if (text.size() + line.size() > bytes) break;
            text += line;
        }
        return text;
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    template <size_t N>
    const char* pick(const char* const (&items)[N]) {
        return items[uniform(0, static_cast<int>(N) - 1)];
    }
    std::string chars(const char* alphabet, int length) {
        const int size = static_cast<int>(std::char_traits<char>::length(alphabet));
        std::string out;
        out.reserve(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) out.push_back(alphabet[uniform(0, size - 1)]);
        return out;
    }
    std::string id(int length) {
        return chars("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", length);
    }
    std::string base64(int length) {
        return chars("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", length);
    }
    std::string timestamp() {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "2025-03-%02d %02d:%02d:%02d,%03d", uniform(1, 28),
                      uniform(0, 23), uniform(0, 59), uniform(0, 59), uniform(0, 999));
        return buffer;
    }

    void session_line(std::string& out) {
        static const char* const levels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARNING", "ERROR"};
        static const char* const loggers[] = {"vorlenta_core.worker",    "vorlenta_core.browser",
                                              "vorlenta_core.ui",        "vorlenta_core.openai",
                                              "vorlenta_core.translate", "vorlenta_core.translation_memory"};
        static const char* const events[] = {
            "COMMAND START | command=read_video_details",
            "COMMAND DONE | command=auto_translate_metadata",
            "UI | Перевод завершён для языка de",
            "LANGUAGE ROW | code=ja | state=published | surface=editor",
            "OPENAI REQUEST | model=gpt-4.1-mini | attempt=1 | timeout=120.0",
            "PHASE | metadata | 12/40",
            "UI | Сохранение черновика: 3 языка осталось",
            "BROWSER | click | selector=#publish-button",
            "TM HIT | kind=exact | lang=fr",
            "QUALITY | verdict=ok | score=0.93 | lang=pt-BR"};
        out += timestamp();
        out += " | ";
        out += pick(levels);
        out += " | ";
        out += pick(loggers);
        out += " | ";
        out += pick(events);
        out += " | video_id=";
        out += id(11);
        out += " | elapsed=";
        out += std::to_string(uniform(1, 99999) / 1000.0).substr(0, 5);
        out += " s\n";
    }

    void json_line(std::string& out) {
        static const char* const titles[] = {
            "Как я перевёл канал на 40 языков", "My first video – bloopers 😀", "旅行ガイド：京都の秋",
            "Tutorial: C++ \\\"ranges\\\" in 10 minutes", "Receta fácil de paella valenciana"};
        out += "{\"video_id\": \"";
        out += id(11);
        out += "\", \"title\": \"";
        out += pick(titles);
        out += "\", \"description\": \"Subscribe! https://www.youtube.com/@channel ";
        out += id(24);
        out += "\", \"max_tokens\": 4096, \"usage\": {\"input_tokens\": ";
        out += std::to_string(uniform(10, 9000));
        out += ", \"output_tokens\": ";
        out += std::to_string(uniform(10, 9000));
        out += "}, \"languages\": [\"de\", \"fr\", \"ja\", \"pt-BR\"], \"ok\": true}\n";
    }

    void url_line(std::string& out) {
        out += timestamp();
        out += " | INFO | vorlenta_core.browser | NAVIGATE | url=https://studio.youtube.com/video/";
        out += id(11);
        out += "/translations?hl=ru&authuser=0&c=UC";
        out += id(22);
        out += "#section-";
        out += std::to_string(uniform(1, 9));
        out +=
            " | "
            "referrer=https://accounts.google.com/"
            "ServiceLogin?continue=https%3A%2F%2Fstudio.youtube.com&passive=true\n";
    }

    void html_line(std::string& out) {
        out += "<div class=\"ytcp-video-row style-scope ytcp-video-list-cell\" id=\"row-";
        out += std::to_string(uniform(1, 500));
        out += "\"><a href=\"/video/";
        out += id(11);
        out +=
            "/edit?o=U&amp;hl=de\" aria-label=\"Видео: Название ролика\">Title</a><span class=\"date\">14 "
            "мар. "
            "2025 г.</span><ytcp-icon-button icon=\"more_vert\" "
            "aria-disabled=\"false\"></ytcp-icon-button></div>\n";
    }

    void base64_line(std::string& out) {
        out += "SNAPSHOT | <img src=\"data:image/png;base64,";
        out += base64(uniform(0, 19) == 0 ? uniform(100000, 1500000) : uniform(500, 12000));
        out += "==\" alt=\"thumbnail\">\n";
    }

    void prose_line(std::string& out) {
        static const char* const lines[] = {
            "Описание: в этом видео мы разбираем, как работает перевод субтитров и почему важен контекст.",
            "説明：この動画では字幕の翻訳について説明します。チャンネル登録をお願いします！",
            "Beschreibung: Heute zeigen wir, wie man Untertitel übersetzt – viel Spaß beim Zuschauen!",
            "Note: the user pressed Stop; 3 languages left (es, it, ko), resuming from the saved state.",
            "Traceback (most recent call last): File \"worker.py\", line 412, in run_command: TimeoutError"};
        out += pick(lines);
        out += '\n';
    }

    void secret_line(std::string& out) {
        switch (uniform(0, 9)) {
            case 0:
                out += "> Authorization: Bearer eyJhbGciOiJSUzI1NiJ9." + base64(120) + "\n";
                break;
            case 1:
                out += "> Cookie: PREF=f6=40000000&hl=ru; SID=" + id(70) + "; HSID=" + id(17) +
                       "; SAPISID=" + id(34) + "\n";
                break;
            case 2:
                out += "{\"model\": \"gpt-4.1\", \"api_key\": \"sk-proj-" + id(48) +
                       "\", \"temperature\": 0.2}\n";
                break;
            case 3:
                out +=
                    "POST "
                    "https://generativelanguage.googleapis.com/v1beta/models/"
                    "gemini-2.0-flash:generateContent?key=AIza" +
                    id(35) + "&alt=sse\n";
                break;
            case 4:
                out += "ANTHROPIC | key=sk-ant-api03-" + id(90) + " | status=401\n";
                break;
            case 5:
                out += "settings | password=" + id(12) + ", user=creator@example.com\n";
                break;
            case 6:
                out += "{\"headers\": {\"Authorization\": \"SAPISIDHASH 1700000000_" + id(40) +
                       "\", \"x-origin\": "
                       "\"https://studio.youtube.com\"}}\n";
                break;
            case 7:
                out += "< Set-Cookie: __Secure-3PSID=" + id(60) +
                       "; Domain=.youtube.com; Path=/; Secure; HttpOnly\n";
                break;
            case 8:
                out += "callback https://localhost/oauth?state=xyz&access_token=ya29." + id(80) +
                       "&expires_in=3599\n";
                break;
            default:
                out += "OPENAI | using key sk-" + id(40) + " for project | refresh_token='" + id(30) + "'\n";
                break;
        }
    }

    std::mt19937_64 random_;
};

QString perl_script() {
    const QString s = QStringLiteral(
        "[\\x{09}-\\x{0D}\\x{1C}-\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
        "\\x{205F}\\x{3000}]");
    const QString body = s.mid(1, s.size() - 2);
    const QString hs = QStringLiteral("(?:(?![\\r\\n])%1)").arg(s);
    const QString ns = QStringLiteral("[^%1]").arg(body);
    const QString value = QStringLiteral("[^%1,'\"]").arg(body);
    const QString w = QStringLiteral("[\\p{L}\\p{N}_]");
    QString script;
    script += QStringLiteral("s{Bearer%1+(?-i:[A-Za-z0-9._~+/=-])+}{Bearer <REDACTED>}gi;\n").arg(s);
    script +=
        QStringLiteral(
            "s{(?<head>[\"']?(?:authorization|cookie)%1*:%1*)%2[^\\r\\n]*"
            "|(?<key>[\"']?(?:access[_-]?token|refresh[_-]?token|client[_-]?secret|authorization|cookie|"
            "sapisisidhash|sapisidhash|api[_-]?key|password)[\"']?%3*[:=]%3*)"
            "(?:(?<q>[\"'])(?:(?:\\\\[^\\r\\n]|(?!\\k<q>)[^\\\\\\r\\n])+|%4+)\\k<q>|%4+)}"
            "{(defined $+{head} ? $+{head} : $+{key}) . '<REDACTED>'}gie;\n")
            .arg(hs, ns, s, value);
    script += QStringLiteral("s{AIza[A-Za-z0-9_-]{20,}}{AIza<REDACTED>}g;\n");
    script += QStringLiteral("s{(?<!%1)sk-ant-[A-Za-z0-9_-]{8,}}{sk-ant-<REDACTED>}g;\n").arg(w);
    script +=
        QStringLiteral("s{(?<!%1)sk-[A-Za-z0-9_-]{8,}(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))}{sk-<REDACTED>}g;\n")
            .arg(w);
    script +=
        QStringLiteral(
            "s{(?<head>[?&](?:key|token|access_token|auth|authorization)=)[^&#%1]+}{$+{head}<REDACTED>}gi;\n")
            .arg(body);
    return script;
}

double mib_per_s(size_t bytes, qint64 nanoseconds) {
    return (static_cast<double>(bytes) / (1024.0 * 1024.0)) / (static_cast<double>(nanoseconds) / 1e9);
}

size_t count_differing_lines(const QByteArray& a, const QByteArray& b) {
    const auto la = a.split('\n');
    const auto lb = b.split('\n');
    size_t differing = la.size() > lb.size() ? la.size() - lb.size() : lb.size() - la.size();
    for (qsizetype i = 0; i < std::min(la.size(), lb.size()); ++i) {
        if (la[i] != lb[i]) {
            if (differing == 0) {
                std::printf("first differing line %lld:\n  ours: %.200s\n  perl: %.200s\n",
                            static_cast<long long>(i), la[i].constData(), lb[i].constData());
            }
            ++differing;
        }
    }
    return differing;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const std::string text = TextMaker(0x5EC12E7).make(static_cast<size_t>(mib) * 1024 * 1024);
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QTemporaryDir dir;
    const QString input_path = dir.filePath(QStringLiteral("input.log"));
    const QString perl_output_path = dir.filePath(QStringLiteral("perl_output.log"));
    {
        QFile file(input_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(input_path));
            return 1;
        }
    }
    std::printf("input: %.1f MiB, %lld lines\n", bytes.size() / (1024.0 * 1024.0),
                static_cast<long long>(bytes.count('\n')));

    // Ours: best of `rounds`, the redaction alone and the whole file-to-file path.
    qint64 best_redact = std::numeric_limits<qint64>::max();
    qint64 best_pipeline = std::numeric_limits<qint64>::max();
    QByteArray ours;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer pipeline;
        pipeline.start();
        QFile in(input_path);
        if (!in.open(QIODevice::ReadOnly)) return 1;
        const QString decoded = QString::fromUtf8(in.readAll());
        QElapsedTimer redact;
        redact.start();
        const QString masked = redact_sensitive_text(decoded);
        best_redact = std::min(best_redact, redact.nsecsElapsed());
        ours = masked.toUtf8();
        QFile out(dir.filePath(QStringLiteral("our_output.log")));
        if (!out.open(QIODevice::WriteOnly) || out.write(ours) != ours.size()) return 1;
        out.close();
        best_pipeline = std::min(best_pipeline, pipeline.nsecsElapsed());
    }

    // perl: best of up to 3 runs.
    const QString perl = QStandardPaths::findExecutable(QStringLiteral("perl"));
    qint64 best_perl = std::numeric_limits<qint64>::max();
    if (perl.isEmpty()) {
        std::printf("perl not found\n");
    } else {
        for (int round = 0; round < std::min(rounds, 3); ++round) {
            QProcess process;
            process.setStandardOutputFile(perl_output_path);
            QElapsedTimer timer;
            timer.start();
            process.start(perl, {QStringLiteral("-CSD"), QStringLiteral("-pe"), perl_script(), input_path});
            if (!process.waitForFinished(-1) || process.exitCode() != 0) {
                std::printf("perl failed: %s\n", process.readAllStandardError().constData());
                best_perl = std::numeric_limits<qint64>::max();
                break;
            }
            best_perl = std::min(best_perl, timer.nsecsElapsed());
        }
    }

    const size_t size = static_cast<size_t>(bytes.size());
    const double redact_rate = mib_per_s(size, best_redact);
    const double pipeline_rate = mib_per_s(size, best_pipeline);
    std::printf("%-44s %9.1f MiB/s  (%.1f ms)\n", "redact_sensitive_text (in memory)", redact_rate,
                best_redact / 1e6);
    std::printf("%-44s %9.1f MiB/s  (%.1f ms)\n", "read + decode + redact + encode + write", pipeline_rate,
                best_pipeline / 1e6);
    if (best_perl != std::numeric_limits<qint64>::max()) {
        const double perl_rate = mib_per_s(size, best_perl);
        std::printf("%-44s %9.1f MiB/s  (%.1f ms)\n", "perl -CSD -pe (same rules, file to file)", perl_rate,
                    best_perl / 1e6);
        std::printf("ratio ours/perl: %.1fx (in memory), %.1fx (file to file)\n", redact_rate / perl_rate,
                    pipeline_rate / perl_rate);
        QFile perl_output(perl_output_path);
        if (perl_output.open(QIODevice::ReadOnly)) {
            const QByteArray theirs = perl_output.readAll();
            const size_t differing = count_differing_lines(ours, theirs);
            std::printf("outputs: %s (%zu differing lines; %lld masks in ours)\n",
                        differing == 0 ? "identical" : "DIFFER", differing,
                        static_cast<long long>(ours.count("<REDACTED>")));
        }
    }
    return 0;
}
