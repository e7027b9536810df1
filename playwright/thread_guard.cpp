#include "playwright/thread_guard.h"

#include <QString>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace vorlenta::playwright {

namespace {

std::mutex& handler_mutex() {
    static std::mutex mutex;
    return mutex;
}

ThreadExceptionHandler& installed_handler() {
    static ThreadExceptionHandler handler;
    return handler;
}

void report_to_stderr(std::exception_ptr error, const std::string& thread_name) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Exception in thread %s: %s\n", thread_name.c_str(), what.c_str());
    std::fflush(stderr);
}

}  // namespace

void set_thread_exception_handler(ThreadExceptionHandler handler) {
    std::lock_guard lock(handler_mutex());
    installed_handler() = std::move(handler);
}

void run_thread_body(const std::string& name, const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        ThreadExceptionHandler handler;
        {
            std::lock_guard lock(handler_mutex());
            handler = installed_handler();
        }
        try {
            if (handler) {
                handler(error, name);
            } else {
                report_to_stderr(error, name);
            }
        } catch (...) {
            // A handler that fails itself still ends only this thread.
        }
    }
}

std::thread start_thread(std::string name, std::function<void()> body) {
    return std::thread([name = std::move(name), body = std::move(body)] {
        // The name shows in the session log's thread field and in the exception report.
        QThread::currentThread()->setObjectName(QString::fromStdString(name));
        run_thread_body(name, body);
    });
}

}  // namespace vorlenta::playwright
