#pragma once
// The product's registry keys below HKEY_CURRENT_USER and their fixed values.

#include <string_view>

namespace vorlenta::kit {

inline constexpr std::string_view kUninstallKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VorlentaLocalizer";
inline constexpr std::string_view kProductKey = "HKCU\\Software\\VorlentaWorks\\Vorlenta Localizer";
inline constexpr std::string_view kAppPathsKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VorlentaLocalizer.exe";
inline constexpr std::string_view kInstallerKey = "HKCU\\Software\\VorlentaWorks\\Vorlenta Localizer Installer";
inline constexpr std::string_view kProductVersion = "0.8.74";
inline constexpr std::string_view kProductName = "Vorlenta Localizer";
inline constexpr std::string_view kPublisher = "VorlentaWorks";

}  // namespace vorlenta::kit
