#include "installer/kit/registry.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "installer/kit/text.h"
#include "installer/kit/win32.h"
#include "installer/kit/windows_path.h"

namespace vorlenta::kit {
namespace {

constexpr DWORD kMaxValueBytes = 1'048'576;

class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) ::RegCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

Status create_key(const std::string& key_path, Key& key) {
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, wide(hkcu_sub_key(key_path)).c_str(), 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS) return system_error(static_cast<DWORD>(status));
    return std::nullopt;
}

Status write_string(HKEY key, const wchar_t* name, const std::string& text) {
    const std::wstring value = wide(text);
    const LSTATUS status =
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return system_error(static_cast<DWORD>(status));
    return std::nullopt;
}

class SystemRegistry final : public RegistryWriter {
public:
    Status add(const std::string& key_path, const std::string& value_name, const std::string& type_name,
               const std::string& value_text) override {
        Key key;
        if (Status failed = create_key(key_path, key)) return failed;
        const std::wstring name = wide(value_name);
        if (equals_ignore_case(type_name, "REG_DWORD")) {
            const Result<unsigned long> number = parse_dword(value_text);
            if (!number) return number.error();
            const DWORD data = static_cast<DWORD>(number.value());
            const LSTATUS status =
                ::RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4);
            if (status != ERROR_SUCCESS) return system_error(static_cast<DWORD>(status));
            return std::nullopt;
        }
        return write_string(key.get(), name.c_str(), value_text);
    }

    Status add_default(const std::string& key_path, const std::string& value_text) override {
        Key key;
        if (Status failed = create_key(key_path, key)) return failed;
        return write_string(key.get(), nullptr, value_text);
    }

    void remove(const std::string& key_path) override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, wide(hkcu_sub_key(key_path)).c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, wide(hkcu_sub_key(key_path)).c_str());
    }
};

}  // namespace

std::string query_reg(const std::string& key_path, const std::string& value_name) {
    Key key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, wide(hkcu_sub_key(key_path)).c_str(), 0, KEY_READ, key.out()) !=
        ERROR_SUCCESS)
        return {};
    const std::wstring name = wide(value_name);
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (size < 1 || size > kMaxValueBytes) return {};
    std::vector<BYTE> data(size);
    if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ) return {};
    std::wstring text(size / 2, L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return trim_spaces(narrow(text));
}

RegistryWriter& system_registry() {
    static SystemRegistry registry;
    return registry;
}

}  // namespace vorlenta::kit
