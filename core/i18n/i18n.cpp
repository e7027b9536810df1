#include "core/i18n/i18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_values.h"
#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/i18n/i18n_internal.h"
#include "core/settings/runtime_paths.h"

namespace vorlenta::i18n {

namespace detail {

State& state() {
    static State instance;
    return instance;
}

QString json_text_form(const Json& value) {
    return json_value_text(value, {TruthWords::Capitalised, NullText::NoneWord, JsonStyle::CompactSpaced});
}

bool usable_translation(const QString& source, const QString& translation) {
    if (translation.isEmpty()) return false;
    return !is_blank(translation) || is_blank(source);
}

}  // namespace detail

using detail::state;

namespace {

const QString kRu = QStringLiteral("ru");

QString normalized_code(const QString& code) {
    return strip(code).toLower();
}

const QRegularExpression& code_pattern() {
    static const QRegularExpression pattern =
        make_regex(QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{2,3}(?:-[a-z0-9]+)?")));
    return pattern;
}

// Indexes the text entries of `exact` and `studio_languages`.
LocaleTablePtr finish_table(Json document) {
    auto table = std::make_shared<LocaleTable>();
    if (!document.is_object()) document = Json::object();
    for (const char* section : {"meta", "exact", "phrases", "studio_languages"}) {
        if (!document.contains(section)) document[section] = Json::object();
    }
    for (const char* section : {"exact", "phrases", "studio_languages"}) {
        if (!document[section].is_object()) document[section] = Json::object();
    }
    if (const auto found = document.find("plurals"); found != document.end() && found->is_object()) {
        for (const auto& [key, forms] : found->items()) {
            if (!forms.is_object()) continue;
            QHash<QString, QString> usable;
            for (const auto& [category, form] : forms.items()) {
                if (form.is_string() && !is_blank(from_utf8(form.get_ref<const std::string&>())))
                    usable.insert(from_utf8(category), from_utf8(form.get_ref<const std::string&>()));
            }
            // Every language has the category "other": an entry without it is damaged.
            if (usable.contains(QStringLiteral("other"))) table->plurals.insert(from_utf8(key), usable);
        }
    }
    for (const auto& [key, value] : document["exact"].items()) {
        if (!value.is_string()) continue;
        const QString source = from_utf8(key);
        const QString translation = from_utf8(value.get_ref<const std::string&>());
        if (detail::usable_translation(source, translation)) table->exact.insert(source, translation);
    }
    for (const auto& [key, value] : document["studio_languages"].items()) {
        if (value.is_string())
            table->studio_languages.insert(from_utf8(key), from_utf8(value.get_ref<const std::string&>()));
    }
    table->document = std::move(document);
    return table;
}

// The parsed file, or nothing when it cannot be read or parsed; `error` then says why.
std::optional<Json> read_json_file(const QString& path, QString* error = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    try {
        return parse_json_utf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const JsonReadError& failure) {
        if (error) *error = QString::fromUtf8(failure.what());
        return std::nullopt;
    }
}

// What discovery needs of a table file: whether the file is a document the table reader accepts
// (valid UTF-8 JSON without a byte-order mark, nesting no deeper than MAX_JSON_NESTING, numbers
// within a double's range, as `parse_json_utf8` demands), whether that document is an object, and its
// "meta" member. Only the meta is built; the rest of the text is checked and dropped.
struct TableHead {
    bool is_object = false;
    bool has_meta = false;
    Json meta;
    // The file's size and modification time as they were just before it was read: a file rewritten
    // after the read differs from them, whenever the read ran.
    qint64 size = -1;
    QDateTime modified;
};

class TableHeadReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit TableHeadReader(TableHead& head) : head_(head) {}

    bool null() {
        return scalar([](Dom& dom) { return dom.null(); });
    }
    bool boolean(bool value) {
        return scalar([value](Dom& dom) { return dom.boolean(value); });
    }
    bool number_integer(number_integer_t value) {
        return scalar([value](Dom& dom) { return dom.number_integer(value); });
    }
    bool number_unsigned(number_unsigned_t value) {
        return scalar([value](Dom& dom) { return dom.number_unsigned(value); });
    }
    bool number_float(number_float_t value, const string_t& text) {
        if (!std::isfinite(value)) return false;
        return scalar([value, &text](Dom& dom) { return dom.number_float(value, text); });
    }
    bool string(string_t& value) {
        return scalar([&value](Dom& dom) { return dom.string(value); });
    }
    bool binary(binary_t& value) {
        return scalar([&value](Dom& dom) { return dom.binary(value); });
    }
    bool key(string_t& name) {
        if (dom_) return dom_->key(name);
        if (depth_ == 1) meta_next_ = name == "meta";
        return true;
    }
    bool start_object(std::size_t size) {
        if (depth_ == 0) head_.is_object = true;
        begin_value();
        if (++depth_ > MAX_JSON_NESTING) return false;
        return !dom_ || dom_->start_object(size);
    }
    bool end_object() { return end_container([](Dom& dom) { return dom.end_object(); }); }
    bool start_array(std::size_t size) {
        begin_value();
        if (++depth_ > MAX_JSON_NESTING) return false;
        return !dom_ || dom_->start_array(size);
    }
    bool end_array() { return end_container([](Dom& dom) { return dom.end_array(); }); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    // A value of the root object under the key "meta" starts: it is built from here on (the last of
    // repeated keys wins, as in the parsed document).
    bool begin_value() {
        if (depth_ != 1 || !meta_next_) return false;
        meta_next_ = false;
        head_.has_meta = true;
        head_.meta = Json();
        dom_ = std::make_unique<Dom>(head_.meta, false);
        return true;
    }
    template <typename Forward>
    bool scalar(Forward forward) {
        const bool whole_meta = begin_value();
        if (!dom_) return true;
        const bool ok = forward(*dom_);
        if (whole_meta) dom_.reset();
        return ok;
    }
    template <typename Forward>
    bool end_container(Forward forward) {
        const bool ok = !dom_ || forward(*dom_);
        if (--depth_ == 1) dom_.reset();
        return ok;
    }

    TableHead& head_;
    std::unique_ptr<Dom> dom_;
    int depth_ = 0;
    bool meta_next_ = false;
};

// The head of the table file at `path`; nothing when it cannot be read or is not a document the
// table reader accepts.
std::optional<TableHead> read_table_head(const QString& path) {
    const QFileInfo before(path);
    const qint64 size = before.size();
    const QDateTime modified = before.fileTime(QFileDevice::FileModificationTime);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    TableHead head;
    TableHeadReader reader(head);
    if (!Json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    head.size = size;
    head.modified = modified;
    return head;
}

// The table files of a folder as listed, each with the read of its head, under way on a thread.
struct TableReads {
    QString folder;
    std::vector<std::pair<QFileInfo, std::future<std::optional<TableHead>>>> heads;
};

// The files are read side by side; each is a few hundred kilobytes of text to check.
TableReads start_table_reads(const QString& folder) {
    TableReads reads{folder, {}};
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : files) {
        if (info.fileName().startsWith(u'_')) continue;
        reads.heads.emplace_back(info, std::async(std::launch::async, read_table_head, info.filePath()));
    }
    return reads;
}

// Reads started by `prefetch_tables`, until discovery takes them.
std::optional<TableReads>& prefetched_reads() {
    static std::optional<TableReads> reads;
    return reads;
}

// The reads of `folder`: those prefetched for it, or new ones.
TableReads take_table_reads(const QString& folder) {
    std::optional<TableReads> prefetched = std::exchange(prefetched_reads(), std::nullopt);
    if (prefetched && prefetched->folder == folder) return std::move(*prefetched);
    return start_table_reads(folder);
}

// The meta of the table of `code`, as `_load_locale(code)->meta()` gives it: from the loaded table,
// from discovery while the file read then is unchanged (same size and modification time), or from
// the table loaded now.
Json table_meta(const QString& code) {
    auto& s = state();
    const QString key = normalized_code(code);
    if (auto it = s.locale_cache.constFind(key); it != s.locale_cache.constEnd()) return (*it)->meta();
    if (auto it = s.discovered_metas.constFind(key); it != s.discovered_metas.constEnd()) {
        const QFileInfo file(QDir(s.locales_dir).filePath(key + QStringLiteral(".json")));
        if (file.exists() && it->size == file.size() &&
            it->modified == file.fileTime(QFileDevice::FileModificationTime)) {
            return it->meta;
        }
        s.discovered_metas.erase(it);
    }
    return _load_locale(key)->meta();
}

// The language's name as the locale data has it ("pt-br": "Portuguese"; its own names there carry a
// country for some languages, "American English"); the code when the locale data has none.
QString own_language_name(const QString& code) {
    const QLocale::Language language = QLocale(QString(code).replace(QLatin1Char('-'), QLatin1Char('_'))).language();
    const QString name = language == QLocale::C ? QString() : strip(QLocale::languageToString(language));
    return name.isEmpty() ? code : name;
}

// The same as an object (a meta of any other kind counts as empty).
Json table_meta_object(const QString& code) {
    Json meta = table_meta(code);
    return meta.is_object() ? meta : Json::object();
}

}  // namespace

namespace {

// The locale tables' folder of a runtime root: the read-ahead and the start must name it alike.
QString locales_folder(const QString& runtime_root) {
    return QDir(runtime_resource_dir(runtime_root)).filePath(QStringLiteral("locales"));
}

}  // namespace

void initialize(const QString& runtime_root) {
    initialize_folders(locales_folder(runtime_root),
                       QDir(runtime_resource_dir(runtime_root)).filePath(QStringLiteral("assets/flags")));
}

void prefetch_tables(const QString& runtime_root) { prefetched_reads() = start_table_reads(locales_folder(runtime_root)); }

void initialize_folders(const QString& locales_dir, const QString& flags_dir) {
    auto& s = state();
    s.locales_dir = locales_dir;
    s.flags_dir = flags_dir;
    s.current = kRu;
    s.locale_cache.clear();
    s.discovered_metas.clear();
    s.inline_cache.clear();
    s.unreadable_tables.clear();
    s.supported = _discover_languages();
}

QString locales_dir() {
    return state().locales_dir;
}
QString flags_dir() {
    return state().flags_dir;
}

LocaleTablePtr _load_locale(const QString& code) {
    auto& s = state();
    const QString key = normalized_code(code);
    if (auto it = s.locale_cache.constFind(key); it != s.locale_cache.constEnd()) return *it;

    const QString path =
        s.locales_dir.isEmpty() ? QString() : QDir(s.locales_dir).filePath(key + QStringLiteral(".json"));
    Json document;
    s.unreadable_tables.remove(key);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        if (key != kRu) return _load_locale(kRu);
        document = Json{{"meta", {{"code", "ru"}, {"name_native", "Русский"}}},
                        {"exact", Json::object()},
                        {"phrases", Json::object()}};
    } else if (QString error; auto parsed = read_json_file(path, &error)) {
        document = std::move(*parsed);
    } else {
        // Its texts stay Russian: far better than a start that fails on a damaged table.
        VLOG_WARNING(area_logger("ui"), "LOCALE TABLE SKIPPED | path=%s | error=%s", path, error);
        s.unreadable_tables.insert(key);
        document =
            Json{{"meta", {{"code", to_utf8(key)}}}, {"exact", Json::object()}, {"phrases", Json::object()}};
    }
    LocaleTablePtr table = finish_table(std::move(document));
    s.locale_cache.insert(key, table);
    return table;
}

QStringList _discover_languages() {
    QStringList codes{kRu};
    const QString folder = state().locales_dir;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return codes;

    QStringList others;
    TableReads reads = take_table_reads(folder);
    for (auto& [info, read] : reads.heads) {
        const QString stem = info.completeBaseName();
        // A file that cannot be read, or a document or meta of the wrong kind: the bare file name.
        QString code = stem.toLower();
        const std::optional<TableHead> head = read.get();
        if (head && head->is_object) {
            const Json& meta = head->meta;
            if (!json_truth(meta)) {
                code = strip(stem).toLower();
            } else if (meta.is_object()) {
                const Json value = meta.value("code", Json());
                code = strip(json_truth(value) ? detail::json_text_form(value) : stem).toLower();
            }
        }
        // The file just read is the one `_load_locale` reads for that name: its meta is kept for the
        // language chooser and the flags, and the table is parsed whole only when its texts are needed.
        if (head && normalized_code(stem) == stem) {
            state().discovered_metas.insert(stem, {head->size, head->modified,
                                                   head->is_object && head->has_meta ? head->meta : Json::object()});
        }
        if (code_pattern().match(code).hasMatch() && code != kRu && !others.contains(code))
            others.append(code);
    }
    std::sort(others.begin(), others.end());
    codes.append(others);
    return codes;
}

bool table_unreadable(const QString& code) {
    const QString key = normalized_code(code);
    (void)_load_locale(key);
    return state().unreadable_tables.contains(key);
}

const QStringList& supported_ui_languages() {
    return state().supported;
}

std::vector<UiLanguageChoice> available_languages() {
    std::vector<UiLanguageChoice> choices;
    for (const QString& code : state().supported) {
        const Json meta = table_meta_object(code);
        const Json name = meta.value("name_native", Json());
        QString label = json_truth(name) ? detail::json_text_form(name) : QString();
        // A table that names no language (or could not be read) still shows one: the language's own
        // name as the locale data has it, the code only where that has none.
        if (is_blank(label)) label = own_language_name(code);
        choices.push_back({code, label});
    }
    return choices;
}

std::optional<QString> language_flag_path(const QString& code) {
    const Json meta = table_meta_object(normalize_language(code));
    const Json asset = meta.value("flag_asset", Json());
    const QString name = json_truth(asset) ? strip(detail::json_text_form(asset)) : QString();
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QStringLiteral(".") ||
        name == QStringLiteral("..")) {
        return std::nullopt;
    }
    if (state().flags_dir.isEmpty()) return std::nullopt;
    const QString candidate = QDir(state().flags_dir).filePath(name);
    const QFileInfo info(candidate);
    if (!info.exists() || !info.isFile()) return std::nullopt;
    return candidate;
}

QString normalize_language(const QString& value) {
    const QString code = value.isEmpty() ? kRu : normalized_code(value);
    return state().supported.contains(code) ? code : kRu;
}

namespace {

// Qt's own texts (the message box's "Show Details...", the standard buttons of Qt's dialogs) in
// the interface language, from the translations Qt ships for it ("qtbase_<lang>.qm"). A language
// Qt ships no file for keeps Qt's English.
void install_qt_translations(const QString& code) {
    static std::unique_ptr<QTranslator> installed;
    if (QCoreApplication::instance() == nullptr) return;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // "pt-br" names Qt's "pt_BR".
    QStringList parts = code.split(QLatin1Char('-'));
    if (parts.size() > 1) parts[1] = parts[1].toUpper();
    const QLocale locale(parts.join(QLatin1Char('_')));
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return;
    if (QCoreApplication::installTranslator(translator.get())) installed = std::move(translator);
}

}  // namespace

QString set_language(const QString& value) {
    auto& s = state();
    s.current = normalize_language(value);
    QLocale::setDefault(QLocale(s.current));
    install_qt_translations(s.current);
    return s.current;
}

QString language() {
    return state().current;
}

bool is_english() {
    return state().current == QStringLiteral("en");
}

}  // namespace vorlenta::i18n
