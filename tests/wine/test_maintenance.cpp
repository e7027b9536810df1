// The maintenance program under wine outside a full installation: it refuses folders that are not
// an installation, answers Cancel without change, speaks the installer's language; its clean-up
// copy removes only product folders and only once the uninstaller has ended, leaves every folder
// as it is (and logs why) when it was given no handle on the uninstaller, and leaves no copy of
// itself behind.
#include <gtest/gtest.h>

#include "installer/kit/file_tree.h"
#include "installer/kit/product_keys.h"
#include "installer/kit/state_paths.h"
#include "installer/kit/win32.h"
#include "installer/kit/windows_path.h"
#include "wine_driver.h"

namespace vorlenta::wine_test {
namespace {

using kit::join_path;

class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override { clear_product_registry(); }
    void TearDown() override { clear_product_registry(); }
    std::string place(const std::string& folder_path) {
        const std::string exe = join_path(folder_path, "VorlentaLocalizerMaintenance.exe");
        EXPECT_FALSE(kit::copy_file_over(maintenance_exe(), exe));
        return exe;
    }
    EnvironmentChanges environment() const {
        return {{"LOCALAPPDATA", folder / "Local"}, {"APPDATA", folder / "Roaming"}, {"TMP", temp()}, {"TEMP", temp()}};
    }
    std::string temp() const { return folder / "Temp"; }
    std::string cleanup_folder() const { return kit::cleanup_folder(temp()); }
    std::string cleanup_log() const {
        const std::string path = kit::cleanup_log_path(temp());
        return exists(path) ? read_file(path) : std::string();
    }
    static std::string skipped_line(const std::string& folder) {
        return " CLEANUP SKIPPED | reason=not_parent_handle | folder=" + folder + "\n";
    }
    TestFolder folder;
};

TEST_F(MaintenanceTest, RefusesAFolderThatIsNotAnInstallation) {
    // A copy in a downloads folder: its neighbours stay, silent or not.
    const std::string downloads = folder / "Downloads";
    write_file(join_path(downloads, "holiday.jpg"), "photo");
    const std::string exe = place(downloads);
    write_file(folder / "Local\\VorlentaWorks\\Vorlenta Localizer\\data\\settings.json", "{}");
    {
        Program program(exe, "\"" + exe + "\" /S /PURGE", environment(), downloads);
        EXPECT_EQ(program.wait(), 2u);
    }
    EXPECT_EQ(read_file(join_path(downloads, "holiday.jpg")), "photo");
    EXPECT_TRUE(exists(folder / "Local\\VorlentaWorks\\Vorlenta Localizer\\data\\settings.json"));
    if (display_available()) {
        Program program(exe, "\"" + exe + "\"", environment(), downloads);
        const MessageBoxView box = wait_for_box(program.pid());
        EXPECT_EQ(box.text, "This folder does not hold an installation of Vorlenta Localizer, so nothing was "
                            "removed.\n\n" + downloads);
        answer(box, IDOK);
        EXPECT_EQ(program.wait(), 2u);
        EXPECT_TRUE(exists(join_path(downloads, "holiday.jpg")));
    }
}

TEST_F(MaintenanceTest, CancelLeavesEverythingAndTheTextsFollowTheInstallerLanguage) {
    if (!display_available()) {
        GTEST_SKIP() << "message boxes need DISPLAY";
    }
    const std::string install = folder / "Vorlenta Localizer";
    write_file(join_path(install, "VorlentaLocalizer.exe"), "launcher");
    const std::string exe = place(install);
    struct Case {
        const char* language;
        const char* confirm_start;
        int first_answer;
    };
    for (const Case& c : {Case{"DE ", "Vorlenta Localizer von diesem PC entfernen?", IDCANCEL},
                          Case{"fr", "Remove Vorlenta Localizer from this PC?", IDOK}}) {
        write_registry_string(std::string(kit::kProductKey), "InstallerLanguage", c.language);
        Program program(exe, "\"" + exe + "\"", environment(), install);
        const MessageBoxView confirm = wait_for_box(program.pid());
        EXPECT_TRUE(confirm.text.starts_with(c.confirm_start)) << confirm.text;
        answer(confirm, c.first_answer);
        if (c.first_answer == IDOK) {
            eventually([&] { return !::IsWindow(confirm.window); });
            const MessageBoxView purge = wait_for_box(program.pid());
            EXPECT_TRUE(purge.text.starts_with("Also delete saved settings")) << purge.text;
            answer(purge, IDCANCEL);
        }
        EXPECT_EQ(program.wait(), 0u);
        EXPECT_TRUE(kit::is_file(join_path(install, "VorlentaLocalizer.exe")));
        EXPECT_TRUE(registry_key_exists(std::string(kit::kProductKey)));
    }
}

TEST_F(MaintenanceTest, CleanupCopyRemovesOnlyProductFoldersAfterTheUninstallerEnds) {
    const std::string other = folder / "Documents";
    write_file(join_path(other, "letter.txt"), "keep me");
    const std::string product = folder / "VORLENTALOCALIZER";
    write_file(join_path(product, "left.txt"), "left");
    // A copy outside the clean-up folder: its own folder is never removed. Started by hand, without a
    // handle on an uninstaller, it removes nothing and logs that.
    const std::string exe = place(folder / "cleanup");
    {
        Program copy(exe, "\"" + exe + "\" --cleanup-root \"" + other + "\"", environment());
        EXPECT_EQ(copy.wait(), 0u);
    }
    EXPECT_TRUE(exists(join_path(other, "letter.txt")));
    {
        Program copy(exe, "\"" + exe + "\" --CLEANUP-ROOT \"" + product + "\"", environment());
        EXPECT_EQ(copy.wait(), 0u);
    }
    EXPECT_TRUE(exists(join_path(product, "left.txt")));
    const std::string log = cleanup_log();
    EXPECT_NE(log.find(skipped_line(other)), std::string::npos) << log;
    EXPECT_NE(log.find(skipped_line(product)), std::string::npos) << log;
    {
        // Only as the first argument.
        Program copy(exe, "\"" + exe + "\" /S --cleanup-root \"" + other + "\"", environment(), folder.path());
        EXPECT_EQ(copy.wait(), 2u);
    }
    EXPECT_TRUE(exists(join_path(other, "letter.txt")));
    EXPECT_TRUE(exists(exe));

    // A silent uninstall hands the copy a handle on itself: once it has ended, its folder goes.
    const std::string install = folder / "Vorlenta Localizer";
    write_file(join_path(install, "VorlentaLocalizer.exe"), "launcher");
    const std::string uninstaller = place(install);
    {
        Program program(uninstaller, "\"" + uninstaller + "\" /S", environment(), install);
        EXPECT_EQ(program.wait(), 0u);
    }
    EXPECT_TRUE(eventually([&] { return !exists(install); }, 40s));
    EXPECT_TRUE(wait_until_gone("VorlentaLocalizerCleanup.exe"));
    EXPECT_EQ(cleanup_log(), log);  // nothing skipped this time
}

TEST_F(MaintenanceTest, CleanupCopyWaitsOnNoHandleButTheUninstallersOwnAndThenRemovesNothing) {
    // Inherited handles that are not its parent process: an event nobody sets, another process
    // that keeps running; and numbers that name nothing it inherited. The copy neither waits on them
    // nor takes them for the uninstaller's end: the folder stays, and the log says why.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    write_file(folder / "hold", "");
    EnvironmentChanges held = environment();
    held["VORLENTA_FAKE_HOLD"] = folder / "hold";
    held["VORLENTA_FAKE_RECORD"] = folder / "record.txt";
    Program sleeper(fake_runtime_exe(), "\"" + fake_runtime_exe() + "\"", held);
    HANDLE other_process = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), sleeper.handle(), ::GetCurrentProcess(), &other_process,
                                  SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0));
    struct Case {
        std::string handle;
        std::vector<HANDLE> inherited;
    };
    const auto number = [](HANDLE h) { return std::to_string(reinterpret_cast<ULONG_PTR>(h)); };
    for (const Case& c : {Case{number(event), {event}}, Case{number(other_process), {other_process}},
                          Case{"12345", {}}, Case{"-1", {}}, Case{"0x10", {}}}) {
        const std::string product = folder / "Vorlenta Localizer";
        write_file(join_path(product, "left.txt"), "left");
        // Each copy leaves the removal of its folder to a process that outlives it: a fresh copy
        // is placed only once the last one's folder has gone.
        EXPECT_TRUE(eventually([&] { return !exists(cleanup_folder()); }, 40s)) << c.handle;
        const std::string exe = place(cleanup_folder());
        Program copy(exe, "\"" + exe + "\" --cleanup-root \"" + product + "\" " + c.handle, environment(), temp(),
                     c.inherited);
        EXPECT_EQ(copy.wait(30s), std::optional<DWORD>(0u)) << c.handle;
        EXPECT_TRUE(exists(join_path(product, "left.txt"))) << c.handle;
        EXPECT_TRUE(cleanup_log().ends_with(skipped_line(product))) << c.handle << "\n" << cleanup_log();
    }
    EXPECT_TRUE(sleeper.running());
    (void)kit::remove_tree(folder / "hold");
    EXPECT_TRUE(sleeper.wait(20s));
    ::CloseHandle(other_process);
    ::CloseHandle(event);
}

TEST_F(MaintenanceTest, CleanupCopyRemovesTheFolderAfterTheUninstallerEndsAndThenItsOwnFolder) {
    if (!display_available()) {
        GTEST_SKIP() << "message boxes need DISPLAY";
    }
    const std::string install = folder / "Vorlenta Localizer";
    write_file(join_path(install, "VorlentaLocalizer.exe"), "launcher");
    write_file(join_path(install, "runtime\\VorlentaLocalizerRuntime.exe"), "runtime");
    const std::string exe = place(install);
    Program program(exe, "\"" + exe + "\"", environment(), install);
    for (int button : {IDOK, IDNO}) {
        const MessageBoxView box = wait_for_box(program.pid());
        answer(box, button);
        eventually([&] { return !::IsWindow(box.window); });
    }
    const MessageBoxView removed = wait_for_box(program.pid());
    EXPECT_TRUE(removed.text.starts_with("Vorlenta Localizer has been removed.")) << removed.text;
    EXPECT_FALSE(exists(join_path(install, "runtime")));
    EXPECT_TRUE(exists(join_path(cleanup_folder(), "VorlentaLocalizerCleanup.exe")));
    // While the uninstaller's last box is open the copy only waits: a file put into the folder now
    // stays, and so does the uninstaller's own.
    write_file(join_path(install, "late.txt"), "late");
    ::Sleep(2000);
    EXPECT_TRUE(exists(join_path(install, "late.txt")));
    EXPECT_TRUE(exists(exe));
    EXPECT_FALSE(wait_until_gone("VorlentaLocalizerCleanup.exe", 0ms));
    answer(removed, IDOK);
    EXPECT_EQ(program.wait(), std::optional<DWORD>(0u));
    EXPECT_TRUE(wait_until_gone("VorlentaLocalizerCleanup.exe"));
    EXPECT_FALSE(exists(install));
    // The copy's own folder goes once the copy has ended, without a restart.
    EXPECT_TRUE(eventually([&] { return !exists(cleanup_folder()); }, 40s));
    EXPECT_TRUE(exists(temp()));
}

}  // namespace
}  // namespace vorlenta::wine_test
