#pragma once
// Driving the test installer through its two windows.

#include <gtest/gtest.h>

#include "installer/kit/windows_path.h"
#include "wine_driver.h"

namespace vorlenta::wine_test {

inline constexpr char kSetupClass[] = "VorlentaLocalizerSetupNative";

struct SetupSession {
    explicit SetupSession(const EnvironmentChanges& environment)
        : program(test_setup_exe(), "\"" + test_setup_exe() + "\"", environment) {}

    // Picks a language in the chooser (0 keeps the starting one) and continues to the installer window.
    HWND open_installer_window(int language_button = 0) {
        HWND chooser = find_window(program.pid(), kSetupClass);
        if (chooser == nullptr) return nullptr;
        if (language_button != 0) {
            click(control(chooser, language_button));
            ::Sleep(200);
        }
        click(control(chooser, 1199));
        HWND window = nullptr;
        eventually([&] {
            for (HWND candidate : windows_of(program.pid()))
                if (class_of(candidate) == kSetupClass && control(candidate, 3001) != nullptr) window = candidate;
            return window != nullptr;
        });
        return window;
    }

    // Presses Install and waits for the outcome: true after success (the Launch box shows).
    bool install(HWND window) {
        click(control(window, 2104));
        return eventually([&] { return ::IsWindowVisible(control(window, 2107)) != FALSE; }, 60s);
    }

    Program program;
};

}  // namespace vorlenta::wine_test
