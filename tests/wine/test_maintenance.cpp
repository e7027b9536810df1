// The maintenance program under wine outside a full installation: it refuses folders that are not
// an installation, answers Cancel without change, speaks the installer's language, and its clean-up
// copy removes only product folders.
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
    EnvironmentChanges environment() const { return {{"LOCALAPPDATA", folder / "Local"}, {"APPDATA", folder / "Roaming"}}; }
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
    // A copy of its own: the clean-up mode asks Windows to delete its file at the next restart.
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
    EXPECT_FALSE(exists(product));
    {
        // Only as the first argument.
        Program copy(exe, "\"" + exe + "\" /S --cleanup-root \"" + other + "\"", environment(), folder.path());
        EXPECT_EQ(copy.wait(), 2u);
    }
    EXPECT_TRUE(exists(join_path(other, "letter.txt")));
}

}  // namespace
}  // namespace vorlenta::wine_test
