#include "platform/process_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace vorlenta::platform {

struct ChildProcess::Impl {
    std::mutex mutex;
    int pidfd = -1;
    int output_fd = -1;          // our end of the captured stream
    std::optional<int> exit_code;  // once reaped
};

namespace {

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

bool send_signal(int pidfd, pid_t pid, int signal_number) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0) == 0;
#else
    (void)pidfd;
#endif
    return ::kill(pid, signal_number) == 0;
}

int status_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
    if (impl_->pidfd >= 0) ::close(impl_->pidfd);
    if (impl_->output_fd >= 0) ::close(impl_->output_fd);
}

std::shared_ptr<ChildProcess> ChildProcess::start(const ChildProcessSpec& spec) {
    std::vector<std::string> argv_text{spec.program};
    argv_text.insert(argv_text.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    std::vector<char*> envp;
    if (spec.environment) {
        for (const auto& [name, value] : *spec.environment) env_text.push_back(name + "=" + value);
        for (auto& text : env_text) envp.push_back(text.data());
        envp.push_back(nullptr);
    }

    int pipe_fds[2] = {-1, -1};
    if (spec.capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot create a pipe for " + spec.program);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (spec.capture_output) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    } else if (spec.output_file) {
        posix_spawn_file_actions_addopen(&actions, 1, spec.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Nothing of ours beyond the three standard streams reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all_signals;
    sigset_t no_signals;
    sigfillset(&all_signals);
    sigemptyset(&no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(),
                                 spec.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spec.capture_output) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (spec.capture_output) ::close(pipe_fds[0]);
        throw std::system_error(rc, std::generic_category(), "cannot start " + spec.program);
    }

    std::shared_ptr<ChildProcess> process(new ChildProcess());
    process->pid_ = pid;
    // Our child stays a zombie until we reap it, so its id cannot be taken over before this.
    process->impl_->pidfd = open_pidfd(pid);
    if (spec.capture_output) {
        process->impl_->output_fd = pipe_fds[0];
        ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    }
    return process;
}

std::optional<int> ChildProcess::poll() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->exit_code) return impl_->exit_code;
    int status = 0;
    const pid_t reaped = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (reaped == static_cast<pid_t>(pid_)) {
        impl_->exit_code = status_code(status);
    } else if (reaped < 0 && errno == ECHILD) {
        // Reaped by someone else: it has ended, its status is lost.
        impl_->exit_code = -1;
    }
    return impl_->exit_code;
}

bool ChildProcess::terminate() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->exit_code) return false;
    return send_signal(impl_->pidfd, static_cast<pid_t>(pid_), SIGTERM);
}

bool ChildProcess::kill() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->exit_code) return false;
    return send_signal(impl_->pidfd, static_cast<pid_t>(pid_), SIGKILL);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto code = poll()) return code;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (impl_->pidfd >= 0) {
            // The pidfd turns readable when the process ends; it is never reaped here.
            pollfd entry{impl_->pidfd, POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
}

std::string ChildProcess::read_output() {
    std::lock_guard lock(impl_->mutex);
    std::string text;
    if (impl_->output_fd < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(impl_->output_fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            ::close(impl_->output_fd);
            impl_->output_fd = -1;
        } else if (errno == EINTR) {
            continue;
        }
        break;
    }
    return text;
}

bool ChildProcess::output_finished() {
    std::lock_guard lock(impl_->mutex);
    return impl_->output_fd < 0;
}

}  // namespace vorlenta::platform
