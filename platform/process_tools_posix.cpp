#include "platform/process_tools.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

// Everything comes from /proc/<pid>. Each query opens that folder once and reads its files
// relative to it, so that all answers of one query belong to the same process even if the id is
// reused meanwhile.

namespace vorlenta::platform {
namespace {

bool usable_pid(ProcessId pid) {
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max();
}

class ProcFolder {
public:
    explicit ProcFolder(ProcessId pid) {
        if (!usable_pid(pid)) return;
        const std::string path = "/proc/" + std::to_string(pid);
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ProcFolder(const ProcFolder&) = delete;
    ProcFolder& operator=(const ProcFolder&) = delete;
    ~ProcFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool is_open() const { return fd_ >= 0; }

    // The file's bytes, at most `limit` + 1 of them (so that the caller can tell an oversized one).
    std::optional<std::string> read(const char* name, std::size_t limit = 1 << 20) const {
        if (fd_ < 0) return std::nullopt;
        const int file = ::openat(fd_, name, O_RDONLY | O_CLOEXEC);
        if (file < 0) return std::nullopt;
        std::string bytes;
        char buffer[8192];
        while (bytes.size() <= limit) {
            const ssize_t size = ::read(file, buffer, sizeof buffer);
            if (size < 0 && errno == EINTR) continue;
            if (size <= 0) {
                if (size < 0) {
                    ::close(file);
                    return std::nullopt;
                }
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(size));
        }
        ::close(file);
        if (bytes.size() > limit + 1) bytes.resize(limit + 1);
        return bytes;
    }

    std::string link(const char* name) const {
        if (fd_ < 0) return {};
        std::string target(4096, '\0');
        const ssize_t size = ::readlinkat(fd_, name, target.data(), target.size());
        if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(size));
        const std::string deleted = " (deleted)";
        if (target.size() > deleted.size() && target.ends_with(deleted))
            target.resize(target.size() - deleted.size());
        return target;
    }

    std::optional<std::uint64_t> count_entries(const char* name) const {
        if (fd_ < 0) return std::nullopt;
        const int folder = ::openat(fd_, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return std::nullopt;
        DIR* listing = ::fdopendir(folder);
        if (listing == nullptr) {
            ::close(folder);
            return std::nullopt;
        }
        std::uint64_t count = 0;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
        }
        ::closedir(listing);
        return count;
    }

private:
    int fd_ = -1;
};

// The fields of /proc/<pid>/stat that are used here.
struct StatFields {
    std::string short_name;  // the kernel's name of the process (at most 15 bytes)
    char state = '?';
    ProcessId parent_pid = 0;
    std::uint64_t user_clock_ticks = 0;
    std::uint64_t system_clock_ticks = 0;
    std::int64_t threads = 0;
    std::uint64_t start_clock_ticks = 0;  // since boot
};

std::optional<StatFields> read_stat(const ProcFolder& folder) {
    const std::optional<std::string> text = folder.read("stat", 4096);
    if (!text) return std::nullopt;
    // "pid (name) state ppid ...": the name may itself hold blanks and parentheses.
    const auto open = text->find('(');
    const auto close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    StatFields fields;
    fields.short_name = text->substr(open + 1, close - open - 1);
    std::vector<std::string> rest;  // rest[0] is field 3 of proc(5)
    std::size_t at = close + 1;
    while (at < text->size()) {
        while (at < text->size() && (*text)[at] == ' ') ++at;
        const std::size_t end = text->find_first_of(" \n", at);
        if (at < text->size())
            rest.push_back(text->substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (rest.size() < 20 || rest[0].empty()) return std::nullopt;
    const auto number = [&](std::size_t field) {
        return std::strtoull(rest[field - 3].c_str(), nullptr, 10);
    };
    fields.state = rest[0][0];
    fields.parent_pid = static_cast<ProcessId>(std::strtoll(rest[1].c_str(), nullptr, 10));
    fields.user_clock_ticks = number(14);
    fields.system_clock_ticks = number(15);
    fields.threads = static_cast<std::int64_t>(number(20));
    fields.start_clock_ticks = number(22);
    return fields;
}

std::uint64_t clock_ticks_to_ticks(std::uint64_t clock_ticks) {
    const long per_second = ::sysconf(_SC_CLK_TCK);
    if (per_second <= 0) return 0;
    return clock_ticks / static_cast<std::uint64_t>(per_second) * kTicksPerSecond +
           clock_ticks % static_cast<std::uint64_t>(per_second) * kTicksPerSecond /
               static_cast<std::uint64_t>(per_second);
}

// The boot time in ticks since 1601, from the btime line of /proc/stat.
std::optional<std::uint64_t> boot_time() {
    const int file = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (ssize_t size; (size = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(size));
    ::close(file);
    const auto line = text.find("\nbtime ");
    if (line == std::string::npos) return std::nullopt;
    const std::uint64_t seconds = std::strtoull(text.c_str() + line + 7, nullptr, 10);
    if (seconds == 0) return std::nullopt;
    return (seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
}

std::optional<std::uint64_t> creation_time_of(const StatFields& fields) {
    const std::optional<std::uint64_t> boot = boot_time();
    if (!boot) return std::nullopt;
    return *boot + clock_ticks_to_ticks(fields.start_clock_ticks);
}

bool running(const StatFields& fields) {
    return fields.state != 'Z' && fields.state != 'X' && fields.state != 'x';
}

std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Windows' quoting, so that a command line reads the same on both systems.
void append_argument(std::string& line, const std::string& argument) {
    if (!line.empty()) line += ' ';
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

}  // namespace

std::vector<ProcessEntry> snapshot_processes() {
    std::vector<ProcessEntry> entries;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return entries;
    while (const dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long long pid = std::strtoll(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || pid <= 0) continue;
        const ProcFolder folder(pid);
        const std::optional<StatFields> fields = read_stat(folder);
        if (!fields || !running(*fields)) continue;
        std::string name = file_name_of(folder.link("exe"));
        if (name.empty()) name = fields->short_name;
        entries.push_back({pid, fields->parent_pid, std::move(name), fields->threads});
    }
    ::closedir(proc);
    return entries;
}

std::string query_process_path(ProcessId pid) {
    const ProcFolder folder(pid);
    return folder.link("exe");
}

std::string query_process_command_line(ProcessId pid) {
    const ProcFolder folder(pid);
    const std::optional<std::string> raw = folder.read("cmdline", kMaxCommandLineBytes);
    if (!raw || raw->empty() || raw->size() > kMaxCommandLineBytes) return {};
    std::string line;
    std::size_t at = 0;
    while (at < raw->size()) {
        std::size_t end = raw->find('\0', at);
        if (end == std::string::npos) end = raw->size();
        append_argument(line, raw->substr(at, end - at));
        at = end + 1;
    }
    return line;
}

std::optional<std::uint64_t> query_process_creation_time(ProcessId pid) {
    const ProcFolder folder(pid);
    const std::optional<StatFields> fields = read_stat(folder);
    if (!fields) return std::nullopt;
    return creation_time_of(*fields);
}

bool process_is_running(ProcessId pid) {
    if (!usable_pid(pid)) return false;  // kill(0) and kill(-n) would address process groups
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool terminate_process(ProcessId pid) {
    if (!usable_pid(pid)) return false;  // kill(0) and kill(-n) would signal process groups
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

ProcessCounters query_process_counters(ProcessId pid) {
    ProcessCounters counters;
    const ProcFolder folder(pid);
    if (!folder.is_open()) return counters;

    if (const std::optional<std::string> status = folder.read("status", 65536)) {
        const auto kilobytes = [&](const char* key) -> std::optional<std::uint64_t> {
            const std::string prefix = std::string("\n") + key + ":";
            const auto at = status->find(prefix);
            if (at == std::string::npos) return std::nullopt;
            return std::strtoull(status->c_str() + at + prefix.size(), nullptr, 10) * 1024;
        };
        const std::optional<std::uint64_t> resident = kilobytes("VmRSS");
        if (resident) {  // kernel threads have no memory of their own
            const std::uint64_t swapped = kilobytes("VmSwap").value_or(0);
            counters.memory =
                ProcessCounters::Memory{*resident, kilobytes("RssAnon").value_or(0) + swapped, swapped};
        }
    }
    counters.handles = folder.count_entries("fd");
    if (const std::optional<StatFields> fields = read_stat(folder)) {
        if (const std::optional<std::uint64_t> created = creation_time_of(*fields)) {
            counters.times =
                ProcessCounters::Times{*created, clock_ticks_to_ticks(fields->system_clock_ticks),
                                       clock_ticks_to_ticks(fields->user_clock_ticks)};
        }
    }
    return counters;
}

}  // namespace vorlenta::platform
