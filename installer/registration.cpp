#include "installer/registration.h"

#include "installer/kit/file_tree.h"
#include "installer/kit/product_keys.h"
#include "installer/kit/state_paths.h"
#include "installer/kit/windows_path.h"

namespace vorlenta::installer {

std::string registered_install_location(const RegistryQuery& query) {
    std::string location = query(std::string(kit::kUninstallKey), "InstallLocation");
    if (location.empty()) location = query(std::string(kit::kProductKey), "InstallLocation");
    return location;
}

std::string detect_install_target(const RegistryQuery& query, const std::string& default_folder) {
    const std::string location = registered_install_location(query);
    return location.empty() ? default_folder : location;
}

std::string default_browse_path(const RegistryQuery& query, const std::string& target,
                                const std::string& user_profile) {
    const std::string last = query(std::string(kit::kInstallerKey), "LastBrowsePath");
    if (!last.empty()) return last;
    if (!target.empty()) return kit::parent_folder(target);
    return user_profile;
}

std::string application_icon_path(const std::string& install_folder) {
    const std::string runtime = kit::join_path(kit::join_path(install_folder, kit::kRuntimeFolder), kit::kRuntimeFile);
    if (kit::is_file(runtime)) return runtime;
    return kit::join_path(install_folder, kit::kLauncherFile);
}

std::vector<RegistryValue> uninstall_values(const std::string& install_folder, std::uint64_t size_kib,
                                            const std::string& icon_path, const kit::LocalTime& today) {
    const std::string maintenance = "\"" + kit::join_path(install_folder, kit::kMaintenanceFile) + "\"";
    return {
        {"DisplayName", "REG_SZ", std::string(kit::kProductName)},
        {"DisplayVersion", "REG_SZ", std::string(kit::kProductVersion)},
        {"Publisher", "REG_SZ", std::string(kit::kPublisher)},
        {"InstallLocation", "REG_SZ", install_folder},
        {"DisplayIcon", "REG_SZ", icon_path},
        {"UninstallString", "REG_SZ", maintenance},
        {"QuietUninstallString", "REG_SZ", maintenance + " /S"},
        {"NoModify", "REG_DWORD", "1"},
        {"NoRepair", "REG_DWORD", "1"},
        {"EstimatedSize", "REG_DWORD", std::to_string(size_kib)},
        {"InstallDate", "REG_SZ", kit::date_digits(today)},
    };
}

kit::Status register_app(kit::RegistryWriter& registry, const std::string& install_folder,
                         const std::string& language, const kit::LocalTime& today) {
    const std::string uninstall(kit::kUninstallKey), product(kit::kProductKey), app_paths(kit::kAppPathsKey);
    registry.remove(uninstall);
    const auto values = uninstall_values(install_folder, kit::folder_size_kib(install_folder),
                                         application_icon_path(install_folder), today);
    for (const RegistryValue& value : values)
        if (kit::Status failed = registry.add(uninstall, value.name, value.type, value.text)) return failed;
    (void)registry.add(product, "InstallLocation", "REG_SZ", install_folder);
    (void)registry.add(product, "Version", "REG_SZ", std::string(kit::kProductVersion));
    (void)registry.add(product, "InstallerLanguage", "REG_SZ", language);
    (void)registry.add_default(app_paths, kit::join_path(install_folder, kit::kLauncherFile));
    (void)registry.add(app_paths, "Path", "REG_SZ", install_folder);
    return std::nullopt;
}

}  // namespace vorlenta::installer
