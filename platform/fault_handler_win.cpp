/*
 * Turns an unhandled structured exception or abort() into a text report in a log file, written by
 * a thread other than the faulting one. Arming creates two events and the reporter thread, then
 * installs the handlers. On a fault, report_fault copies the exception and context into globals
 * and sets g_fault_event; reporter_main formats the report through g_writer and sets g_done_event,
 * and the faulting thread then terminates the process. The first thread to claim g_faulting_thread
 * supplies the fault that is reported. g_arm_mutex serialises arming, disarming and the state
 * query, and is not taken on the fault path.
 */
#include "platform/fault_handler.h"

#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <io.h>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

// The fault is caught by the top-level exception filter (and by the C run-time's SIGABRT handler for
// abort()). The faulting thread does no more than hand its exception context over and wait: a
// reporter thread, started when the handler is armed, writes the report. It walks every thread's
// stack from its context with the x64 unwind tables (RtlLookupFunctionEntry/RtlVirtualUnwind),
// suspending each other thread only while its frames are collected, and names each frame by its
// module and offset. When it is done, or after a bounded wait, the faulting thread ends the process
// with the exception code, so neither the system's error dialog nor a debugger is started.

#if !defined(_M_X64) && !defined(__x86_64__)
#error "the fault handler walks x64 stacks only"
#endif

namespace vorlenta::platform {
namespace {

constexpr int kMaxFrames = 64;
constexpr int kMaxThreads = 1024;
// Upper limit on how long a faulting thread waits. If the reporter needs longer, the process ends
// anyway and the file keeps what had been flushed by then.
constexpr DWORD kReportTimeoutMs = 20000;
constexpr UINT kAbortExitCode = 3;  // what abort() exits with
// The report is formatted on this stack, not on the faulting thread's, which may have almost
// nothing left after a stack overflow.
constexpr SIZE_T kReporterStackBytes = 256 * 1024;

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
using SignalHandler = void (*)(int);

std::mutex g_arm_mutex;  // arm/disarm only
bool g_armed = false;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
SignalHandler g_previous_abort_handler = SIG_DFL;
HANDLE g_reporter = nullptr;
DWORD g_reporter_id = 0;
HANDLE g_fault_event = nullptr;  // set by the faulting thread
HANDLE g_done_event = nullptr;   // set by the reporter when the report is written
GetThreadDescriptionFunction g_get_thread_description = nullptr;

// Atomic because arming again swaps the file under g_arm_mutex, while the reporter loads it
// without that mutex.
std::atomic<HANDLE> g_file{nullptr};
std::atomic<bool> g_quit{false};
// Zero until a thread claims the report by exchanging its own id into it. It is reset only by the
// next full arming.
std::atomic<DWORD> g_faulting_thread{0};
// The fault, handed from the faulting thread to the reporter.
EXCEPTION_RECORD g_record;
// These fields need no atomics: the faulting thread fills them before it sets g_fault_event, and
// the reporter reads them only after waiting on that event.
bool g_has_record = false;
const char* g_fault_kind = nullptr;  // set instead of a record for abort()
alignas(16) CONTEXT g_fault_context;

// ---- output without the heap --------------------------------------------------------------------

class ReportWriter {
public:
    // A duplicated handle shares its file position with the caller's handle, so that position may
    // be anywhere; the report starts at the end of the file.
    void begin(HANDLE file) {
        file_ = file;
        used_ = 0;
        LARGE_INTEGER zero{};
        ::SetFilePointerEx(file_, zero, nullptr, FILE_END);
    }
    // Line breaks become CR LF, like the rest of the log that the C run-time writes in text mode.
    void text(const char* value) {
        for (const char* at = value; *at != '\0'; ++at) {
            if (*at == '\n')
                bytes("\r\n", 2);
            else
                bytes(at, 1);
        }
    }
    // Copies in pieces and flushes only when the buffer is full and more bytes are waiting. With
    // 4000 of 4096 bytes used, a 200-byte piece goes in as 96, a flush, then 104. The last bytes
    // stay in the buffer until someone calls flush().
    void bytes(const char* data, size_t size) {
        while (size > 0) {
            if (used_ == sizeof buffer_) flush();
            const size_t part = size < sizeof buffer_ - used_ ? size : sizeof buffer_ - used_;
            std::memcpy(buffer_ + used_, data, part);
            used_ += part;
            data += part;
            size -= part;
        }
    }
    // Digits are produced from the lowest up, so the array is filled from its end. The do loop
    // prints 0 as one digit, and 24 places hold the 20 digits of the largest 64-bit value.
    void decimal(unsigned long long value) {
        char digits[24];
        int at = static_cast<int>(sizeof digits);
        do {
            digits[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        bytes(digits + at, sizeof digits - static_cast<size_t>(at));
    }
    // 0x followed by at least `width` hexadecimal digits.
    void hex(unsigned long long value, int width = 1) {
        char digits[24];
        int at = static_cast<int>(sizeof digits);
        do {
            digits[--at] = "0123456789abcdef"[value % 16];
            value /= 16;
            --width;
        } while (value != 0 || width > 0);
        digits[--at] = 'x';
        digits[--at] = '0';
        bytes(digits + at, sizeof digits - static_cast<size_t>(at));
    }
    void wide(const wchar_t* value) {
        char utf8[512];
        // The length -1 makes the result count the terminating NUL, so 1 means an empty string and
        // size - 1 is what gets written. Text that needs more than 512 bytes makes the call return
        // 0 and is left out whole.
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, nullptr, nullptr);
        if (size > 1) bytes(utf8, static_cast<size_t>(size - 1));
    }
    // WriteFile may take only part of the data, so the loop goes on from where it stopped. After a
    // failed or empty write the rest is dropped and the buffer emptied; otherwise bytes() would
    // find it still full and never advance.
    void flush() {
        const char* data = buffer_;
        while (used_ > 0) {
            DWORD written = 0;
            if (!::WriteFile(file_, data, static_cast<DWORD>(used_), &written, nullptr) || written == 0)
                break;
            data += written;
            used_ -= written;
        }
        used_ = 0;
    }

private:
    HANDLE file_ = nullptr;
    char buffer_[4096];
    size_t used_ = 0;
};

ReportWriter g_writer;  // the reporter thread's only

const char* exception_name(DWORD code) {
    switch (code) {
// Builds the case label and the returned text from the same token, so the two cannot drift apart.
#define VORLENTA_EXCEPTION_NAME(name) \
    case name:                        \
        return #name;
        VORLENTA_EXCEPTION_NAME(EXCEPTION_ACCESS_VIOLATION)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_ARRAY_BOUNDS_EXCEEDED)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_BREAKPOINT)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_DATATYPE_MISALIGNMENT)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_FLT_DENORMAL_OPERAND)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_FLT_DIVIDE_BY_ZERO)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_FLT_INEXACT_RESULT)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_FLT_INVALID_OPERATION)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_FLT_OVERFLOW)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_FLT_STACK_CHECK)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_FLT_UNDERFLOW)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_ILLEGAL_INSTRUCTION)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_IN_PAGE_ERROR)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_INT_DIVIDE_BY_ZERO)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_INT_OVERFLOW)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_INVALID_DISPOSITION)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_NONCONTINUABLE_EXCEPTION)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_PRIV_INSTRUCTION)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_SINGLE_STEP)
        VORLENTA_EXCEPTION_NAME(EXCEPTION_STACK_OVERFLOW)
#undef VORLENTA_EXCEPTION_NAME
        case 0xC0000374:
            return "STATUS_HEAP_CORRUPTION";
        case 0xC0000409:
            return "STATUS_STACK_BUFFER_OVERRUN";
        case 0xE06D7363:
            return "unhandled C++ exception";
        case 0x20474343:
            return "unhandled C++ exception";
        default:
            return "unhandled exception";
    }
}

// Writes, for a read through a null pointer, a line such as: Fatal fault:
// EXCEPTION_ACCESS_VIOLATION (0xc0000005) reading address 0x0 at 0x7ff612341a2b. Without a record,
// as after abort(), only the kind text follows the prefix.
void write_fault_line(ReportWriter& out) {
    out.text("Fatal fault: ");
    if (!g_has_record) {
        out.text(g_fault_kind != nullptr ? g_fault_kind : "unknown");
        out.text("\n\n");
        return;
    }
    out.text(exception_name(g_record.ExceptionCode));
    out.text(" (");
    out.hex(g_record.ExceptionCode, 8);
    out.text(")");
    // Only these two exceptions carry the kind of access and the data address in their parameters.
    // This address is the memory that was touched; the one after "at" is the instruction.
    if ((g_record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
         g_record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        g_record.NumberParameters >= 2) {
        const ULONG_PTR operation = g_record.ExceptionInformation[0];
        out.text(operation == 0 ? " reading" : operation == 8 ? " executing" : " writing");
        out.text(" address ");
        out.hex(g_record.ExceptionInformation[1]);
    }
    out.text(" at ");
    out.hex(reinterpret_cast<uintptr_t>(g_record.ExceptionAddress));
    out.text("\n\n");
}

// ---- stacks -------------------------------------------------------------------------------------

// Follows the unwind tables from `context` and stores the program counters; returns how many.
// Stack slots are read only inside the committed stack region that holds the starting stack pointer.
int walk_stack(CONTEXT context, DWORD64 (&frames)[kMaxFrames]) {
    MEMORY_BASIC_INFORMATION region{};
    DWORD64 stack_low = 0;
    DWORD64 stack_high = 0;
    // The region reported starts at the page holding Rsp and runs upwards. That is enough, since
    // unwinding only moves towards higher addresses. If the query fails, both bounds stay 0 and
    // the walk ends after its first frame.
    if (::VirtualQuery(reinterpret_cast<void*>(context.Rsp), &region, sizeof region) != 0 &&
        region.State == MEM_COMMIT) {
        stack_low = reinterpret_cast<DWORD64>(region.BaseAddress);
        stack_high = stack_low + region.RegionSize;
    }
    int count = 0;
    while (count < kMaxFrames) {
        const DWORD64 pc = context.Rip;
        const DWORD64 sp = context.Rsp;
        if (pc == 0) break;
        frames[count++] = pc;
        // Checked after the program counter is stored, so a thread with an unusable stack pointer
        // still shows where it stopped. The 8 bytes at sp must lie inside the region because the
        // leaf case below reads them.
        if (sp < stack_low || sp + sizeof(DWORD64) > stack_high) break;
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(pc, &image_base, nullptr);
        // The unwind call rewrites Rip and Rsp in `context` to those of the caller, which the next
        // round of the loop records.
        if (function != nullptr) {
            void* handler_data = nullptr;
            DWORD64 establisher_frame = 0;
            ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, pc, function, &context, &handler_data,
                               &establisher_frame, nullptr);
        } else {  // a leaf function: the return address is on top of the stack
            context.Rip = *reinterpret_cast<const DWORD64*>(sp);
            context.Rsp = sp + sizeof(DWORD64);
        }
        // A caller's frame lies higher on the stack, so a falling stack pointer, or one past the
        // region, means that the chain is broken or has ended.
        if (context.Rsp < sp || context.Rsp >= stack_high) break;
        // An unchanged stack pointer alone is accepted; only when the program counter also repeats
        // would the loop fill the remaining slots with the same frame.
        if (context.Rsp == sp && context.Rip == pc) break;  // no progress
    }
    return count;
}

void write_frame(ReportWriter& out, int index, DWORD64 pc) {
    out.text("  #");
    out.decimal(static_cast<unsigned long long>(index));
    out.text(index < 10 ? "  " : " ");
    out.hex(pc, 16);
    HMODULE module = nullptr;
    // The lookup leaves the module's reference count alone, so there is nothing to release. An
    // address outside every loaded module fails here, and the line then holds the bare address.
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(pc), &module) &&
        module != nullptr) {
        wchar_t path[MAX_PATH];
        const DWORD size = ::GetModuleFileNameW(module, path, MAX_PATH);
        // A result equal to MAX_PATH means the path was cut off; the module is then left out.
        if (size > 0 && size < MAX_PATH) {
            const wchar_t* base = path;
            for (const wchar_t* at = path; *at != L'\0'; ++at) {
                if (*at == L'\\' || *at == L'/') base = at + 1;
            }
            out.text(" ");
            out.wide(base);
            out.text("+");
            // The offset does not depend on where the module was loaded: 0x7ff612341a2b in a
            // module based at 0x7ff612340000 is written as +0x1a2b.
            out.hex(pc - reinterpret_cast<DWORD64>(module));
        }
    }
    out.text("\n");
}

void write_thread_header(ReportWriter& out, DWORD thread_id, HANDLE thread, const char* note) {
    out.text("Thread ");
    out.decimal(thread_id);
    out.text(" [");
    PWSTR description = nullptr;
    // Falls back to a fixed label when there is no thread handle, the system lacks the function,
    // or the thread has no description or an empty one.
    if (thread != nullptr && g_get_thread_description != nullptr &&
        SUCCEEDED(g_get_thread_description(thread, &description)) && description != nullptr &&
        description[0] != L'\0') {
        out.wide(description);
    } else {
        out.text(thread_id == g_faulting_thread.load() ? "faulting thread" : "unnamed");
    }
    // The description is allocated by the system for the caller, so it is freed here even when it
    // was empty and the label was used.
    if (description != nullptr) ::LocalFree(description);
    out.text("] ");
    out.text(note);
    out.text("\n");
}

void write_stack(ReportWriter& out, DWORD thread_id, HANDLE thread, const DWORD64* frames, int count) {
    write_thread_header(out, thread_id, thread, "(most recent call first):");
    for (int i = 0; i < count; ++i) write_frame(out, i, frames[i]);
    if (count == kMaxFrames) out.text("  ...\n");
    out.text("\n");
}

void write_faulting_thread(ReportWriter& out) {
    static DWORD64 frames[kMaxFrames];
    const DWORD thread_id = g_faulting_thread.load();
    HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread_id);
    // Needs no suspension: the thread is blocked in report_fault while the saved context is
    // walked. A null handle from OpenThread costs only the thread's name.
    const int count = walk_stack(g_fault_context, frames);
    write_stack(out, thread_id, thread, frames, count);
    if (thread != nullptr) ::CloseHandle(thread);
}

// Suspends the thread just long enough to collect its frames; names and modules are looked up after
// it runs again, so that a lock it holds cannot stall the report.
void write_other_thread(ReportWriter& out, DWORD thread_id) {
    static DWORD64 frames[kMaxFrames];
    HANDLE thread = ::OpenThread(
        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread_id);
    if (thread == nullptr) {
        write_thread_header(out, thread_id, nullptr, "(stack not available: the thread cannot be opened)");
        out.text("\n");
        return;
    }
    // Stays -1 when suspending or reading the context fails, which keeps that apart from a walk
    // that found no frames.
    int count = -1;
    if (::SuspendThread(thread) != static_cast<DWORD>(-1)) {
        static CONTEXT context;
        std::memset(&context, 0, sizeof context);
        context.ContextFlags = CONTEXT_FULL;
        // The frames must be collected before the thread resumes, because its stack changes as
        // soon as it runs.
        if (::GetThreadContext(thread, &context)) count = walk_stack(context, frames);
        ::ResumeThread(thread);
    }
    if (count < 0) {
        write_thread_header(out, thread_id, thread, "(stack not available: the thread cannot be suspended)");
        out.text("\n");
    } else {
        write_stack(out, thread_id, thread, frames, count);
    }
    ::CloseHandle(thread);
}

void write_report(HANDLE file) {
    ReportWriter& out = g_writer;
    out.begin(file);
    write_fault_line(out);
    write_faulting_thread(out);
    // Flushed before any other thread is touched, so the fault and its own stack are already in
    // the file if a later step hangs or the wait runs out.
    out.flush();

    static DWORD others[kMaxThreads];
    int count = 0;
    const DWORD process_id = ::GetCurrentProcessId();
    // The snapshot lists threads of the whole system, whatever process id is passed, hence the
    // owner check below.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID != process_id) continue;
            // The faulting thread has been written already, and the reporter would stop itself for
            // good by suspending its own thread.
            if (entry.th32ThreadID == g_faulting_thread.load() || entry.th32ThreadID == g_reporter_id)
                continue;
            // Threads beyond kMaxThreads are left out without a note. One that ends after this
            // listing shows up as a thread that cannot be opened.
            if (count < kMaxThreads) others[count++] = entry.th32ThreadID;
        }
        ::CloseHandle(snapshot);
    }
    for (int i = 0; i < count; ++i) {
        write_other_thread(out, others[i]);
        out.flush();
    }
    out.text("End of fault report\n");
    out.flush();
}

// Handles a single wake-up and then exits. A fault and a disarm set the same event, and g_quit
// tells them apart.
DWORD WINAPI reporter_main(void*) {
    ::WaitForSingleObject(g_fault_event, INFINITE);
    if (g_quit.load()) return 0;
    // Without a file there is no report, but the done event is still set so that the faulting
    // thread does not wait out its timeout.
    if (HANDLE file = g_file.load()) write_report(file);
    ::SetEvent(g_done_event);
    return 0;
}

// Runs on the faulting thread: hands the fault to the reporter and waits for the report.
void report_fault(const EXCEPTION_RECORD* record, const CONTEXT* context, const char* kind) {
    const DWORD self = ::GetCurrentThreadId();
    if (self == g_reporter_id) return;  // the reporter itself failed: nothing more can be written
    DWORD expected = 0;
    // The first thread to fault wins. A later one waits for the report, since returning at once
    // would let its handler terminate the process in the middle of it. The same thread coming back
    // gets no second report and goes straight on to termination.
    if (!g_faulting_thread.compare_exchange_strong(expected, self)) {
        if (expected != self)
            ::WaitForSingleObject(g_done_event, kReportTimeoutMs);  // another thread reports
        return;
    }
    // All of the fault must be in place before the event is set, as the reporter starts reading at
    // once.
    g_has_record = record != nullptr;
    if (record != nullptr) g_record = *record;
    g_fault_kind = kind;
    g_fault_context = *context;
    ::SetEvent(g_fault_event);
    ::WaitForSingleObject(g_done_event, kReportTimeoutMs);
}

// The filter that was installed before is not called; it is kept only so that disarming can put it
// back.
LONG WINAPI unhandled_exception_filter(EXCEPTION_POINTERS* pointers) {
    report_fault(pointers->ExceptionRecord, pointers->ContextRecord, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

// There is no exception record here, so the handler captures its own context. The listing
// therefore begins in this handler, with the frames of abort() below it.
void abort_signal_handler(int) {
    static CONTEXT context;
    ::RtlCaptureContext(&context);
    report_fault(nullptr, &context, "abort() (SIGABRT)");
    ::TerminateProcess(::GetCurrentProcess(), kAbortExitCode);
}

std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

void close_handle(HANDLE& handle) {
    if (handle != nullptr) ::CloseHandle(handle);
    handle = nullptr;
}

// Takes ownership of `own_file`: it is kept in g_file on success and closed on each failure path,
// so callers must not close it.
std::error_code arm_on(HANDLE own_file) {
    std::lock_guard lock(g_arm_mutex);
    // Already armed: the events, the reporter and the installed handlers stay, and only the file
    // changes.
    if (g_armed) {
        HANDLE old = g_file.exchange(own_file);
        if (old != nullptr) ::CloseHandle(old);
        return {};
    }
    g_quit.store(false);
    g_faulting_thread.store(0);
    // Auto-reset, as the reporter is the only waiter. The done event below is manual-reset: it
    // stays set, so several faulting threads can all pass it, even those that arrive after the
    // report is finished.
    g_fault_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_done_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_fault_event == nullptr || g_done_event == nullptr) {
        const std::error_code error = last_error();
        close_handle(g_fault_event);
        close_handle(g_done_event);
        ::CloseHandle(own_file);
        return error;
    }
    // The events and the file must exist before the thread starts, because it waits on
    // g_fault_event immediately.
    g_file.store(own_file);
    g_reporter = ::CreateThread(nullptr, kReporterStackBytes, reporter_main, nullptr,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, &g_reporter_id);
    if (g_reporter == nullptr) {
        const std::error_code error = last_error();
        close_handle(g_fault_event);
        close_handle(g_done_event);
        g_file.store(nullptr);
        ::CloseHandle(own_file);
        return error;
    }
    // Looked up at run time because not every Windows version has this function. A null result
    // only means that threads are listed without their names.
    g_get_thread_description = reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    // The handlers go in last, when the reporter is running and everything it uses is set; a fault
    // caught earlier would have nobody to report it.
    g_previous_filter = ::SetUnhandledExceptionFilter(unhandled_exception_filter);
    g_previous_abort_handler = std::signal(SIGABRT, abort_signal_handler);
    g_armed = true;
    return {};
}

}  // namespace

std::error_code arm_fault_handler(int file_descriptor) {
    if (file_descriptor < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const intptr_t os_handle = ::_get_osfhandle(file_descriptor);
    // The run-time gives -1 for an invalid descriptor and -2 for a standard stream that has no
    // file attached.
    if (os_handle == -1 || os_handle == -2) return std::make_error_code(std::errc::bad_file_descriptor);
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(os_handle), ::GetCurrentProcess(),
                           &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return last_error();
    }
    return arm_on(own);
}

std::error_code arm_fault_handler(const std::filesystem::path& log_path) {
    // Append access without general write access makes the system place each write at the end of
    // the file. The sharing flags let other programs read, write, rename or delete the log while
    // the handler holds it.
    HANDLE own = ::CreateFileW(log_path.c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (own == INVALID_HANDLE_VALUE) return last_error();
    return arm_on(own);
}

// Works in the reverse order of arming: the old handlers return first, then the reporter is
// stopped, and only then are its events and the file closed.
void disarm_fault_handler() {
    std::lock_guard lock(g_arm_mutex);
    if (!g_armed) return;
    ::SetUnhandledExceptionFilter(g_previous_filter);
    // SIG_ERR means that installing the abort handler had failed, so there is no earlier handler
    // to restore and the default is set.
    std::signal(SIGABRT, g_previous_abort_handler == SIG_ERR ? SIG_DFL : g_previous_abort_handler);
    // Must be set before the event, or the reporter would wake up and write a report with no fault
    // behind it.
    g_quit.store(true);
    ::SetEvent(g_fault_event);
    ::WaitForSingleObject(g_reporter, 5000);
    close_handle(g_reporter);
    g_reporter_id = 0;
    close_handle(g_fault_event);
    close_handle(g_done_event);
    HANDLE file = g_file.exchange(nullptr);
    if (file != nullptr) ::CloseHandle(file);
    g_armed = false;
}

bool fault_handler_armed() {
    std::lock_guard lock(g_arm_mutex);
    return g_armed;
}

}  // namespace vorlenta::platform
