#include "installer/kit/time_stamp.h"

#include <windows.h>

namespace vorlenta::kit {

LocalTime local_now() {
    SYSTEMTIME utc{}, local{};
    ::GetSystemTime(&utc);
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    FILETIME utc_file{}, local_file{};
    ::SystemTimeToFileTime(&utc, &utc_file);
    ::SystemTimeToFileTime(&local, &local_file);
    const auto ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    const long long offset_seconds = (ticks(local_file) - ticks(utc_file)) / 10'000'000;
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
            static_cast<int>((offset_seconds + (offset_seconds < 0 ? -30 : 30)) / 60)};
}

}  // namespace vorlenta::kit
