#include "core/providers/openai/openai_translation_internal.h"

#include <QThread>

#include <cmath>
#include <thread>

#include "core/diagnostics/diagnostics.h"

namespace vorlenta::openai::detail {

Logger& logger() {
    static Logger& logger = area_logger("openai");
    return logger;
}

QString text_form(const Json& value) {
    if (value.is_string()) return from_utf8(value.get_ref<const std::string&>());
    if (value.is_null()) return {};
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    return QString::fromStdString(value.dump());
}

QString text_form_or_empty(const Json& value) {
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) return {};
    if (value.is_number() && value.get<double>() == 0.0) return {};
    if ((value.is_array() || value.is_object()) && value.empty()) return {};
    return text_form(value);
}

qint64 integer_or_zero(const Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? static_cast<qint64>(std::trunc(number)) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = from_utf8(value.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

const Json& member(const Json& value, const char* key) {
    static const Json null_value;
    if (!value.is_object()) return null_value;
    const auto found = value.find(key);
    return found == value.end() ? null_value : *found;
}

void start_daemon_thread(const QString& name, std::function<void()> body) {
    std::thread([name, body = std::move(body)]() mutable {
        if (QThread* self = QThread::currentThread()) self->setObjectName(name);
        try {
            body();
        } catch (...) {
            report_thread_exception(std::current_exception(), name);
        }
        body = nullptr;  // what the body owns goes on this thread, inside the report's reach
    }).detach();
}

}  // namespace vorlenta::openai::detail
