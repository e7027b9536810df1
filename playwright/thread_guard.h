#pragma once
// The body of every thread this client starts. An exception that escapes a body goes to one
// process-wide handler and ends only that thread; the application installs a handler that logs and
// reports it (without one, the exception's text goes to the standard error).

#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace vorlenta::playwright {

// Called on the failing thread, with the exception and the thread's name.
using ThreadExceptionHandler = std::function<void(std::exception_ptr error, const std::string& thread_name)>;

// Installs `handler` for every thread of this client, replacing the one in place (an empty handler
// restores the standard-error report). Thread-safe.
void set_thread_exception_handler(ThreadExceptionHandler handler);

// Runs `body` as the body of the thread named `name`; what escapes it goes to the handler, and the
// call returns normally.
void run_thread_body(const std::string& name, const std::function<void()>& body) noexcept;

// Starts a thread named `name` whose body runs inside run_thread_body.
std::thread start_thread(std::string name, std::function<void()> body);

}  // namespace vorlenta::playwright
