#include "platform/fault_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

// Everything that runs inside the signal handlers below is async-signal-safe: raw write(2), open(2),
// read(2), getdents64, tgkill, nanosleep, sigaction, atomics on lock-free integers, and backtrace()
// whose unwinder library is loaded when the handler is armed. No allocation, no stdio, no locks.

namespace vorlenta::platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kFatalSignalCount = static_cast<int>(std::size(kFatalSignals));
constexpr int kMaxFrames = 64;
constexpr int kMaxThreads = 4096;
constexpr long kThreadAnswerNs = 500'000'000;             // one thread's answer to the stack request
constexpr long long kAllThreadsBudgetNs = 5'000'000'000;  // all other threads together
constexpr size_t kAltStackBytes = 64 * 1024;

std::mutex g_arm_mutex;  // arm/disarm only; never taken inside a handler
bool g_armed = false;
struct sigaction g_previous_fatal[kFatalSignalCount];
struct sigaction g_previous_dump;
int g_dump_signal = 0;
void* g_alt_stack = nullptr;
stack_t g_previous_alt_stack{};

std::atomic<int> g_fd{-1};
std::atomic<int> g_dump_signal_number{0};
std::atomic<pid_t> g_reporting_tid{0};  // the thread writing the report
std::atomic<pid_t> g_dump_target{0};    // the thread asked for its stack
std::atomic<pid_t> g_dump_answered{0};  // set by that thread when its stack is written

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

pid_t current_tid() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// ---- async-signal-safe output -------------------------------------------------------------------

void write_bytes(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void write_text(int fd, const char* text) {
    write_bytes(fd, text, std::strlen(text));
}

// Writes `value` in decimal (or hexadecimal with a 0x prefix) without touching the heap.
void write_number(int fd, unsigned long long value, bool hex = false) {
    char digits[24];
    int at = static_cast<int>(sizeof digits);
    const unsigned base = hex ? 16 : 10;
    do {
        digits[--at] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    if (hex) {
        digits[--at] = 'x';
        digits[--at] = '0';
    }
    write_bytes(fd, digits + at, sizeof digits - static_cast<size_t>(at));
}

const char* signal_description(int signal_number) {
    switch (signal_number) {
        case SIGSEGV:
            return "Segmentation fault (SIGSEGV)";
        case SIGBUS:
            return "Bus error (SIGBUS)";
        case SIGILL:
            return "Illegal instruction (SIGILL)";
        case SIGFPE:
            return "Floating-point exception (SIGFPE)";
        case SIGABRT:
            return "Aborted (SIGABRT)";
        default:
            return "Fatal signal";
    }
}

// The name of thread `tid` from /proc; `name` receives at most 15 characters and a NUL.
void read_thread_name(pid_t tid, char (&name)[17]) {
    name[0] = '\0';
    char path[64] = "/proc/self/task/";
    size_t at = std::strlen(path);
    char digits[16];
    int count = 0;
    for (auto value = static_cast<unsigned>(tid); value != 0 || count == 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0) path[at++] = digits[--count];
    std::memcpy(path + at, "/comm", 6);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t size = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (size < 0) size = 0;
    name[size] = '\0';
    if (size > 0 && name[size - 1] == '\n') name[size - 1] = '\0';
}

void write_thread_header(int fd, pid_t tid, const char* name, const char* note) {
    write_text(fd, "Thread ");
    write_number(fd, static_cast<unsigned long long>(tid));
    write_text(fd, " [");
    write_text(fd, name);
    write_text(fd, "] ");
    write_text(fd, note);
    write_text(fd, "\n");
}

// The program counter at which the signal interrupted the thread, or null when unknown.
void* interrupted_pc(void* context) {
    if (context == nullptr) return nullptr;
    const auto* user_context = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(user_context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(user_context->uc_mcontext.pc);
#else
    (void)user_context;
    return nullptr;
#endif
}

// Writes the calling thread's header and stack. The frames of the handler itself are left out: the
// listing starts at the instruction that the signal interrupted, when it can be found.
void write_own_stack(int fd, void* context) {
    char name[17] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    write_thread_header(fd, current_tid(), name, "(most recent call first):");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    int first = 0;
    if (void* pc = interrupted_pc(context)) {
        for (int i = 0; i < count; ++i) {
            if (frames[i] == pc) {
                first = i;
                break;
            }
        }
    }
    for (int i = first; i < count; ++i) {
        write_text(fd, "  #");
        write_number(fd, static_cast<unsigned long long>(i - first));
        write_text(fd, i - first < 10 ? "  " : " ");
        ::backtrace_symbols_fd(&frames[i], 1, fd);
    }
    if (count == kMaxFrames) write_text(fd, "  ...\n");
    write_text(fd, "\n");
}

long long monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Lists the thread ids of the process from /proc/self/task into `tids`; returns how many.
int list_threads(pid_t (&tids)[kMaxThreads]) {
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    alignas(8) char buffer[4096];
    int count = 0;
    for (;;) {
        const long size = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (size <= 0) break;
        for (long at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += entry->d_reclen;
            long tid = 0;
            const char* digit = entry->d_name;
            if (*digit < '0' || *digit > '9') continue;  // "." and ".."
            for (; *digit >= '0' && *digit <= '9'; ++digit) tid = tid * 10 + (*digit - '0');
            if (count < kMaxThreads) tids[count++] = static_cast<pid_t>(tid);
        }
    }
    ::close(dir);
    return count;
}

// Asks every other thread for its stack, one at a time so that their output never interleaves, and
// waits a bounded time for each.
void write_other_threads(int fd, pid_t self) {
    static pid_t tids[kMaxThreads];  // only the single reporting thread uses it
    const int count = list_threads(tids);
    const int signal_number = g_dump_signal_number.load();
    const pid_t pid = ::getpid();
    const long long deadline = monotonic_ns() + kAllThreadsBudgetNs;
    for (int i = 0; i < count; ++i) {
        const pid_t tid = tids[i];
        if (tid == self) continue;
        g_dump_answered.store(0);
        g_dump_target.store(tid);
        bool answered = false;
        if (signal_number > 0) {
            if (::syscall(SYS_tgkill, pid, tid, signal_number) != 0) {
                g_dump_target.store(0);
                if (errno == ESRCH) continue;  // ended since the listing
            } else {
                long long give_up = monotonic_ns() + kThreadAnswerNs;
                if (give_up > deadline) give_up = deadline;
                while (!(answered = g_dump_answered.load() == tid) && monotonic_ns() < give_up) {
                    timespec pause{0, 200'000};
                    ::nanosleep(&pause, nullptr);
                }
            }
        }
        g_dump_target.store(0);
        if (!answered) {
            char name[17];
            read_thread_name(tid, name);
            write_thread_header(fd, tid, name, "(stack not available: the thread did not answer)");
            write_text(fd, "\n");
        }
    }
}

void write_report(int fd, int signal_number, const siginfo_t* info, void* context, pid_t self) {
    write_text(fd, "Fatal fault: ");
    write_text(fd, signal_description(signal_number));
    if (info != nullptr) {
        if (info->si_code > 0 && signal_number != SIGABRT) {
            write_text(fd, " at address ");
            write_number(fd, reinterpret_cast<uintptr_t>(info->si_addr), true);
        } else if (info->si_code <= 0 && info->si_pid != 0 && info->si_pid != ::getpid()) {
            write_text(fd, " sent by process ");
            write_number(fd, static_cast<unsigned long long>(info->si_pid));
        }
    }
    write_text(fd, "\n\n");
    write_own_stack(fd, context);
    write_other_threads(fd, self);
    write_text(fd, "End of fault report\n");
}

// Restores the default disposition of `signal_number` and raises it again for this thread. The
// signal stays blocked until the handler returns; then it ends the process as if no handler had
// been installed.
void die_of(int signal_number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), current_tid(), signal_number);
}

void fatal_signal_handler(int signal_number, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const pid_t self = current_tid();
    pid_t expected = 0;
    if (!g_reporting_tid.compare_exchange_strong(expected, self)) {
        if (expected == self) {  // a fault while writing the report
            die_of(signal_number);
            errno = saved_errno;
            return;
        }
        // Another thread is writing the report: answer its request for this stack, then wait for
        // the process to end.
        sigset_t dump_only;
        sigemptyset(&dump_only);
        sigaddset(&dump_only, g_dump_signal_number.load());
        ::pthread_sigmask(SIG_UNBLOCK, &dump_only, nullptr);
        for (;;) ::pause();
    }
    const int fd = g_fd.load();
    if (fd >= 0) write_report(fd, signal_number, info, context, self);
    die_of(signal_number);
    errno = saved_errno;
}

void dump_signal_handler(int, siginfo_t*, void* context) {
    const int saved_errno = errno;
    const pid_t self = current_tid();
    if (g_dump_target.load() == self) {
        const int fd = g_fd.load();
        if (fd >= 0) write_own_stack(fd, context);
        g_dump_answered.store(self);
    }
    errno = saved_errno;
}

struct sigaction handler_action(void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigfillset(&action.sa_mask);  // nothing else interrupts the report
    return action;
}

// Gives the arming thread an alternate signal stack unless it has one, so that a stack overflow on
// it can still be reported.
void ensure_alt_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) return;
    if ((current.ss_flags & SS_DISABLE) == 0) return;
    void* memory = std::malloc(kAltStackBytes);
    if (memory == nullptr) return;
    stack_t ours{};
    ours.ss_sp = memory;
    ours.ss_size = kAltStackBytes;
    if (::sigaltstack(&ours, &g_previous_alt_stack) != 0) {
        std::free(memory);
        return;
    }
    g_alt_stack = memory;
}

void release_alt_stack() {
    if (g_alt_stack == nullptr) return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || current.ss_sp != g_alt_stack)
        return;  // another thread's: keep it
    if ((current.ss_flags & SS_ONSTACK) != 0) return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    ::sigaltstack((g_previous_alt_stack.ss_flags & SS_DISABLE) == 0 ? &g_previous_alt_stack : &disabled,
                  nullptr);
    std::free(g_alt_stack);
    g_alt_stack = nullptr;
}

std::error_code arm_on(int own_fd) {
    std::lock_guard lock(g_arm_mutex);
    if (g_armed) {
        const int old = g_fd.exchange(own_fd);
        if (old >= 0) ::close(old);
        return {};
    }
    // backtrace() loads the unwinder on its first call, which allocates: do it now, not in a handler.
    void* warm_up[4];
    ::backtrace(warm_up, 4);

    g_dump_signal = SIGRTMIN + 3;
    if (g_dump_signal > SIGRTMAX) {
        ::close(own_fd);
        return std::make_error_code(std::errc::not_supported);
    }
    g_fd.store(own_fd);
    g_reporting_tid.store(0);
    g_dump_signal_number.store(g_dump_signal);
    const struct sigaction dump = handler_action(dump_signal_handler);
    if (::sigaction(g_dump_signal, &dump, &g_previous_dump) != 0) {
        const std::error_code error(errno, std::generic_category());
        g_fd.store(-1);
        ::close(own_fd);
        return error;
    }
    const struct sigaction fatal = handler_action(fatal_signal_handler);
    for (int i = 0; i < kFatalSignalCount; ++i) {
        if (::sigaction(kFatalSignals[i], &fatal, &g_previous_fatal[i]) != 0) {
            const std::error_code error(errno, std::generic_category());
            while (--i >= 0) ::sigaction(kFatalSignals[i], &g_previous_fatal[i], nullptr);
            ::sigaction(g_dump_signal, &g_previous_dump, nullptr);
            g_fd.store(-1);
            ::close(own_fd);
            return error;
        }
    }
    ensure_alt_stack();
    g_armed = true;
    return {};
}

}  // namespace

std::error_code arm_fault_handler(int file_descriptor) {
    if (file_descriptor < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const int own = ::fcntl(file_descriptor, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return {errno, std::generic_category()};
    return arm_on(own);
}

std::error_code arm_fault_handler(const std::filesystem::path& log_path) {
    const int own = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (own < 0) return {errno, std::generic_category()};
    return arm_on(own);
}

void disarm_fault_handler() {
    std::lock_guard lock(g_arm_mutex);
    if (!g_armed) return;
    for (int i = 0; i < kFatalSignalCount; ++i) ::sigaction(kFatalSignals[i], &g_previous_fatal[i], nullptr);
    ::sigaction(g_dump_signal, &g_previous_dump, nullptr);
    g_dump_signal_number.store(0);
    release_alt_stack();
    const int fd = g_fd.exchange(-1);
    if (fd >= 0) ::close(fd);
    g_armed = false;
}

bool fault_handler_armed() {
    std::lock_guard lock(g_arm_mutex);
    return g_armed;
}

}  // namespace vorlenta::platform
