#pragma once
// The interface language chosen in the installer, written into the application's settings.json:
// other members kept, members sorted by name, two-space indentation, a final line feed, <, > and &
// escaped, numbers written back from their double value in the shortest form.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "installer/kit/error.h"

namespace vorlenta::installer {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;
struct JsonValue {
    std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> value;
};

// Parses JSON text (UTF-8, no byte-order mark, nothing but white space around the value); a member
// named twice keeps its last value.
kit::Status parse_json(std::string_view text, JsonValue& value);
std::string write_settings_json(const JsonValue& value);
std::string json_number(double number);

// Reads settings.json, sets ui_language and writes it back through the temporary sibling
// settings.tmp and an atomic replace. A missing file, or one holding another JSON value than an
// object, starts from an empty object; a file that cannot be read or is not valid JSON is left as it
// is and gives an error.
kit::Status seed_app_language(const std::string& settings_path, const std::string& language);

}  // namespace vorlenta::installer
