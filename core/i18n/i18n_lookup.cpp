// Text lookup: whole-text entries, then fragment substitution through the inline catalog.

#include <QSet>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <mutex>

#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/i18n/i18n_internal.h"
#include "core/i18n/whole_text.h"

namespace vorlenta::i18n {

using detail::state;

namespace {

// Long whole texts also serve as fragments when they hold Russian letters.
constexpr qsizetype kInlineExactMinLength = 18;

bool has_russian_letter(const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= u'А' && c <= u'я') || c == u'Ё' || c == u'ё') return true;
    }
    return false;
}

bool starts_and_ends_alnum(const QString& text) {
    const std::u32string points = to_code_points(text);
    return !points.empty() && is_alnum(points.front()) && is_alnum(points.back());
}

// The pairs of neighbouring UTF-16 units of a text, hashed into a bit set: a fragment whose first
// pair is absent cannot occur in the text, so most fragments are passed over without a search.
quint16 pair_hash(QChar first, QChar second) {
    return static_cast<quint16>(first.unicode() * 31u + second.unicode());
}

class PairFilter {
public:
    void fill(const QString& text) {
        bits_.reset();
        for (qsizetype i = 0; i + 1 < text.size(); ++i) bits_.set(pair_hash(text.at(i), text.at(i + 1)));
    }
    bool may_contain(const InlineEntry& entry) const {
        return entry.fragment.size() < 2 || bits_.test(entry.first_pair);
    }

private:
    std::bitset<65536> bits_;
};

// Neither a word character nor a hyphen may touch a whole-word fragment.
const QString& word_or_hyphen_class() {
    static const QString cls = kWordClass.chopped(1) + QStringLiteral("\\-]");
    return cls;
}

QString replace_whole_words(const QString& text, const QRegularExpression& pattern,
                            const QString& translation) {
    QString out;
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += translation;
        last = match.capturedEnd();
    }
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

std::shared_ptr<InlineCatalog> build_catalog(const LocaleTable& table) {
    auto catalog = std::make_shared<InlineCatalog>();
    QSet<QString> taken;
    auto add = [&](const QString& fragment, const QString& translation) {
        const quint16 first_pair = fragment.size() >= 2 ? pair_hash(fragment.at(0), fragment.at(1)) : 0;
        catalog->entries.push_back({fragment, translation, starts_and_ends_alnum(fragment),
                                    code_point_length(fragment), first_pair});
        taken.insert(fragment);
    };
    for (const auto& [key, value] : table.phrases().items()) {
        // A translation that is not text is a damaged entry, skipped like an empty one.
        if (!value.is_string()) continue;
        const QString fragment = from_utf8(key);
        const QString translation = from_utf8(value.get_ref<const std::string&>());
        // An empty fragment would match everywhere; the tables hold none.
        if (fragment.isEmpty() || !detail::usable_translation(fragment, translation) ||
            taken.contains(fragment))
            continue;
        add(fragment, translation);
    }
    for (const auto& [key, value] : table.document["exact"].items()) {
        if (!value.is_string()) continue;
        const QString fragment = from_utf8(key);
        const QString translation = from_utf8(value.get_ref<const std::string&>());
        if (!detail::usable_translation(fragment, translation) || taken.contains(fragment)) continue;
        if (code_point_length(fragment) < kInlineExactMinLength || !has_russian_letter(fragment)) continue;
        add(fragment, translation);
    }
    catalog->order.resize(catalog->entries.size());
    for (std::size_t i = 0; i < catalog->order.size(); ++i) catalog->order[i] = i;
    std::stable_sort(catalog->order.begin(), catalog->order.end(), [&](std::size_t a, std::size_t b) {
        return catalog->entries[a].length > catalog->entries[b].length;
    });
    catalog->patterns.resize(catalog->entries.size());
    return catalog;
}

const QRegularExpression& whole_word_pattern(const InlineCatalog& catalog, std::size_t index) {
    auto& slot = catalog.patterns[index];
    if (!slot) {
        const QString& cls = word_or_hyphen_class();
        slot = make_regex(QStringLiteral("(?<!%1)%2(?!%1)")
                              .arg(cls, QRegularExpression::escape(catalog.entries[index].fragment)));
    }
    return *slot;
}

QString substitute_fragments(const QString& text, const InlineCatalog& catalog) {
    QString result = text;
    auto filter = std::make_unique<PairFilter>();
    filter->fill(result);
    for (const std::size_t index : catalog.order) {
        const InlineEntry& entry = catalog.entries[index];
        // Cheap tests first: only fragments that occur cost a replacement.
        if (entry.fragment.size() > result.size() || !filter->may_contain(entry) ||
            !result.contains(entry.fragment)) {
            continue;
        }
        const QString before = result;
        if (entry.whole_word) {
            result = replace_whole_words(result, whole_word_pattern(catalog, index), entry.translation);
        } else {
            result.replace(entry.fragment, entry.translation);
        }
        // Later fragments search the text as it is now, inserted translations included.
        if (result != before) filter->fill(result);
    }
    return result;
}

}  // namespace

const InlineCatalog& _inline_catalog(const QString& code) {
    auto& s = state();
    const QString key = normalize_language(code);
    if (auto it = s.inline_cache.constFind(key); it != s.inline_cache.constEnd()) return **it;
    auto catalog = build_catalog(*_load_locale(key));
    s.inline_cache.insert(key, catalog);
    return *catalog;
}

void prepare_language(const QString& code) { _inline_catalog(code); }

QString tr(const QString& text) {
    // The current language is kept normalised: in the source language every text is its own translation.
    const QString& current = state().current;
    if (text.isEmpty() || current == QLatin1String(SOURCE_LANGUAGE)) return text;
    return tr_for(text, current);
}

QString tr_for(const QString& text, const QString& code) {
    const QString target = normalize_language(code);
    if (target == QLatin1String(SOURCE_LANGUAGE) || text.isEmpty()) return text;
    const LocaleTablePtr table = _load_locale(target);
    if (auto it = table->exact.constFind(text); it != table->exact.constEnd()) return *it;
    return substitute_fragments(text, _inline_catalog(target));
}

QString tr_whole(const QString& text) {
    const QString& current = state().current;
    if (text.isEmpty() || current == QLatin1String(SOURCE_LANGUAGE)) return text;
    const LocaleTablePtr table = _load_locale(current);
    if (auto it = table->exact.constFind(text); it != table->exact.constEnd()) return *it;
    const Json& phrases = table->phrases();
    if (!phrases.is_object()) return text;
    const auto found = phrases.find(text.toStdString());
    return found != phrases.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : text;
}

namespace {
QString russian_phrase(const Phrase& phrase);
}  // namespace

QString literal_template(QString text) {
    text.replace(QLatin1Char('{'), QStringLiteral("{{"));
    text.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return text;
}

std::optional<QString> format_named(const QString& format, const QVariantHash& values) {
    QString out;
    out.reserve(format.size());
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        if (c != u'{' && c != u'}') {
            // The text up to the next brace goes over in one piece.
            qsizetype end = i + 1;
            while (end < n && format.at(end) != u'{' && format.at(end) != u'}') ++end;
            out += QStringView(format).sliced(i, end - i);
            i = end;
            continue;
        }
        if (c == u'{') {
            if (i + 1 < n && format.at(i + 1) == u'{') {
                out += u'{';
                i += 2;
                continue;
            }
            const qsizetype close = format.indexOf(u'}', i + 1);
            if (close < 0) return std::nullopt;
            const QString name = format.mid(i + 1, close - i - 1);
            if (name.isEmpty()) return std::nullopt;
            for (const QChar ch : name) {
                if (ch == u'{' || ch == u'!' || ch == u':' || ch == u'.' || ch == u'[') return std::nullopt;
            }
            // A name that starts with a letter is no number; only the others are read as one.
            if (!name.front().isLetter()) {
                bool numeric = false;
                name.toULongLong(&numeric);
                if (numeric) return std::nullopt;
            }
            const auto value = values.constFind(name);
            if (value == values.constEnd()) return std::nullopt;
            out += value->metaType() == QMetaType::fromType<Phrase>() ? russian_phrase(value->value<Phrase>())
                                                                       : value->toString();
            i = close + 1;
        } else if (c == u'}') {
            if (i + 1 < n && format.at(i + 1) == u'}') {
                out += u'}';
                i += 2;
                continue;
            }
            return std::nullopt;
        }
    }
    return out;
}

namespace {

QString from_unicode(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The plural rules of a language, built once per language (or none when ICU has no rules for it).
// Selecting with built rules is safe from any thread.
const icu::PluralRules* plural_rules(const QString& code) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<icu::PluralRules>> rules;
    const std::string locale = QString(code).replace(u'-', u'_').toStdString();
    std::lock_guard lock(guard);
    auto it = rules.find(locale);
    if (it == rules.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> made(icu::PluralRules::forLocale(icu::Locale(locale.c_str()), status));
        if (U_FAILURE(status)) made.reset();
        it = rules.emplace(locale, std::move(made)).first;
    }
    return it->second.get();
}

}  // namespace

QString plural_category(const QString& code, double n) {
    const icu::PluralRules* rules = plural_rules(code.trimmed().toLower());
    return rules ? from_unicode(rules->select(n)) : QStringLiteral("other");
}

QStringList plural_categories(const QString& code) {
    QStringList categories;
    const icu::PluralRules* rules = plural_rules(code.trimmed().toLower());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> keywords(rules ? rules->getKeywords(status) : nullptr);
    while (keywords && U_SUCCESS(status)) {
        const icu::UnicodeString* keyword = keywords->snext(status);
        if (!keyword) break;
        categories.append(from_unicode(*keyword));
    }
    if (categories.isEmpty()) categories.append(QStringLiteral("other"));
    return categories;
}

namespace {

// The form of a counted phrase for the value "n" in the language `code`, or no value when the
// template is not a counted phrase there.
std::optional<QString> plural_form(const QString& source_template, const QVariantHash& values, const QString& code) {
    const auto count = values.constFind(QStringLiteral("n"));
    if (count == values.constEnd()) return std::nullopt;
    bool numeric = false;
    double n = count->toDouble(&numeric);
    // A count shown with its digits grouped ("1,234,567") takes the form of its number.
    if (!numeric && count->typeId() == QMetaType::QString) {
        static const QRegularExpression separators(QStringLiteral("[,\\s\\x{00A0}\\x{202F}]"));
        n = QString(count->toString()).remove(separators).toDouble(&numeric);
    }
    if (!numeric) return std::nullopt;
    const LocaleTablePtr table = _load_locale(code);
    const auto entry = table->plurals.constFind(source_template);
    if (entry == table->plurals.constEnd()) return std::nullopt;
    const QHash<QString, QString>& forms = *entry;
    return forms.value(plural_category(code, n), forms.value(QStringLiteral("other")));
}

QString russian_phrase(const Phrase& phrase) {
    const QString form = plural_form(phrase.source_template, phrase.values, QString::fromLatin1(SOURCE_LANGUAGE))
                             .value_or(phrase.source_template);
    return format_named(form, phrase.values).value_or(phrase.source_template);
}

}  // namespace

QVariant phrase(const QString& source_template, const QVariantHash& values) {
    return QVariant::fromValue(Phrase{source_template, values});
}

QString trf(const QString& source_template, const QVariantHash& given) {
    return trf_for(source_template, given, state().current);
}

QString trf_for(const QString& source_template, const QVariantHash& given, const QString& code) {
    const QString target = normalize_language(code);
    // Phrases among the values are shown first, each in its own form; without one the values serve
    // as given, uncopied (every progress record of a run formats several lines).
    const auto is_phrase = [](const QVariant& value) { return value.metaType() == QMetaType::fromType<Phrase>(); };
    QVariantHash resolved;
    if (std::any_of(given.cbegin(), given.cend(), is_phrase)) {
        resolved = given;
        for (auto it = resolved.begin(); it != resolved.end(); ++it) {
            if (is_phrase(*it)) {
                const Phrase inner = it->value<Phrase>();
                *it = trf_for(inner.source_template, inner.values, target);
            }
        }
    }
    const QVariantHash& values = resolved.isEmpty() ? given : resolved;
    if (auto form = plural_form(source_template, values, target)) {
        if (auto formatted = format_named(*form, values)) return *formatted;
    }
    const QString translated = tr_for(source_template, target);
    if (translated != source_template) {
        if (auto formatted = format_named(translated, values)) return *formatted;
    }
    // The text reads in Russian (the language's table gives none that fits, or cannot be read): its
    // count takes the Russian form as well.
    if (auto form = plural_form(source_template, values, QString::fromLatin1(SOURCE_LANGUAGE))) {
        if (auto formatted = format_named(*form, values)) return *formatted;
    }
    if (auto formatted = format_named(source_template, values)) return *formatted;
    return source_template;
}

QSet<QString> translated_variants(const QString& text) {
    QSet<QString> variants;
    for (const QString& code : state().supported) variants.insert(tr_for(text, code));
    return variants;
}

}  // namespace vorlenta::i18n
