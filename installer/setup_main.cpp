// The installer's entry: theme, temporary assets, window class, language chooser, installer window.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "installer/kit/file_tree.h"
#include "installer/kit/win32.h"
#include "installer/setup_ui.h"

using namespace vorlenta;
using namespace vorlenta::installer;

namespace {

void init_common_controls() {
    using InitFunction = BOOL WINAPI(const INITCOMMONCONTROLSEX*);
    if (auto* init = kit::system_function_as<InitFunction>(L"comctl32.dll", "InitCommonControlsEx")) {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        init(&controls);
    }
}

void remove_temp_folder() {
    if (!setup().temp_folder.empty()) (void)kit::remove_tree(setup().temp_folder);
}

}  // namespace

int wmain(int, wchar_t**) {
    // The folder picker's new dialog style needs a single-threaded apartment on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    init_common_controls();
    init_theme();
    if (const std::string error = write_temp_assets(); !error.empty()) {
        message_box(nullptr, "Vorlenta Localizer Setup", error, MB_OK | MB_ICONERROR);
        remove_temp_folder();
        return 0;
    }
    if (const std::string error = register_class(); !error.empty()) {
        message_box(nullptr, "Vorlenta Localizer Setup", error, MB_OK | MB_ICONERROR);
        remove_temp_folder();
        return 0;
    }
    if (language_chooser()) build_installer_ui();
    if (setup().icon64 != nullptr) ::DestroyIcon(setup().icon64);
    remove_temp_folder();
    if (SUCCEEDED(com)) ::CoUninitialize();
    return 0;
}
