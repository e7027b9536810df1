#pragma once
// The installer's windows: the shared state of the user-interface thread, the theme, the window
// operations and the painting primitives of the language chooser and the installer window.

#include <windows.h>

#include <string>

#include "installer/texts.h"

namespace vorlenta::installer {

inline constexpr wchar_t kWindowClass[] = L"VorlentaLocalizerSetupNative";
inline constexpr int kContinueId = 1199;
inline constexpr int kFolderFieldId = 3001;
inline constexpr int kBrowseId = 2101;
inline constexpr int kDesktopBoxId = 2102;
inline constexpr int kStartMenuBoxId = 2103;
inline constexpr int kInstallId = 2104;
inline constexpr int kCancelId = 2105;
inline constexpr int kLaunchBoxId = 2107;
inline constexpr int kProgressId = 4001;
inline constexpr UINT kProgressMessage = WM_APP + 1;
inline constexpr UINT kSuccessMessage = WM_APP + 2;
inline constexpr UINT kFailureMessage = WM_APP + 3;

struct Theme {
    HBRUSH background = nullptr, white = nullptr, header = nullptr, selected = nullptr;
    HFONT body = nullptr, small = nullptr, heading = nullptr, title = nullptr, subtitle = nullptr, button = nullptr;
};

// The state of the user-interface thread (the worker only reads the language, which no window can
// change once the chooser is gone).
struct SetupState {
    Theme theme;
    std::string language = "en";
    bool continued = false;
    std::string temp_folder;  // holds app_icon.ico
    HICON icon64 = nullptr;
    HWND chooser = nullptr;
    HWND continue_button = nullptr;
    HWND window = nullptr;
};
SetupState& setup();

// Window operations.
std::wstring wstr_text(const std::string& text, bool& has_zero);
HWND create_window(const wchar_t* class_name, const std::string& text, DWORD style, int x, int y, int width,
                   int height, HWND parent, int id);
void set_text(HWND window, const std::string& text);
std::string get_text(HWND window);
int message_box(HWND owner, const std::string& caption, const std::string& text, UINT flags);
HFONT create_font(int height, int weight, const wchar_t* face);
void init_theme();
std::string write_temp_assets();  // empty text, or the first error
std::string register_class();     // empty text, or the system's error
void apply_window_icon(HWND window);
HWND centered_window(const std::string& title, int width, int height);
void loop_window(HWND window);
std::string system_language();
bool language_chooser();
void build_installer_ui();

// Painting primitives.
void draw_round_panel(HDC dc, const RECT& rect, HBRUSH brush, COLORREF border, int corner);
void draw_text(HDC dc, const std::string& text, RECT rect, HFONT font, COLORREF colour, UINT format);
void draw_flag(HDC dc, const std::string& code, int x, int y, int width, int height);
void paint_header(HDC dc, int width, bool chooser, const LocaleStrings& strings);
void draw_owner_button(const DRAWITEMSTRUCT& item);

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT chooser_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT installer_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace vorlenta::installer
