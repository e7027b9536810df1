// The installer window: target folder, shortcuts, progress and status, and the install worker's
// thread with its host.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <mutex>
#include <thread>

#include "installer/install_worker.h"
#include "installer/kit/file_tree.h"
#include "installer/kit/process.h"
#include "installer/kit/product_keys.h"
#include "installer/kit/registry.h"
#include "installer/kit/shell.h"
#include "installer/kit/state_paths.h"
#include "installer/kit/text.h"
#include "installer/kit/win32.h"
#include "installer/kit/windows_path.h"
#include "installer/registration.h"
#include "installer/setup_ui.h"
#include "platform/process_tools.h"

namespace vorlenta::installer {
namespace {

// The bar starts blue and turns green only in on_success; a failure just moves it back to 0.
constexpr COLORREF kBarBlue = RGB(0x27, 0x7E, 0xF7);
constexpr COLORREF kBarGreen = RGB(0x13, 0xA7, 0x60);

// Apart from the two guarded texts, this belongs to the user-interface thread. installing and done
// describe the run: both false at first, installing during the work, then done after success or
// both false again after a failure.
struct WindowState {
    // The detected folder until Install is clicked, then the folder being installed to. Browsing
    // changes only the text field.
    std::string target;
    std::string browse_start;
    bool installing = false;
    bool done = false;
    std::mutex lock;  // guards the two texts below, written by the worker
    std::string status_text;
    std::string error_text;
    HWND folder = nullptr, browse = nullptr, notice = nullptr, desktop = nullptr, start_menu = nullptr,
         progress = nullptr, status = nullptr, log_path = nullptr, launch = nullptr, install = nullptr,
         cancel = nullptr;
};
WindowState& ui() {
    static WindowState state;
    return state;
}

// Looked up on each call, so it follows the language set in the shared state at that moment.
const LocaleStrings& strings() { return strings_for(setup().language); }

// The log line in the window and the worker's host both use this function, so the path on screen
// is built from the same root that the worker gets.
std::string state_root() { return kit::state_root_path(kit::environment_text("LOCALAPPDATA"), kit::temp_folder()); }

kit::RegistryWriter& registry() { return kit::system_registry(); }

void write_log_path_line() {
    set_text(ui().log_path, std::string(strings().LogPath) + " " + kit::setup_log_path(state_root()));
}

// The launcher file in the folder is the sign of an existing installation. The empty text matters
// too: it clears a notice left from a folder picked earlier.
void update_notice(const std::string& folder) {
    set_text(ui().notice, kit::path_exists(kit::join_path(folder, kit::kLauncherFile)) ? strings().Legacy : "");
}

// Compares process names only, not their folders, so a copy running from another place counts as
// well.
bool app_processes_running() {
    for (const platform::ProcessEntry& process : platform::snapshot_processes())
        if (kit::equals_ignore_case(process.name, kit::kLauncherFile) ||
            kit::equals_ignore_case(process.name, kit::kRuntimeFile))
            return true;
    return false;
}

// The result is dropped because on_install destroys the window right afterwards, leaving nowhere
// to show an error.
void start_app(const std::string& folder) {
    kit::ChildSpec spec;
    spec.program = kit::join_path(folder, kit::kLauncherFile);
    spec.working_folder = folder;
    spec.hidden = true;
    (void)kit::start_child(spec);
}

// Passed to run_install on the worker thread. The reporting methods do not touch controls: they
// store the text under the lock and post a message, which returns at once, so the worker does not
// wait for the window.
class WindowHost final : public InstallHost {
public:
    explicit WindowHost(HWND window) : window_(window) {}
    // Only the latest text is kept, while each message carries its own percent. If 10 with "A" and
    // 20 with "B" are reported before the window reacts, it shows 10 with "B" and then 20 with
    // "B".
    void progress(int percent, const std::string& status) override {
        {
            const std::lock_guard<std::mutex> guard(ui().lock);
            ui().status_text = status;
        }
        ::PostMessageW(window_, kProgressMessage, static_cast<WPARAM>(percent), 0);
    }
    // The text is stored before the message is posted, so on_failure finds it in place.
    void failed(const kit::Error& error) override {
        {
            const std::lock_guard<std::mutex> guard(ui().lock);
            ui().error_text = error.text;
        }
        ::PostMessageW(window_, kFailureMessage, 0, 0);
    }
    void succeeded() override { ::PostMessageW(window_, kSuccessMessage, 0, 0); }
    // The namespace must be spelled out: inside the class a bare state_root() would call this
    // method again without end. The same holds for registry().
    std::string state_root() override { return installer::state_root(); }
    std::string query_registry(const std::string& key, const std::string& name) override {
        return kit::query_reg(key, name);
    }
    kit::RegistryWriter& registry() override { return installer::registry(); }
    // The payload is read from the running setup program's own file. If its path cannot be found,
    // that error goes back to the worker.
    kit::Result<std::unique_ptr<ByteSource>> open_payload_file() override {
        const kit::Result<std::string> own = kit::own_executable_path();
        if (!own) return own.error();
        return open_file_source(own.value());
    }
    std::string desktop_folder() override { return kit::desktop_path(); }
    std::string start_menu_folder() override { return kit::start_menu_folder(kit::environment_text("APPDATA")); }
    kit::Status create_shortcut(const std::string& link, const std::string& target, const std::string& folder,
                                const std::string& icon) override {
        return kit::create_shortcut(link, target, folder, icon);
    }
    kit::LocalTime now() override { return kit::local_now(); }
    // Expects a duration of zero or more: -1 ms would turn into 0xFFFFFFFF, which Sleep takes as
    // forever.
    void sleep(std::chrono::milliseconds duration) override { ::Sleep(static_cast<DWORD>(duration.count())); }

private:
    HWND window_;
};

// The launch box is left out because it stays hidden until the installation has succeeded.
void enable_inputs(bool enabled) {
    for (HWND control : {ui().install, ui().browse, ui().folder, ui().cancel, ui().desktop, ui().start_menu})
        ::EnableWindow(control, enabled);
}

bool ticked(HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Everything the worker needs from the controls is read here, on the thread that owns them, and
// copied into the request. A disabled box still reports its tick, so reading after
// enable_inputs(false) works.
void begin_install(HWND window, const std::string& folder) {
    ui().installing = true;
    InstallRequest request;
    request.install_folder = folder;
    request.language = setup().language;
    request.strings = strings();
    enable_inputs(false);
    set_text(ui().status, strings().Installing);
    request.desktop_shortcut = ticked(ui().desktop);
    request.start_menu_shortcut = ticked(ui().start_menu);
    // Captured by value, because this function returns while the thread is still running. Nobody
    // joins the thread; its outcome arrives as a success or failure message. The window outlives
    // it because closing is refused and Cancel is disabled meanwhile.
    std::thread([window, request] {
        WindowHost host(window);
        run_install(request, host);
    }).detach();
}

// Serves the same button in both of its roles: before success it checks the folder and starts the
// worker, afterwards it closes the window and launches the app if that box is ticked.
void on_install(HWND window) {
    if (ui().done) {
        // The folder field has been disabled since begin_install, so it still holds the folder
        // that was installed.
        if (ticked(ui().launch)) start_app(get_text(ui().folder));
        ::DestroyWindow(window);
        return;
    }
    // Trimming comes after the expansion, so spaces at the ends of a variable's value are removed
    // as well.
    const std::string typed = kit::trim_spaces(kit::expand_set_variables(
        get_text(ui().folder), [](const std::string& name) { return kit::environment_variable(name); }));
    if (typed.empty()) return;
    // The field may already hold a result of this function, from browsing or an earlier click, so
    // it has to accept its own output without adding another level.
    const std::string folder = kit::install_folder_from_parent(typed);
    if (folder.empty()) return;
    set_text(ui().folder, folder);
    // Checked before the worker starts and before inputs are disabled, so the user can close the
    // app and simply click again.
    if (app_processes_running()) {
        message_box(window, strings().Title, strings().CloseApp, MB_OK | MB_ICONWARNING);
        return;
    }
    ui().target = folder;
    write_log_path_line();
    begin_install(window, folder);
}

void on_browse(HWND window) {
    const std::string picked = kit::browse_for_folder(window, strings().FolderDialog, ui().browse_start);
    // An empty result, as after a cancelled dialog, leaves the field, the notice and the stored
    // path as they were.
    if (picked.empty()) return;
    // The folder as picked is remembered, not the install folder derived from it, so the next
    // dialog opens where the user left off. Failing to store it in the registry does not stop the
    // browse.
    ui().browse_start = picked;
    (void)registry().add(std::string(kit::kInstallerKey), "LastBrowsePath", "REG_SZ", picked);
    const std::string folder = kit::install_folder_from_parent(picked);
    set_text(ui().folder, folder);
    write_log_path_line();
    update_notice(folder);
}

void on_success(HWND window) {
    ui().installing = false;
    ui().done = true;
    set_text(ui().status, strings().Done);
    ::SendMessageW(ui().progress, PBM_SETBARCOLOR, 0, kBarGreen);
    ::SendMessageW(ui().progress, PBM_SETPOS, 100, 0);
    // The button keeps its id; the new label and the done flag turn it into the close button. It
    // is the only input enabled again, so folder and shortcut choices stay frozen.
    set_text(ui().install, strings().Close);
    ::EnableWindow(ui().install, TRUE);
    ::ShowWindow(ui().cancel, SW_HIDE);
    ::SendMessageW(ui().launch, BM_SETCHECK, BST_UNCHECKED, 0);
    ::ShowWindow(ui().launch, SW_SHOW);
    ::InvalidateRect(window, nullptr, TRUE);
}

void on_failure(HWND window) {
    ui().installing = false;
    // Copied out so that the lock is free before the message box below, which runs its own message
    // loop until it is dismissed.
    std::string error;
    {
        const std::lock_guard<std::mutex> guard(ui().lock);
        error = ui().error_text;
    }
    set_text(ui().status, std::string(strings().Fail) + "\r\n" + error);
    ::SendMessageW(ui().progress, PBM_SETPOS, 0, 0);
    // Enabled before the box appears, so the window is ready for another attempt once it closes.
    // done is still false, so Install starts a new run.
    enable_inputs(true);
    message_box(window, strings().Title, std::string(strings().Fail) + "\n\n" + error, MB_OK | MB_ICONERROR);
}

// Has to cover the whole client area itself, because WM_ERASEBKGND does no erasing. BeginPaint
// also marks the area as painted; without it Windows would keep sending WM_PAINT.
void paint_installer_window(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window, &paint);
    RECT client{};
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, setup().theme.background);
    paint_header(dc, client.right, false, strings());
    const COLORREF border = RGB(0xDA, 0xE4, 0xF2);
    // These panels are matched by hand to the control positions in build_installer_ui: the second
    // one spans y 338 to 438 and frames the heading at 351 and the boxes from 388 to 416. Move
    // both together.
    draw_round_panel(dc, RECT{30, 145, 830, 332}, setup().theme.white, border, 18);
    draw_round_panel(dc, RECT{30, 338, 830, 438}, setup().theme.white, border, 18);
    draw_round_panel(dc, RECT{30, 447, 830, 590}, setup().theme.white, border, 18);
    ::EndPaint(window, &paint);
}

// Windows fills the control's background with the returned brush, here the white of the panels.
// The brush still belongs to the theme.
LRESULT control_colour(HWND control, HDC dc) {
    COLORREF colour = RGB(0x2D, 0x41, 0x5B);
    if (control == ui().folder) colour = RGB(0x19, 0x2C, 0x45);
    else if (control == ui().notice) colour = RGB(0xB3, 0x66, 0x0D);
    else if (control == ui().log_path) colour = RGB(0x5D, 0x71, 0x8A);
    ::SetTextColor(dc, colour);
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(setup().theme.white);
}

}  // namespace

LRESULT installer_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // The quit message makes GetMessageW return 0, which ends loop_window.
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            paint_installer_window(window);
            return 0;
        case WM_ERASEBKGND:
            // A nonzero answer claims that the background is erased, which avoids a flash before
            // WM_PAINT fills it.
            return 1;
        case WM_CLOSE:
            // Destroying the window now would leave the worker posting to a dead handle, so the
            // request is answered with a notice only.
            if (ui().installing) {
                message_box(window, strings().Title, strings().Installing, MB_OK | MB_ICONINFORMATION);
                return 0;
            }
            ::DestroyWindow(window);
            return 0;
        case WM_DRAWITEM:
            draw_owner_button(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case kBrowseId: on_browse(window); return 0;
                case kInstallId: on_install(window); return 0;
                // Skips the check in WM_CLOSE, which holds only because begin_install disables
                // this button.
                case kCancelId: ::DestroyWindow(window); return 0;
                default: break;
            }
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        // A disabled edit control asks through this message instead of WM_CTLCOLOREDIT, so the
        // folder field keeps its colours during an installation.
        case WM_CTLCOLORSTATIC:
            return control_colour(reinterpret_cast<HWND>(lparam), reinterpret_cast<HDC>(wparam));
        case kProgressMessage: {
            std::string status;
            {
                const std::lock_guard<std::mutex> guard(ui().lock);
                status = ui().status_text;
            }
            set_text(ui().status, status);
            ::SendMessageW(ui().progress, PBM_SETPOS, wparam, 0);
            return 0;
        }
        case kSuccessMessage: on_success(window); return 0;
        case kFailureMessage: on_failure(window); return 0;
        default: break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Builds the window and then stays in the message loop, returning only when the user is finished
// or the window could not be created.
void build_installer_ui() {
    const LocaleStrings& s = strings();
    WindowState& state = ui();
    state.target = detect_install_target(
        [](const std::string& key, const std::string& name) { return kit::query_reg(key, name); },
        kit::default_install_folder(kit::environment_text("LOCALAPPDATA"), kit::temp_folder()));
    state.browse_start = default_browse_path(
        [](const std::string& key, const std::string& name) { return kit::query_reg(key, name); }, state.target,
        kit::environment_text("USERPROFILE"));
    HWND window = centered_window(s.Title, 860, 730);
    if (window == nullptr) return;
    // Must be set before controls are added: window_procedure recognises the window by this
    // handle, and without it the drawing and colour requests of the controls would get default
    // handling.
    setup().window = window;
    const Theme& theme = setup().theme;
    // Replaces the body font that create_window has already sent; if the wanted font is null, the
    // body font stays.
    const auto font = [](HWND control, HFONT f) {
        if (control != nullptr && f != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    };
    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    font(create_window(L"STATIC", s.StepInstall, child, 52, 164, 420, 25, window, 0), theme.heading);
    state.folder = create_window(L"EDIT", state.target, child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 52, 202, 616,
                                 36, window, kFolderFieldId);
    state.browse = create_window(L"BUTTON", s.Browse, child | WS_TABSTOP | BS_OWNERDRAW, 682, 200, 122, 40, window,
                                 kBrowseId);
    font(state.browse, theme.button);
    font(create_window(L"STATIC", s.FolderHint, child, 52, 249, 744, 42, window, 0), theme.small);
    state.notice = create_window(L"STATIC", "", child, 52, 289, 744, 38, window, 0);
    font(state.notice, theme.small);
    // Writes into the notice control, so it can run only after that control exists.
    // write_log_path_line below depends on log_path in the same way.
    update_notice(state.target);
    font(create_window(L"STATIC", s.StepOptions, child, 52, 351, 420, 25, window, 0), theme.heading);
    state.desktop = create_window(L"BUTTON", s.Desktop, child | WS_TABSTOP | BS_AUTOCHECKBOX, 52, 388, 350, 28, window,
                                  kDesktopBoxId);
    state.start_menu = create_window(L"BUTTON", s.StartMenu, child | WS_TABSTOP | BS_AUTOCHECKBOX, 430, 388, 330, 28,
                                     window, kStartMenuBoxId);
    font(create_window(L"STATIC", s.StepReady, child, 52, 462, 420, 25, window, 0), theme.heading);
    state.progress = create_window(PROGRESS_CLASSW, "", child, 52, 500, 744, 16, window, kProgressId);
    state.status = create_window(L"STATIC", s.Ready, child, 52, 528, 744, 32, window, 0);
    state.log_path = create_window(L"STATIC", "", child, 52, 562, 744, 32, window, 0);
    font(state.log_path, theme.small);
    write_log_path_line();
    // Created without WS_VISIBLE, unlike the other controls; on_success shows it.
    state.launch = create_window(L"BUTTON", s.Launch, WS_CHILD | BS_AUTOCHECKBOX, 52, 612, 330, 28, window,
                                 kLaunchBoxId);
    state.install = create_window(L"BUTTON", s.Install, child | WS_TABSTOP | BS_OWNERDRAW, 548, 603, 120, 46, window,
                                  kInstallId);
    font(state.install, theme.button);
    state.cancel = create_window(L"BUTTON", s.Cancel, child | WS_TABSTOP | BS_OWNERDRAW, 682, 603, 114, 46, window,
                                 kCancelId);
    font(state.cancel, theme.button);

    ::SendMessageW(state.progress, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(state.progress, PBM_SETBARCOLOR, 0, kBarBlue);
    ::SendMessageW(state.progress, PBM_SETBKCOLOR, 0, RGB(0xE4, 0xEC, 0xF8));
    ::SendMessageW(state.desktop, BM_SETCHECK, BST_CHECKED, 0);
    ::SendMessageW(state.start_menu, BM_SETCHECK, BST_CHECKED, 0);
    ::SendMessageW(state.launch, BM_SETCHECK, BST_UNCHECKED, 0);
    ::ShowWindow(state.launch, SW_HIDE);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    loop_window(window);
}

}  // namespace vorlenta::installer
