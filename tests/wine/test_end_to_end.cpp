// The whole life of an installation under wine: install, upgrade, uninstall keeping the data,
// reinstall with the data merged back, silent purge. Registry, links and files are checked in the
// prefix after every program (and its clean-up copy) has ended.
#include <gtest/gtest.h>

#include "installer/kit/file_tree.h"
#include "installer/kit/product_keys.h"
#include "installer/kit/shell.h"
#include "installer/kit/text.h"
#include "installer/kit/windows_path.h"
#include "setup_session.h"

namespace vorlenta::wine_test {
namespace {

using kit::join_path;

// Runs the real installer and maintenance programs against folders inside a temporary folder. The
// registry and the desktop belong to the wine prefix and are shared between runs, so they need
// cleaning by hand.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) {
            // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is.
            GTEST_SKIP() << "the installer windows need DISPLAY";
        }
        // An earlier run that broke off may have left keys or the desktop link behind. Old keys
        // could change the folder the installer proposes, and an old link could pass for a new
        // one.
        clear_product_registry();
        (void)kit::remove_tree(join_path(kit::desktop_path(), "Vorlenta Localizer.lnk"));
    }
    void TearDown() override { clear_product_registry(); }

    // Moves both application data folders into the test folder, so settings, logs and the Start
    // menu entry never touch the prefix's own. The started product leaves its notes in record.txt.
    EnvironmentChanges environment() const {
        return {{"LOCALAPPDATA", local}, {"APPDATA", roaming}, {"VORLENTA_FAKE_RECORD", folder / "record.txt"}};
    }
    // Lies outside the install folder, which is why the data can survive an upgrade or an
    // uninstall.
    std::string state_root() const { return join_path(local, "VorlentaWorks\\Vorlenta Localizer"); }
    std::string settings() const { return join_path(state_root(), "data\\settings.json"); }
    std::string setup_log() const { return join_path(state_root(), "data\\logs\\setup.log"); }
    std::string menu() const { return join_path(roaming, "Microsoft\\Windows\\Start Menu\\Programs\\Vorlenta Localizer"); }

    // One run of the installer into `parent` that must succeed; then Close, optionally launching.
    void install_into(const std::string& parent, bool launch, const std::string& expected_field = "") {
        SetupSession setup(environment());
        HWND window = setup.open_installer_window(1101);
        // A fatal assertion leaves only this helper, not the test that called it, so the stages
        // after a failed installation still run and may fail as a consequence.
        ASSERT_NE(window, nullptr);
        if (!expected_field.empty()) {
            // Has to be read before the field is overwritten: it shows the folder the installer
            // proposes, the default at first and the existing installation on an upgrade.
            EXPECT_EQ(text_of(control(window, 3001)), expected_field);
        }
        set_text_of(control(window, 3001), parent);
        // The last log line is read only when the assertion fails, to show how far the installer
        // got.
        ASSERT_TRUE(setup.install(window)) << lines_of(read_file(setup_log())).back();
        // The field was given the parent folder; the installer has added the product folder to it.
        EXPECT_EQ(text_of(control(window, 3001)), install);
        EXPECT_EQ(progress_position(control(window, 4001)), 100);
        // The button that started the installation is now the Close button, so the click on 2104
        // further down ends the program.
        EXPECT_EQ(text_of(control(window, 2104)), "Close");
        EXPECT_FALSE(::IsWindowVisible(control(window, 2105)));
        EXPECT_FALSE(::IsWindowEnabled(control(window, 3001)));
        if (launch) set_checked(control(window, 2107), true);
        click(control(window, 2104));
        ASSERT_EQ(setup.program.wait(), 0u);
        // The started product must have ended before record.txt is read and before a later stage
        // replaces its files.
        ASSERT_TRUE(wait_until_gone("VorlentaLocalizer.exe"));
    }

    // The maintenance program of the installation, answering its boxes in order.
    DWORD uninstall(const std::string& arguments, const std::vector<int>& answers) {
        const std::string exe = join_path(install, "VorlentaLocalizerMaintenance.exe");
        Program program(exe, "\"" + exe + "\"" + arguments, environment(), install);
        for (int button : answers) {
            const MessageBoxView box = wait_for_box(program.pid());
            EXPECT_EQ(box.caption, "Vorlenta Localizer");
            boxes.push_back(box.text);
            answer(box, button);
            // Waits until the answered box is gone, otherwise the next search could find the same
            // box again and use up an answer meant for its successor.
            eventually([&] { return !::IsWindow(box.window); });
        }
        const std::optional<DWORD> code = program.wait();
        // The clean-up copy goes on deleting after the maintenance program has ended, so checking
        // the folders earlier would be a race. EXPECT is used because ASSERT cannot return from a
        // function with a result.
        EXPECT_TRUE(wait_until_gone("VorlentaLocalizerCleanup.exe"));
        // 999 stands for a program that gave no exit code, so comparing with 0 fails clearly.
        return code.value_or(999);
    }

    TestFolder folder;
    const std::string local = folder / "Local", roaming = folder / "Roaming", parent = folder / "Apps";
    // These paths are built from one another in declaration order: folder first, then parent, then
    // install.
    const std::string install = join_path(parent, "Vorlenta Localizer");
    std::vector<std::string> boxes;
};

// One long test on purpose: each stage starts from the files and registry values that the previous
// one left.
TEST_F(EndToEndTest, InstallUpgradeUninstallKeepingDataReinstallAndSilentPurge) {
    // First installation, with the product started at the end.
    install_into(parent, true, join_path(local, "Programs\\VorlentaWorks\\Vorlenta Localizer"));
    for (const char* file : {"VorlentaLocalizer.exe", "VorlentaLocalizerMaintenance.exe",
                             "runtime\\VorlentaLocalizerRuntime.exe", "runtime\\app\\locales\\ja.json",
                             "runtime\\app\\assets\\vorlenta_localizer.ico", "runtime\\app\\assets\\flags\\jp.svg"})
        EXPECT_TRUE(kit::is_file(join_path(install, file))) << file;
    const std::vector<std::string> record = lines_of(read_file(folder / "record.txt"));
    EXPECT_NE(std::find(record.begin(), record.end(), "cwd=" + join_path(install, "runtime")), record.end());

    const std::string uninstall_key(kit::kUninstallKey);
    // Wine lists values sorted by name; the order of writing is checked natively.
    std::vector<std::string> names = registry_value_names(uninstall_key);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DisplayIcon", "DisplayName", "DisplayVersion", "EstimatedSize",
                                               "InstallDate", "InstallLocation", "NoModify", "NoRepair", "Publisher",
                                               "QuietUninstallString", "UninstallString"}));
    const std::string maintenance = "\"" + join_path(install, "VorlentaLocalizerMaintenance.exe") + "\"";
    EXPECT_EQ(registry_value(uninstall_key, "UninstallString")->text, maintenance);
    EXPECT_EQ(registry_value(uninstall_key, "QuietUninstallString")->text, maintenance + " /S");
    EXPECT_EQ(registry_value(uninstall_key, "DisplayIcon")->text, join_path(install, "runtime\\VorlentaLocalizerRuntime.exe"));
    EXPECT_EQ(registry_value(uninstall_key, "NoModify")->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(registry_value(uninstall_key, "NoModify")->number, 1u);
    const auto size = registry_value(uninstall_key, "EstimatedSize");
    EXPECT_EQ(size->type, static_cast<DWORD>(REG_DWORD));
    // Measured again after the installation, so the registered size must cover all the files
    // finally in place.
    EXPECT_EQ(size->number, kit::folder_size_kib(install));
    // Only the length is checked, since the date itself changes from day to day.
    EXPECT_EQ(registry_value(uninstall_key, "InstallDate")->text.size(), 8u);
    EXPECT_EQ(registry_value(std::string(kit::kProductKey), "InstallerLanguage")->text, "en");
    EXPECT_EQ(registry_value(std::string(kit::kProductKey), "InstallLocation")->text, install);
    EXPECT_EQ(registry_value(std::string(kit::kAppPathsKey), "")->text, join_path(install, "VorlentaLocalizer.exe"));

    const auto desktop_link = read_link(join_path(kit::desktop_path(), "Vorlenta Localizer.lnk"));
    ASSERT_TRUE(desktop_link);
    // Windows paths do not depend on case, and a link may return its target spelled differently.
    EXPECT_TRUE(kit::equals_ignore_case(desktop_link->target, join_path(install, "VorlentaLocalizer.exe")));
    EXPECT_TRUE(kit::equals_ignore_case(desktop_link->working_folder, install));
    EXPECT_EQ(desktop_link->description, "Vorlenta Localizer");
    EXPECT_EQ(desktop_link->icon_index, 0);
    const auto remove_link = read_link(join_path(menu(), "Remove Vorlenta Localizer.lnk"));
    ASSERT_TRUE(remove_link);
    EXPECT_TRUE(kit::equals_ignore_case(remove_link->target, join_path(install, "VorlentaLocalizerMaintenance.exe")));
    EXPECT_TRUE(read_link(join_path(menu(), "Vorlenta Localizer.lnk")));

    std::vector<std::string> log = lines_of(read_file(setup_log()));
    // Fatal, because the fixed indexes up to 7 below would otherwise read past the end.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_TRUE(log[0].starts_with("==== SETUP START ") && log[0].ends_with(" ===="));
    // Leaves out the first and last lines, whose text varies; the six between them must match in
    // content and order.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end() - 1),
              (std::vector<std::string>{"version=0.8.74", "language=en", "target=" + install, "Payload extracted",
                                        "Application UI language: en state: " + settings(),
                                        "Self-contained customer runtime installed; no bootstrap required"}));
    EXPECT_TRUE(log[7].starts_with("==== SETUP SUCCESS "));
    EXPECT_EQ(read_file(settings()), "{\n  \"ui_language\": \"en\"\n}\n");

    // Upgrade over an older layout that kept its data in the install folder.
    write_file(join_path(install, "data\\old.txt"), "old");
    write_file(join_path(install, "notes.txt"), "user file");
    // Chosen to show the rewriting of the file: keys get sorted, 1.0 becomes 1, the characters <,
    // > and & are escaped, and the language picked in the installer replaces "ru".
    write_file(settings(), "{\"b\": 1.0, \"a\": \"<x>&\", \"ui_language\": \"ru\"}");
    install_into(parent, false, install);
    EXPECT_EQ(read_file(join_path(state_root(), "data\\old.txt")), "old");
    EXPECT_FALSE(exists(join_path(install, "data")));
    // The old install folder is cleared as a whole, so a user's file outside its data folder does
    // not survive an upgrade.
    EXPECT_FALSE(exists(join_path(install, "notes.txt")));
    EXPECT_EQ(read_file(settings()), "{\n  \"a\": \"\\u003cx\\u003e\\u0026\",\n  \"b\": 1,\n  \"ui_language\": \"en\"\n}\n");
    log = lines_of(read_file(setup_log()));
    // The indexes count from this run's START line, so the log holds the latest run only. Merging
    // has to come before the removal logged next, or old.txt would be deleted with the old folder.
    EXPECT_EQ(log[4], "Legacy user data merged into external state");
    EXPECT_EQ(log[5], "Previous application runtime removed before clean upgrade");

    // Uninstall keeping the data; the install folder's own data folder becomes PreservedData.
    write_file(join_path(install, "data\\kept.txt"), "kept");
    // OK confirms the removal, No keeps the user data, and the last OK closes the final message.
    EXPECT_EQ(uninstall("", {IDOK, IDNO, IDOK}), 0u);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[0].starts_with("Remove Vorlenta Localizer from this PC?"));
    EXPECT_TRUE(boxes[2].starts_with("Vorlenta Localizer has been removed."));
    EXPECT_FALSE(exists(install));
    EXPECT_FALSE(registry_key_exists(uninstall_key));
    EXPECT_FALSE(registry_key_exists(std::string(kit::kProductKey)));
    EXPECT_FALSE(registry_key_exists(std::string(kit::kAppPathsKey)));
    EXPECT_FALSE(exists(join_path(kit::desktop_path(), "Vorlenta Localizer.lnk")));
    EXPECT_FALSE(exists(menu()));
    EXPECT_TRUE(exists(settings()));
    EXPECT_EQ(read_file(join_path(state_root(), "PreservedData\\kept.txt")), "kept");

    // Reinstall: the kept data is merged back without overwriting.
    install_into(parent, false);
    EXPECT_EQ(read_file(join_path(state_root(), "data\\kept.txt")), "kept");
    log = lines_of(read_file(setup_log()));
    // Searched for rather than indexed, so the check does not depend on which other steps were
    // logged before it.
    EXPECT_NE(std::find(log.begin(), log.end(), "Preserved user data merged into: " + join_path(state_root(), "data")),
              log.end());

    // Silent purge, the switches in any case and order: no box, nothing left.
    EXPECT_EQ(uninstall(" /purge /s", {}), 0u);
    EXPECT_FALSE(exists(install));
    EXPECT_FALSE(exists(state_root()));
    EXPECT_FALSE(registry_key_exists(uninstall_key));
}

}  // namespace
}  // namespace vorlenta::wine_test
