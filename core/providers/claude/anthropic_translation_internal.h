#pragma once
// Helpers shared by the files of the Claude client; not part of its interface.

#include <QString>

#include <optional>

#include "core/base/json_text.h"
#include "core/base/logging.h"

namespace vorlenta::anthropic::detail {

// The client's logger, "vorlenta_core.anthropic".
Logger& logger();

// An integer read from JSON: integers as they are, other numbers truncated toward zero, booleans as
// 0 and 1, texts holding a whole decimal number (blanks around it allowed) parsed; none for anything
// else and for numbers beyond the integer range.
std::optional<qint64> integer_value(const Json& value);

// A decimal real number as headers and files may hold it: optional sign, digits with an optional
// fraction, optional exponent; none for anything else ("inf", "nan", dates).
std::optional<double> decimal_number(const QString& text);

// A status code as log lines show it: the number, or "None".
QString status_text(const std::optional<int>& status);

}  // namespace vorlenta::anthropic::detail
