#pragma once
// The busy indicator for short operations the user waits for, and the run activity display of the
// sticky footer and the translation tab while a localization runs. The texts and markup are built by
// the pure functions here; the window methods are defined in busy_display.cpp.
//
// Texts from outside (worker messages, titles, error texts) are escaped before they enter markup, so
// a quoted "<button …>" shows as written instead of vanishing or restyling the view.

#include <QString>
#include <QStringList>

#include <optional>

namespace vorlenta {

inline const QStringList SPINNER_FRAMES{QStringLiteral("◐"), QStringLiteral("◓"), QStringLiteral("◑"), QStringLiteral("◒")};

inline constexpr const char* BUSY_DEFAULT_MESSAGE = "Выполняю операцию…";
inline constexpr const char* BUSY_DEFAULT_DETAIL = "Пожалуйста, подождите.";
inline constexpr const char* ACTIVITY_DEFAULT_NOTE = "Выполняется текущий этап…";
inline constexpr const char* SILENCE_SHORT_HINT =
    "OpenAI/YouTube может обрабатывать текущий пакет несколько минут. Таймер показывает, что интерфейс отвечает; это не "
    "считается доказательством прогресса браузера.";
// The same for a run whose routes send nothing to OpenAI (free Google, Gemini, Claude, Studio).
inline constexpr const char* SILENCE_SHORT_HINT_WITHOUT_OPENAI =
    "Переводчик или YouTube Studio может обрабатывать текущий шаг несколько минут. Таймер показывает, что интерфейс "
    "отвечает; это не считается доказательством прогресса браузера.";
inline constexpr const char* SILENCE_LONG_HINT =
    "Давно нет нового шага. Интерфейс отвечает, но браузерная операция может быть зависшей; для публикации субтитров "
    "защита автоматически перезапустит только служебный Chrome после 3 минут без результата.";
// The hint of a silence while Studio holds the run's publish click of a language and its row is read,
// with the time the hold has left ({left}): named by the language ({language}), else unnamed; of the
// subtitles, and of the title and description.
inline constexpr const char* HELD_PUBLISH_HINT =
    "Это ожидание YouTube Studio: он принял нажатие публикации субтитров «{language}», и окно читает строку этого языка, "
    "пока Studio их не покажет (осталось не больше {left}).";
inline constexpr const char* HELD_PUBLISH_HINT_UNNAMED =
    "Это ожидание YouTube Studio: он принял нажатие публикации субтитров, и окно читает строку языка, пока Studio их не "
    "покажет (осталось не больше {left}).";
inline constexpr const char* HELD_METADATA_HINT =
    "Это ожидание YouTube Studio: он принял нажатие публикации названия и описания «{language}», и окно читает строку этого "
    "языка, пока Studio их не покажет (осталось не больше {left}).";
inline constexpr const char* HELD_METADATA_HINT_UNNAMED =
    "Это ожидание YouTube Studio: он принял нажатие публикации названия и описания, и окно читает строку языка, пока "
    "Studio их не покажет (осталось не больше {left}).";
inline constexpr double SILENCE_SHORT_SECONDS = 20.0;
inline constexpr double SILENCE_LONG_SECONDS = 120.0;

// "MM:SS", or "H:MM:SS" from one hour on; negative times give "00:00".
QString format_elapsed(double seconds);

// The coloured status markup: amber for none, green for true, red for false; the text escaped.
QString status_html(const QString& text, std::optional<bool> ok);

// The busy indicator's markup from texts already in the interface language (escaped here).
QString busy_markup(const QString& frame, const QString& message, const QString& detail);

// The message or detail of the busy indicator: the default when the value is empty, then trimmed (a
// value of only blanks ends up empty).
QString busy_text(const QString& value, const char* default_source);

// The Russian template of the run headline; "{frame}" and "{elapsed}" are filled in.
QString run_headline_template(bool stop_pending, bool paused);
// The title of the frame above the run's panel: running, paused or stopping.
QString run_frame_title(bool stop_pending, bool paused);
// The title of the run frame while no run goes and the window is busy: what the window is doing by
// the busy display's scope (connecting to Studio, else reading from it).
QString busy_frame_title(const QString& scope);

// The hint that `silence` seconds without a progress line call for; none while paused or below 20 s.
// A run whose routes send nothing to OpenAI (`reaches_openai` false) is not told of OpenAI.
std::optional<const char*> silence_hint(double silence, bool paused, bool reaches_openai = true);

// The hint of a silence while Studio holds the run's publish click of a language (`language`, empty:
// not named; `metadata`: its title and description, else its subtitles) and the row is read, with
// `seconds_left` of the hold, from its first second; none while paused. The hold is Studio's: no
// other hint is given inside it, its last second included, and past it only the warning of a long
// silence, 20 s after the hold's end.
std::optional<QString> held_publish_hint(bool paused, const QString& language, bool metadata, double seconds_left);

// The translation tab's activity markup from texts already in the interface language.
QString activity_markup(const QString& headline, const QString& note);

// show_computed and apply_footer_progress: gui/widgets/layout_helpers.h.

}  // namespace vorlenta
