#pragma once
// What the operating system tells about itself and the machine, as it reports it: the facts of the
// session log's start lines and of the support report's environment.json.

#include <string>

namespace vorlenta::platform {

struct SystemInfo {
    std::string system;     // "Windows", "Linux", ...
    std::string release;    // Windows: the product release ("10", "11"); elsewhere the kernel release
    std::string version;    // Windows: version and build ("10.0.22631"); elsewhere the kernel's build text
    std::string machine;    // the processor architecture ("AMD64", "ARM64", "x86_64")
    std::string processor;  // the processor's own description (Windows: "Intel64 Family 6 Model 158
                            // Stepping 10, GenuineIntel"; Linux: the model name); empty when unknown
};

SystemInfo system_info();

}  // namespace vorlenta::platform
