#include "installer/kit/state_paths.h"

#include "installer/kit/text.h"
#include "installer/kit/windows_path.h"

namespace vorlenta::kit {
namespace {
std::string base_folder(std::string_view local_app_data, std::string_view fallback) {
    const std::string trimmed = trim_spaces(local_app_data);
    return trimmed.empty() ? std::string(fallback) : trimmed;
}
}  // namespace

std::string state_root_path(std::string_view local_app_data, std::string_view temp_folder) {
    return join_path(base_folder(local_app_data, temp_folder), kStateSubPath);
}

std::string state_data_path(std::string_view state_root) { return join_path(state_root, "data"); }

std::string setup_log_path(std::string_view state_root) {
    return join_path(state_root, "data\\logs\\setup.log");
}

std::string settings_file_path(std::string_view state_root) {
    return join_path(state_root, "data\\settings.json");
}

std::string preserved_data_path(std::string_view state_root) { return join_path(state_root, "PreservedData"); }

std::string default_install_folder(std::string_view local_app_data, std::string_view temp_folder) {
    return join_path(base_folder(local_app_data, temp_folder), "Programs\\VorlentaWorks\\Vorlenta Localizer");
}

std::string launcher_log_path(std::string_view local_app_data, std::string_view launcher_folder) {
    return join_path(join_path(base_folder(local_app_data, launcher_folder), kStateSubPath),
                     "data\\logs\\launcher-exe.log");
}

std::string start_menu_folder(std::string_view app_data) {
    return join_path(app_data, "Microsoft\\Windows\\Start Menu\\Programs\\Vorlenta Localizer");
}

std::string cleanup_folder(std::string_view temp_folder) {
    return join_path(join_path(temp_folder, kStateSubPath), "cleanup");
}

std::string cleanup_log_path(std::string_view temp_folder) {
    return join_path(join_path(temp_folder, kStateSubPath), "cleanup.log");
}

}  // namespace vorlenta::kit
