#pragma once
// The driver's encoding of JavaScript values (evaluate arguments and results).
//
// Values travel as Json: null, booleans, numbers, strings, arrays and objects map one to one.
// Results: `undefined` becomes null; NaN, Infinity and -0 become those doubles; integral numbers
// that a double holds exactly become integers; dates (ISO text), URLs, big integers (decimal text)
// and regular expressions ("/source/flags") become strings; errors become {name, message, stack};
// handles and cycles become null. Arguments: an absent argument is `undefined`.

#include <nlohmann/json.hpp>

#include <optional>

namespace vorlenta::playwright {

using Json = nlohmann::ordered_json;

// {"value": <serialized>, "handles": []}
Json serialize_argument(const std::optional<Json>& argument);
Json serialize_value(const Json& value);
Json parse_serialized_value(const Json& serialized);

}  // namespace vorlenta::playwright
