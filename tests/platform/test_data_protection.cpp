// Protection of secrets for the current user: round trips, and blobs that are damaged, foreign or
// no blob at all. Runs natively (AES-256-GCM user key) and under wine (DPAPI).

#include "platform/data_protection.h"

#include "../support/unprivileged_rerun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>
#else
#include <sys/stat.h>
#include <cstdlib>
#endif

namespace fs = std::filesystem;
using namespace vorlenta::platform;

namespace {

// A private folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                ("vorlenta-dp-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class DataProtectionTest : public ::testing::Test {
protected:
    TempFolder folder;
    DataProtectionOptions options{folder.path() / "keys" / "user_secret.key"};
};

}  // namespace

TEST_F(DataProtectionTest, RoundTripGivesBackTheSameBytes) {
    const std::vector<std::string> cases = {
        "sk-proj-abc123",
        std::string("\0binary\0bytes\xff\xfe", 15),
        "\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87 \xe2\x80\xa6 \xf0\x9f\x94\x91",  // UTF-8 text
        std::string(4096, 'k'),
        "x",
    };
    for (const auto& plain : cases) {
        const auto protectedBlob = protect_for_current_user(plain, options);
        ASSERT_TRUE(protectedBlob.ok()) << protectedBlob.message;
        if (plain.size() >= 8) {
            EXPECT_EQ(protectedBlob.data.find(plain), std::string::npos) << "the secret shows in clear";
        }
        const auto plainAgain = unprotect_for_current_user(protectedBlob.data, options);
        ASSERT_TRUE(plainAgain.ok()) << plainAgain.message;
        EXPECT_EQ(plainAgain.data, plain);
    }
}

TEST_F(DataProtectionTest, EachProtectionIsFreshAndBothOpen) {
    const auto first = protect_for_current_user("AIzaSyExampleExampleExample", options);
    const auto second = protect_for_current_user("AIzaSyExampleExampleExample", options);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.data, second.data);
    EXPECT_EQ(unprotect_for_current_user(second.data, options).data, "AIzaSyExampleExampleExample");
    EXPECT_EQ(unprotect_for_current_user(first.data, options).data, "AIzaSyExampleExampleExample");
}

TEST_F(DataProtectionTest, DamagedOrAlienBlobsFailWithAMessage) {
    const auto good = protect_for_current_user("sk-ant-api03-0123456789abcdef", options);
    ASSERT_TRUE(good.ok()) << good.message;

    std::string flipped_middle = good.data;
    flipped_middle[flipped_middle.size() / 2] ^= 0x40;
    std::string flipped_last = good.data;
    flipped_last.back() ^= 0x01;
    std::string appended = good.data + "x";

    std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"a few arbitrary bytes", "abc"},
        {"truncated", good.data.substr(0, good.data.size() - 1)},
        {"half", good.data.substr(0, good.data.size() / 2)},
        {"last byte flipped", flipped_last},
        {"random bytes", std::string(200, '\x5a')},
    };
#ifndef _WIN32
    // Every byte of our own blob is authenticated (wine's DPAPI does not check every byte).
    cases.insert(cases.end(), {{"byte flipped in the middle", flipped_middle}, {"byte appended", appended}});
#endif
    for (const auto& [name, blob] : cases) {
        const auto result = unprotect_for_current_user(blob, options);
        EXPECT_FALSE(result.ok()) << name;
        EXPECT_TRUE(result.data.empty()) << name;
        EXPECT_TRUE(result.error) << name;
#ifdef _WIN32
        EXPECT_EQ(result.message.rfind("Windows DPAPI decryption failed: ", 0), 0u)
            << name << ": " << result.message;
#else
        EXPECT_EQ(result.message.rfind("Data protection decryption failed: ", 0), 0u)
            << name << ": " << result.message;
#endif
    }
    // The damaged copies did not spoil the original.
    EXPECT_EQ(unprotect_for_current_user(good.data, options).data, "sk-ant-api03-0123456789abcdef");
}

#ifdef _WIN32

bool ends_in_number(const std::string& text) {
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text.back())) != 0;
}

TEST_F(DataProtectionTest, DpapiFailureNamesTheErrorNumber) {
    const auto result = unprotect_for_current_user("abc", options);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(ends_in_number(result.message)) << result.message;
    EXPECT_EQ(result.message, "Windows DPAPI decryption failed: " + std::to_string(result.error.value()));
    EXPECT_STREQ(data_protection_name(), "Windows DPAPI");
}

TEST_F(DataProtectionTest, BlobWithAnotherDescriptionOpens) {
    std::string secret = "sk-other-description";
    DATA_BLOB input{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(secret.data())};
    DATA_BLOB output{0, nullptr};
    ASSERT_TRUE(CryptProtectData(&input, L"Some other program", nullptr, nullptr, nullptr,
                                 CRYPTPROTECT_UI_FORBIDDEN, &output));
    const std::string blob(reinterpret_cast<const char*>(output.pbData), output.cbData);
    LocalFree(output.pbData);
    const auto result = unprotect_for_current_user(blob, options);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.data, secret);
}

#else

TEST_F(DataProtectionTest, UserKeyIsPrivateCreatedOnceAndKept) {
    const auto& key_file = options.user_key_file;
    EXPECT_FALSE(unprotect_for_current_user("VLDP\x01" + std::string(40, '\0'), options).ok());
    EXPECT_FALSE(fs::exists(key_file)) << "reading never creates a key";

    const auto blob = protect_for_current_user("sk-first", options);
    ASSERT_TRUE(blob.ok()) << blob.message;
    struct stat info {};
    ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat(key_file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::ifstream in(key_file, std::ios::binary);
    const std::string key_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(protect_for_current_user("sk-second", options).ok());
    std::ifstream again(key_file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
              key_bytes);
    EXPECT_EQ(unprotect_for_current_user(blob.data, options).data, "sk-first");
    EXPECT_EQ(std::distance(fs::directory_iterator(key_file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary key file stays behind";
}

TEST_F(DataProtectionTest, BlobOfAnotherKeyFailsAndLeavesBothKeys) {
    const DataProtectionOptions other{folder.path() / "other" / "user_secret.key"};
    const auto mine = protect_for_current_user("sk-mine", options);
    const auto theirs = protect_for_current_user("sk-theirs", other);
    ASSERT_TRUE(mine.ok() && theirs.ok());
    const auto result = unprotect_for_current_user(theirs.data, options);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, std::make_error_code(std::errc::bad_message));
    EXPECT_NE(result.message.find("another key"), std::string::npos) << result.message;
    EXPECT_EQ(unprotect_for_current_user(mine.data, options).data, "sk-mine");
    EXPECT_EQ(unprotect_for_current_user(theirs.data, other).data, "sk-theirs");
}

TEST_F(DataProtectionTest, HeaderIsCheckedAndAuthenticated) {
    const auto blob = protect_for_current_user("sk-header", options);
    ASSERT_TRUE(blob.ok());
    std::string newer = blob.data;
    newer[4] = 2;
    const auto result = unprotect_for_current_user(newer, options);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message.find("unsupported blob version 2"), std::string::npos) << result.message;
    std::string renamed = blob.data;
    renamed[0] = 'X';
    EXPECT_NE(unprotect_for_current_user(renamed, options).message.find("not a protected blob"),
              std::string::npos);
}

TEST_F(DataProtectionTest, UnusableKeyFileIsRefusedNeverReplaced) {
    vorlenta::test::expect_passes_unprivileged();  // access rights of the key file
    const auto blob = protect_for_current_user("sk-kept", options);
    ASSERT_TRUE(blob.ok());
    const auto& key_file = options.user_key_file;

    fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto loose = unprotect_for_current_user(blob.data, options);
    EXPECT_FALSE(loose.ok());
    EXPECT_NE(loose.message.find("other users"), std::string::npos) << loose.message;
    EXPECT_FALSE(protect_for_current_user("sk-new", options).ok());
    fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(unprotect_for_current_user(blob.data, options).data, "sk-kept");

    // A key file of the wrong size is damaged: protecting fails rather than making a new key that
    // would orphan every blob of the old one.
    const auto size = fs::file_size(key_file);
    { std::ofstream(key_file, std::ios::binary | std::ios::app) << "x"; }
    const auto damaged = protect_for_current_user("sk-new", options);
    EXPECT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.message.rfind("Data protection encryption failed: ", 0), 0u) << damaged.message;
    EXPECT_EQ(fs::file_size(key_file), size + 1);
    fs::resize_file(key_file, size);
    EXPECT_EQ(unprotect_for_current_user(blob.data, options).data, "sk-kept");
}

TEST_F(DataProtectionTest, ConcurrentFirstUseAgreesOnOneKey) {
    std::vector<std::string> blobs(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < blobs.size(); ++i) {
        threads.emplace_back(
            [&, i] { blobs[i] = protect_for_current_user("sk-" + std::to_string(i), options).data; });
    }
    for (auto& thread : threads) thread.join();
    for (size_t i = 0; i < blobs.size(); ++i) {
        EXPECT_EQ(unprotect_for_current_user(blobs[i], options).data, "sk-" + std::to_string(i));
    }
}

TEST(DataProtectionDefaults, KeyLivesInTheUsersDataFolder) {
    const char* saved_data_home = std::getenv("XDG_DATA_HOME");
    const std::string saved = saved_data_home ? saved_data_home : "";
    ::setenv("XDG_DATA_HOME", "/tmp/vorlenta-xdg", 1);
    EXPECT_EQ(user_key_file_path(), fs::path("/tmp/vorlenta-xdg/VorlentaLocalizer/user_secret.key"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(user_key_file_path().parent_path().parent_path().filename(), "share");
    if (saved_data_home)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(user_key_file_path({"/x/k.key"}), fs::path("/x/k.key"));
}

#endif
