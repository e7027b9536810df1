#pragma once
// The maintenance program's portable part: its texts, its command line and the rule that tells an
// installation of the product from any other folder.

#include <string>
#include <string_view>
#include <vector>

namespace vorlenta::maintenance {

struct Texts {
    const char* Confirm;
    const char* Purge;
    const char* Removed;
    const char* NotInstalled;  // followed by a blank line and the folder
};

// InstallerLanguage trimmed and lower-cased when it is one of the six codes; en otherwise.
std::string language_code(std::string_view installer_language);
const Texts& texts_for(std::string_view code);
inline constexpr const char* kLanguageCodes[] = {"en", "ru", "es", "pt-br", "de", "ja"};

struct Options {
    bool silent = false;
    bool purge = false;
    bool cleanup = false;         // the clean-up copy's mode
    std::string cleanup_folder;   // the folder the copy removes
    std::string wait_handle;      // the uninstalling process, inherited by the copy (decimal)
};
// Arguments without the program name: /S and /PURGE anywhere and in any letter case;
// --cleanup-root only as the first argument and only with a folder after it.
Options parse_arguments(const std::vector<std::string>& arguments);

// An installation: the registered InstallLocation, or a folder named after the product that holds
// the launcher or runtime.
bool is_installation(const std::string& folder, const std::string& registered_location);
// The clean-up copy removes only a folder whose last element is a product folder name.
bool cleanup_folder_accepted(const std::string& folder);

// Exit codes: 0 done or cancelled by the user; refused when the folder is not an installation;
// incomplete when install files other than the program's own stayed behind.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitIncomplete = 3;

}  // namespace vorlenta::maintenance
