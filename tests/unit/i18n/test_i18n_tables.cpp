// The delivered locale tables: each loads, they agree with each other, their translations keep their
// placeholders, and every Russian text of the application's sources has an entry in each of them.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <memory>

#include "core/base/json_text.h"
#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/languages/language_registry.h"
#include "support/test_paths.h"

using namespace vorlenta;

namespace {

// Tables, flag pictures and scanned sources are all found below this folder, and the paths in the
// lists that follow are relative to it.
const QString kSourceDir = vorlenta::testing::source_path();
// The tests loop over this list, so a new table is checked only once its code is added here. The
// expected meta data and the expected list of interface languages further down have to grow with
// it.
const QStringList kTableCodes{"ru", "en", "es", "pt-br", "de", "ja"};

// Sources whose Russian literals are lookup keys, never shown as such: the registry's aliases are
// matched against what Studio shows, and their display names come from `studio_languages`.
const QStringList kKeyTableSources{"core/languages/language_registry_table.cpp"};
// Sources whose Russian texts are written for support staff, never shown in the window: the summary
// of the support report.
const QStringList kSupportOnlySources{"core/diagnostics/diagnostics_report.cpp"};
// Texts of other pages that the code recognises there (Google Translate's own Russian interface and
// its block pages), and folded forms it compares with: matched, never shown.
const QSet<QString> kRecognisedTexts{"виды перевода",
                                     "текст изображения документы сайты",
                                     "текстизображениядокументысайты",
                                     "google переводчик",
                                     "определить язык",
                                     "поменять языки местами",
                                     "произошла ошибка",
                                     "повторите попытку",
                                     "ошибка 500",
                                     "текст",
                                     "изображения",
                                     "документы",
                                     "сайты",
                                     "слишком много запросов",
                                     "необычный трафик",
                                     "перевод остановлен пользователем"};

// Reads a table straight from the source tree, without the application's loader, so that the raw
// sections can be compared with what the loader makes of them. A file that cannot be opened
// throws, which GoogleTest reports as a failure of the running test.
Json read_table(const QString& code) {
    QFile file(QDir(kSourceDir).filePath("resources/locales/" + code + ".json"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open table " + code.toStdString());
    const QByteArray bytes = file.readAll();
    // The view only points into the byte array, so the array has to be a named local that outlives
    // the parsing.
    return parse_json_utf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The tables are parsed on first use and then shared by all tests, read-only. If reading throws,
// the static stays uninitialised and the next call tries again, so each test that needs the tables
// fails with the same cause.
const std::map<QString, Json>& tables() {
    static const std::map<QString, Json> loaded = [] {
        std::map<QString, Json> out;
        for (const QString& code : kTableCodes) out.emplace(code, read_table(code));
        return out;
    }();
    return loaded;
}

// Keys come in the order in which the section is iterated, so comparing two such lists checks
// their order as well as their content.
QStringList keys_of(const Json& section) {
    QStringList keys;
    for (const auto& [key, value] : section.items()) keys.append(from_utf8(key));
    return keys;
}

// One character of the Cyrillic block, U+0400 to U+04FF, is enough, so a text that mixes Latin and
// Russian counts as Russian.
bool has_cyrillic(const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x0400 && ch.unicode() <= 0x04FF) return true;
    }
    return false;
}

// Collects both styles of placeholder, {name} and %1. Sorting lets a translation put them in
// another order, while repeated ones stay in the list, so using {n} once where the source has it
// twice is still a difference.
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern = make_regex(QStringLiteral(R"(\{[^{}]*\}|%\d+)"));
    QStringList found;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) found.append(matches.next().captured());
    found.sort();
    return found;
}

// ----- A small scanner of C++ string literals -----

struct Literal {
    // The text as the program sees it: escapes decoded and adjacent literals joined.
    QString text;
    QString file;
    // Lines count from 1. The last line is the one where the next code after the literal stands,
    // so it can lie below the closing quote when only spaces and comments come between.
    int first_line = 0;
    int last_line = 0;
    bool in_log_macro = false;  // an argument of a VLOG_* macro
    QString code_before;        // the code just before the literal, comments removed
};

bool is_ident_char(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Walks the source once from start to end, each step consuming a comment, a run of literals, a
// character literal or a single character. It does not parse C++; it keeps just enough context to
// tell whether a literal is inside a log call and what code stood before it.
class LiteralScanner {
public:
    LiteralScanner(QString source, QString file) : src_(std::move(source)), file_(std::move(file)) {}

    std::vector<Literal> scan() {
        while (pos_ < src_.size()) step();
        // The result is moved out of the scanner, so one scanner serves a single scan.
        return std::move(literals_);
    }

private:
    // Past the end this gives a null character, which lets the callers look one character ahead
    // without checking the length.
    QChar at(qsizetype i) const { return i < src_.size() ? src_.at(i) : QChar(); }

    // The position moves only here, which keeps the line number right. It stops at the end of the
    // source, so asking for more characters than remain does no harm.
    void advance(qsizetype count = 1) {
        for (qsizetype k = 0; k < count && pos_ < src_.size(); ++k) {
            if (src_.at(pos_) == u'\n') ++line_;
            ++pos_;
        }
    }

    void skip_space_and_comments() {
        while (pos_ < src_.size()) {
            if (at(pos_).isSpace()) {
                advance();
            } else if (at(pos_) == u'/' && at(pos_ + 1) == u'/') {
                while (pos_ < src_.size() && at(pos_) != u'\n') advance();
            } else if (at(pos_) == u'/' && at(pos_ + 1) == u'*') {
                advance(2);
                while (pos_ < src_.size() && !(at(pos_) == u'*' && at(pos_ + 1) == u'/')) advance();
                advance(2);
            } else {
                return;
            }
        }
    }

    // A string literal's prefix and opening quote at pos_: its length, or 0.
    qsizetype literal_start(bool* raw) const {
        // Each entry includes the opening quote, so no entry is the beginning of another, and the
        // returned length leads to the first character after the quote.
        static const char* prefixes[] = {"u8R\"", "uR\"", "UR\"", "LR\"", "R\"",
                                         "u8\"",  "u\"",  "U\"",  "L\"",  "\""};
        // An identifier character just before means that the position is inside a longer name,
        // whose last letter must not be taken for a prefix.
        if (pos_ > 0 && is_ident_char(at(pos_ - 1))) return 0;
        for (const char* prefix : prefixes) {
            const QString p = QString::fromLatin1(prefix);
            if (QStringView(src_).mid(pos_).startsWith(p)) {
                *raw = p.contains(u'R');
                return p.size();
            }
        }
        return 0;
    }

    // Expects the position just after the opening quote and leaves it just after the closing one,
    // as the loop that joins adjacent literals needs.
    QString read_literal_body(bool raw) {
        QString text;
        if (raw) {
            // A raw literal ends only at its own delimiter: after R"x( the search is for )x", so
            // quotes inside the text do not end it. Its backslashes are kept as they are.
            const qsizetype open = src_.indexOf(u'(', pos_);
            const QString delimiter =
                QStringLiteral(")") + src_.mid(pos_, open - pos_) + QStringLiteral("\"");
            advance(open + 1 - pos_);
            const qsizetype end = src_.indexOf(delimiter, pos_);
            text = src_.mid(pos_, end - pos_);
            advance(end + delimiter.size() - pos_);
            return text;
        }
        while (pos_ < src_.size() && at(pos_) != u'"') {
            if (at(pos_) == u'\\') {
                const QChar e = at(pos_ + 1);
                // The backslash and the character after it are passed together, so an escaped
                // quote is never seen by the loop condition as the end of the literal.
                advance(2);
                if (e == u'n')
                    text += u'\n';
                else if (e == u't')
                    text += u'\t';
                else if (e == u'r')
                    text += u'\r';
                else if (e == u'0')
                    text += QChar(0);
                else if (e == u'x' || e == u'u' || e == u'U') {
                    qsizetype digits = 0;
                    const qsizetype max_digits = e == u'u' ? 4 : e == u'U' ? 8 : 8;
                    while (digits < max_digits &&
                           QStringLiteral("0123456789abcdefABCDEF").contains(at(pos_ + digits)))
                        ++digits;
                    const uint code = src_.mid(pos_, digits).toUInt(nullptr, 16);
                    text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                    advance(digits);
                } else {
                    // Any other escaped character stands for itself, as with an escaped quote or
                    // backslash.
                    text += e;
                }
            } else {
                text += at(pos_);
                advance();
            }
        }
        advance();  // closing quote
        return text;
    }

    // The order of the checks matters: comments come first, so that quotes in them open no
    // literal, and literals come before identifiers, so that a prefix such as u8 is not read as a
    // name.
    void step() {
        const QChar c = at(pos_);
        if (c == u'/' && (at(pos_ + 1) == u'/' || at(pos_ + 1) == u'*')) {
            skip_space_and_comments();
            // A comment leaves one space in the remembered code, so the code before and after it
            // does not run together.
            code_tail_ += u' ';
            return;
        }
        bool raw = false;
        if (const qsizetype prefix = literal_start(&raw)) {
            Literal literal;
            literal.file = file_;
            literal.first_line = line_;
            // Any open parenthesis of a log call counts, including those of calls nested in its
            // arguments.
            literal.in_log_macro = log_depth_ > 0;
            literal.code_before = code_tail_.right(60);
            // Adjacent literals are one text.
            qsizetype next = prefix;
            // Pieces separated only by spaces, line breaks and comments form one text, as they do
            // for the compiler. Each piece has its own prefix, so a raw one may follow an ordinary
            // one.
            while (next) {
                advance(next);
                literal.text += read_literal_body(raw);
                skip_space_and_comments();
                next = literal_start(&raw);
            }
            literal.last_line = line_;
            literals_.push_back(std::move(literal));
            // Only an empty pair of quotes is remembered, so the words of a literal can never pass
            // for code in front of the next one.
            code_tail_ += QStringLiteral("\"\"");
            return;
        }
        if (c == u'\'') {
            // In 1'000 the current token starts with a digit, so the apostrophe belongs to the
            // number. Taken for a character literal, it would swallow the code up to the next
            // apostrophe.
            if (!token_.isEmpty() && token_.at(0).isDigit()) {  // a digit separator
                advance();
                return;
            }
            // Character literals are passed as a whole because a quote inside one, as in '"',
            // would otherwise open a string. Escapes move by two, so an escaped apostrophe does
            // not end the literal early.
            advance();
            while (pos_ < src_.size() && at(pos_) != u'\'') advance(at(pos_) == u'\\' ? 2 : 1);
            advance();
            code_tail_ += QStringLiteral("''");
            token_.clear();
            return;
        }
        if (is_ident_char(c)) {
            token_ += c;
        } else {
            // The finished name is kept until another one ends, so a space between a macro and its
            // parenthesis does not lose it.
            if (!token_.isEmpty()) last_token_ = token_;
            token_.clear();
            if (c == u'(') {
                // Inside a log call each further parenthesis only deepens the count. In
                // VLOG_ERROR(log, "...", f("...")) it goes 1, 2, 1, 0, and the call is over at its
                // own closing parenthesis. Outside one, the remembered code must still end in the
                // macro's name, so a parenthesis after other code does not start a log call.
                if (log_depth_ > 0)
                    ++log_depth_;
                else if (last_token_.startsWith(QStringLiteral("VLOG_")) &&
                         code_tail_.trimmed().endsWith(last_token_))
                    log_depth_ = 1;
            } else if (c == u')' && log_depth_ > 0) {
                --log_depth_;
            }
        }
        // The character is added after the parenthesis check, which needs the remembered code to
        // end in the macro's name and not in the parenthesis itself.
        code_tail_ += c;
        // The remembered code is cut back now and then to keep it short. What remains must stay
        // longer than the 60 characters handed to each literal.
        if (code_tail_.size() > 400) code_tail_ = code_tail_.right(200);
        advance();
    }

    QString src_;
    QString file_;
    qsizetype pos_ = 0;
    int line_ = 1;
    // Number of parentheses open since the start of a log call, that call's own included; 0
    // outside one.
    int log_depth_ = 0;
    QString token_;
    QString last_token_;
    QString code_tail_;
    std::vector<Literal> literals_;
};

// The path is relative to the source folder and written with forward slashes, as the lists of
// excluded sources expect.
struct SourceFile {
    QString relative;
    QString text;
};

// The program's own code: the entry, the core library and the widgets.
std::vector<SourceFile> app_sources() {
    std::vector<SourceFile> files;
    for (const char* folder : {"app", "core", "gui"}) {
        QDirIterator it(QDir(kSourceDir).filePath(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A file that cannot be read is left out without failing the test.
            if (!file.open(QIODevice::ReadOnly)) continue;
            files.push_back({QDir(kSourceDir).relativeFilePath(path), QString::fromUtf8(file.readAll())});
        }
    }
    // The directory iterator promises no order; sorting by path keeps the reported texts in the
    // same order on every run.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    return files;
}

// The Russian literals shown to the user: not log texts, not marked "i18n:skip", not key tables.
std::vector<Literal> shown_russian_literals() {
    std::vector<Literal> shown;
    for (const SourceFile& source : app_sources()) {
        // Excluded files are matched by their exact relative path, so moving or renaming one
        // brings its texts back into the check.
        if (kKeyTableSources.contains(source.relative) || kSupportOnlySources.contains(source.relative))
            continue;
        // The scanner drops comments, so the skip mark has to be looked for in the raw lines of
        // the file.
        const QStringList lines = source.text.split(u'\n');
        for (Literal& literal : LiteralScanner(source.text, source.relative).scan()) {
            if (literal.in_log_macro || !has_cyrillic(literal.text)) continue;
            // The whole literal has to equal a listed text; one that merely contains it is still
            // checked.
            if (kRecognisedTexts.contains(literal.text)) continue;
            bool marked = false;
            // A mark on any line of a joined literal covers all of it. Line numbers start at 1 and
            // the list at 0, hence the shift by one.
            for (int line = literal.first_line; line <= literal.last_line && line <= lines.size(); ++line) {
                marked = marked || lines[line - 1].contains(QStringLiteral("i18n:skip"));
            }
            if (!marked) shown.push_back(std::move(literal));
        }
    }
    return shown;
}

// An entry in any one of the three text sections is enough. The section of counted phrases may be
// absent, so it is asked for before it is read.
bool table_has(const Json& table, const QString& text) {
    const std::string key = to_utf8(text);
    return table["exact"].contains(key) || table["phrases"].contains(key) ||
           (table.contains("plurals") && table["plurals"].contains(key));
}

// A literal with %1-style arguments is shown piece by piece; each Russian piece needs its entry.
QStringList pieces_to_look_up(const QString& text) {
    // "Найдено %1 видео", for example, gives "Найдено " and " видео". Pieces without Russian
    // letters, such as a colon between two arguments, need no entry, and a text without arguments
    // is looked up whole.
    static const QRegularExpression argument = make_regex(QStringLiteral(R"(%\d+)"));
    if (!argument.match(text).hasMatch()) return {text};
    QStringList pieces;
    for (const QString& piece : text.split(argument)) {
        if (has_cyrillic(piece)) pieces.append(piece);
    }
    return pieces;
}

}  // namespace

TEST(I18nTables, EveryTableLoadsWithItsMeta) {
    struct Meta {
        const char* code;
        const char* name_native;
        const char* flag_asset;
    };
    const Meta expected[] = {{"ru", "Русский", "ru.svg"}, {"en", "English", "gb.svg"},
                             {"es", "Español", "es.svg"}, {"pt-br", "Português (Brasil)", "br.svg"},
                             {"de", "Deutsch", "de.svg"}, {"ja", "日本語", "jp.svg"}};
    for (const Meta& m : expected) {
        const Json& table = tables().at(m.code);
        // Stops the test here, because the lines below index into the table as an object.
        ASSERT_TRUE(table.is_object()) << m.code;
        const Json& meta = table["meta"];
        // A missing field reads as the empty default, so it shows up as a failed comparison. The
        // same holds for the version, which defaults to 0.
        EXPECT_EQ(meta.value("code", ""), m.code);
        EXPECT_EQ(meta.value("name_native", ""), m.name_native);
        EXPECT_EQ(meta.value("flag_asset", ""), m.flag_asset);
        EXPECT_FALSE(meta.value("name_english", "").empty()) << m.code;
        // Only the Russian table may call itself the source language; for the others a missing
        // field counts as false.
        EXPECT_EQ(meta.value("source_language", false), std::string(m.code) == "ru") << m.code;
        EXPECT_EQ(meta.value("catalog_version", 0), 2) << m.code;
        for (const char* section : {"exact", "phrases", "studio_languages"}) {
            // An empty section would let the loops of the later tests pass without checking
            // anything.
            EXPECT_TRUE(table[section].is_object() && !table[section].empty()) << m.code << " " << section;
        }
        EXPECT_TRUE(
            QFile::exists(QDir(kSourceDir).filePath(QStringLiteral("resources/assets/flags/") + m.flag_asset)))
            << m.flag_asset;
    }
    // Through the application's own loading, too.
    i18n::initialize(kSourceDir);
    // Russian comes first and the other codes follow alphabetically, unlike the order of the table
    // list above.
    EXPECT_EQ(i18n::supported_ui_languages(), (QStringList{"ru", "de", "en", "es", "ja", "pt-br"}));
    for (const QString& code : kTableCodes) {
        // Equal sizes show that the application's loader dropped no whole-text entry of the file.
        EXPECT_EQ(i18n::_load_locale(code)->exact.size(),
                  static_cast<qsizetype>(tables().at(code)["exact"].size()))
            << code.toStdString();
    }
}

TEST(I18nTables, TablesHoldTheSameKeysAndRussianMapsToItself) {
    const Json& ru = tables().at("ru");
    for (const char* section : {"exact", "phrases", "studio_languages"}) {
        // Russian is the reference for the others: an entry added to one table alone, or placed
        // elsewhere in it, fails here.
        const QStringList reference = keys_of(ru[section]);
        for (const QString& code : kTableCodes) {
            EXPECT_EQ(keys_of(tables().at(code)[section]), reference) << code.toStdString() << " " << section;
        }
    }
    // The language names are left out because their keys are language codes, not Russian texts.
    for (const char* section : {"exact", "phrases"}) {
        for (const auto& [key, value] : ru[section].items())
            EXPECT_EQ(value, Json(key)) << section << " " << key;
    }
}

TEST(I18nTables, TranslationsAreFilledAndKeepTheirPlaceholders) {
    for (const QString& code : kTableCodes) {
        for (const char* section : {"exact", "phrases", "studio_languages"}) {
            for (const auto& [key, value] : tables().at(code)[section].items()) {
                // Ends the test at a value that is not text, since the checks below read it as a
                // string.
                ASSERT_TRUE(value.is_string()) << code.toStdString() << " " << key;
                const QString source = from_utf8(key);
                const QString translation = json_string(value);
                EXPECT_FALSE(is_blank(translation)) << code.toStdString() << " " << key;
                // In this section the keys are codes, so there are no source placeholders to
                // compare with. In the others "{n} из {total}" must keep both names, in whatever
                // order the language needs.
                if (std::string_view(section) != "studio_languages") {
                    EXPECT_EQ(placeholders(translation), placeholders(source))
                        << code.toStdString() << " " << key;
                    // Russian words left in a translation would show untranslated.
                    if (code != "ru") {
                        EXPECT_FALSE(has_cyrillic(translation)) << code.toStdString() << " " << key;
                    }
                }
            }
        }
    }
}

// A text that sends the user to a tab names the tab as its label reads in that language (the label
// without its number): "Open the “Videos” tab" beside a tab labelled "1  Videos".
TEST(I18nTables, TextsNameTheTabsAsTheirLabelsRead) {
    const struct {
        const char* label;
        const char* named;
    } tabs[] = {{"1  Видео", "вкладку «Видео»"}, {"2  Перевод", "вкладку «Перевод»"}, {"3  Настройки", "вкладку «Настройки»"}};
    for (const QString& code : kTableCodes) {
        const Json& exact = tables().at(code)["exact"];
        for (const auto& tab : tabs) {
            // Drops the digit and the two spaces after it: "1  Видео" becomes "Видео", the form in
            // which texts mention the tab.
            const QString label = json_string(exact.at(tab.label)).mid(3);
            int named = 0;
            for (const auto& [key, value] : exact.items()) {
                // The Russian key decides whether a text names the tab; its translation must then
                // contain the translated label exactly, including its capitals.
                if (!from_utf8(key).contains(QString::fromUtf8(tab.named))) continue;
                ++named;
                EXPECT_TRUE(json_string(value).contains(label)) << code.toStdString() << " " << label.toStdString() << ": " << key;
            }
            // Texts naming the first two tabs must exist, otherwise the check above could pass
            // without comparing anything. None is required for the settings tab.
            if (std::string_view(tab.label) != "3  Настройки") {
                EXPECT_GT(named, 0) << tab.label;
            }
        }
    }
}

TEST(I18nTables, CountedPhrasesHaveEveryPluralFormOfTheirLanguage) {
    const QStringList reference = keys_of(tables().at("ru")["plurals"]);
    // Without this, tables that all lacked counted phrases would agree with each other and pass.
    ASSERT_FALSE(reference.isEmpty());
    for (const QString& code : kTableCodes) {
        const Json& plurals = tables().at(code)["plurals"];
        EXPECT_EQ(keys_of(plurals), reference) << code.toStdString();
        const QStringList rules = i18n::plural_categories(code);
        // Compared as sets, because the order of the forms does not matter: a missing form and one
        // that the language never uses both fail.
        const QSet<QString> categories(rules.begin(), rules.end());
        for (const auto& [key, forms] : plurals.items()) {
            ASSERT_TRUE(forms.is_object()) << code.toStdString() << " " << key;
            const QStringList named = keys_of(forms);
            EXPECT_EQ(QSet<QString>(named.begin(), named.end()), categories)
                << code.toStdString() << " " << key;
            for (const auto& [category, form] : forms.items()) {
                ASSERT_TRUE(form.is_string()) << code.toStdString() << " " << key << " " << category;
                const QString text = json_string(form);
                // Each form is held to the placeholders of the key, so even the form for one must
                // show the count by its placeholder and not as a written word.
                EXPECT_EQ(placeholders(text), placeholders(from_utf8(key))) << code.toStdString() << " " << key;
                if (code != "ru") {
                    EXPECT_FALSE(has_cyrillic(text)) << code.toStdString() << " " << key;
                }
            }
        }
    }
}

TEST(I18nTables, CountedPhrasesTakeTheFormOfTheCount) {
    i18n::initialize(kSourceDir);
    struct Case {
        const char* language;
        int n;
        const char* expected;
    };
    // The Russian cases cover the turns of the rule: 1 and 21 take "язык", 2 and 4 "языка", 5 and
    // 11 "языков", so 11 does not follow its last digit. Japanese has the same wording for any
    // count.
    const Case cases[] = {
        {"ru", 1, "• Субтитры: 1 язык"},     {"ru", 2, "• Субтитры: 2 языка"},  {"ru", 4, "• Субтитры: 4 языка"},
        {"ru", 5, "• Субтитры: 5 языков"},   {"ru", 11, "• Субтитры: 11 языков"}, {"ru", 21, "• Субтитры: 21 язык"},
        {"en", 1, "• Subtitles: 1 language"}, {"en", 4, "• Subtitles: 4 languages"},
        {"de", 1, "• Untertitel: 1 Sprache"}, {"ja", 4, "• 字幕: 4 言語"},
    };
    for (const Case& c : cases) {
        i18n::set_language(QString::fromLatin1(c.language));
        // The phase is translated on its own and passed in as a finished value; only {n} selects
        // the form.
        const QString phase = i18n::tr(QStringLiteral("Субтитры"));
        EXPECT_EQ(i18n::trf(QStringLiteral("• {phase}: {n} языков"), {{"phase", phase}, {"n", c.n}}),
                  QString::fromUtf8(c.expected))
            << c.language << " " << c.n;
    }
    // The chosen language outlives the test, so Russian is put back for those that run after it in
    // the same process.
    i18n::set_language(QStringLiteral("ru"));
}

// Two counts in one text: each is a phrase of its own with its own form, in every language; the
// Russian reading of the text takes the Russian forms whatever the interface language.
TEST(I18nTables, PhrasesInsideATemplateTakeTheirOwnForms) {
    i18n::initialize(kSourceDir);
    // Each phrase carries its own count, so the two can take different forms within one text: with
    // 3 and 21 Russian needs "важные группы" beside "крупная".
    const auto values = [](int premium, int reach) {
        return QVariantHash{
            {"premium",
             i18n::phrase(QStringLiteral("{n} важных групп → {route}"), {{"n", premium}, {"route", "A"}})},
            {"reach", i18n::phrase(QStringLiteral("{n} крупных → {route}"), {{"n", reach}, {"route", "B"}})}};
    };
    struct Case {
        const char* language;
        int premium;
        int reach;
        const char* expected;
    };
    const Case cases[] = {
        {"ru", 1, 5, "1 важная группа → A; 5 крупных → B"},
        {"ru", 3, 21, "3 важные группы → A; 21 крупная → B"},
        {"en", 1, 5, "1 priority group → A; 5 large ones → B"},
        {"de", 2, 1, "2 wichtige Gruppen → A; 1 große → B"},
        {"ja", 1, 2, "1 件の重要グループ → A; 2 件の大規模グループ → B"},
    };
    for (const Case& c : cases) {
        i18n::set_language(QString::fromLatin1(c.language));
        // The phrases are resolved when the text is filled, not when they are made: this call
        // gives the interface language, while the plain formatter below gives Russian for phrases
        // made under the same setting.
        EXPECT_EQ(i18n::trf(QStringLiteral("{premium}; {reach}"), values(c.premium, c.reach)),
                  QString::fromUtf8(c.expected))
            << c.language;
        EXPECT_EQ(i18n::format_named(QStringLiteral("{premium}; {reach}"), values(1, 22)),
                  QStringLiteral("1 важная группа → A; 22 крупные → B"))
            << c.language;
    }
    i18n::set_language(QStringLiteral("ru"));
}

TEST(I18nTables, EveryRegistryLanguageHasANameInEveryTable) {
    QStringList codes;
    for (const Language& language : LANGUAGES) codes.append(language.code);
    for (const QString& code : kTableCodes) {
        QStringList keys = keys_of(tables().at(code)["studio_languages"]);
        // The comparison includes the order, so the names in each table must follow the order of
        // the registry.
        EXPECT_EQ(keys, codes) << code.toStdString();
    }
    // The English table names each language as the registry does.
    for (const Language& language : LANGUAGES) {
        // A changed English name has to be changed in both the registry and the table.
        EXPECT_EQ(json_string(tables().at("en")["studio_languages"][to_utf8(language.code)]),
                  language.english_name);
    }
}

TEST(I18nTables, ScannerFindsRussianLiteralsAndTellsLogTextsApart) {
    // Each line of the sample sets one trap: quotes in comments, a prefix, a text split over two
    // lines, a call nested in a log macro, a digit separator, a quote as a character, and a raw
    // text with quotes inside.
    const QString source = QString::fromUtf8(
        "// \"Комментарий\" is not code\n"
        "auto a = QStringLiteral(\"Готово\");\n"
        "auto b = u\"Сохранить\";\n"
        "const char* c = \"Первая строка\\n\"\n"
        "    \"вторая строка\";\n"
        "VLOG_ERROR(log, \"Не удалось %s\", f(\"Внутри\"));\n"
        "int n = 1'000; char q = '\"'; auto r = R\"x(Сырой \"текст\")x\";\n"
        "/* \"Блок\" */ label->setText(tr(\"Через QObject\"));\n");
    const std::vector<Literal> found = LiteralScanner(source, "x.cpp").scan();
    std::vector<std::pair<QString, bool>> texts;
    for (const Literal& literal : found) texts.emplace_back(literal.text, literal.in_log_macro);
    // "Внутри" counts as a log text although it is an argument of f, because the log call around
    // it is still open. The split text arrives as one, with its escape turned into a line break.
    EXPECT_EQ(texts, (std::vector<std::pair<QString, bool>>{{"Готово", false},
                                                            {"Сохранить", false},
                                                            {"Первая строка\nвторая строка", false},
                                                            {"Не удалось %s", true},
                                                            {"Внутри", true},
                                                            {"Сырой \"текст\"", false},
                                                            {"Через QObject", false}}));
    EXPECT_EQ(found[2].first_line, 4);
    EXPECT_EQ(found[2].last_line, 5);
    // The comment before the last statement leaves no trace of its words; the remembered code ends
    // in the call that takes the literal.
    EXPECT_TRUE(found.back().code_before.endsWith("tr("));
}

TEST(I18nTables, EveryRussianTextOfTheApplicationHasAnEntryInEveryTable) {
    const std::vector<Literal> literals = shown_russian_literals();
    // Guards against an empty scan: with a wrong source folder or a scanner that finds nothing, no
    // entry would be missing and the test would pass.
    EXPECT_GT(literals.size(), 10u);
    QStringList missing;
    for (const Literal& literal : literals) {
        for (const QString& piece : pieces_to_look_up(literal.text)) {
            QStringList codes;
            for (const QString& code : kTableCodes) {
                const Json& table = tables().at(code);
                // A piece may be listed with its outer spaces or without them, so " видео" is
                // satisfied by an entry for "видео".
                if (!table_has(table, piece) && !table_has(table, strip(piece))) codes.append(code);
            }
            if (!codes.isEmpty()) {
                // Gaps are gathered and reported together, each with its file, line and the tables
                // that lack it, so one run shows all the entries to add.
                missing.append(QStringLiteral("%1:%2 \"%3\" (%4)")
                                   .arg(literal.file)
                                   .arg(literal.first_line)
                                   .arg(piece, codes.join(QStringLiteral(", "))));
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty())
        << "Russian texts without an entry in resources/locales (add them to every table, or "
           "mark a text that is never shown with // i18n:skip):\n"
        << missing.join(u'\n').toStdString();
}

TEST(I18nTables, RussianTextsAreNotPassedToQObjectTr) {
    // Inside a QObject subclass a bare tr("...") is QObject::tr, which translates nothing here.
    static const QRegularExpression bare_tr =
        make_regex(QStringLiteral(R"((?<![\w:])tr\(\s*(?:QStringLiteral\(\s*)?$)"));
    QStringList offenders;
    for (const Literal& literal : shown_russian_literals()) {
        if (bare_tr.match(literal.code_before).hasMatch()) {
            offenders.append(
                QStringLiteral("%1:%2 %3").arg(literal.file).arg(literal.first_line).arg(literal.text));
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << "write i18n::tr:\n" << offenders.join(u'\n').toStdString();
}
