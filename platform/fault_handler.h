#pragma once
// Process-wide handler of fatal native faults: writes a crash report into a log file and then lets
// the process die of the fault.
//
// Once armed, a fatal fault on any thread (Linux: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT;
// Windows: an unhandled structured exception such as an access violation, or abort()) writes
//
//     Fatal fault: Segmentation fault (SIGSEGV) at address 0x0
//
//     Thread 4711 [worker] (most recent call first):
//       #0  ...
//       #1  ...
//
//     Thread 4702 [main] (most recent call first):
//       ...
//     End of fault report
//
// into the file: the kind of fault, then the faulting thread's stack, then the stack of every other
// thread of the process. Afterwards the fault takes its course: on Linux the signal is raised again
// with its default disposition, so the process dies of that signal; on Windows the process is ended
// with the exception code as its exit status (3 after abort()), without the system's crash dialog.
//
// The handler keeps its own hold on the file (a duplicate of the descriptor or handle it was given),
// so closing the caller's stream never leaves it writing into a closed file. Every write goes to the
// end of the file; on Windows its lines end in CR LF.

#include <filesystem>
#include <system_error>

namespace vorlenta::platform {

// Arms the handler on an open file given by its C run-time descriptor (fileno() of a FILE*, or
// QFile::handle()); the descriptor is duplicated and the caller stays free to close its own.
// Arming again while armed moves the handler to the new file and releases the old one.
std::error_code arm_fault_handler(int file_descriptor);

// Arms the handler on `log_path`, which it opens (created when missing) for appending itself.
std::error_code arm_fault_handler(const std::filesystem::path& log_path);

// Restores the handlers that were in place before arming and releases the handler's hold on the
// file. Does nothing when the handler is not armed.
void disarm_fault_handler();

bool fault_handler_armed();

}  // namespace vorlenta::platform
