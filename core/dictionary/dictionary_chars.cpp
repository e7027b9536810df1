#include "core/dictionary/dictionary_chars.h"

#include "core/base/text_utils.h"

namespace vorlenta::dictionary {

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

}  // namespace vorlenta::dictionary
