#pragma once
// The installer's use of the registry: where to install, where the picker opens, and the product's
// registration (uninstall entry, product key, App Paths).

#include <functional>
#include <string>
#include <vector>

#include "installer/kit/error.h"
#include "installer/kit/registry.h"
#include "installer/kit/time_stamp.h"

namespace vorlenta::installer {

using RegistryQuery = std::function<std::string(const std::string& key_path, const std::string& value_name)>;

// The InstallLocation of the uninstall entry, else of the product key, else the default folder.
std::string detect_install_target(const RegistryQuery& query, const std::string& default_folder);
// LastBrowsePath, else the target's parent folder, else USERPROFILE.
std::string default_browse_path(const RegistryQuery& query, const std::string& target,
                                const std::string& user_profile);
// The registered InstallLocation (uninstall entry first, then the product key), or empty text.
std::string registered_install_location(const RegistryQuery& query);

// runtime\VorlentaLocalizerRuntime.exe when that is a file, else VorlentaLocalizer.exe.
std::string application_icon_path(const std::string& install_folder);

struct RegistryValue {
    std::string name, type, text;
};
// The eleven values of the uninstall entry in the order they are written.
std::vector<RegistryValue> uninstall_values(const std::string& install_folder, std::uint64_t size_kib,
                                            const std::string& icon_path, const kit::LocalTime& today);

// Rewrites the uninstall entry from scratch (its first failing value ends the call with that error),
// then the product key and App Paths (their failures ignored).
kit::Status register_app(kit::RegistryWriter& registry, const std::string& install_folder,
                         const std::string& language, const kit::LocalTime& today);

}  // namespace vorlenta::installer
