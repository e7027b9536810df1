// Process entry of the desktop application.

#include <exception>

#include "app/main_sequence.h"
#include "core/diagnostics/diagnostics.h"

int main(int argc, char** argv) {
    try {
        return vorlenta::run_main_sequence(argc, argv);
    } catch (...) {
        // Before the diagnostics exist this reaches only the standard error; afterwards the hooks log
        // it and build a support report.
        vorlenta::report_main_thread_exception(std::current_exception());
        return 1;
    }
}
