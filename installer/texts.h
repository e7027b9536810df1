#pragma once
// The installer's texts: one record per interface language, and the starting language from the
// user's locale.

#include <array>
#include <string>
#include <string_view>

namespace vorlenta::installer {

struct LocaleStrings {
    const char* Code;
    const char* NativeName;
    const char* Title;
    const char* Welcome;
    const char* Subtitle;
    const char* Folder;
    const char* Browse;
    const char* FolderHint;
    const char* Desktop;
    const char* StartMenu;
    const char* Install;
    const char* Cancel;
    const char* Ready;
    const char* Installing;
    const char* Extracting;
    const char* Runtime;
    const char* Shortcuts;
    const char* Done;
    const char* Launch;
    const char* Close;
    const char* FolderDialog;
    const char* Legacy;
    const char* Fail;
    const char* CloseApp;
    const char* ChangeLanguage;
    const char* SetupLanguage;
    const char* Continue;
    const char* LogPath;
    const char* UpgradeFound;
    const char* LanguageHint;
    const char* StepInstall;
    const char* StepOptions;
    const char* StepReady;
};
inline constexpr std::size_t kLocaleStringFields = sizeof(LocaleStrings) / sizeof(const char*);

struct Language {
    const char* code;
    int chooser_button_id;
};
// The six interface languages in the order shown everywhere.
inline constexpr std::array<Language, 6> kLanguages{{
    {"en", 1101}, {"ru", 1102}, {"es", 1103}, {"pt-br", 1104}, {"de", 1105}, {"ja", 1106}}};

// The record of a language code; the English record for a code outside the six.
const LocaleStrings& strings_for(std::string_view code);
// The record's fields in their order, for checks over all of them.
std::array<const char*, kLocaleStringFields> fields_of(const LocaleStrings& strings);

// The starting language for a user locale name (ru, es, pt, de, ja tested in this order on the
// lower-cased name; every Portuguese locale gives pt-br); en otherwise and for an empty name.
std::string language_for_locale(std::string_view locale_name);

inline constexpr std::string_view kVersion = "0.8.74";
inline constexpr std::string_view kVersionLine = "v0.8.74  \xE2\x80\xA2  Windows 10/11 x64";

}  // namespace vorlenta::installer
