#pragma once
// The body of every thread the program starts. An exception that escapes a body is reported through
// the exception hooks (one critical line naming the thread, one support report) and ends only that
// thread; the rest of the application goes on.

#include <QString>

#include <functional>
#include <thread>

namespace vorlenta {

// Runs `body` on the calling thread; what escapes it goes to report_thread_exception with
// `thread_name` (the calling thread's own name when empty), and the call returns normally.
void run_thread_body(const QString& thread_name, const std::function<void()>& body) noexcept;

// Starts a thread named `name` (the name shows in every log line it writes) whose body runs inside
// run_thread_body.
std::thread start_thread(QString name, std::function<void()> body);

}  // namespace vorlenta
