#pragma once
// The log view, the support report and its buttons, and the browser worker's errors, as the frame
// shows them. The frame's methods are defined in support.cpp.

#include <QString>
#include <QStringList>

namespace vorlenta {

// A message logged during a run that begins with one of these counts as run progress.
inline const QStringList RUN_PROGRESS_PREFIXES{
    QStringLiteral("OpenAI"),
    QStringLiteral("Gemini"),
    QStringLiteral("Контроль качества"),       // i18n:skip (matched, never shown alone)
    QStringLiteral("Второй проход качества"),  // i18n:skip
    QStringLiteral("Умная маршрутизация"),     // i18n:skip
    QStringLiteral("Единая очередь"),          // i18n:skip
    QStringLiteral("Автоперевод"),             // i18n:skip
};

bool is_run_progress_message(const QString& message);

// The start of the log line of a browser worker error, naming where it comes from: "Ошибка Claude
// API: " when the case-folded text names Claude, else "Ошибка OpenAI API: " when it names OpenAI, else
// "Ошибка браузера: ".
QString browser_error_log_prefix(const QString& message);
// The reason of the support report written after that error: "Ошибка OpenAI API" only for a text that
// names OpenAI (a Claude error is reported as a browser automation error).
QString browser_error_report_reason(const QString& message);

}  // namespace vorlenta
