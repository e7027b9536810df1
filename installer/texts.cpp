/*
 * Holds the setup texts in six languages as constant tables and finds the right one.
 * language_for_locale turns a Windows locale name into a language code, and strings_for turns such
 * a code into a table, with English as the fallback in both. The tables are filled by position, so
 * each must list its texts in the same order as the fields of LocaleStrings. Nothing here changes
 * at run time, so the lookups can be used from more than one thread.
 */
#include "installer/texts.h"

#include <cstring>

#include "installer/kit/text.h"

namespace vorlenta::installer {
namespace {

// Also the answer for codes that no table carries. Since the entries are matched by position and
// all have the same type, leaving one out in the middle still compiles but moves every later text
// to the wrong field. A new field therefore needs an entry at the same place in all six tables.
constexpr LocaleStrings kEnglish{
    "en",
    "English",
    "Vorlenta Localizer Setup",
    "Install Vorlenta Localizer",
    "YouTube localization for titles, descriptions and subtitles",
    "Installation folder:",
    "Browse…",
    "Choose a parent folder. “Vorlenta Localizer” will be created inside it automatically.",
    "Create a Desktop shortcut",
    "Create a Start menu shortcut",
    "Install",
    "Cancel",
    "Ready to install.",
    "Installing…",
    "Copying application files…",
    "Preparing the application runtime and browser components…",
    "Creating shortcuts and registering the app in Windows…",
    "Installation completed successfully.",
    "Launch Vorlenta Localizer",
    "Close",
    "Choose the parent folder for installation",
    "An existing installation was found. Keeping this location will upgrade it and preserve data.",
    "Installation failed. See the setup log shown below or create a support report after reinstalling.",
    "Close Vorlenta Localizer before updating it, then click Install again.",
    "Change language",
    "Choose setup language",
    "Continue",
    "Setup log:",
    "Existing installation detected",
    "Choose the language for the installer and the app. You can change it later in Settings.",
    "Install location",
    "Shortcuts",
    "Installation status",
};

// Some long entries run over two source lines without a comma between them; the compiler joins
// such literals into one text. A comma added there would split the entry and shift the ones after
// it.
constexpr LocaleStrings kRussian{
    "ru",
    "Русский",
    "Установка Vorlenta Localizer",
    "Установка Vorlenta Localizer",
    "Локализация YouTube: заголовки, описания и субтитры",
    "Папка установки:",
    "Обзор…",
    "Выберите родительскую папку. Внутри автоматически будет создана папка «Vorlenta Localizer».",
    "Создать ярлык на рабочем столе",
    "Создать ярлык в меню «Пуск»",
    "Установить",
    "Отмена",
    "Готово к установке.",
    "Установка…",
    "Копирование файлов программы…",
    "Подготовка среды программы и браузерных компонентов…",
    "Создание ярлыков и регистрация программы в Windows…",
    "Установка успешно завершена.",
    "Запустить Vorlenta Localizer",
    "Закрыть",
    "Выберите родительскую папку для установки",
    "Найдена установленная версия. Если оставить этот путь, новая версия установится поверх неё с сохранением "
    "данных.",
    "Ошибка установки. Посмотрите путь к журналу ниже или после повторной установки создайте отчёт для "
    "поддержки.",
    "Закройте Vorlenta Localizer перед обновлением и снова нажмите «Установить».",
    "Сменить язык",
    "Выберите язык установки",
    "Продолжить",
    "Лог установки:",
    "Найдена установленная версия",
    "Выберите язык установщика и программы. Позже его можно изменить в настройках.",
    "Папка установки",
    "Ярлыки",
    "Состояние установки",
};

// Serves every Spanish locale, since language_for_locale looks only at the start of the name: both
// "es-ES" and "es-MX" end up here.
constexpr LocaleStrings kSpanish{
    "es",
    "Español",
    "Instalación de Vorlenta Localizer",
    "Instalar Vorlenta Localizer",
    "Localización de YouTube para títulos, descripciones y subtítulos",
    "Carpeta de instalación:",
    "Examinar…",
    "Elija una carpeta principal. Dentro se creará automáticamente la carpeta «Vorlenta Localizer».",
    "Crear un acceso directo en el escritorio",
    "Crear un acceso directo en el menú Inicio",
    "Instalar",
    "Cancelar",
    "Listo para instalar.",
    "Instalando…",
    "Copiando los archivos de la aplicación…",
    "Preparando el entorno de la aplicación y los componentes del navegador…",
    "Creando accesos directos y registrando la aplicación en Windows…",
    "La instalación se completó correctamente.",
    "Iniciar Vorlenta Localizer",
    "Cerrar",
    "Elija la carpeta principal para la instalación",
    "Se encontró una instalación existente. Si conserva esta ubicación, se actualizará y se conservarán los "
    "datos.",
    "La instalación falló. Consulte el registro de instalación indicado abajo o cree un informe para soporte "
    "tras reinstalar.",
    "Cierre Vorlenta Localizer antes de actualizarlo y vuelva a hacer clic en Instalar.",
    "Cambiar idioma",
    "Elija el idioma de instalación",
    "Continuar",
    "Registro de instalación:",
    "Se detectó una instalación existente",
    "Elija el idioma del instalador y de la aplicación. Podrá cambiarlo más tarde en la configuración.",
    "Ubicación de instalación",
    "Accesos directos",
    "Estado de la instalación",
};

// The code is written in lower case and must be spelled the same way in kPrefixes below and in the
// flag table of the drawing code. With "pt-BR" here, strings_for("pt-br") would fall back to
// English.
constexpr LocaleStrings kPortuguese{
    "pt-br",
    "Português (Brasil)",
    "Instalação do Vorlenta Localizer",
    "Instalar o Vorlenta Localizer",
    "Localização do YouTube para títulos, descrições e legendas",
    "Pasta de instalação:",
    "Procurar…",
    "Escolha uma pasta principal. A pasta “Vorlenta Localizer” será criada dentro dela automaticamente.",
    "Criar um atalho na área de trabalho",
    "Criar um atalho no menu Iniciar",
    "Instalar",
    "Cancelar",
    "Pronto para instalar.",
    "Instalando…",
    "Copiando os arquivos do aplicativo…",
    "Preparando o ambiente do aplicativo e os componentes do navegador…",
    "Criando atalhos e registrando o aplicativo no Windows…",
    "Instalação concluída com sucesso.",
    "Iniciar o Vorlenta Localizer",
    "Fechar",
    "Escolha a pasta principal para a instalação",
    "Uma instalação existente foi encontrada. Mantendo este local, ela será atualizada e os dados serão "
    "preservados.",
    "A instalação falhou. Consulte o log de instalação indicado abaixo ou crie um relatório de suporte depois "
    "de reinstalar.",
    "Feche o Vorlenta Localizer antes de atualizá-lo e clique em Instalar novamente.",
    "Mudar idioma",
    "Escolha o idioma da instalação",
    "Continuar",
    "Log de instalação:",
    "Instalação existente detectada",
    "Escolha o idioma do instalador e do aplicativo. Você pode alterá-lo depois nas Configurações.",
    "Local de instalação",
    "Atalhos",
    "Status da instalação",
};

// Texts have to fit the fixed control sizes of the installer window: the install button, for
// example, is 120 wide and draws its label on a single line, so a longer word would be clipped.
// Check the window after changing a translation.
constexpr LocaleStrings kGerman{
    "de",
    "Deutsch",
    "Installation von Vorlenta Localizer",
    "Vorlenta Localizer installieren",
    "YouTube-Lokalisierung für Titel, Beschreibungen und Untertitel",
    "Installationsordner:",
    "Durchsuchen…",
    "Wählen Sie einen übergeordneten Ordner. Darin wird automatisch der Ordner „Vorlenta Localizer“ angelegt.",
    "Verknüpfung auf dem Desktop erstellen",
    "Verknüpfung im Startmenü erstellen",
    "Installieren",
    "Abbrechen",
    "Bereit zur Installation.",
    "Installation läuft…",
    "Programmdateien werden kopiert…",
    "Die Programmumgebung und die Browserkomponenten werden vorbereitet…",
    "Verknüpfungen werden erstellt und die App wird in Windows registriert…",
    "Die Installation wurde erfolgreich abgeschlossen.",
    "Vorlenta Localizer starten",
    "Schließen",
    "Wählen Sie den übergeordneten Ordner für die Installation",
    "Eine vorhandene Installation wurde gefunden. Wenn Sie diesen Ort beibehalten, wird sie aktualisiert und "
    "die Daten bleiben erhalten.",
    "Die Installation ist fehlgeschlagen. Sehen Sie im unten angegebenen Setup-Protokoll nach oder erstellen "
    "Sie nach der Neuinstallation einen Supportbericht.",
    "Schließen Sie Vorlenta Localizer vor dem Update und klicken Sie dann erneut auf „Installieren“.",
    "Sprache ändern",
    "Setup-Sprache wählen",
    "Weiter",
    "Setup-Protokoll:",
    "Vorhandene Installation erkannt",
    "Wählen Sie die Sprache für das Setup und die App. Sie können sie später in den Einstellungen ändern.",
    "Installationsort",
    "Verknüpfungen",
    "Installationsstatus",
};

// These characters reach the controls through kit::wide, so the compiler has to store the literals
// in the encoding that function reads; otherwise the text comes out garbled here first, as almost
// none of it is plain ASCII.
constexpr LocaleStrings kJapanese{
    "ja",
    "日本語",
    "Vorlenta Localizer セットアップ",
    "Vorlenta Localizer をインストール",
    "YouTube のタイトル、説明、字幕をローカライズ",
    "インストール先フォルダー:",
    "参照…",
    "親フォルダーを選択してください。その中に「Vorlenta Localizer」フォルダーが自動的に作成されます。",
    "デスクトップにショートカットを作成",
    "スタート メニューにショートカットを作成",
    "インストール",
    "キャンセル",
    "インストールの準備ができました。",
    "インストールしています…",
    "アプリケーション ファイルをコピーしています…",
    "アプリケーションの実行環境とブラウザー コンポーネントを準備しています…",
    "ショートカットを作成し、アプリを Windows に登録しています…",
    "インストールが正常に完了しました。",
    "Vorlenta Localizer を起動",
    "閉じる",
    "インストール先の親フォルダーを選択してください",
    "既存のインストールが見つかりました。この場所のままにすると、データを保持したままアップグレードします。",
    "インストールに失敗しました。下に表示されたセットアップ ログを確認するか、再インストール後にサポート "
    "レポートを作成してください。",
    "更新する前に Vorlenta Localizer を閉じてから、もう一度 [インストール] をクリックしてください。",
    "言語を変更",
    "セットアップの言語を選択",
    "続行",
    "セットアップ ログ:",
    "既存のインストールが見つかりました",
    "インストーラーとアプリの言語を選択してください。後から設定で変更できます。",
    "インストール先",
    "ショートカット",
    "インストールの状態",
};

// A table takes part in the lookup only when it is listed here; one left out would compile, yet
// its language would appear in English. The order has no effect on the result as long as the codes
// differ.
constexpr const LocaleStrings* kTable[] = {&kEnglish, &kRussian, &kSpanish, &kPortuguese, &kGerman, &kJapanese};

}  // namespace

// The comparison is exact and minds upper and lower case: "pt-br" finds the Portuguese table,
// while "pt" and "PT-BR" give English. The reference points to a constant that lasts as long as
// the program, so callers may keep it.
const LocaleStrings& strings_for(std::string_view code) {
    for (const LocaleStrings* strings : kTable)
        if (code == strings->Code) return *strings;
    return kEnglish;
}

// Gives the texts as an array so that they can be walked through without naming each field. Only
// the pointers are copied, not the characters.
std::array<const char*, kLocaleStringFields> fields_of(const LocaleStrings& strings) {
    std::array<const char*, kLocaleStringFields> fields{};
    // Copies the structure byte for byte, which works only while LocaleStrings consists of plain
    // text pointers and kLocaleStringFields equals their number. kEnglish lists 33 texts, which
    // makes 264 bytes with 8-byte pointers. A larger structure would write past the end of the
    // array.
    std::memcpy(fields.data(), &strings, sizeof strings);
    return fields;
}

// Reduces a locale name to one of the supported codes by its first letters. "de-AT" becomes
// "de-at" and gives "de", "pt-PT" gives "pt-br" because there is one Portuguese table, and "fr-FR"
// matches nothing and gives "en".
std::string language_for_locale(std::string_view locale_name) {
    const std::string name = kit::ascii_lower(locale_name);
    // Nothing shorter than two letters can match a prefix, so an empty name ends here as well.
    if (name.size() < 2) return "en";
    // Each code on the right must be the code of a table listed in kTable, or strings_for would
    // answer with English. English needs no pair, since it is what remains when no prefix matches.
    static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
        {"ru", "ru"}, {"es", "es"}, {"pt", "pt-br"}, {"de", "de"}, {"ja", "ja"}};
    for (const auto& [prefix, code] : kPrefixes)
        if (name.starts_with(prefix)) return std::string(code);
    return "en";
}

}  // namespace vorlenta::installer
