#pragma once
// Local time stamps: RFC 3339 with seconds and the zone offset ("Z" for a zero offset), and the
// eight-digit local date.

#include <string>

namespace vorlenta::kit {

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int offset_minutes = 0;  // east of UTC
};

LocalTime local_now();
std::string rfc3339(const LocalTime& time);   // 2026-12-21T10:04:05+03:00
std::string date_digits(const LocalTime& time);  // 20261221

}  // namespace vorlenta::kit
