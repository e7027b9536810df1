#include "platform/stack_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

namespace vorlenta::platform {

std::string current_stack_text(int skip) {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    std::string text;
    for (int i = 1 + skip; i < count; ++i) {
        Dl_info info{};
        char line[512];
        if (::dladdr(frames[i], &info) && info.dli_sname) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            const char* name = status == 0 && demangled ? demangled : info.dli_sname;
            std::snprintf(line, sizeof line, "  at %s (%s+0x%lx)\n", name, info.dli_fname ? info.dli_fname : "?",
                          static_cast<unsigned long>(static_cast<const char*>(frames[i]) -
                                                     static_cast<const char*>(info.dli_saddr)));
            std::free(demangled);
        } else {
            std::snprintf(line, sizeof line, "  at %p (%s)\n", frames[i],
                          info.dli_fname ? info.dli_fname : "?");
        }
        text += line;
    }
    return text;
}

}  // namespace vorlenta::platform
