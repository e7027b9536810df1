#pragma once
// How the window reads stored setting values of any type or shape: the settings file is the user's,
// and a value of the wrong kind must fall back instead of failing the window.

#include <QCheckBox>
#include <QString>

#include <initializer_list>

#include "core/base/json_text.h"

namespace vorlenta {

class AppSettings;

// The value as text: a text as it is, null as the empty text, true/false as "True"/"False", numbers
// in their JSON form, lists and maps in their compact JSON form.
QString setting_text(const Json& value);

// The text of a value that counts as set (json_truth), else `fallback` ("missing or empty gives ...").
QString setting_text_or(const Json& value, const QString& fallback);

// A whole number read from a value that counts as set: integers as they are, other numbers cut to
// their whole part, a decimal text (surrounding blanks allowed) as its number. Any other value, one
// that does not count as set, or one beyond the range of an int gives `fallback`.
int setting_int_or(const Json& value, int fallback);

// The value the translation-profile combo shows for a stored `translation_profile`: one of the eight
// modes, "free" for an empty one, "custom" for anything else.
QString translation_profile_combo_value(const QString& stored);

// One tick box and the setting it shows, with the value a missing setting stands for.
struct StoredTick {
    QCheckBox* check;
    const char* key;
    bool fallback;
};

// Ticks each built box as the settings hold its key now, with the box's signals blocked: the stored
// choice is shown, not made again.
void show_stored_ticks(const AppSettings& settings, std::initializer_list<StoredTick> ticks);

}  // namespace vorlenta
