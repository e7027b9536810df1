#pragma once
// One installation, step by step, on the worker thread: setup log, clean upgrade, payload, kept
// data, language seed, shortcuts, registration. It reaches its surroundings only through the host.

#include <chrono>
#include <memory>
#include <string>

#include "installer/byte_source.h"
#include "installer/kit/error.h"
#include "installer/kit/registry.h"
#include "installer/kit/time_stamp.h"
#include "installer/texts.h"

namespace vorlenta::installer {

class InstallHost {
public:
    virtual ~InstallHost() = default;
    // The window's side: progress (status text and percentage), the one failure or the one success.
    virtual void progress(int percent, const std::string& status) = 0;
    virtual void failed(const kit::Error& error) = 0;
    virtual void succeeded() = 0;

    virtual std::string state_root() = 0;
    virtual std::string query_registry(const std::string& key_path, const std::string& value_name) = 0;
    virtual kit::RegistryWriter& registry() = 0;
    // The file that carries the payload (the installer's own executable).
    virtual kit::Result<std::unique_ptr<ByteSource>> open_payload_file() = 0;
    virtual std::string desktop_folder() = 0;
    virtual std::string start_menu_folder() = 0;
    virtual kit::Status create_shortcut(const std::string& link_path, const std::string& target_path,
                                        const std::string& working_folder, const std::string& icon_path) = 0;
    virtual kit::LocalTime now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

struct InstallRequest {
    std::string install_folder;
    std::string language;
    LocaleStrings strings;  // a copy of the current language's record
    bool desktop_shortcut = true;
    bool start_menu_shortcut = true;
};

void run_install(const InstallRequest& request, InstallHost& host);

// Whether an installation of the product is in the folder: the launcher, the maintenance program
// or runtime in it, or the folder is the registered InstallLocation.
bool recognized_existing_installation(const std::string& folder, const std::string& registered_location);

}  // namespace vorlenta::installer
