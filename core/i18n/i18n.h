#pragma once
// Interface localization: the locale tables, the interface language and text lookup.
//
// Every user-facing text is written in the code in Russian and translated only when it is shown:
//     label->setText(i18n::tr("Готово"));
//     i18n::trf("Найдено видео: {count}", {{"count", videos.size()}});
// The Russian text itself is the lookup key. Inside a QObject subclass always write `i18n::tr`:
// the bare `tr` there is QObject::tr, which translates nothing in this application.
//
// The widgets of gui/i18n/i18n_widgets.h remember the Russian source of what they show, so that an open
// window can be switched to another language with `retranslate_tree`.
//
// A Russian literal in the program's code that is never shown to the user (a support-report line, for example)
// carries the comment `// i18n:skip` on its line; the table check then leaves it alone. Literals
// inside the VLOG_* macros are log texts and are skipped as well. Every other Russian literal must
// have an entry in the `exact` or `phrases` section of every table in resources/locales.
//
// All of this is process-wide state of the GUI thread, without locks.

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta::i18n {

// The language every interface text is written in.
inline constexpr const char* SOURCE_LANGUAGE = "ru";

// ----- Locale tables and interface language -----

// Points the module at the `locales` and `assets/flags` folders of the runtime root's resource
// folder (`runtime_resource_dir`), then starts
// afresh: interface language "ru", caches empty, the interface languages discovered again (of each
// table only its meta is kept; a table is parsed whole on its first use). Until it is called the
// module behaves as with no locales folder: Russian only.
void initialize(const QString& runtime_root);
// Starts reading the locale tables' heads below `runtime_root` on other threads, so that the next
// initialize() of that root finds them read (the program's start does this before its window exists).
void prefetch_tables(const QString& runtime_root);
// The same with both folders given directly.
void initialize_folders(const QString& locales_dir, const QString& flags_dir);
// Loads the table of `code` and its inline catalog now, so that a later switch to that language
// finds them ready.
void prepare_language(const QString& code);

QString locales_dir();
QString flags_dir();

// One locale table as loaded: `document` holds the sections `meta`, `exact`, `phrases` and
// `studio_languages` (the last three always objects) and any other top-level keys of the file;
// `exact` and `studio_languages` index the text entries of those sections. Shared, never modified.
struct LocaleTable {
    Json document = Json::object();
    QHash<QString, QString> exact;
    QHash<QString, QString> studio_languages;
    // `plurals`: a counted phrase's Russian template -> its forms by plural category ("one", "few",
    // "many", "other", ...), as the language's plural rules name them.
    QHash<QString, QHash<QString, QString>> plurals;

    const Json& meta() const { return document["meta"]; }
    const Json& phrases() const { return document["phrases"]; }
};
using LocaleTablePtr = std::shared_ptr<const LocaleTable>;

// The table of a language code, loaded on first use and cached. A code without a file gives the
// Russian table (not cached under that code); a file that cannot be read or parsed gives empty
// sections.
LocaleTablePtr _load_locale(const QString& code);

// The interface languages found in the locales folder: "ru" first, then the others sorted.
QStringList _discover_languages();

// SUPPORTED_UI_LANGUAGES, fixed by discovery.
const QStringList& supported_ui_languages();
// True when the language's table file is there but could not be read (it is read now when not yet
// read): the interface shows Russian in its place.
bool table_unreadable(const QString& code);

struct UiLanguageChoice {
    QString code;
    QString label;  // the language's own name: from its table, else from the locale data, else the code
};
// One entry per interface language, in the order of supported_ui_languages().
std::vector<UiLanguageChoice> available_languages();

// The flag image of a language (an unsupported code gives the Russian flag), or no value.
std::optional<QString> language_flag_path(const QString& code);

// A member of supported_ui_languages(): the trimmed, lower-cased value when it is one, else "ru".
QString normalize_language(const QString& value);

// Makes the normalized code the interface language (and Qt's default locale); returns it.
QString set_language(const QString& value);
QString language();
bool is_english();

// ----- Text lookup -----

// The text as it reads in the current interface language: the table's whole-text entry, or else
// the text with every known Russian fragment replaced, longest first. Unknown text stays Russian.
QString tr(const QString& text);
// The same in the given language.
QString tr_for(const QString& text, const QString& code);
// A Russian template with {name} placeholders: translated, then filled with the values. A
// translation whose placeholders do not fit falls back to the Russian template, and a Russian
// template that does not fit either is returned as it is.
// A counted phrase (a template with a `plurals` entry) takes the form that the interface language's
// plural rules choose for the value "n": "{n} языков" reads "1 язык", "2 языка", "5 языков" in
// Russian and "1 language", "2 languages" in English.
QString trf(const QString& source_template, const QVariantHash& values);
// The same in the given language; in Russian it is the line as the session log records it, in the
// Russian form of its count.
QString trf_for(const QString& source_template, const QVariantHash& values, const QString& code);
// A template with its own values, given as the value of another template: a counted sentence inside
// a composed paragraph keeps its own plural form. trf shows it through trf in the interface language,
// format_named in the Russian form of its count:
//     i18n::trf("{counts}{hidden}", {{"counts", ...}, {"hidden", i18n::phrase("Для {n} языков …", {{"n", 2}})}});
struct Phrase {
    QString source_template;
    QVariantHash values;
};
QVariant phrase(const QString& source_template, const QVariantHash& values);
// The plural category (CLDR keyword: "one", "few", "many", "other", ...) of a count in a language.
QString plural_category(const QString& code, double n);
// Every plural category of a language: the forms a `plurals` entry of its table must give.
QStringList plural_categories(const QString& code);
// The displays of the text in every interface language (the Russian text included).
QSet<QString> translated_variants(const QString& text);

// Fills {name} placeholders (doubled braces are literal braces); a Phrase value reads in Russian. Returns no value for a placeholder
// without a value, a positional or empty placeholder, a format specification or conversion, or a
// lone brace.
std::optional<QString> format_named(const QString& format, const QVariantHash& values);

// A text as a template that reads as the text itself: its braces doubled.
QString literal_template(QString text);

// One fragment of an inline catalog.
struct InlineEntry {
    QString fragment;
    QString translation;
    bool whole_word = false;  // fragment begins and ends with a letter or digit
    qsizetype length = 0;     // code points of the fragment
    quint16 first_pair = 0;   // hash of its first two UTF-16 units (a quick test before the search)
};
// The fragments of one language: `entries` in catalog order, `order` the indexes longest first.
struct InlineCatalog {
    std::vector<InlineEntry> entries;
    std::vector<std::size_t> order;
    // Whole-word patterns, compiled on first use.
    mutable std::vector<std::optional<QRegularExpression>> patterns;
};
const InlineCatalog& _inline_catalog(const QString& code);

// ----- Localized language names -----

// A language name as the window shows it in the current interface language: the table's
// `studio_languages` entry of the language that the code (else the name) designates, the registry's
// English name in English, or else tr of the name. Russian gives the trimmed name unchanged.
QString display_language_name(const QString& name, const QString& code = {});

}  // namespace vorlenta::i18n

Q_DECLARE_METATYPE(vorlenta::i18n::Phrase)
