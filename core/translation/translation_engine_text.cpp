#include "core/translation/translation_engine_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

// Case-folded application code -> Google code. Everything else is reduced by rule.
const QHash<QString, QString>& google_code_map() {
    static const QHash<QString, QString> map = {
        {QStringLiteral("zh-hans"), QStringLiteral("zh-CN")},
        {QStringLiteral("zh-cn"), QStringLiteral("zh-CN")},
        {QStringLiteral("zh-sg"), QStringLiteral("zh-CN")},
        {QStringLiteral("zh-hant"), QStringLiteral("zh-TW")},
        {QStringLiteral("zh-tw"), QStringLiteral("zh-TW")},
        {QStringLiteral("zh-hk"), QStringLiteral("zh-TW")},
        {QStringLiteral("fil"), QStringLiteral("tl")},
        {QStringLiteral("jv"), QStringLiteral("jw")},
        {QStringLiteral("nb"), QStringLiteral("no")},
        {QStringLiteral("bh"), QStringLiteral("bho")},
    };
    return map;
}

// Characters dropped from the end of a title cut at a word boundary.
constexpr std::u32string_view TITLE_CUT_TRIM = U" ,.;:!?\u2014\u2013-";

const QRegularExpression& blank_run_regex() {
    static const QRegularExpression regex = make_regex(QStringLiteral("[ \\t]+"));
    return regex;
}

const QRegularExpression& trailing_tag_regex() {
    static const QRegularExpression regex = make_regex(kSpaceClass + QStringLiteral("*(\\[[^\\]]{1,12}\\])") +
                                                       kSpaceClass + QStringLiteral("*$"));
    return regex;
}

const QRegularExpression& line_break_run_regex() {
    static const QRegularExpression regex = make_regex(QStringLiteral("[ \\t]*\\n+[ \\t]*"));
    return regex;
}

QString normalize_line_ends(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::u32string rstrip_points(std::u32string text) {
    while (!text.empty() && is_space(text.back())) text.pop_back();
    return text;
}

std::u32string rstrip_chars(std::u32string text, std::u32string_view chars) {
    while (!text.empty() && chars.find(text.back()) != std::u32string_view::npos) text.pop_back();
    return text;
}

// Index of the last `ch` in the text, or -1.
qsizetype last_index(const std::u32string& text, char32_t ch) {
    const auto pos = text.rfind(ch);
    return pos == std::u32string::npos ? -1 : static_cast<qsizetype>(pos);
}

std::u32string left_points(const std::u32string& text, qsizetype count) {
    return text.substr(0, static_cast<size_t>(std::max<qsizetype>(0, count)));
}

bool all_letters(QStringView text) {
    const std::u32string points = to_code_points(text);
    return !points.empty() && std::all_of(points.begin(), points.end(), is_letter);
}

}  // namespace

FittedText fit_youtube_title(const QString& value, int limit) {
    const qsizetype room_limit = std::max(0, limit);
    QString text = value;
    text.replace(blank_run_regex(), QStringLiteral(" "));
    text = strip(text);
    if (code_point_length(text) <= room_limit) return {text, false};

    // A short bracketed tag at the very end ("[4K]") survives the cut as a suffix.
    QString suffix;
    const QRegularExpressionMatch tag = trailing_tag_regex().match(text);
    if (tag.hasMatch() && code_point_length(tag.capturedView(1)) < room_limit / 3) {
        suffix = QStringLiteral(" ") + tag.captured(1);
        text = rstrip(QStringView(text).left(tag.capturedStart(0)));
    }

    const std::u32string points = to_code_points(text);
    const qsizetype available = std::max<qsizetype>(1, room_limit - code_point_length(suffix));
    std::u32string shortened = rstrip_points(left_points(points, available));
    if (static_cast<qsizetype>(points.size()) > available) {
        const qsizetype space = last_index(shortened, U' ');
        const auto word_floor =
            std::max<qsizetype>(20, static_cast<qsizetype>(static_cast<double>(available) * 0.65));
        if (space >= word_floor) shortened = rstrip_chars(left_points(shortened, space), TITLE_CUT_TRIM);
    }
    const QString joined = from_code_points(shortened) + suffix;
    return {strip(code_point_left(joined, room_limit)), true};
}

FittedText fit_youtube_description(const QString& value, int limit) {
    const qsizetype room_limit = std::max(0, limit);
    const QString text = strip(normalize_line_ends(value));
    if (code_point_length(text) <= room_limit) return {text, false};

    std::u32string shortened = rstrip_points(left_points(to_code_points(text), room_limit));
    const qsizetype boundary = std::max(last_index(shortened, U'\n'), last_index(shortened, U' '));
    const auto boundary_floor = static_cast<qsizetype>(static_cast<double>(room_limit) * 0.85);
    if (boundary >= 0 && boundary >= boundary_floor)
        shortened = rstrip_points(left_points(shortened, boundary));
    return {from_code_points(shortened), true};
}

QString google_language_code(const QString& code) {
    QString text = strip(code);
    text.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (text.isEmpty()) return QStringLiteral("auto");

    const QHash<QString, QString>& map = google_code_map();
    if (const auto hit = map.constFind(casefold(text)); hit != map.constEnd()) return hit.value();

    // A language with a two-letter region is reduced to its base; scripts and numeric regions stay.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() >= 2) {
        const qsizetype base_length = code_point_length(parts[0]);
        if ((base_length == 2 || base_length == 3) && code_point_length(parts[1]) == 2 &&
            all_letters(parts[0]) && all_letters(parts[1]) && casefold(parts[0]) != QStringLiteral("zh")) {
            return parts[0].toLower();
        }
    }
    return text;
}

QString sanitize_structured_segment(const QString& value) {
    QString text = normalize_line_ends(value);
    text.replace(line_break_run_regex(), QStringLiteral(" "));
    return strip(text);
}

}  // namespace vorlenta
