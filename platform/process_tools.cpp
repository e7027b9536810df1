#include "platform/process_tools.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace vorlenta::platform {

std::vector<ProcessId> descendant_pids(const std::vector<ProcessEntry>& snapshot, ProcessId root_pid,
                                       const CreationTimeLookup& creation_time) {
    if (root_pid <= 0) return {};
    std::unordered_map<ProcessId, std::vector<ProcessId>> children;
    for (const ProcessEntry& entry : snapshot) {
        if (entry.pid > 0) children[entry.parent_pid].push_back(entry.pid);
    }
    std::unordered_map<ProcessId, std::optional<std::uint64_t>> times;
    const auto time_of = [&](ProcessId pid) -> const std::optional<std::uint64_t>& {
        auto found = times.find(pid);
        if (found == times.end())
            found = times.emplace(pid, creation_time ? creation_time(pid) : std::nullopt).first;
        return found->second;
    };

    std::vector<ProcessId> stack;
    // Pushes the children of `parent` in snapshot order, leaving out every one that is older than
    // the parent: its parent id then names a newer process that reused the id.
    const auto push_children = [&](ProcessId parent) {
        const auto found = children.find(parent);
        if (found == children.end()) return;
        const std::optional<std::uint64_t> parent_time = time_of(parent);
        if (!parent_time) return;
        for (const ProcessId child : found->second) {
            const std::optional<std::uint64_t>& child_time = time_of(child);
            if (child_time && *child_time >= *parent_time) stack.push_back(child);
        }
    };

    std::vector<ProcessId> result;
    std::unordered_set<ProcessId> listed;
    push_children(root_pid);
    while (!stack.empty()) {
        const ProcessId pid = stack.back();
        stack.pop_back();
        if (!listed.insert(pid).second) continue;
        result.push_back(pid);
        push_children(pid);
    }
    return result;
}

std::vector<ProcessId> descendant_pids(ProcessId root_pid) {
    if (root_pid <= 0) return {};
    return descendant_pids(snapshot_processes(), root_pid, query_process_creation_time);
}

int terminate_process_tree(ProcessId root_pid, const std::vector<ProcessEntry>& snapshot,
                           const CreationTimeLookup& creation_time, const ProcessTerminator& terminate) {
    if (root_pid <= 0) return 0;
    const std::vector<ProcessId> descendants = descendant_pids(snapshot, root_pid, creation_time);
    int terminated = 0;
    for (auto pid = descendants.rbegin(); pid != descendants.rend(); ++pid) {
        if (terminate(*pid)) ++terminated;
    }
    if (terminate(root_pid)) ++terminated;
    return terminated;
}

int terminate_process_tree(ProcessId root_pid) {
    if (root_pid <= 0) return 0;
    return terminate_process_tree(root_pid, snapshot_processes(), query_process_creation_time,
                                  terminate_process);
}

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
void civil_from_days(long long days, long long& year, unsigned& month, unsigned& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    year = static_cast<long long>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

constexpr long long kFirstSecondOfYear1 = -62'135'596'800;    // 0001-01-01T00:00:00 UTC
constexpr long long kLastSecondOfYear9999 = 253'402'300'799;  // 9999-12-31T23:59:59 UTC

}  // namespace

std::string filetime_to_iso(std::uint64_t ticks) {
    if (ticks == 0) return {};
    // Seconds since 1970 in floating point, then rounded half to even to the microsecond.
    const double seconds = static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond) -
                           static_cast<double>(kSecondsFrom1601To1970);
    double whole_part = 0.0;
    const double fraction = std::modf(seconds, &whole_part);
    if (whole_part < static_cast<double>(kFirstSecondOfYear1) - 1 ||
        whole_part > static_cast<double>(kLastSecondOfYear9999) + 1)
        return {};
    auto whole = static_cast<long long>(whole_part);
    auto micros = static_cast<long long>(std::nearbyint(fraction * 1e6));
    if (micros >= 1'000'000) {
        whole += 1;
        micros -= 1'000'000;
    } else if (micros < 0) {
        whole -= 1;
        micros += 1'000'000;
    }
    if (whole < kFirstSecondOfYear1 || whole > kLastSecondOfYear9999) return {};

    long long days = whole / 86400;
    long long second_of_day = whole % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        days -= 1;
    }
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_from_days(days, year, month, day);
    char text[48];
    int size = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", year, month, day,
                             second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
    if (micros != 0)
        size += std::snprintf(text + size, sizeof text - static_cast<size_t>(size), ".%06lld", micros);
    std::snprintf(text + size, sizeof text - static_cast<size_t>(size), "+00:00");
    return text;
}

}  // namespace vorlenta::platform
