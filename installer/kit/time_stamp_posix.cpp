#include "installer/kit/time_stamp.h"

#include <ctime>

namespace vorlenta::kit {

LocalTime local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace vorlenta::kit
