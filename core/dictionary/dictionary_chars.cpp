#include "core/dictionary/dictionary_chars.h"

#include <unicode/uchar.h>

#include "core/base/text_utils.h"

namespace vorlenta::dictionary {

namespace {

// Calls `visit` for each code point until it returns false.
template <typename Visit>
void for_each_code_point(QStringView text, Visit visit) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!visit(cp)) return;
    }
}

}  // namespace

bool is_uppercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE); }

bool is_lowercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE); }

bool is_titlecase(char32_t cp) { return u_charType(static_cast<UChar32>(cp)) == U_TITLECASE_LETTER; }

bool is_digit(char32_t cp) {
    const auto type = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE);
    return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

bool is_all_uppercase(QStringView text) {
    bool upper = false;
    bool other_case = false;
    for_each_code_point(text, [&](char32_t cp) {
        if (is_lowercase(cp) || is_titlecase(cp)) {
            other_case = true;
            return false;
        }
        upper = upper || is_uppercase(cp);
        return true;
    });
    return upper && !other_case;
}

bool starts_uppercase(QStringView text) {
    bool upper = false;
    for_each_code_point(text, [&](char32_t cp) {
        upper = is_uppercase(cp);
        return false;
    });
    return upper;
}

QString url_email_pattern_text() {
    const QString& w = kWordClass;
    const QString boundary = QStringLiteral("(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(w);
    const QString word_body = QStringLiteral("\\p{L}\\p{N}_");
    return QStringLiteral("(?:https?://|www\\.)[^%1<>()\\[\\]{}]+|%2[%3.+\\-]+@[%3.\\-]+\\.[A-Za-z]{2,}%2")
        .arg(kSpaceClassBody, boundary, word_body);
}

int compare_code_points(QStringView a, QStringView b) {
    const std::u32string left = to_code_points(a);
    const std::u32string right = to_code_points(b);
    return left.compare(right);
}

}  // namespace vorlenta::dictionary
