// The kit's registry and shell operations in this process under wine: value types and sizes, the
// DWORD parser, registration with a failing write, shell links and their failures.
#include <gtest/gtest.h>

#include <objbase.h>

#include "installer/kit/file_tree.h"
#include "installer/kit/text.h"
#include "installer/kit/product_keys.h"
#include "installer/kit/registry.h"
#include "installer/kit/shell.h"
#include "installer/kit/windows_path.h"
#include "installer/registration.h"
#include "wine_driver.h"

namespace vorlenta::wine_test {
namespace {

using kit::join_path;
// Lies in the current user's hive, apart from the product's own keys.
const std::string kKey = "HKCU\\Software\\VorlentaWorks\\KitTest";

class KitSystemTest : public ::testing::Test {
protected:
    // Cleans before as well as after each test, so values left by an interrupted run cannot
    // influence the next one.
    void SetUp() override { delete_registry_key(kKey), clear_product_registry(); }
    void TearDown() override { delete_registry_key(kKey), clear_product_registry(); }
    TestFolder folder;
};

TEST_F(KitSystemTest, QueryReadsTrimmedStringsOnlyWithinTheSizeLimit) {
    write_registry_string(kKey, "Spaced", "  C:\\Apps\\Vorlenta Localizer  ");
    write_registry_string(kKey, "Expand", "%USERPROFILE%\\x", REG_EXPAND_SZ);
    // Two bytes more than 1 MiB, so a correctly typed string is refused for its size alone.
    write_registry_bytes(kKey, "Huge", std::string(1'048'578, 'a'), REG_SZ);
    // The length is given because the data contains zero bytes; without it the string would end
    // after the first byte.
    write_registry_bytes(kKey, "Number", std::string("\x2a\0\0\0", 4), REG_DWORD);
    EXPECT_EQ(kit::query_reg(kKey, "Spaced"), "C:\\Apps\\Vorlenta Localizer");
    EXPECT_EQ(kit::query_reg("hkey_current_user\\Software\\VorlentaWorks\\KitTest", "Spaced"),
              "C:\\Apps\\Vorlenta Localizer");
    // A wrong type, an oversized value and a missing one all read as an empty string, so a caller
    // cannot tell them apart. The expandable string is refused too, not expanded.
    for (const char* name : {"Expand", "Huge", "Number", "Missing"}) EXPECT_EQ(kit::query_reg(kKey, name), "") << name;
}

TEST_F(KitSystemTest, AddWritesDwordsFromTrimmedTextAndStringsOtherwise) {
    kit::RegistryWriter& registry = kit::system_registry();
    // A status that tests true carries an error, so EXPECT_FALSE means that the write succeeded.
    // The type name is accepted in any case.
    EXPECT_FALSE(registry.add(kKey, "Answer", "reg_dword", " 42 "));
    EXPECT_EQ(registry_value(kKey, "Answer")->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(registry_value(kKey, "Answer")->number, 42u);
    // 4294967296 is 2^32, one more than a DWORD can hold. A rejected text must leave no value
    // behind, not a truncated one.
    for (const char* bad : {"-1", "4294967296", "x"}) EXPECT_TRUE(registry.add(kKey, "Bad", "REG_DWORD", bad)) << bad;
    EXPECT_FALSE(registry_value(kKey, "Bad"));
    EXPECT_FALSE(registry.add(kKey, "Text", "REG_SZ", "Привет"));
    EXPECT_EQ(registry_value(kKey, "Text")->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(registry_value(kKey, "Text")->text, "Привет");
    EXPECT_FALSE(registry.add_default(kKey, "default"));
    EXPECT_EQ(registry_value(kKey, "")->text, "default");
}

// Fails the n-th write of the uninstall entry, as a denied registry would.
class FailingRegistry final : public kit::RegistryWriter {
public:
    explicit FailingRegistry(int fail_at) : fail_at_(fail_at) {}
    kit::Status add(const std::string& key, const std::string& name, const std::string& type,
                    const std::string& text) override {
        // The key is compared first, so writes to other keys are not counted. Only the chosen
        // write fails; the others reach the real registry, where the test can inspect them.
        if (key == kit::kUninstallKey && ++writes_ == fail_at_) return kit::Error{"Access denied."};
        return kit::system_registry().add(key, name, type, text);
    }
    kit::Status add_default(const std::string& key, const std::string& text) override {
        return kit::system_registry().add_default(key, text);
    }
    void remove(const std::string& key) override { kit::system_registry().remove(key); }

private:
    int fail_at_, writes_ = 0;
};

TEST_F(KitSystemTest, RegistrationStopsAtTheFirstFailingUninstallValueAndRewritesFromScratch) {
    const std::string uninstall(kit::kUninstallKey);
    write_registry_string(uninstall, "OlderValue", "from an older version");
    FailingRegistry failing(4);
    // The fourth write is refused, so three values remain. OlderValue is gone as well, because the
    // entry is cleared before it is written.
    const auto failed = installer::register_app(failing, folder.path(), "de", kit::local_now());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "Access denied.");
    EXPECT_EQ(registry_value_names(uninstall).size(), 3u);  // DisplayName, DisplayVersion, Publisher
    EXPECT_FALSE(registry_value(uninstall, "OlderValue"));
    // The product key comes after the uninstall entry, so a failure there means that it is never
    // created.
    EXPECT_FALSE(registry_key_exists(std::string(kit::kProductKey)));

    EXPECT_FALSE(installer::register_app(kit::system_registry(), folder.path(), "de", kit::local_now()));
    // Even an empty folder is registered with 1 KiB, not 0.
    EXPECT_EQ(registry_value(uninstall, "EstimatedSize")->number, 1u);  // an empty folder
    EXPECT_EQ(registry_value(std::string(kit::kProductKey), "InstallerLanguage")->text, "de");
    EXPECT_EQ(registry_value(std::string(kit::kAppPathsKey), "Path")->text, folder.path());
}

TEST_F(KitSystemTest, ShortcutsReplaceOldLinksToleratesAnotherComModeAndReportFailures) {
    const std::string link = folder / "Menu\\Vorlenta Localizer.lnk";
    const std::string target = folder / "App\\VorlentaLocalizer.exe";
    write_file(link, "an old link");
    // The thread already uses the multi-threaded apartment.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // A thread's COM mode is fixed by its first initialisation, and asking for a different one
    // returns RPC_E_CHANGED_MODE. The link has to be created all the same, replacing the file that
    // is not a real link.
    EXPECT_FALSE(kit::create_shortcut(link, target, folder / "App", target));
    ::CoUninitialize();
    const auto fields = read_link(link);
    ASSERT_TRUE(fields);
    EXPECT_TRUE(kit::equals_ignore_case(fields->target, target));
    EXPECT_TRUE(kit::equals_ignore_case(fields->working_folder, folder / "App"));
    EXPECT_EQ(fields->description, "Vorlenta Localizer");
    EXPECT_EQ(fields->arguments, "");
    EXPECT_EQ(fields->icon_index, 0);

    // A desktop that cannot hold the link: a file where its folder should be.
    write_file(folder / "Desktop", "not a folder");
    const auto failed = kit::create_shortcut(folder / "Desktop\\Vorlenta Localizer.lnk", target, folder.path(), target);
    ASSERT_TRUE(failed);
    // The message names the folder that could not be created, not the link itself.
    EXPECT_EQ(failed->text, "path exists but is not a directory: " + folder / "Desktop");
}

}  // namespace
}  // namespace vorlenta::wine_test
