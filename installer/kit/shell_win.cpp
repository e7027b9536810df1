#include "installer/kit/shell.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "installer/kit/file_tree.h"
#include "installer/kit/win32.h"
#include "installer/kit/windows_path.h"

namespace vorlenta::kit {
namespace {

std::string hresult_text(const char* format, HRESULT result) {
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(result));
    return text;
}

std::string method_failed(int slot, HRESULT result) {
    char text[128];
    std::snprintf(text, sizeof text, "ShellLink method %d failed: 0x%08X", slot, static_cast<unsigned>(result));
    return text;
}

template <class Interface>
class ComPointer {
public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// Slots of the IShellLinkW method table named in the error texts.
constexpr int kSetPathSlot = 20;
constexpr int kSetWorkingDirectorySlot = 9;
constexpr int kSetDescriptionSlot = 7;

}  // namespace

std::string desktop_path() {
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, buffer)) &&
        buffer[0] != L'\0')
        return narrow(buffer);
    const std::string profile = environment_text("USERPROFILE");
    if (profile.empty()) return ".";
    return join_path(profile, "Desktop");
}

Status create_shortcut(const std::string& link_path, const std::string& target_path,
                       const std::string& working_folder, const std::string& icon_path) {
    if (Status failed = make_folders(parent_folder(link_path))) return failed;
    ::DeleteFileW(wide(link_path).c_str());

    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE)
        return Error{hresult_text("COM initialization failed: 0x%08X", initialised)};
    struct Uninitialise {
        bool active;
        ~Uninitialise() {
            if (active) ::CoUninitialize();
        }
    } uninitialise{SUCCEEDED(initialised)};

    ComPointer<IShellLinkW> link;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                        reinterpret_cast<void**>(link.out()));
    if (FAILED(result) || !link) return Error{hresult_text("ShellLink creation failed: 0x%08X", result)};
    if (FAILED(result = link->SetPath(wide(target_path).c_str()))) return Error{method_failed(kSetPathSlot, result)};
    if (FAILED(result = link->SetWorkingDirectory(wide(working_folder).c_str())))
        return Error{method_failed(kSetWorkingDirectorySlot, result)};
    if (FAILED(result = link->SetDescription(L"Vorlenta Localizer")))
        return Error{method_failed(kSetDescriptionSlot, result)};
    if (FAILED(result = link->SetIconLocation(wide(icon_path).c_str(), 0)))
        return Error{hresult_text("ShellLink icon failed: 0x%08X", result)};
    ComPointer<IPersistFile> file;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()));
    if (FAILED(result) || !file) return Error{hresult_text("IPersistFile query failed: 0x%08X", result)};
    if (FAILED(result = file->Save(wide(link_path).c_str(), TRUE)))
        return Error{hresult_text("shortcut save failed: 0x%08X", result)};
    if (::GetFileAttributesW(wide(link_path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return Error{"shortcut was not created: " + last_system_error().text};
    return std::nullopt;
}

namespace {
int CALLBACK browse_callback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}
}  // namespace

std::string browse_for_folder(HWND owner, const std::string& instruction, const std::string& start_folder) {
    const std::wstring title = wide(instruction);
    const std::wstring start = wide(start_folder);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = browse_callback;
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&info);
    if (item == nullptr) return {};
    std::wstring path(32768, L'\0');
    const BOOL found = ::SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    ::CoTaskMemFree(item);
    if (!found) return {};
    path.resize(std::wcslen(path.c_str()));
    return narrow(path);
}

int message_box(HWND owner, const std::string& caption, const std::string& text, UINT flags) {
    return ::MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), flags);
}

}  // namespace vorlenta::kit
