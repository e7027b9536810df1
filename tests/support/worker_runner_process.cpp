#include "tests/support/worker_runner_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "tests/support/fake_model_server.h"
#include "tests/support/https_fixture_server.h"

namespace vorlenta::testing {

WorkerRunnerProcess::~WorkerRunnerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        kill_now();
        process_.waitForFinished(10000);
    }
    if (!state_root_.isEmpty()) kill_processes_naming(state_root_);
}

void WorkerRunnerProcess::start(const WorkerRunnerSettings& settings) {
    state_root_ = settings.state_root;
    lines_.clear();
    pending_.clear();
    QStringList arguments{QStringLiteral("--state-root"), settings.state_root, QStringLiteral("--command"), settings.command,
                          QStringLiteral("--payload"), QString::fromStdString(dump_json(settings.payload, JsonStyle::Compact)),
                          QStringLiteral("--timeout-seconds"), QString::number(settings.timeout_seconds)};
    if (settings.site)
        arguments << QStringLiteral("--host-rules") << settings.site->host_resolver_rules() << QStringLiteral("--spki")
                  << settings.site->spki_sha256_base64();
    if (settings.model)
        arguments << QStringLiteral("--openai-host") << settings.model->api_host() << QStringLiteral("--anthropic-root")
                  << settings.model->url(QString()) << QStringLiteral("--gemini-root") << settings.model->url(QStringLiteral("/v1beta/models"))
                  << QStringLiteral("--free-google-endpoint") << settings.model->free_google_endpoint() << QStringLiteral("--ca-bundle")
                  << settings.model->ca_bundle_path();
    if (!settings.openai_key.isEmpty()) arguments << QStringLiteral("--openai-key") << settings.openai_key;
    if (!settings.anthropic_key.isEmpty()) arguments << QStringLiteral("--anthropic-key") << settings.anthropic_key;
    if (!settings.gemini_key.isEmpty()) arguments << QStringLiteral("--gemini-key") << settings.gemini_key;
    if (settings.caption_watchdog_seconds)
        arguments << QStringLiteral("--caption-watchdog-seconds") << QString::number(*settings.caption_watchdog_seconds);
    if (settings.cancel_on_progress.is_object())
        arguments << QStringLiteral("--cancel-on-progress") << QString::fromStdString(dump_json(settings.cancel_on_progress, JsonStyle::Compact));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keys come only from the settings.
    environment.remove(QStringLiteral("OPENAI_API_KEY"));
    environment.remove(QStringLiteral("ANTHROPIC_API_KEY"));
    environment.remove(QStringLiteral("GEMINI_API_KEY"));
    environment.remove(QStringLiteral("GOOGLE_API_KEY"));
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(VORLENTA_TEST_BINARY_DIR "/tests/worker_runner"), arguments);
    process_.waitForStarted(10000);
    pid_.store(process_.processId());
}

void WorkerRunnerProcess::read_available() {
    pending_ += process_.readAllStandardOutput();
    stderr_ += QString::fromUtf8(process_.readAllStandardError());
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line.trimmed().isEmpty()) continue;
        try {
            lines_.push_back(parse_json_utf8(line.toStdString()));
        } catch (const std::exception&) {
            lines_.push_back(Json{{"signal", "unparsed"}, {"args", Json::array({line.toStdString()})}});
        }
    }
}

bool WorkerRunnerProcess::wait_until(const std::function<bool(const std::vector<Json>&)>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        read_available();
        if (done(lines_)) return true;
        if (process_.state() == QProcess::NotRunning || timer.elapsed() > timeout_ms) return false;
        process_.waitForReadyRead(50);
        QCoreApplication::processEvents();
    }
}

bool WorkerRunnerProcess::wait_for_signal(const QString& name, int count, int timeout_ms) {
    return wait_until([&](const std::vector<Json>&) { return static_cast<int>(signals_named(name).size()) >= count; }, timeout_ms);
}

bool WorkerRunnerProcess::wait_for_end(int timeout_ms) {
    const bool finished = process_.waitForFinished(timeout_ms);
    read_available();
    if (!finished) return false;
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0 && !signals_named(QStringLiteral("command_end")).empty();
}

void WorkerRunnerProcess::send(const QString& line) {
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(1000);
}

void WorkerRunnerProcess::kill_now() {
    const qint64 pid = pid_.load();
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

std::vector<Json> WorkerRunnerProcess::signals_named(const QString& name) const {
    std::vector<Json> found;
    for (const Json& line : lines_)
        if (line.value("signal", std::string()) == name.toStdString()) found.push_back(line.value("args", Json::array()));
    return found;
}

QStringList WorkerRunnerProcess::shown_logs() const {
    QStringList shown;
    for (const Json& args : signals_named(QStringLiteral("log"))) shown << from_utf8(args.at(0).get<std::string>());
    return shown;
}

void kill_processes_naming(const QString& path) {
    const QByteArray needle = path.toUtf8();
    const pid_t self = ::getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toLongLong(&number));
        if (!number || pid == self) continue;
        QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!file.open(QIODevice::ReadOnly)) continue;
        if (file.readAll().contains(needle)) ::kill(pid, SIGKILL);
    }
}

}  // namespace vorlenta::testing
