/*
 * Finds languages that ended up with the same translated text by grouping language codes under the
 * normalized text they carry. One search compares title and description as a whole, the other
 * compares unit by unit at equal positions. Both first drop texts too short to prove anything,
 * then drop groups whose codes all belong to one language, and turn the rest into lists of peers.
 * Texts are compared in their comparison form, not as written.
 */
#include "core/quality/cross_language_duplicates.h"

#include <QHash>
#include <QSet>

#include "core/base/text_utils.h"
#include "core/quality/quality_assessment.h"

namespace vorlenta::quality {

namespace {

// Groups of codes under a key, in the order the groups were created.
template <typename Key>
class Groups {
public:
    void add(const Key& key, const QString& code) {
        auto it = index_.constFind(key);
        if (it == index_.constEnd()) {
            // The current size is the index the new group will have, so it must be read before the
            // group is appended.
            it = index_.insert(key, groups_.size());
            groups_.emplace_back();
        }
        groups_[*it].append(code);
    }
    const std::vector<QStringList>& groups() const { return groups_; }

private:
    // Stores positions rather than pointers, which would become invalid when the vector grows.
    QHash<Key, std::size_t> index_;
    std::vector<QStringList> groups_;
};

// The codes de, fr, it give de {fr, it}, fr {de, it} and it {de, fr}. Peers are merged into what
// is already there, because one code can belong to several groups, for instance at different
// positions.
void add_peers(DuplicatePeers& result, const QStringList& codes) {
    for (const QString& code : codes) {
        std::set<QString> peers;
        for (const QString& other : codes) {
            if (other != code) peers.insert(other);
        }
        if (!peers.empty()) result[code].insert(peers.begin(), peers.end());
    }
}

}  // namespace

bool meaningful_cross_language_duplicate(const QString& source_text, const QString& target_text) {
    const QString source = comparison_form(source_text);
    const QString target = comparison_form(target_text);
    // A text equal to its source was left untranslated, which is a different matter from two
    // translations coinciding.
    if (target.isEmpty() || target == source) return false;
    if (letter_count(target) < 18) return false;
    // The length alternative admits long texts of few words, including scripts written without
    // spaces. Two words of ten letters each, 21 characters in all, have enough letters but pass
    // neither test.
    return quality_words(target).size() >= 3 || code_point_length(target) >= 28;
}

DuplicatePeers exact_cross_language_metadata_duplicates(const Json& generated_localizations) {
    Groups<std::pair<QString, QString>> groups;
    if (generated_localizations.is_object()) {
        for (const auto& [code, record] : generated_localizations.items()) {
            if (!record.is_object()) continue;
            const auto field = [&](const char* name) {
                const auto it = record.find(name);
                return comparison_form(it == record.end() ? QString() : value_text(*it));
            };
            const QString title = field("title");
            const QString description = field("description");
            const QString joined = strip(title + QLatin1Char(' ') + description);
            // Both limits must be met. The letter count holds back descriptions that are long but
            // made up mostly of digits or signs.
            if (code_point_length(description) < 160 || letter_count(joined) < 80) continue;
            // The pair is the key, so languages that share only the title or only the description
            // do not meet in a group.
            groups.add(std::make_pair(title, description), from_utf8(code));
        }
    }
    DuplicatePeers result;
    for (const QStringList& codes : groups.groups()) {
        if (codes.size() < 2) continue;
        QSet<QString> families;
        for (const QString& code : codes) {
            const QString base = base_language_code(code);
            // A group of en and ase alone is one family and is skipped. If de joins them there are
            // two families, and then all three become peers of each other, en and ase included.
            families.insert(base == u"ase" ? QStringLiteral("en") : base);
        }
        if (families.size() < 2) continue;
        add_peers(result, codes);
    }
    return result;
}

DuplicatePeers cross_language_duplicate_codes(const QStringList& source_units,
                                              const std::vector<std::pair<QString, QStringList>>& translated_units_by_code) {
    Groups<std::pair<qsizetype, QString>> groups;
    for (const auto& [code, units] : translated_units_by_code) {
        // Units beyond the shorter of the two lists have no counterpart and are left out.
        const qsizetype considered = std::min(units.size(), source_units.size());
        for (qsizetype position = 0; position < considered; ++position) {
            if (!meaningful_cross_language_duplicate(source_units[position], units[position])) continue;
            // The position is part of the key, so the same sentence in different places of two
            // translations is not a match.
            groups.add(std::make_pair(position, comparison_form(units[position])), code);
        }
    }
    DuplicatePeers result;
    for (const QStringList& codes : groups.groups()) {
        QSet<QString> bases;
        for (const QString& code : codes) bases.insert(base_language_code(code));
        if (bases.size() < 2) continue;
        add_peers(result, codes);
    }
    return result;
}

}  // namespace vorlenta::quality
