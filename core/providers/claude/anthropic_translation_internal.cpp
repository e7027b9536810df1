#include "core/providers/claude/anthropic_translation_internal.h"

#include <cmath>

#include "core/base/text_utils.h"

namespace vorlenta::anthropic::detail {

Logger& logger() {
    static Logger& logger = area_logger("anthropic");
    return logger;
}

std::optional<qint64> integer_value(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<quint64>() > static_cast<quint64>(INT64_MAX)) return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        static const QRegularExpression whole = make_regex(QStringLiteral(R"(\A[+-]?[0-9]+\z)"));
        const QString text = strip(from_utf8(value.get_ref<const std::string&>()));
        if (!whole.match(text).hasMatch()) return std::nullopt;
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        if (ok) return parsed;
    }
    return std::nullopt;
}

std::optional<double> decimal_number(const QString& text) {
    static const QRegularExpression pattern =
        make_regex(QStringLiteral(R"(\A[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\z)"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString status_text(const std::optional<int>& status) {
    return status ? QString::number(*status) : QStringLiteral("None");
}

}  // namespace vorlenta::anthropic::detail
