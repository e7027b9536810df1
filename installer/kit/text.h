#pragma once
// Small text helpers of the three programs; texts are UTF-8 std::string throughout and become
// UTF-16 only at the Win32 calls.

#include <string>
#include <string_view>

namespace vorlenta::kit {

// Without leading and trailing ASCII white space (space, tab, line feed, vertical tab, form feed,
// carriage return).
std::string trim_spaces(std::string_view text);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignore_case(std::string_view a, std::string_view b);
bool starts_with_ignore_case(std::string_view text, std::string_view prefix);
// printf-style "%s" replacement in order; "%d" and "%08X" are formatted by the callers.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace vorlenta::kit

#include <functional>
#include <optional>

namespace vorlenta::kit {

// Replaces every $NAME and ${NAME} (NAME of letters, digits and underscores) whose variable is set
// with its value; a reference to a variable that is not set, and every other dollar sign, stays as
// written. Percent-sign references are not touched.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::string expand_set_variables(std::string_view text, const VariableLookup& lookup);

}  // namespace vorlenta::kit
