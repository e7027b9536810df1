// Helper program of the fault handler tests. It arms the fault handler on a log file, runs three
// threads (main, an idle one and the one that faults) and then faults for real.
//
//   fault_crash_probe <log> segv             null-pointer write on the faulting thread
//   fault_crash_probe <log> abort            abort() on the faulting thread
//   fault_crash_probe <log> clean            no fault: disarms and ends with exit code 0
//   fault_crash_probe <log> rearm <first>    arms on <first>, disarms, then as segv on <log>
//
// It writes a START line into the log before arming, and a CLEAN EXIT line only when it ends
// without a fault.

#include "platform/fault_handler.h"
#include "tests/platform_helpers/probe_main.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

void name_current_thread(const char* name) {
#ifdef _WIN32
    // Looked up by name: older MinGW headers do not declare it.
    using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const auto set_description = reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr) return;
    wchar_t wide[32] = {};
    for (int i = 0; name[i] != '\0' && i < 31; ++i) wide[i] = static_cast<wchar_t>(name[i]);
    set_description(::GetCurrentThread(), wide);
#else
    ::pthread_setname_np(::pthread_self(), name);
#endif
}

void keep_crash_dialogs_away() {
#ifdef _WIN32
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
}

void write_line(const std::string& log, const char* line) {
    if (std::FILE* stream = std::fopen(log.c_str(), "a")) {
        std::fputs(line, stream);
        std::fclose(stream);
    }
}

void write_through_null_pointer() {
    volatile int* volatile target =
        nullptr;  // volatile: neither the null nor the store can be optimised away
    *target = 42;
}

}  // namespace

int run_probe(const std::vector<std::string>& argv) {
    if (argv.size() < 3) return 2;
    const std::string log = argv[1];
    std::string mode = argv[2];
    keep_crash_dialogs_away();
    name_current_thread("probe-main");
    namespace platform = vorlenta::platform;

    if (mode == "rearm") {
        if (argv.size() < 4 || platform::arm_fault_handler(std::filesystem::path(argv[3]))) return 3;
        platform::disarm_fault_handler();
        mode = "segv";
    }

    std::FILE* stream = std::fopen(log.c_str(), "a");
    if (stream == nullptr) return 3;
    std::fputs("\n=== START probe ===\n", stream);
    std::fflush(stream);
    const std::error_code armed = platform::arm_fault_handler(fileno(stream));
    std::fclose(stream);  // the handler keeps a hold of its own
    if (armed) return 4;

    std::mutex mutex;
    std::condition_variable changed;
    bool idle_ready = false;
    bool stop = false;
    std::thread idle([&] {
        name_current_thread("probe-idle");
        std::unique_lock lock(mutex);
        idle_ready = true;
        changed.notify_all();
        changed.wait(lock, [&] { return stop; });
    });
    std::thread faulting([&] {
        name_current_thread("probe-fault");
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return idle_ready; });
        }
        if (mode == "segv") write_through_null_pointer();
        if (mode == "abort") std::abort();
    });
    faulting.join();
    {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    idle.join();
    platform::disarm_fault_handler();
    write_line(log, "=== CLEAN EXIT probe ===\n");
    return mode == "clean" ? 0 : 5;
}
