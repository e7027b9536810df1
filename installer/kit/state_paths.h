#pragma once
// The paths the three programs share. They never read VORLENTA_STATE_ROOT: the state root is the
// folder named by LOCALAPPDATA (the temporary folder when that is blank) followed by
// \VorlentaWorks\Vorlenta Localizer.

#include <string>
#include <string_view>

namespace vorlenta::kit {

inline constexpr std::string_view kStateSubPath = "VorlentaWorks\\Vorlenta Localizer";
inline constexpr std::string_view kLauncherFile = "VorlentaLocalizer.exe";
inline constexpr std::string_view kMaintenanceFile = "VorlentaLocalizerMaintenance.exe";
inline constexpr std::string_view kRuntimeFile = "VorlentaLocalizerRuntime.exe";
inline constexpr std::string_view kRuntimeFolder = "runtime";
inline constexpr std::string_view kCleanupFile = "VorlentaLocalizerCleanup.exe";

std::string state_root_path(std::string_view local_app_data, std::string_view temp_folder);
std::string state_data_path(std::string_view state_root);
std::string setup_log_path(std::string_view state_root);
std::string settings_file_path(std::string_view state_root);
std::string preserved_data_path(std::string_view state_root);
// LOCALAPPDATA\Programs\VorlentaWorks\Vorlenta Localizer (the temporary folder in place of a blank
// LOCALAPPDATA).
std::string default_install_folder(std::string_view local_app_data, std::string_view temp_folder);
// The launcher's log: below LOCALAPPDATA, or below the launcher's own folder when LOCALAPPDATA is
// blank, VorlentaWorks\Vorlenta Localizer\data\logs\launcher-exe.log.
std::string launcher_log_path(std::string_view local_app_data, std::string_view launcher_folder);
// APPDATA\Microsoft\Windows\Start Menu\Programs\Vorlenta Localizer.
std::string start_menu_folder(std::string_view app_data);
// temp\VorlentaWorks\Vorlenta Localizer\cleanup.
std::string cleanup_folder(std::string_view temp_folder);
// The clean-up copy's log beside that folder (which goes with the copy): temp\VorlentaWorks\Vorlenta
// Localizer\cleanup.log.
std::string cleanup_log_path(std::string_view temp_folder);

}  // namespace vorlenta::kit
