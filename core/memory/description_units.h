#pragma once
// A description as lines ("description units"): cutting it into lines, telling which hold text worth
// translating, putting it back together from translated and untouched lines, and pairing the lines of
// a source description with those of its translation when, and only when, that is safe.

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vorlenta::memory {

struct DescriptionUnit {
    int index = 0;           // position in the description, from 0
    QString text;            // the line without its terminating line feed
    QString ending;          // "\n" when the line had one, else empty
    bool translatable = false;

    friend bool operator==(const DescriptionUnit&, const DescriptionUnit&) = default;
};

// Whether anything but links, e-mail addresses, hashtags and emoji in the text is a letter.
bool unit_has_translatable_text(const QString& text);
// CR LF and lone CR become LF; lines end after LF, VT, FF, U+001C-U+001E, U+0085, U+2028, U+2029.
std::vector<DescriptionUnit> split_description_units(const QString& text);
// Each unit's translated text (when `translated` has its index) or its own text, then its ending.
QString rebuild_description_units(const std::vector<DescriptionUnit>& units, const QHash<int, QString>& translated);
// The (source line, translated line) pairs of translatable source lines; empty when the line counts
// differ, a line is blank on one side only, or a source line of 12+ characters has a translation
// shorter than 0.12 or longer than 8 times its length.
std::vector<std::pair<QString, QString>> aligned_description_unit_pairs(const QString& source_text,
                                                                        const QString& target_text);

}  // namespace vorlenta::memory
