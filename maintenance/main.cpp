// The maintenance program: uninstalls the product for the current user, keeping or deleting the
// user data, and hands the removal of the install folder to a copy of itself in the temporary
// folder.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <string>
#include <vector>

#include "installer/kit/file_tree.h"
#include "installer/kit/process.h"
#include "installer/kit/product_keys.h"
#include "installer/kit/registry.h"
#include "installer/kit/shell.h"
#include "installer/kit/state_paths.h"
#include "installer/kit/text.h"
#include "installer/kit/time_stamp.h"
#include "installer/kit/win32.h"
#include "installer/kit/windows_path.h"
#include "maintenance/maintenance_core.h"
#include "platform/process_handoff.h"

using namespace vorlenta;
using namespace vorlenta::kit;

namespace {

constexpr int kCleanupRounds = 80;
constexpr DWORD kCleanupRoundMs = 250;
// The final box stays open as long as the user leaves it; past this the rounds begin anyway.
constexpr std::chrono::minutes kUninstallerWaitLimit{10};

int msg(const std::string& text, UINT flags) { return message_box(nullptr, "Vorlenta Localizer", text, flags); }


std::string state_root() { return state_root_path(environment_text("LOCALAPPDATA"), temp_folder()); }

Status preserve_user_data(const std::string& install_folder) {
    const std::string data = join_path(install_folder, "data");
    if (!is_folder(data)) return std::nullopt;
    const std::string root = state_root();
    const std::string preserved = preserved_data_path(root);
    (void)remove_tree(preserved);
    if (Status failed = make_folders(root)) return failed;
    if (::MoveFileExW(wide(data).c_str(), wide(preserved).c_str(), 0)) return std::nullopt;
    if (Status failed = copy_tree(data, preserved, CopyMode::Overwrite)) return failed;
    return remove_tree(data);
}

const char* parent_wait_text(platform::ParentWait wait) {
    switch (wait) {
        case platform::ParentWait::Ended: return "parent_ended";
        case platform::ParentWait::TimedOut: return "wait_limit_reached";
        case platform::ParentWait::NotParentHandle: return "not_parent_handle";
    }
    return "unknown";
}

void remove_in_rounds(const std::string& folder) {
    for (int round = 0; round < kCleanupRounds; ++round) {
        (void)remove_tree(folder);
        if (!path_exists(folder)) break;
        ::Sleep(kCleanupRoundMs);
    }
}

// The clean-up copy: waits for the uninstalling process, removes the install folder in rounds, and
// leaves the removal of its own folder to a process that runs on after it has ended. Only the end of
// the uninstalling process lets it remove anything: a handle that is not the uninstaller's, or a
// wait past the limit, leaves the folder as it is and says so in the clean-up log.
int detached_cleanup(const maintenance::Options& options) {
    const platform::ParentWait wait = platform::wait_for_parent(options.wait_handle, kUninstallerWaitLimit);
    if (wait != platform::ParentWait::Ended) {
        append_log_line(cleanup_log_path(temp_folder()),
                        rfc3339(local_now()) + " CLEANUP SKIPPED | reason=" + parent_wait_text(wait) +
                            " | folder=" + options.cleanup_folder);
    } else if (maintenance::cleanup_folder_accepted(options.cleanup_folder)) {
        remove_in_rounds(clean_path(trim_spaces(options.cleanup_folder)));
    }
    // Only the copy's own folder in the temporary folder, never a folder it was started from by hand.
    if (const Result<std::string> own = own_executable_path()) {
        const std::string own_folder = parent_folder(own.value());
        if (same_clean_path(own_folder, cleanup_folder(temp_folder())))
            (void)platform::remove_folder_after_exit(own_folder);
    }
    return maintenance::kExitDone;
}

void launch_detached_cleanup(const std::string& install_folder, const std::string& own_path) {
    const std::string folder = cleanup_folder(temp_folder());
    (void)make_folders(folder);
    const std::string copy = join_path(folder, kCleanupFile);
    (void)remove_tree(copy);
    if (copy_file_over(own_path, copy)) return;
    // The copy gets a handle on this process and waits on it until the uninstall has ended.
    (void)platform::start_child_with_parent_handle(copy, {"--cleanup-root", install_folder}, folder);
}

}  // namespace

int wmain(int, wchar_t**) {
    const maintenance::Options options = maintenance::parse_arguments(own_arguments());
    if (options.cleanup) return detached_cleanup(options);

    const Result<std::string> own = own_executable_path();
    if (!own) return maintenance::kExitDone;
    const std::string install_folder = parent_folder(own.value());
    const std::string own_name = base_name(own.value());
    const maintenance::Texts& texts =
        maintenance::texts_for(maintenance::language_code(query_reg(std::string(kProductKey), "InstallerLanguage")));

    std::string registered = query_reg(std::string(kUninstallKey), "InstallLocation");
    if (registered.empty()) registered = query_reg(std::string(kProductKey), "InstallLocation");
    if (!maintenance::is_installation(install_folder, registered)) {
        if (!options.silent) msg(std::string(texts.NotInstalled) + "\n\n" + install_folder, MB_OK | MB_ICONERROR);
        return maintenance::kExitRefused;
    }

    bool purge = options.purge;
    if (!options.silent) {
        if (msg(texts.Confirm, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return maintenance::kExitDone;
        const int answer = msg(texts.Purge, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer != IDYES && answer != IDNO) return maintenance::kExitDone;
        purge = answer == IDYES;
    }

    if (purge) (void)remove_tree(state_root());
    else (void)preserve_user_data(install_folder);

    RegistryWriter& registry = system_registry();
    registry.remove(std::string(kUninstallKey));
    registry.remove(std::string(kAppPathsKey));
    registry.remove(std::string(kProductKey));

    (void)remove_tree(join_path(desktop_path(), "Vorlenta Localizer.lnk"));
    (void)remove_tree(start_menu_folder(environment_text("APPDATA")));

    for (const std::string& name : list_folder(install_folder))
        if (!equals_ignore_case(name, own_name)) (void)remove_tree(join_path(install_folder, name));
    bool incomplete = false;
    for (const std::string& name : list_folder(install_folder))
        if (!equals_ignore_case(name, own_name)) incomplete = true;

    launch_detached_cleanup(install_folder, own.value());
    if (!options.silent) msg(texts.Removed, MB_OK | MB_ICONINFORMATION);
    return incomplete ? maintenance::kExitIncomplete : maintenance::kExitDone;
}
