#pragma once
// Helpers shared by the files of the OpenAI client; not part of its interface.

#include <QString>

#include <functional>

#include "core/base/json_text.h"
#include "core/base/logging.h"

namespace vorlenta::openai::detail {

// The client's logger, "vorlenta_core.openai".
Logger& logger();

// The text form of a JSON value as messages and checks read it: a string as it is, null as empty,
// true/false as "True"/"False", a number in its decimal form, anything else as compact JSON.
QString text_form(const Json& value);
// The same, but every "empty" value (null, false, 0, "", [] and {}) gives the empty text.
QString text_form_or_empty(const Json& value);
// A count read from JSON: numbers truncated toward zero, decimal texts parsed; anything else is 0.
qint64 integer_or_zero(const Json& value);
// A member of an object, or null when `value` is no object or lacks it.
const Json& member(const Json& value, const char* key);

// Starts a detached thread named `name` (as the log shows it) that runs `body`; an exception
// escaping the body is reported through the diagnostics hooks and ends only that thread.
void start_daemon_thread(const QString& name, std::function<void()> body);

}  // namespace vorlenta::openai::detail
