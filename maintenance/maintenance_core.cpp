/*
 * Supplies the decisions the maintenance program needs: which texts to show, what the command line
 * asks for, and whether a folder may be removed. A language name passes through language_code and
 * the resulting code through texts_for, which pairs the header's code list with a table of text
 * sets by index. The two folder checks rest on the kit's path helpers and return plain booleans,
 * so nothing here shows a window or deletes anything.
 */
#include "maintenance/maintenance_core.h"

#include "installer/kit/file_tree.h"
#include "installer/kit/state_paths.h"
#include "installer/kit/text.h"
#include "installer/kit/windows_path.h"

namespace vorlenta::maintenance {
namespace {

// The strings fill Texts by position: Confirm, Purge, Removed, NotInstalled. Swapping two of them
// still compiles but shows the wrong text, so keep the order in every language.
constexpr Texts kEnglish{
    "Remove Vorlenta Localizer from this PC?\n\nYour saved settings, YouTube sign-in profile, Translation Memory "
    "and logs will be kept unless you choose a full cleanup.",
    "Also delete saved settings, browser sign-in, Translation Memory and logs?\n\nYes = clean application data\n"
    "No = keep user data for a future reinstall\nCancel = do not uninstall",
    "Vorlenta Localizer has been removed.\n\nIf you chose to keep data, it was moved to Windows local app data and "
    "will be restored automatically on reinstall.",
    "This folder does not hold an installation of Vorlenta Localizer, so nothing was removed.",
};
constexpr Texts kRussian{
    "Удалить Vorlenta Localizer с этого компьютера?\n\nСохранённые настройки, вход YouTube, Translation Memory и "
    "логи останутся, если вы не выберете полную очистку.",
    "Также удалить сохранённые настройки, вход браузера, Translation Memory и логи?\n\nДа = очистить данные "
    "приложения\nНет = сохранить данные для будущей переустановки\nОтмена = не удалять программу",
    "Vorlenta Localizer удалён.\n\nЕсли вы выбрали сохранение данных, они перенесены в локальные данные Windows и "
    "автоматически восстановятся при переустановке.",
    "В этой папке нет установленной программы Vorlenta Localizer, поэтому ничего не удалено.",
};
constexpr Texts kSpanish{
    "¿Quitar Vorlenta Localizer de este equipo?\n\nLa configuración guardada, el perfil de inicio de sesión de "
    "YouTube, Translation Memory y los registros se conservarán, salvo que elija una limpieza completa.",
    "¿Eliminar también la configuración guardada, el inicio de sesión del navegador, Translation Memory y los "
    "registros?\n\nSí = limpiar los datos de la aplicación\nNo = conservar los datos para una futura "
    "reinstalación\nCancelar = no desinstalar",
    "Vorlenta Localizer se ha quitado.\n\nSi eligió conservar los datos, se movieron a los datos locales de "
    "aplicaciones de Windows y se restaurarán automáticamente al reinstalar.",
    "Esta carpeta no contiene una instalación de Vorlenta Localizer, por lo que no se quitó nada.",
};
constexpr Texts kPortuguese{
    "Remover o Vorlenta Localizer deste computador?\n\nAs configurações salvas, o perfil de login do YouTube, a "
    "Translation Memory e os logs serão mantidos, a menos que você escolha uma limpeza completa.",
    "Excluir também as configurações salvas, o login do navegador, a Translation Memory e os logs?\n\nSim = "
    "limpar os dados do aplicativo\nNão = manter os dados para uma futura reinstalação\nCancelar = não "
    "desinstalar",
    "O Vorlenta Localizer foi removido.\n\nSe você escolheu manter os dados, eles foram movidos para os dados "
    "locais de aplicativos do Windows e serão restaurados automaticamente ao reinstalar.",
    "Esta pasta não contém uma instalação do Vorlenta Localizer, então nada foi removido.",
};
constexpr Texts kGerman{
    "Vorlenta Localizer von diesem PC entfernen?\n\nIhre gespeicherten Einstellungen, das YouTube-Anmeldeprofil, "
    "Translation Memory und die Protokolle bleiben erhalten, sofern Sie keine vollständige Bereinigung wählen.",
    "Auch gespeicherte Einstellungen, die Browser-Anmeldung, Translation Memory und die Protokolle löschen?\n\nJa "
    "= Anwendungsdaten bereinigen\nNein = Benutzerdaten für eine spätere Neuinstallation behalten\nAbbrechen = "
    "nicht deinstallieren",
    "Vorlenta Localizer wurde entfernt.\n\nWenn Sie die Daten behalten wollten, wurden sie in die lokalen "
    "App-Daten von Windows verschoben und werden bei einer Neuinstallation automatisch wiederhergestellt.",
    "Dieser Ordner enthält keine Installation von Vorlenta Localizer, daher wurde nichts entfernt.",
};
constexpr Texts kJapanese{
    "この PC から Vorlenta Localizer を削除しますか?\n\n完全なクリーンアップを選ばない限り、保存された設定、"
    "YouTube のサインイン プロファイル、Translation Memory、ログは保持されます。",
    "保存された設定、ブラウザーのサインイン、Translation Memory、ログも削除しますか?\n\nはい = アプリケーション "
    "データを消去\nいいえ = 今後の再インストールのためにユーザー データを保持\nキャンセル = アンインストールしない",
    "Vorlenta Localizer を削除しました。\n\nデータの保持を選んだ場合、データは Windows のローカル アプリ データに"
    "移動され、再インストール時に自動的に復元されます。",
    "このフォルダーには Vorlenta Localizer のインストールがないため、何も削除されませんでした。",
};

// Runs parallel to kLanguageCodes: "de" is index 4 in both and so picks kGerman. A new language
// needs its entry at the same position in both arrays.
constexpr const Texts* kTable[] = {&kEnglish, &kRussian, &kSpanish, &kPortuguese, &kGerman, &kJapanese};

}  // namespace

// Normalizes first and then accepts only an exact match, so "PT-BR" becomes "pt-br" while "pt"
// alone matches nothing.
std::string language_code(std::string_view installer_language) {
    const std::string code = kit::ascii_lower(kit::trim_spaces(installer_language));
    for (const char* known : kLanguageCodes)
        if (code == known) return code;
    // An empty or unlisted name, such as "fr", ends here, so the result is a valid key for
    // texts_for in every case.
    return "en";
}

// Compares the code exactly, without trimming or lower-casing: "DE" would give English. Pass names
// through language_code beforehand.
const Texts& texts_for(std::string_view code) {
    // The bound is the number of codes, and the same index reads kTable, so kTable must hold at
    // least as many entries.
    for (std::size_t i = 0; i < std::size(kLanguageCodes); ++i)
        if (code == kLanguageCodes[i]) return *kTable[i];
    return kEnglish;
}

// Two exclusive modes: clean-up, which returns early with silent and purge still false, or a
// normal run that collects switches.
Options parse_arguments(const std::vector<std::string>& arguments) {
    Options options;
    // The size test comes first because arguments[0] must exist before it is read. A lone
    // --cleanup-root fails the test, falls through to the switch loop and is ignored there.
    if (arguments.size() >= 2 && kit::equals_ignore_case(arguments[0], "--cleanup-root")) {
        options.cleanup = true;
        options.cleanup_folder = arguments[1];
        // The handle is optional and stays text here; without a third argument wait_handle is
        // empty.
        if (arguments.size() >= 3) options.wait_handle = arguments[2];
        return options;
    }
    // Unknown arguments are skipped without an error, and a repeated switch changes nothing.
    for (const std::string& argument : arguments) {
        if (kit::equals_ignore_case(argument, "/S")) options.silent = true;
        if (kit::equals_ignore_case(argument, "/PURGE")) options.purge = true;
    }
    return options;
}

// Accepts on the registered location alone; otherwise the folder needs both a product name and
// product content on disk.
bool is_installation(const std::string& folder, const std::string& registered_location) {
    if (kit::same_clean_path(folder, registered_location)) return true;
    // Tested before the disk is consulted, so a folder with another name is refused even when it
    // holds a launcher.
    if (!kit::is_product_folder_name(kit::base_name(kit::clean_path(folder)))) return false;
    // One of the two is enough, so an installation that has lost its launcher but still has its
    // runtime folder is recognized.
    return kit::is_file(kit::join_path(folder, kit::kLauncherFile)) ||
           kit::is_folder(kit::join_path(folder, kit::kRuntimeFolder));
}

// Judges the name only and looks at neither the disk nor the registered location, unlike
// is_installation. Blank input is refused before any path helper sees it.
bool cleanup_folder_accepted(const std::string& folder) {
    const std::string trimmed = kit::trim_spaces(folder);
    return !trimmed.empty() && kit::is_product_folder_name(kit::base_name(kit::clean_path(trimmed)));
}

}  // namespace vorlenta::maintenance
