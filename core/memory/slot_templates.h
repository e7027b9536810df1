#pragma once
// Slot templates: the literal items of a text (links, e-mail addresses, handles, percentages, times,
// versions, numbers) found as typed slots; the skeleton (the text with numbered markers in place of
// its slots, normalized); a stored translation turned into a target template when each slot value
// occurs in it exactly once; and a template rendered with the slot values of a new text.
//
// A marker is "⟦" KIND ":" n "⟧", n counting the slots of that kind in order from 0.

#include <QString>

#include <optional>
#include <vector>

namespace vorlenta::memory {

struct Slot {
    QString kind;    // "URL", "EMAIL", "HANDLE", "PERCENT", "TIME", "VERSION" or "NUMBER"
    QString value;   // the matched characters of the NFC text
    qsizetype start = 0;  // code-point offsets in the NFC text
    qsizetype end = 0;

    friend bool operator==(const Slot&, const Slot&) = default;
};

struct Skeleton {
    QString skeleton;
    std::vector<Slot> slot_list;
};

// The slots of the text in order of position; a match overlapping an earlier slot is dropped whole.
std::vector<Slot> find_slots(const QString& text);
// The normalized text with its slots replaced by markers (the normalized text itself without slots).
Skeleton skeleton_of(const QString& text);
// The translation with each source slot's single occurrence replaced by its marker; nothing when a
// slot value occurs other than exactly once, or two slots claim overlapping occurrences.
std::optional<QString> target_template(const QString& target, const std::vector<Slot>& source_slots);
// The template with each marker of the new slots replaced by its value; nothing when a slot has no
// marker or a marker is left over.
std::optional<QString> render_template(const QString& template_text, const std::vector<Slot>& slot_list);

QString slot_marker(const QString& kind, int number);
// The kinds whose values a template may fill in: URL, EMAIL, HANDLE, TIME, VERSION.
bool is_auto_template_safe_kind(const QString& kind);
// The slots as stored: [{"kind": ..., "value": ..., "start": n, "end": n}, ...], ", " and ": ",
// non-ASCII written as it is.
QString slots_json(const std::vector<Slot>& slot_list);

}  // namespace vorlenta::memory
