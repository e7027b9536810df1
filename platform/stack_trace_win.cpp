#include "platform/stack_trace.h"

#include <windows.h>

#include <cstdio>

namespace vorlenta::platform {

std::string current_stack_text(int skip) {
    void* frames[128];
    const USHORT count = RtlCaptureStackBackTrace(static_cast<DWORD>(1 + skip), 128, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        char module_name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[i]), &module) &&
            module) {
            GetModuleFileNameA(module, module_name, MAX_PATH);
        }
        char line[600];
        std::snprintf(line, sizeof line, "  at %p (%s+0x%llx)\n", frames[i], module_name,
                      static_cast<unsigned long long>(static_cast<const char*>(frames[i]) -
                                                      reinterpret_cast<const char*>(module)));
        text += line;
    }
    return text;
}

}  // namespace vorlenta::platform
