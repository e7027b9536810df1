#include "platform/system_info.h"

#include <sys/utsname.h>

#include <fstream>

namespace vorlenta::platform {

namespace {

// The first "model name" line of /proc/cpuinfo (architectures without one give nothing).
std::string cpu_model_name() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

}  // namespace

SystemInfo system_info() {
    SystemInfo info;
    struct utsname names {};
    if (::uname(&names) == 0) {
        info.system = names.sysname;
        info.release = names.release;
        info.version = names.version;
        info.machine = names.machine;
    }
    info.processor = cpu_model_name();
    return info;
}

}  // namespace vorlenta::platform
