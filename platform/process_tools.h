#pragma once
// Other processes of the system: one snapshot of all processes, a process's executable path,
// command line, creation time and resource counters, and ending single processes and whole trees.
//
// Windows: Toolhelp snapshots, OpenProcess, QueryFullProcessImageNameW, NtQueryInformationProcess
// (ProcessCommandLineInformation; where the system does not know that class, as before Windows 8.1
// and under wine, the command line is read from the process parameters in the process's memory),
// GetProcessTimes, GetProcessMemoryInfo, GetProcessHandleCount and TerminateProcess (exit code 1).
// Linux: the same answers from /proc; zombies are not listed, handles are the open descriptors,
// and ending a process sends it SIGKILL.
//
// Nothing keeps state between calls, nothing throws except for exhausted memory, and every handle
// opened is closed before the call returns. A process that is gone, denies access or gives an
// unreadable answer yields the empty answer (empty text, false, no value). Process ids are signed;
// an id of 0 or below never reaches the system (on Linux kill(0) and kill(-1) would signal whole
// groups of processes).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlenta::platform {

using ProcessId = std::int64_t;

// Times are counted in ticks of 100 ns since 1601-01-01 00:00 UTC (the Windows FILETIME count) on
// every system.
inline constexpr std::uint64_t kTicksPerSecond = 10'000'000;
inline constexpr std::uint64_t kSecondsFrom1601To1970 = 11'644'473'600;

struct ProcessEntry {
    ProcessId pid = 0;
    ProcessId parent_pid = 0;
    std::string name;  // the executable's file name with its extension, UTF-8 (chrome.exe)
    std::int64_t threads = 0;
};

// Every process of the system, in the order the system lists them; empty when no snapshot can be
// taken. Linux: the name is the file name of /proc/<pid>/exe, or the kernel's short name when that
// link cannot be read.
std::vector<ProcessEntry> snapshot_processes();

// The full path of the process's executable (Win32 form on Windows), UTF-8, or empty text.
std::string query_process_path(ProcessId pid);

// The process's command line, UTF-8, or empty text. Linux: the arguments joined by spaces, an
// argument with white space or quotes in it written in double quotes as on Windows.
std::string query_process_command_line(ProcessId pid);

// A command line is read only when the size the system reports for it lies in this range (bytes,
// both ends included); the lower end is the size of the UNICODE_STRING header on 64-bit Windows.
inline constexpr std::size_t kMinCommandLineBytes = 16;
inline constexpr std::size_t kMaxCommandLineBytes = 1'048'576;
constexpr bool command_line_size_accepted(std::size_t bytes) {
    return bytes >= kMinCommandLineBytes && bytes <= kMaxCommandLineBytes;
}

// When the process was created, or no value.
std::optional<std::uint64_t> query_process_creation_time(ProcessId pid);

// Whether a process with this id is running now (one that denies access to it counts as running).
// An id of 0 and below gives false.
bool process_is_running(ProcessId pid);

// Ends the process at once; true when the system did so. A process that has already ended gives
// false.
bool terminate_process(ProcessId pid);

// The counters of one process, each group present only when its query succeeded. The process is
// opened once for all three queries.
struct ProcessCounters {
    struct Memory {
        std::uint64_t working_set_bytes = 0;     // Linux: VmRSS
        std::uint64_t private_usage_bytes = 0;   // Linux: RssAnon + VmSwap
        std::uint64_t pagefile_usage_bytes = 0;  // Linux: VmSwap
    };
    struct Times {
        std::uint64_t creation_time = 0;  // ticks since 1601
        std::uint64_t kernel_ticks = 0;
        std::uint64_t user_ticks = 0;
    };
    std::optional<Memory> memory;
    std::optional<std::uint64_t> handles;
    std::optional<Times> times;
};
ProcessCounters query_process_counters(ProcessId pid);

// ---- process trees --------------------------------------------------------------------------------

using CreationTimeLookup = std::function<std::optional<std::uint64_t>(ProcessId)>;
using ProcessTerminator = std::function<bool(ProcessId)>;

// Every descendant of `root_pid` in `snapshot`, depth first: a process stands before all of its
// descendants, and the later children of a process come first. A parent id may belong to a newer
// process that reused the id of a parent long gone, so a parent link is followed only when the
// child was created no earlier than its parent (both creation times known). Each id is listed once
// even when the links form a cycle; ids of 0 and below, and a root of 0 or below, give nothing.
std::vector<ProcessId> descendant_pids(const std::vector<ProcessEntry>& snapshot, ProcessId root_pid,
                                       const CreationTimeLookup& creation_time);
// The same on a fresh snapshot with the system's creation times.
std::vector<ProcessId> descendant_pids(ProcessId root_pid);

// Ends the descendants of `root_pid` (computed once, before anything is ended) in the exact reverse
// of their descendant order, so that every process ends after all of its own descendants, and then
// the root; returns how many were ended. Nothing stops the pass early. A root of 0 or below gives 0.
int terminate_process_tree(ProcessId root_pid, const std::vector<ProcessEntry>& snapshot,
                           const CreationTimeLookup& creation_time, const ProcessTerminator& terminate);
// The same on a fresh snapshot, with the system's creation times and terminate_process.
int terminate_process_tree(ProcessId root_pid);

// ---- time text ------------------------------------------------------------------------------------

// The time as ISO 8601 text in UTC, rounded to the microsecond: 1970-01-01T00:00:00+00:00, with
// ".ffffff" after the seconds only when the microseconds are not zero. Empty text for 0 and for
// times past the year 9999.
std::string filetime_to_iso(std::uint64_t ticks);

}  // namespace vorlenta::platform
