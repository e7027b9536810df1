#pragma once
// Reading the plain records that travel between the page readers, the runs and the window (language
// rows, catalog candidates, phase results, batch results): a value "as text", "as truth", as a count
// and as an integer. A missing key, or a record that is not an object, reads as the empty text,
// false and 0; nothing here throws.

#include <QString>

#include <string_view>

#include "core/base/json_text.h"

namespace vorlenta {

// How the false values read as text: by their text form ("false", "0"), as the empty text (a false
// code of a phase result), or both false and the number 0 as the empty text (selection codes).
enum class FalseText { AsText, Empty, EmptyOrZero };

// A text as itself, null as the empty text, true/false as "true"/"false", a whole number by its
// decimal digits, any other number by its shortest form, a list or map as compact JSON.
QString value_text(const Json& value, FalseText false_text = FalseText::AsText);

// A value counts as true when it is true, a non-zero number, or a non-empty text, list or map; null,
// false, 0, the empty text and an empty list or map count as false.
bool value_truth(const Json& value);

// The member `key` of `record` (null when it is missing or `record` is not an object).
const Json& field(const Json& record, std::string_view key);
inline QString field_text(const Json& record, std::string_view key, FalseText false_text = FalseText::AsText) {
    return value_text(field(record, key), false_text);
}
inline bool field_truth(const Json& record, std::string_view key) { return value_truth(field(record, key)); }

// The number of elements of a list or map; 1 for any other true value, 0 for a false one.
int element_count(const Json& value);

// A number cut to a whole number, true as 1, a text holding a whole number as that number; 0 for
// anything else.
long long integer_value(const Json& value);


}  // namespace vorlenta
