#include "gui/dialogs/dictionary_dialog_common.h"

#include "core/base/logging.h"
#include "core/studio/record_values.h"
#include "gui/i18n/i18n_widgets.h"

namespace vorlenta::dictionary_ui {

namespace {

Logger& logger() {
    static Logger& log = area_logger("dictionary_dialogs");
    return log;
}

}  // namespace

QString record_text(const Json& record, std::string_view key, const QString& fallback) {
    const Json& value = field(record, key);
    return value_truth(value) ? value_text(value) : fallback;
}

QString record_action(const Json& record) {
    return record_text(record, "action", QStringLiteral("keep"));
}

long long record_integer(const Json& record, std::string_view key) {
    return integer_value(field(record, key));
}

void warn_dictionary(QWidget* parent, const QString& message) {
    i18n::QMessageBox::warning(parent, DICTIONARY_TITLE, message);
}

void warn_dictionary_write_failed(QWidget* parent, const std::exception& error) {
    VLOG_ERROR(logger(), "DICTIONARY SAVE FAILED | error=%s", error.what());
    // The lead sentence is translated piece by piece; the system's own error text follows as it is.
    i18n::QMessageBox::warning(
        parent, DICTIONARY_TITLE,
        QStringLiteral("Не удалось записать файл словаря. Изменение сохранится при следующей успешной записи.") +
            u'\n' + QString::fromUtf8(error.what()));
}

}  // namespace vorlenta::dictionary_ui
