/*
 * Provides the Win32 groundwork that the language chooser and the installer window stand on: text
 * conversion, window creation, the message loop and the drawing routines. Most of it reads or
 * fills the one SetupState returned by setup(). init_theme has to run before register_class and
 * before controls are created, since both pick up theme handles at that moment. centered_window
 * then makes a hidden top-level window of the registered class, and loop_window pumps messages
 * until it is gone. Those messages enter window_procedure, which passes them on according to the
 * handles stored in the state.
 */
#include "installer/setup_ui.h"

#include <cstdint>
#include <cstring>

#include "installer/embedded_assets.h"
#include "installer/kit/file_tree.h"
#include "installer/kit/shell.h"
#include "installer/kit/win32.h"
#include "installer/kit/windows_path.h"

namespace vorlenta::installer {

// The state is built on the first call and lives until the process ends, so references into it,
// such as the theme reference in paint_header, stay valid.
SetupState& setup() {
    static SetupState state;
    return state;
}

// Win32 text parameters end at the first zero character, so "ab", a zero and "cd" would be cut to
// "ab" without notice. Such a text gives an empty result with has_zero set, and create_window and
// set_text then pass a null pointer instead of a shortened text.
std::wstring wstr_text(const std::string& text, bool& has_zero) {
    has_zero = text.find('\0') != std::string::npos;
    return has_zero ? std::wstring() : kit::wide(text);
}

// For a child window the menu parameter carries the control id, which comes back as the low word
// of WM_COMMAND and as CtlID in WM_DRAWITEM.
HWND create_window(const wchar_t* class_name, const std::string& text, DWORD style, int x, int y, int width,
                   int height, HWND parent, int id) {
    bool has_zero = false;
    const std::wstring title = wstr_text(text, has_zero);
    HWND window = ::CreateWindowExW(0, class_name, has_zero ? nullptr : title.c_str(), style, x, y, width, height,
                                    parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                    ::GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) {
        // A control draws with the old system font until it gets WM_SETFONT. The stock font steps
        // in when the theme has no body font.
        HFONT font = setup().theme.body != nullptr ? setup().theme.body
                                                   : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    return window;
}

void set_text(HWND window, const std::string& text) {
    bool has_zero = false;
    const std::wstring value = wstr_text(text, has_zero);
    ::SetWindowTextW(window, has_zero ? nullptr : value.c_str());
}

std::string get_text(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The length reported beforehand can exceed the real text, so the string is cut to the count
    // actually copied. This also drops the extra element that held the terminating zero.
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return kit::narrow(text);
}

int message_box(HWND owner, const std::string& caption, const std::string& text, UINT flags) {
    return kit::message_box(owner, caption, text, flags);
}

// The negated height asks for the character height without internal leading, so 16 gives larger
// letters than a 16-unit line cell would.
HFONT create_font(int height, int weight, const wchar_t* face) {
    return ::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

// Windows keep using these brushes and fonts after this returns, so painting code may select them
// but must not delete them. A handle that could not be created stays null, which register_class
// and create_window check for.
void init_theme() {
    Theme& theme = setup().theme;
    theme.background = ::CreateSolidBrush(RGB(0xF5, 0xF8, 0xFC));
    theme.white = ::CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
    theme.header = ::CreateSolidBrush(RGB(0x11, 0x25, 0x43));
    theme.selected = ::CreateSolidBrush(RGB(0xE9, 0xF3, 0xFF));
    theme.body = create_font(16, 400, L"Segoe UI");
    theme.small = create_font(14, 400, L"Segoe UI");
    theme.heading = create_font(17, 600, L"Segoe UI Semibold");
    theme.title = create_font(24, 700, L"Segoe UI");
    theme.subtitle = create_font(15, 400, L"Segoe UI");
    theme.button = create_font(16, 600, L"Segoe UI Semibold");
}

// A failed icon load is not reported as an error, because apply_window_icon and paint_header both
// cope with a null icon64.
std::string write_temp_assets() {
    const std::string temp = kit::temp_folder();
    std::string folder;
    for (unsigned attempt = 0;; ++attempt) {
        // The process id separates setups running side by side, and the attempt number changes the
        // name even within one timer tick: at tick 5000, attempts 0, 1 and 2 try 5000, 5001 and
        // 5002.
        folder = kit::join_path(temp, "VorlentaLocalizerSetup-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                          std::to_string(::GetTickCount64() + attempt));
        // CreateDirectoryW fails for an existing name, so success proves that the folder is new.
        // Only a name clash leads to another try; an error such as a missing parent folder returns
        // at once.
        if (::CreateDirectoryW(kit::wide(folder).c_str(), nullptr)) break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS || attempt > 10000) return kit::system_error("mkdir " + folder, error).text;
    }
    // Recorded before the icon is written, so the state knows the folder even if a later step
    // fails.
    setup().temp_folder = folder;
    const std::string icon = kit::join_path(folder, "app_icon.ico");
    // Share mode 0 keeps other opens out while this handle exists, so it has to be closed before
    // LoadImageW can open the icon by name.
    const kit::UniqueHandle file(::CreateFileW(kit::wide(icon).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kit::system_error("open " + icon, ::GetLastError()).text;
    DWORD written = 0;
    if (!::WriteFile(file.get(), kAppIcon, static_cast<DWORD>(kAppIconSize), &written, nullptr) ||
        written != kAppIconSize)
        return kit::system_error("write " + icon, ::GetLastError()).text;
    ::CloseHandle(const_cast<kit::UniqueHandle&>(file).release());
    setup().icon64 = static_cast<HICON>(
        ::LoadImageW(nullptr, kit::wide(icon).c_str(), IMAGE_ICON, 64, 64, LR_LOADFROMFILE));
    return {};
}

std::string register_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    // Windows expects a system colour here as its index plus one, so that index 0 is not taken for
    // a null brush.
    window_class.hbrBackground =
        setup().theme.background != nullptr ? setup().theme.background : reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&window_class)) return kit::last_system_error().text;
    return {};
}

void apply_window_icon(HWND window) {
    HICON icon = setup().icon64;
    // Second chance at a smaller size when the 64-pixel load gave nothing. Without a temp folder
    // there is no file to try, and the window keeps its default icon.
    if (icon == nullptr && !setup().temp_folder.empty())
        icon = static_cast<HICON>(::LoadImageW(nullptr, kit::wide(kit::join_path(setup().temp_folder, "app_icon.ico")).c_str(),
                                               IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
    if (icon == nullptr) return;
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// Centres on the primary screen: at 1920 by 1080, an 860 by 730 window starts at (530, 175). The
// size includes caption and frame, so the client area is smaller. The style has no sizing border,
// which lets the layouts use fixed coordinates.
HWND centered_window(const std::string& title, int width, int height) {
    const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND window = ::CreateWindowExW(0, kWindowClass, kit::wide(title).c_str(),
                                    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, left, top, width,
                                    height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) apply_window_icon(window);
    return window;
}

void loop_window(HWND window) {
    MSG message{};
    while (::IsWindow(window)) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; a plain truth test would take -1 for a message and keep
        // looping.
        if (got == 0 || got == -1) break;
        // Gives Tab key movement between the WS_TABSTOP controls. It dispatches what it handles,
        // so those messages must not be dispatched a second time.
        if (!::IsDialogMessageW(window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

std::string system_language() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0) return "en";
    return language_for_locale(kit::narrow(name));
}

// ---- painting -----------------------------------------------------------------------------------

void draw_round_panel(HDC dc, const RECT& rect, HBRUSH brush, COLORREF border, int corner) {
    // Only the pen is owned here; the brush stays with the caller. The old objects go back into
    // the device context before the pen is deleted, since a selected pen must not be deleted.
    HPEN pen = ::CreatePen(PS_SOLID, 1, border);
    HGDIOBJ old_pen = ::SelectObject(dc, pen);
    HGDIOBJ old_brush = ::SelectObject(dc, brush);
    ::RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
    ::SelectObject(dc, old_brush);
    ::SelectObject(dc, old_pen);
    ::DeleteObject(pen);
}

// DrawTextW takes a writable rectangle, so rect is passed by value and the caller's copy cannot
// change.
void draw_text(HDC dc, const std::string& text, RECT rect, HFONT font, COLORREF colour, UINT format) {
    HGDIOBJ old_font = ::SelectObject(dc, font);
    ::SetTextColor(dc, colour);
    ::SetBkMode(dc, TRANSPARENT);
    const std::wstring value = kit::wide(text);
    ::DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &rect, format);
    ::SelectObject(dc, old_font);
}

namespace {

struct FlagImage {
    const char* code;
    const unsigned char* data;
    const std::size_t* size;
};
// draw_flag compares these codes exactly, so each must be spelled like the language code it
// serves. An unknown code draws nothing.
const FlagImage kFlags[] = {{"en", kFlag_gb, &kFlag_gbSize}, {"ru", kFlag_ru, &kFlag_ruSize},
                            {"es", kFlag_es, &kFlag_esSize}, {"pt-br", kFlag_br, &kFlag_brSize},
                            {"de", kFlag_de, &kFlag_deSize}, {"ja", kFlag_jp, &kFlag_jpSize}};

// memcpy reads from any address, aligned or not. The result follows the machine's byte order,
// which on Windows is little-endian like the bitmap headers.
std::int32_t le32(const unsigned char* p) {
    std::int32_t value = 0;
    std::memcpy(&value, p, 4);
    return value;
}

}  // namespace

void draw_flag(HDC dc, const std::string& code, int x, int y, int width, int height) {
    for (const FlagImage& flag : kFlags) {
        if (code != flag.code) continue;
        const std::size_t size = *flag.size;
        // A bitmap file opens with a 14-byte file header and a 40-byte info header, so 55 bytes is
        // the least that can hold any pixel data.
        if (size < 55) return;
        const auto offset = static_cast<std::uint32_t>(le32(flag.data + 10));
        const std::int32_t image_width = le32(flag.data + 18), image_height = le32(flag.data + 22);
        // A negative height is valid and means that rows are stored top down: -20 is passed on as
        // 20, while the info header keeps the sign. Only zero is refused.
        if (offset == 0 || offset >= size || image_width < 1 || image_height == 0) return;
        ::StretchDIBits(dc, x, y, width, height, 0, 0, image_width, image_height < 0 ? -image_height : image_height,
                        flag.data + offset, reinterpret_cast<const BITMAPINFO*>(flag.data + 14), DIB_RGB_COLORS,
                        SRCCOPY);
        return;
    }
}

void paint_header(HDC dc, int width, bool chooser, const LocaleStrings& strings) {
    const Theme& theme = setup().theme;
    // The chooser's band is taller because its hint wraps over several lines, from y 94 to 162,
    // where the installer shows a single version line.
    const int band = chooser ? 174 : 136;
    const RECT band_rect{0, 0, width, band};
    ::FillRect(dc, &band_rect, theme.header);
    HBRUSH accent = ::CreateSolidBrush(RGB(0x34, 0xD2, 0xAC));
    const RECT accent_rect{0, band - 4, width, band};
    ::FillRect(dc, &accent_rect, accent);
    ::DeleteObject(accent);
    if (setup().icon64 != nullptr) ::DrawIconEx(dc, 30, 30, setup().icon64, 72, 72, 0, nullptr, DI_NORMAL);
    const UINT line = DT_LEFT | DT_SINGLELINE | DT_VCENTER;
    draw_text(dc, "Vorlenta Localizer", RECT{120, 28, width - 30, 60}, theme.title, RGB(0xFF, 0xFF, 0xFF), line);
    draw_text(dc, chooser ? strings.SetupLanguage : strings.Subtitle, RECT{120, 64, width - 35, 91}, theme.subtitle,
              RGB(0xBE, 0xD3, 0xEE), line);
    if (chooser)
        draw_text(dc, strings.LanguageHint, RECT{120, 94, width - 35, 162}, theme.small, RGB(0x96, 0xB4, 0xD8),
                  DT_LEFT | DT_WORDBREAK);
    else
        draw_text(dc, std::string(kVersionLine), RECT{120, 96, width - 35, 124}, theme.small, RGB(0x96, 0xB4, 0xD8),
                  line);
}

namespace {

void draw_language_button(const DRAWITEMSTRUCT& item, const Language& language) {
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const bool selected = setup().language == language.code;
    const COLORREF border = selected ? RGB(0x27, 0x7E, 0xF7) : RGB(0xDA, 0xE4, 0xF2);
    HBRUSH face = ::CreateSolidBrush(selected ? RGB(0xE9, 0xF3, 0xFF) : RGB(0xFF, 0xFF, 0xFF));
    draw_round_panel(dc, r, face, border, 14);
    ::DeleteObject(face);
    draw_flag(dc, language.code, r.left + 18, r.top + 13, 30, 20);
    draw_text(dc, strings_for(language.code).NativeName, RECT{r.left + 64, r.top, r.right - 50, r.bottom},
              setup().theme.body, RGB(0x1D, 0x30, 0x4B), DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    HPEN ring = ::CreatePen(PS_SOLID, 2, border);
    HGDIOBJ old_pen = ::SelectObject(dc, ring);
    // old_brush is saved once here and put back in both branches below, so the dot brush is no
    // longer selected when it is deleted.
    HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH));
    ::RoundRect(dc, r.right - 35, r.top + 14, r.right - 17, r.top + 32, 18, 18);
    ::SelectObject(dc, old_pen);
    ::DeleteObject(ring);
    if (selected) {
        HBRUSH dot = ::CreateSolidBrush(RGB(0x27, 0x7E, 0xF7));
        ::SelectObject(dc, dot);
        ::RoundRect(dc, r.right - 31, r.top + 18, r.right - 21, r.top + 28, 10, 10);
        ::SelectObject(dc, old_brush);
        ::DeleteObject(dot);
    } else {
        ::SelectObject(dc, old_brush);
    }
}

void draw_action_button(const DRAWITEMSTRUCT& item) {
    COLORREF face, border, text, pressed;
    switch (item.CtlID) {
        case kBrowseId:
            face = RGB(0xEF, 0xF6, 0xFF), border = RGB(0x8B, 0xB8, 0xF2), text = RGB(0x23, 0x69, 0xCA),
            pressed = RGB(0xE0, 0xEF, 0xFF);
            break;
        case kCancelId:
            face = RGB(0xFF, 0xFF, 0xFF), border = RGB(0xCC, 0xD8, 0xE8), text = RGB(0x2D, 0x41, 0x5B),
            pressed = RGB(0xF2, 0xF6, 0xFB);
            break;
        default:  // Continue and Install
            face = RGB(0x13, 0xA7, 0x60), border = RGB(0x13, 0xA7, 0x60), text = RGB(0xFF, 0xFF, 0xFF),
            pressed = RGB(0x0F, 0x91, 0x52);
    }
    // Disabled is tested first, so a button that is both disabled and pressed still looks grey.
    if (item.itemState & ODS_DISABLED) {
        face = border = RGB(0xE2, 0xE8, 0xF0);
        text = RGB(0x91, 0x9B, 0xA9);
    } else if (item.itemState & ODS_SELECTED) {
        face = pressed;
    }
    HBRUSH brush = ::CreateSolidBrush(face);
    draw_round_panel(item.hDC, item.rcItem, brush, border, 12);
    ::DeleteObject(brush);
    // The label comes from the control itself, so changing its window text is enough to change
    // what is drawn.
    draw_text(item.hDC, get_text(item.hwndItem), item.rcItem, setup().theme.button, text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

void draw_owner_button(const DRAWITEMSTRUCT& item) {
    for (const Language& language : kLanguages)
        if (static_cast<int>(item.CtlID) == language.chooser_button_id) return draw_language_button(item, language);
    draw_action_button(item);
}

// Both windows share one class, so the handle decides. Messages sent while CreateWindowExW is
// still running arrive before the new handle is stored and get default handling, so
// installer_procedure never sees WM_CREATE.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window == setup().chooser) return chooser_procedure(window, message, wparam, lparam);
    if (window == setup().window) return installer_procedure(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace vorlenta::installer
