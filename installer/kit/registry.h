#pragma once
// Values below HKEY_CURRENT_USER. Key paths may carry the prefix "HKCU\" (hkcu_sub_key removes it).

#include <string>

#include "installer/kit/error.h"

namespace vorlenta::kit {

// The REG_SZ value's text, trimmed; empty text for every failure, for any other type (REG_EXPAND_SZ
// included) and for a size outside 1 byte to 1 MiB.
std::string query_reg(const std::string& key_path, const std::string& value_name);

// Parses an unsigned decimal number that fits in 32 bits, the text trimmed first.
Result<unsigned long> parse_dword(const std::string& text);

// Writes below HKEY_CURRENT_USER; a seam, so that tests can make writes fail.
class RegistryWriter {
public:
    virtual ~RegistryWriter() = default;
    // Type name "REG_DWORD" (any letter case) writes a DWORD parsed from the text; any other a REG_SZ.
    virtual Status add(const std::string& key_path, const std::string& value_name, const std::string& type_name,
                       const std::string& value_text) = 0;
    virtual Status add_default(const std::string& key_path, const std::string& value_text) = 0;
    // Deletes the key with everything below it; every failure is ignored.
    virtual void remove(const std::string& key_path) = 0;
};

RegistryWriter& system_registry();

}  // namespace vorlenta::kit
