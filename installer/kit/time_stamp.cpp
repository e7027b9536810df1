#include "installer/kit/time_stamp.h"

#include <cstdio>
#include <cstdlib>

namespace vorlenta::kit {

std::string rfc3339(const LocalTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string out = text;
    if (t.offset_minutes == 0) return out + "Z";
    const int offset = std::abs(t.offset_minutes);
    std::snprintf(text, sizeof text, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return out + text;
}

std::string date_digits(const LocalTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

}  // namespace vorlenta::kit
