#pragma once
// A private folder below the system's temporary folder for one test, removed afterwards.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vorlenta::test {

class TempFolder {
public:
    // The folder is named `prefix` and a random number.
    explicit TempFolder(const std::string& prefix) {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vorlenta::test
