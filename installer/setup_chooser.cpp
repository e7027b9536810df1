// The language chooser: six language buttons and Continue, shown before the installer window.
#include "installer/setup_ui.h"

namespace vorlenta::installer {
namespace {

void paint_language_window(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window, &paint);
    RECT client{};
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, setup().theme.background);
    const LocaleStrings& strings = strings_for(setup().language);
    paint_header(dc, client.right, true, strings);
    draw_text(dc, strings.SetupLanguage, RECT{54, 181, 616, 198}, setup().theme.heading, RGB(0x1B, 0x30, 0x4D),
              DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    ::EndPaint(window, &paint);
}

}  // namespace

LRESULT chooser_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            paint_language_window(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DRAWITEM:
            draw_owner_button(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            for (const Language& language : kLanguages) {
                if (id != language.chooser_button_id) continue;
                setup().language = language.code;
                const LocaleStrings& strings = strings_for(setup().language);
                set_text(setup().continue_button, strings.Continue);
                set_text(window, strings.Title);
                ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
                return 0;
            }
            if (id == kContinueId) {
                if (setup().language.empty()) setup().language = "en";
                setup().continued = true;
                ::DestroyWindow(window);
                return 0;
            }
            break;
        }
        case WM_CLOSE:
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

bool language_chooser() {
    SetupState& state = setup();
    state.continued = false;
    state.language = system_language();
    const LocaleStrings& strings = strings_for(state.language);
    HWND window = centered_window(strings.Title, 670, 720);
    if (window == nullptr) return false;
    state.chooser = window;
    int y = 206;
    for (const Language& language : kLanguages) {
        create_window(L"BUTTON", strings_for(language.code).NativeName,
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 54, y, 562, 46, window,
                      language.chooser_button_id);
        y += 56;
    }
    state.continue_button = create_window(L"BUTTON", strings.Continue, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                          235, 558, 200, 46, window, kContinueId);
    if (state.continue_button != nullptr && state.theme.button != nullptr)
        ::SendMessageW(state.continue_button, WM_SETFONT, reinterpret_cast<WPARAM>(state.theme.button), TRUE);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    loop_window(window);
    state.chooser = nullptr;
    return state.continued && !state.language.empty();
}

}  // namespace vorlenta::installer
