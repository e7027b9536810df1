#pragma once
// Access to other processes for the browser worker and the support report: the list of running
// processes (optionally only some executables, with their command lines and paths), the
// termination of whole process trees, descendants before their parents, and one resource row per
// process (memory, handles, threads, CPU time, start time).
//
// Built on the platform layer's process tools (Win32 on Windows, /proc on Linux). Nothing keeps
// state: every call takes its own snapshot, and every handle it opens is closed before it returns.
// A refusal by the system never becomes an error, only an empty or default answer. Process ids of
// 0 and below are never opened.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "platform/process_tools.h"

namespace vorlenta {

// One process of a listing.
struct ProcessRow {
    qint64 pid = 0;
    qint64 parent_pid = 0;
    QString name;  // the executable's file name with its extension: chrome.exe
    qint64 threads = 0;
    std::optional<QString> command_line;  // only when asked for; empty text when it cannot be read
    std::optional<QString> path;          // only when asked for; empty text when it cannot be read
};

// One process of the support report's snapshot; the fields are in the order the report writes.
struct ProcessResourceRow {
    qint64 pid = 0;
    QString name;  // without its last extension: explorer.exe gives explorer
    qint64 working_set_bytes = 0;
    qint64 private_bytes = 0;  // the private usage, or the page-file usage when that is 0
    qint64 handles = 0;
    qint64 threads = 0;
    double cpu_seconds = 0.0;  // kernel and user time
    QString start_time;        // the creation time as ISO text, or empty
    QString path;
};

Json to_json(const ProcessRow& row);
Json to_json(const ProcessResourceRow& row);

// What the operations ask the system; tests put their own answers in.
struct ProcessSystem {
    std::function<std::vector<platform::ProcessEntry>()> snapshot;
    std::function<std::string(platform::ProcessId)> path;
    std::function<std::string(platform::ProcessId)> command_line;
    std::function<platform::ProcessCounters(platform::ProcessId)> counters;

    static ProcessSystem live();
};

// The processes of the system in snapshot order. With `names`, only those whose executable name
// matches one of them, whole and without regard to letter case (full Unicode case folding); names
// that are empty or blank are dropped, and no names at all, or only blank ones, list every process.
// The names are not trimmed: " chrome.exe" or "chrome" select nothing. Filtering comes before
// every query of a single process, so processes left out are never opened.
std::vector<ProcessRow> list_processes(const std::optional<QStringList>& names = std::nullopt,
                                       bool include_command_line = false, bool include_path = false);
std::vector<ProcessRow> list_processes(const ProcessSystem& system, const std::optional<QStringList>& names,
                                       bool include_command_line, bool include_path);

// The full path of the process's executable, or empty text.
QString query_process_path(qint64 pid);
// The process's command line, or empty text.
QString query_process_command_line(qint64 pid);
// True when the process was terminated.
bool terminate_process(qint64 pid);
// Terminates every descendant of `root_pid`, each after all of its own descendants, then the root;
// returns how many were terminated, the root included. A descendant must have been created no
// earlier than its parent, so processes whose parent id was reused by a newer process are left
// alone. A root of 0 or below gives 0.
int terminate_process_tree(qint64 root_pid);

// The descendants of a process, depth first, each before its own descendants.
std::vector<qint64> descendant_pids(qint64 root_pid);

// One resource row for each process that list_processes(names) lists (an empty list: every
// process), in snapshot order; a query that fails leaves its fields at their defaults.
std::vector<ProcessResourceRow> process_diagnostics(const QStringList& names);
std::vector<ProcessResourceRow> process_diagnostics(const ProcessSystem& system, const QStringList& names);
// The same rows as the JSON array that the support report writes.
Json process_diagnostics_json(const QStringList& names);

// A FILETIME tick count (100 ns since 1601-01-01 UTC) as ISO text in UTC, e.g.
// 1970-01-01T00:00:00+00:00; empty text for 0 and for times outside the calendar.
QString filetime_to_iso(quint64 ticks);

// The executable name without its last extension: the part before the last dot when that dot is
// neither the first nor the last character, else the whole name.
QString name_without_extension(const QString& name);

}  // namespace vorlenta
