#include "gui/main_window/shell/guidance.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/base/text_utils.h"
#include "core/runs/video_batch.h"
#include "gui/main_window/shell/busy_display.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/widgets/layout_helpers.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/shell/shell_needs.h"

namespace vorlenta {

namespace {

// The languages as one list value, each name as it is given, joined by the interface language's own
// separator.
QVariant listed_names(const QStringList& names) {
    QVariant list = i18n::phrase(i18n::literal_template(names.value(0)), {});
    for (qsizetype i = 1; i < names.size(); ++i) {
        list = i18n::phrase(QStringLiteral("{items}, {item}"),
                            {{QStringLiteral("items"), list}, {QStringLiteral("item"), i18n::phrase(i18n::literal_template(names[i]), {})}});
    }
    return list;
}

// A decision whose title and detail are composed with values: their Russian readings, and their
// templates and values for the interface language.
GuidanceDecision composed_decision(int step, GuidanceTarget target, const QString& title, const QVariantHash& title_values,
                                   const QString& detail, const QVariantHash& detail_values) {
    const QString source = QString::fromLatin1(i18n::SOURCE_LANGUAGE);
    return {{},
            step,
            target,
            i18n::trf_for(title, title_values, source),
            i18n::trf_for(detail, detail_values, source),
            title,
            title_values,
            detail,
            detail_values};
}

// The run of the opened video was cut short with languages not done: what is left of it (the
// languages it never began counted apart), why, and the next step (the summary box to close, the
// window's reconnection or read to wait for, the start button to press). A start button out of
// sight (folded or scrolled away, or on a tab in the back) is named as the footer's, which repeats
// it once it is the next step; on a tab in the back and otherwise in sight, with the tab to open.
GuidanceDecision cut_short_decision(const GuidanceInputs& in) {
    const QString title = in.cut_short == CutShortCause::Stopped
                              ? QStringLiteral("Перевод остановлен — осталось языков: {n}{not_reached}")
                              : QStringLiteral("Перевод прерван: служебный браузер закрыт или остановился — осталось языков: "
                                               "{n}{not_reached}");
    const QVariant not_reached =
        in.cut_short_not_reached > 0
            ? i18n::phrase(QStringLiteral(", из них не начато (запуск прерван) {n}"), {{QStringLiteral("n"), in.cut_short_not_reached}})
            : QVariant(QString());
    const QVariantHash title_values{{QStringLiteral("n"), in.cut_short_languages.size()}, {QStringLiteral("not_reached"), not_reached}};
    const bool out_of_sight = in.start_button_out_of_view || in.start_button_on_tab_in_back;
    GuidanceTarget target = GuidanceTarget::None;
    QString detail;
    if (in.summary_box_open) {
        detail = out_of_sight
                     ? QStringLiteral("Осталось перевести: {languages}. Закройте окно с итогом запуска, затем нажмите зелёную кнопку "
                                      "запуска внизу окна: перевод продолжится с оставшихся языков, уже опубликованное не повторится.")
                     : QStringLiteral("Осталось перевести: {languages}. Закройте окно с итогом запуска, затем нажмите синюю кнопку "
                                      "запуска: перевод продолжится с оставшихся языков, уже опубликованное не повторится.");
    } else if (in.ui_busy || in.scan_loading) {
        detail = out_of_sight
                     ? QStringLiteral("Осталось перевести: {languages}. Программа сейчас переподключается к YouTube Studio или "
                                      "перечитывает языки — подождите, затем нажмите зелёную кнопку запуска внизу окна: перевод "
                                      "продолжится с оставшихся языков.")
                     : QStringLiteral("Осталось перевести: {languages}. Программа сейчас переподключается к YouTube Studio или "
                                      "перечитывает языки — подождите, затем нажмите синюю кнопку запуска: перевод продолжится с "
                                      "оставшихся языков.");
    } else if (!in.start_enabled) {
        // No button to press yet: the guide does not send the user to a disabled one.
        detail = QStringLiteral("Осталось перевести: {languages}. Как только кнопка запуска станет доступна, перевод можно "
                                "продолжить с оставшихся языков, уже опубликованное не повторится.");
    } else {
        target = GuidanceTarget::StartButton;
        detail = in.start_button_out_of_view
                     ? QStringLiteral("Осталось перевести: {languages}. Нажмите зелёную кнопку запуска внизу окна: перевод "
                                      "продолжится с оставшихся языков, уже опубликованное не повторится.")
                 : in.start_button_on_tab_in_back
                     ? QStringLiteral("Осталось перевести: {languages}. Откройте вкладку «Перевод» и нажмите синюю кнопку запуска: "
                                      "перевод продолжится с оставшихся языков, уже опубликованное не повторится.")
                     : QStringLiteral("Осталось перевести: {languages}. Нажмите синюю кнопку запуска: перевод продолжится с "
                                      "оставшихся языков, уже опубликованное не повторится.");
    }
    return composed_decision(3, target, title, title_values, detail, {{QStringLiteral("languages"), listed_names(in.cut_short_languages)}});
}

// The rows of a key the chosen routes need and the store lacks, in the order the key button opens
// their dialogs (Gemini, Claude, OpenAI): a missing Claude key is named before the OpenAI wording,
// which would send a Claude user to the wrong provider.
GuidanceDecision gemini_key_decision(const GuidanceInputs&) {
    return {{}, 2, GuidanceTarget::KeySetupButton, QStringLiteral("Шаг 3 — подключите Gemini"),
            QStringLiteral("Для выбранного режима нужен AI API. Нажмите «Подключить Gemini бесплатно»: программа "
                           "откроет Google AI Studio в том же Google-профиле и проведёт вас по шагам.")};
}

GuidanceDecision claude_key_decision(const GuidanceInputs&) {
    return {{}, 2, GuidanceTarget::KeySetupButton, QStringLiteral("Шаг 3 — подключите Claude API"),
            QStringLiteral("Для выбранного режима нужен Claude API key (Anthropic). Нажмите кнопку подключения — "
                           "программа проверит ключ и вернёт вас к запуску.")};
}

GuidanceDecision openai_key_decision(const GuidanceInputs&) {
    return {{}, 2, GuidanceTarget::KeySetupButton, QStringLiteral("Шаг 3 — подключите OpenAI"),
            QStringLiteral("Для выбранного режима нужен OpenAI API key. Нажмите кнопку подключения — программа "
                           "проверит ключ и вернёт вас к запуску.")};
}

// A full disk blocks the next start first. While a stored queue can be resumed, the next step after
// freeing space is its resume button, named as it reads (with its tab when that is in the back).
GuidanceDecision disk_full_decision(const GuidanceInputs& in) {
    const QString title = QStringLiteral("Сначала освободите место на диске");
    if (in.resume_button.isValid()) {
        const QString detail =
            in.resume_button_on_tab_in_back
                ? QStringLiteral("Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. Освободите "
                                 "место, затем откройте вкладку «Видео» и нажмите «{button}» — очередь продолжится с "
                                 "сохранённого места.")
                : QStringLiteral("Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. Освободите "
                                 "место, затем нажмите «{button}» — очередь продолжится с сохранённого места.");
        const QVariantHash values{{QStringLiteral("button"), in.resume_button}};
        const QString source = QString::fromLatin1(i18n::SOURCE_LANGUAGE);
        return {{}, 3, GuidanceTarget::ResumeBatchButton, title, i18n::trf_for(detail, values, source), {}, {}, detail, values};
    }
    return {{}, 3, GuidanceTarget::None, title,
            QStringLiteral("Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. "
                           "Освободите место, затем запустите перевод снова — программа продолжит с оставшихся языков.")};
}

GuidanceDecision unsafe_scan_decision(const GuidanceInputs&) {
    return {{}, 2, GuidanceTarget::None, QStringLiteral("Данные видео требуют проверки"),
            QStringLiteral("Посмотрите сводку и таблицу языков. При необходимости вернитесь во вкладку «Видео» и "
                           "откройте его повторно.")};
}

GuidanceDecision paused_decision(const GuidanceInputs&) {
    return {{}, 3, GuidanceTarget::None, QStringLiteral("Перевод на паузе"),
            QStringLiteral("Новые шаги не начинаются. Нажмите «Продолжить», чтобы продолжить с того же места, или "
                           "«Остановить», чтобы завершить запуск.")};
}

GuidanceDecision running_decision(const GuidanceInputs&) {
    return {{}, 3, GuidanceTarget::None, QStringLiteral("Перевод выполняется"),
            QStringLiteral("Ничего нажимать не нужно. Программа сама продолжит работу; при необходимости доступны "
                           "Пауза и Остановить.")};
}

GuidanceDecision busy_decision(const GuidanceInputs& in) {
    const int step = !in.browser_authorized ? 0 : in.video_open ? 2 : 1;
    return {{}, step, GuidanceTarget::None, QStringLiteral("Программа работает — подождите"),
            QStringLiteral("Текущая операция завершится автоматически. Дополнительных действий сейчас не требуется.")};
}

// Signing in: the connect button is named while it can be pressed; folded away, it is the footer's
// green one; disabled, the guide waits with the user instead of sending them to it.
GuidanceDecision connect_decision(const GuidanceInputs& in) {
    const bool usable = !in.connect_button_disabled;
    return {{}, 0, usable ? GuidanceTarget::ConnectButton : GuidanceTarget::None, QStringLiteral("Шаг 1 — подключите YouTube"),
            !usable ? QStringLiteral("Программа готовит подключение к YouTube. Как только кнопка подключения станет доступна, "
                                     "нажмите её: при первом запуске программа сама откроет служебный браузер для входа.")
            : in.connect_button_out_of_view
                ? QStringLiteral("Нажмите зелёную кнопку внизу окна. При первом запуске программа сама откроет служебный "
                                 "браузер для входа.")
                : QStringLiteral("Нажмите синюю кнопку. При первом запуске программа сама откроет служебный браузер для "
                                 "входа.")};
}

// The sign-in opened in the service browser: the connect button checks it, named as the row above does.
GuidanceDecision sign_in_check_decision(const GuidanceInputs& in) {
    const bool usable = !in.connect_button_disabled;
    return {{}, 0, usable ? GuidanceTarget::ConnectButton : GuidanceTarget::None,
            QStringLiteral("Войдите в Google — дальше программа проверит вход сама"),
            !usable ? QStringLiteral("Закончите вход в открытом служебном браузере и вернитесь в программу. Обычно продолжение "
                                     "произойдёт автоматически; программа сейчас проверяет вход — подождите.")
            : in.connect_button_out_of_view
                ? QStringLiteral("Закончите вход в открытом служебном браузере и вернитесь в программу. Обычно продолжение "
                                 "произойдёт автоматически. Если через несколько секунд ничего не изменилось — нажмите "
                                 "зелёную кнопку подключения внизу окна, чтобы проверить вход.")
                : QStringLiteral("Закончите вход в открытом служебном браузере и вернитесь в программу. Обычно продолжение "
                                 "произойдёт автоматически. Если через несколько секунд ничего не изменилось — нажмите "
                                 "синюю кнопку подключения, чтобы проверить вход.")};
}

// A stored queue of this profile to resume: its button, named as it reads and with its tab when that
// is in the back; the strip stands on the start step, as resuming starts the queue again.
GuidanceDecision resume_decision(const GuidanceInputs& in) {
    const QString title = QStringLiteral("Есть незавершённая очередь");
    if (!in.resume_button.isValid()) {
        return {{}, 3, GuidanceTarget::ResumeBatchButton, title,
                QStringLiteral("Продолжите её с сохранённого места — уже подтверждённые публикации повторяться не будут.")};
    }
    const QString detail = in.resume_button_on_tab_in_back
                               ? QStringLiteral("Откройте вкладку «Видео» и нажмите «{button}»: очередь продолжится с сохранённого "
                                                "места — уже подтверждённые публикации повторяться не будут.")
                               : QStringLiteral("Нажмите «{button}»: очередь продолжится с сохранённого места — уже "
                                                "подтверждённые публикации повторяться не будут.");
    const QVariantHash values{{QStringLiteral("button"), in.resume_button}};
    const QString source = QString::fromLatin1(i18n::SOURCE_LANGUAGE);
    return {{}, 3, GuidanceTarget::ResumeBatchButton, title, i18n::trf_for(detail, values, source), {}, {}, detail, values};
}

// After a queue ends, the guide sends the user to the video list: the strip is on choosing videos.
GuidanceDecision queue_end_decision(const GuidanceInputs& in, const QString& title, const QVariantHash& values, const QString& detail) {
    return {{},
            1,
            in.videos_loaded ? GuidanceTarget::VideoTable : GuidanceTarget::None,
            i18n::trf_for(title, values, QString::fromLatin1(i18n::SOURCE_LANGUAGE)),
            detail,
            title,
            values};
}

// What the stop left is offered for another start; the videos done are not.
GuidanceDecision stopped_queue_decision(const GuidanceInputs& in) {
    const FinishedQueueCounts counts = stopped_queue_counts(in.queue_finished_videos, in.queue_requested_videos, in.queue_unfinished_videos);
    return queue_end_decision(in, QStringLiteral("Очередь остановлена: готово {done} из {videos}, осталось {left}"),
                              {{QStringLiteral("videos"), counts.requested}, {QStringLiteral("done"), counts.done}, {QStringLiteral("left"), counts.left}},
                              QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы перевести оставшиеся видео, выберите в "
                                             "списке только их: уже опубликованные языки не повторятся."));
}

// The videos that failed or were cut short are counted apart and offered for another start.
GuidanceDecision unfinished_queue_decision(const GuidanceInputs& in) {
    const FinishedQueueCounts counts = ended_queue_counts(in.queue_finished_videos, in.queue_requested_videos, in.queue_unfinished_videos);
    return queue_end_decision(in, QStringLiteral("Очередь завершена: готово {done} из {videos}, с ошибками или прервано — {failed}"),
                              {{QStringLiteral("videos"), counts.requested}, {QStringLiteral("done"), counts.done}, {QStringLiteral("failed"), counts.left}},
                              QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы запустить снова видео с ошибками или "
                                             "прерванные, выберите в списке только их: уже опубликованные языки не повторятся."));
}

// The queue's videos are done with: the guide does not offer them to start again as if new.
GuidanceDecision finished_queue_decision(const GuidanceInputs& in) {
    return queue_end_decision(in, QStringLiteral("Очередь завершена: обработано {done} из {videos}"),
                              {{QStringLiteral("videos"), in.queue_requested_videos}, {QStringLiteral("done"), in.queue_finished_videos}},
                              QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы перевести другие видео, выберите их в "
                                             "списке."));
}

// No list yet: its button while it can be pressed (the footer's green one when folded away); while
// it cannot, the guide says so instead of sending the user to it.
GuidanceDecision load_videos_decision(const GuidanceInputs& in) {
    return {{}, 1, in.load_videos_enabled ? GuidanceTarget::LoadVideosButton : GuidanceTarget::None,
            QStringLiteral("Шаг 2 — получите список видео"),
            !in.load_videos_enabled
                ? QStringLiteral("Кнопка чтения списка видео сейчас недоступна. Как только она станет доступна, нажмите её — "
                                 "программа прочитает последние видео из YouTube Studio.")
            : in.load_videos_out_of_view
                ? QStringLiteral("Нажмите зелёную кнопку внизу окна, чтобы программа прочитала последние видео из YouTube Studio.")
                : QStringLiteral("Нажмите синюю кнопку, чтобы программа прочитала последние видео из YouTube Studio.")};
}

GuidanceDecision choose_videos_decision(const GuidanceInputs&) {
    return {{}, 1, GuidanceTarget::VideoTable, QStringLiteral("Шаг 2 — выберите видео"),
            QStringLiteral("Выберите одну строку или несколько. Для очереди можно использовать Ctrl/Shift; порядок "
                           "выбора сохраняется.")};
}

GuidanceDecision several_chosen_decision(const GuidanceInputs& in) {
    const QString title = QStringLiteral("Видео выбрано: {n}");
    const QVariantHash values{{QStringLiteral("n"), in.selected}};
    return {{},
            1,
            GuidanceTarget::ReviewSettingsButton,
            i18n::trf_for(title, values, QString::fromLatin1(i18n::SOURCE_LANGUAGE)),
            QStringLiteral("Нажмите зелёную кнопку «Далее: настроить перевод». Настройки применятся ко всей очереди."),
            title,
            values};
}

GuidanceDecision one_chosen_decision(const GuidanceInputs&) {
    return {{}, 1, GuidanceTarget::ReviewSettingsButton, QStringLiteral("Видео выбрано"),
            QStringLiteral("Нажмите зелёную кнопку «Далее: настроить перевод». Данные видео загрузятся автоматически.")};
}

// Languages of the opened video whose publication Studio has not confirmed yet: they are left, and
// the next run reads their rows before it publishes anything of them (told alike for one language
// and for several); the start button is named
// while it can be pressed, as the start row names it.
GuidanceDecision unconfirmed_decision(const GuidanceInputs& in) {
    const QString title = QStringLiteral("YouTube Studio ещё не подтвердил публикацию — языков: {n}");
    const QVariantHash title_values{{QStringLiteral("n"), in.unconfirmed_languages.size()}};
    const QString detail =
        !in.start_enabled
            ? QStringLiteral("Не подтверждено: {languages}. Следующий запуск сначала проверит в YouTube Studio, что там опубликовано; "
                             "уже опубликованное не повторится. Можно выбрать другое видео или изменить, что переводить.")
        : in.start_button_out_of_view
            ? QStringLiteral("Не подтверждено: {languages}. Нажмите зелёную кнопку запуска внизу окна: запуск сначала "
                             "проверит в YouTube Studio, что там опубликовано; уже опубликованное не повторится.")
        : in.start_button_on_tab_in_back
            ? QStringLiteral("Не подтверждено: {languages}. Откройте вкладку «Перевод» и нажмите синюю кнопку запуска: запуск "
                             "сначала проверит в YouTube Studio, что там опубликовано; уже опубликованное не повторится.")
            : QStringLiteral("Не подтверждено: {languages}. Нажмите синюю кнопку запуска: запуск сначала проверит в "
                             "YouTube Studio, что там опубликовано; уже опубликованное не повторится.");
    return composed_decision(in.start_enabled ? 3 : 2, in.start_enabled ? GuidanceTarget::StartButton : GuidanceTarget::None, title,
                             title_values, detail, {{QStringLiteral("languages"), listed_names(in.unconfirmed_languages)}});
}

// Languages of the opened video whose publication Studio took before this window's last run and
// has not shown yet, still within its hold: the next run reads their rows first and may wait for
// them that long; the start button is named as the unconfirmed row names it.
GuidanceDecision held_click_decision(const GuidanceInputs& in) {
    const QString title = QStringLiteral("YouTube Studio ещё не показал опубликованное — языков: {n}");
    const QVariantHash title_values{{QStringLiteral("n"), in.unconfirmed_languages.size()}};
    const QString detail =
        !in.start_enabled
            ? QStringLiteral("Studio приняла публикацию, но ещё не показала её: {languages}. Следующий запуск сначала проверит это в "
                             "YouTube Studio и может подождать не больше {left}; уже опубликованное не повторится. Можно выбрать "
                             "другое видео или изменить, что переводить.")
        : in.start_button_out_of_view
            ? QStringLiteral("Studio приняла публикацию, но ещё не показала её: {languages}. Нажмите зелёную кнопку запуска внизу "
                             "окна: запуск сначала проверит это в YouTube Studio и может подождать не больше {left}; уже "
                             "опубликованное не повторится.")
        : in.start_button_on_tab_in_back
            ? QStringLiteral("Studio приняла публикацию, но ещё не показала её: {languages}. Откройте вкладку «Перевод» и нажмите "
                             "синюю кнопку запуска: запуск сначала проверит это в YouTube Studio и может подождать не больше {left}; "
                             "уже опубликованное не повторится.")
            : QStringLiteral("Studio приняла публикацию, но ещё не показала её: {languages}. Нажмите синюю кнопку запуска: запуск "
                             "сначала проверит это в YouTube Studio и может подождать не больше {left}; уже опубликованное не "
                             "повторится.");
    const QVariantHash detail_values{{QStringLiteral("languages"), listed_names(in.unconfirmed_languages)},
                                     {QStringLiteral("left"), format_elapsed(std::ceil(in.unconfirmed_wait_seconds))}};
    return composed_decision(in.start_enabled ? 3 : 2, in.start_enabled ? GuidanceTarget::StartButton : GuidanceTarget::None, title,
                             title_values, detail, detail_values);
}

// A start button folded or scrolled away is out of sight, on its tab too, and the footer's button,
// which repeats it, is in view; one on a tab in the back is named with the tab to open.
GuidanceDecision start_decision(const GuidanceInputs& in) {
    return {{}, 3, GuidanceTarget::StartButton, QStringLiteral("Шаг 4 — всё готово"),
            in.start_button_out_of_view
                ? QStringLiteral("Проверьте выбранный режим и нажмите зелёную кнопку запуска внизу окна.")
            : in.start_button_on_tab_in_back
                ? QStringLiteral("Откройте вкладку «Перевод», проверьте выбранный режим и нажмите синюю кнопку запуска.")
                : QStringLiteral("Проверьте выбранный режим и нажмите синюю кнопку запуска.")};
}

GuidanceDecision nothing_to_do_decision(const GuidanceInputs&) {
    return {{}, 2, GuidanceTarget::None, QStringLiteral("Перевод для этого видео уже готов или недоступен"),
            QStringLiteral("Посмотрите сводку и таблицу языков ниже. Можно выбрать другое видео или изменить, что "
                           "переводить.")};
}

// What is left of a cut-short run is told while its box is open, while the window reconnects or
// reads, and once it is idle; only then does a full disk, a missing key or a table to check come first.
bool cut_short_shown(const GuidanceInputs& in) {
    return in.cut_short != CutShortCause::None && !in.cut_short_languages.isEmpty() &&
           (in.browser_authorized || in.ui_busy || in.scan_loading);
}
bool cut_short_idle(const GuidanceInputs& in) { return cut_short_shown(in) && !in.summary_box_open && !in.ui_busy && !in.scan_loading; }
bool one_current(const GuidanceInputs& in) { return in.selected == 1 && in.current_matches; }
bool always(const GuidanceInputs&) { return true; }

// The guide's rule: the first row whose condition holds decides. A row points at a button only while
// it can be pressed; one out of sight is named as the footer's, which repeats it, and one on a tab in
// the back with the tab to open. No row says the next step is ready while a queue or a language is
// left: those rows come before the start. The rows "4s-…" are those of a cut-short run left idle,
// each telling what blocks the next start as the row after the dash does.
constexpr GuidanceRow kRows[] = {
    {"1p", [](const GuidanceInputs& in) { return in.automation_running && in.automation_paused; }, MissingKey::None, false, paused_decision},
    {"1", [](const GuidanceInputs& in) { return in.automation_running || in.video_batch_running; }, MissingKey::None, false, running_decision},
    {"4s-4d", [](const GuidanceInputs& in) { return cut_short_idle(in) && in.disk_full; }, MissingKey::None, false, disk_full_decision},
    {"4s-10a", cut_short_idle, MissingKey::Gemini, false, gemini_key_decision},
    {"4s-10c", cut_short_idle, MissingKey::Claude, false, claude_key_decision},
    {"4s-10b", cut_short_idle, MissingKey::Any, false, openai_key_decision},
    {"4s-9", [](const GuidanceInputs& in) { return cut_short_idle(in) && in.video_open && !in.translation_scan_safe; }, MissingKey::None,
     false, unsafe_scan_decision},
    {"4s", cut_short_shown, MissingKey::None, true, cut_short_decision},
    {"2", [](const GuidanceInputs& in) { return in.ui_busy || in.scan_loading; }, MissingKey::None, false, busy_decision},
    {"3a", [](const GuidanceInputs& in) { return !in.browser_authorized && in.browser_login_pending; }, MissingKey::None, false,
     sign_in_check_decision},
    {"3b", [](const GuidanceInputs& in) { return !in.browser_authorized; }, MissingKey::None, false, connect_decision},
    {"4d", [](const GuidanceInputs& in) { return in.disk_full; }, MissingKey::None, false, disk_full_decision},
    {"4", [](const GuidanceInputs& in) { return in.resume_offered || in.resume_button.isValid(); }, MissingKey::None, false, resume_decision},
    {"4q", [](const GuidanceInputs& in) { return in.queue_finished && in.queue_stopped; }, MissingKey::None, false, stopped_queue_decision},
    {"4u", [](const GuidanceInputs& in) { return in.queue_finished && in.queue_unfinished_videos > 0; }, MissingKey::None, false,
     unfinished_queue_decision},
    {"4f", [](const GuidanceInputs& in) { return in.queue_finished; }, MissingKey::None, false, finished_queue_decision},
    {"5", [](const GuidanceInputs& in) { return !in.videos_loaded; }, MissingKey::None, false, load_videos_decision},
    {"6", [](const GuidanceInputs& in) { return in.selected == 0; }, MissingKey::None, false, choose_videos_decision},
    {"7", [](const GuidanceInputs& in) { return in.selected > 1 && !in.on_translation_tab; }, MissingKey::None, false, several_chosen_decision},
    {"8", [](const GuidanceInputs& in) { return in.selected == 1 && !in.current_matches; }, MissingKey::None, false, one_chosen_decision},
    {"9", [](const GuidanceInputs& in) { return one_current(in) && !in.translation_scan_safe; }, MissingKey::None, false, unsafe_scan_decision},
    {"10a", always, MissingKey::Gemini, false, gemini_key_decision},
    {"10c", always, MissingKey::Claude, false, claude_key_decision},
    {"10b", always, MissingKey::Any, false, openai_key_decision},
    {"4h",
     [](const GuidanceInputs& in) {
         return in.video_open && in.selected == 1 && !in.unconfirmed_languages.isEmpty() && in.unconfirmed_wait_seconds > 0.0;
     },
     MissingKey::None, true, held_click_decision},
    {"4n", [](const GuidanceInputs& in) { return in.video_open && in.selected == 1 && !in.unconfirmed_languages.isEmpty(); },
     MissingKey::None, true, unconfirmed_decision},
    {"11", [](const GuidanceInputs& in) { return in.start_enabled; }, MissingKey::None, true, start_decision},
    {"12", nullptr, MissingKey::None, false, nothing_to_do_decision},
};
static_assert(kRows[std::size(kRows) - 1].holds == nullptr, "the last row holds whatever the inputs");

bool key_missing(MissingKey key, const GuidanceInputs& in) {
    switch (key) {
        case MissingKey::None: return true;
        case MissingKey::Any: return in.key_missing;
        case MissingKey::Gemini: return in.key_missing && in.gemini_key_missing;
        case MissingKey::Claude: return in.key_missing && in.claude_key_missing;
    }
    return false;
}

GuidanceDecision decided_by(const GuidanceRow& row, const GuidanceInputs& in) {
    GuidanceDecision decision = row.decide(in);
    decision.row = QString::fromLatin1(row.name);
    return decision;
}

}  // namespace

std::span<const GuidanceRow> guidance_rows() { return kRows; }

bool guidance_row_holds(const GuidanceRow& row, const GuidanceInputs& in) {
    return (!row.holds || row.holds(in)) && key_missing(row.key, in);
}

GuidanceDecision evaluate_guidance(const GuidanceInputs& in) { return evaluate_guidance(in, GuidanceLookups{}); }

GuidanceDecision evaluate_guidance(GuidanceInputs in, const GuidanceLookups& lookups) {
    bool keys_read = !lookups.keys;
    const GuidanceRow* chosen = &kRows[std::size(kRows) - 1];
    for (const GuidanceRow& row : std::span(kRows).first(std::size(kRows) - 1)) {
        if (!row.holds(in)) continue;
        if (row.key != MissingKey::None && !keys_read) {
            lookups.keys(in);
            keys_read = true;
        }
        if (!key_missing(row.key, in)) continue;
        chosen = &row;
        break;
    }
    if (chosen->names_start_button && lookups.start_button_out_of_view && !in.start_button_out_of_view) {
        in.start_button_out_of_view = lookups.start_button_out_of_view();
    }
    return decided_by(*chosen, in);
}

// ----- Window methods -----

void WindowShell::_refresh_easy_guidance() {
    if (!ui.guide_title_label) return;
    const GuidanceFacts facts = ask(needs.guidance_facts);
    GuidanceInputs in = facts.inputs;
    in.ui_busy = state.ui_busy;
    in.on_translation_tab = on_translation_tab();
    // Only an offered and enabled resume button can make the queue rows hold (the queue row itself
    // only while the button is shown), so the queue file is read only then.
    bool queue_of_profile = false;
    if ((facts.resume_shown || in.resume_button.isValid()) && services.video_batch_store) {
        const std::optional<QString> profile = active_video_batch_profile();
        queue_of_profile = profile && (profile->isEmpty() || *profile == facts.active_profile_id);
    }
    in.resume_offered = facts.resume_shown && queue_of_profile;
    if (!queue_of_profile) in.resume_button = QVariant();
    in.queue_finished = finished_queue_holds_choice(facts.finished_queue, facts.active_profile_id, facts.selected_video_ids);
    in.queue_finished_videos = facts.finished_queue.finished;
    in.queue_requested_videos = facts.finished_queue.requested;
    in.queue_unfinished_videos = static_cast<long long>(facts.finished_queue.unfinished_ids.size());
    in.queue_stopped = facts.finished_queue.stopped;
    // The keys and the start button's sight are looked at only for a row that reads them.
    const GuidanceLookups lookups{[this](GuidanceInputs& inputs) { ask(needs.missing_key_facts, inputs); },
                                  [this] { return ask(needs.start_button_out_of_view); }};
    const GuidanceDecision decision = evaluate_guidance(std::move(in), lookups);
    if (decision.step) _set_easy_step(*decision.step);
    _set_easy_next_target(decision.target);
    if (decision.title_template.isEmpty()) {
        ui.guide_title_label->setText(decision.title);
    } else {
        i18n::set_formatted_text(ui.guide_title_label, decision.title_template, decision.title_values);
    }
    if (ui.guide_detail_label && decision.detail_template.isEmpty()) {
        ui.guide_detail_label->setText(decision.detail);
    } else if (ui.guide_detail_label) {
        i18n::set_formatted_text(ui.guide_detail_label, decision.detail_template, decision.detail_values);
    }
}

std::optional<QString> WindowShell::active_video_batch_profile() {
    // The stamp of the queue file: its size and modification time to the nanosecond. A write goes
    // through a new file moved over the old one, so any change of the queue changes the stamp. The
    // answer is also read again every few seconds, so that a file another program held open for a
    // moment is seen once it can be read. Only the profile is kept: the queue itself is not copied.
    constexpr double kRereadSeconds = 5.0;
    std::error_code error;
    const std::filesystem::path path(services.video_batch_store->state_path.toStdU16String());
    const auto size = std::filesystem::file_size(path, error);
    std::string stamp;
    if (!error) {
        const auto modified = std::filesystem::last_write_time(path, error);
        if (!error) stamp = std::to_string(size) + ':' + std::to_string(modified.time_since_epoch().count());
    }
    const double now = services.clock().monotonic();
    if (!error && active_batch_cache_ && active_batch_cache_->stamp == stamp && now - active_batch_cache_->read_at < kRereadSeconds) {
        return active_batch_cache_->profile;
    }
    const Json batch = services.video_batch_store->active();
    std::optional<QString> profile;
    if (batch.is_object() && !batch.empty()) profile = batch.contains("profile_id") ? setting_text_or(batch["profile_id"], {}) : QString();
    if (error) {
        active_batch_cache_.reset();
    } else {
        active_batch_cache_ = ActiveBatchCache{stamp, now, profile};
    }
    return profile;
}

void WindowShell::_set_easy_step(int active_index) {
    if (state._easy_active_step == active_index) return;
    state._easy_active_step = active_index;
    for (int index = 0; index < ui.easy_step_labels.size(); ++index) {
        i18n::QLabel* label = ui.easy_step_labels[index];
        const QString wanted = index < active_index    ? QStringLiteral("StepDone")
                               : index == active_index ? QStringLiteral("StepActive")
                                                       : QStringLiteral("StepIdle");
        if (label->objectName() != wanted) {
            label->setObjectName(wanted);
            repolish(label);
        }
    }
}

void WindowShell::_set_easy_next_target(GuidanceTarget target) {
    if (state._easy_guided_target == target) {
        _sync_easy_footer_target(target);
        return;
    }
    // The previous mark is taken away before the new one is put on, whichever areas hold them.
    ask(needs.mark_guidance_target, GuidanceTarget::None);
    state._easy_guided_target = target;
    if (target != GuidanceTarget::None) ask(needs.mark_guidance_target, target);
    _sync_easy_footer_target(target);
}

void WindowShell::_sync_easy_footer_target(GuidanceTarget target) {
    state._easy_footer_target = target;
    i18n::QPushButton* action = ui.easy_footer_action_button;
    if (!action) return;
    const WorkFacts work = ask(needs.work_facts);
    if (work.run_going()) {
        _refresh_workflow_activity_ui();
        return;
    }
    _set_easy_footer_running_state(false);
    const GuidanceTargetView view = guidance_target_view(target);
    if (view.kind == GuidanceTargetView::Kind::Button && view.enabled) {
        if (view.text.isEmpty()) {
            action->setText(QStringLiteral("Продолжить"));
        } else {
            // The target's text is already in the interface language; its source goes along, so that a
            // language switch shows the footer in the new language too.
            action->::QPushButton::setText(view.text);
            i18n::_remember(action, i18n::KEY_TEXT, view.source_text);
        }
        action->setMinimumWidth(std::max(190, QFontMetrics(action->font()).horizontalAdvance(action->text()) + 48));
        action->setEnabled(true);
        action->show();
        ui.easy_footer_title_label->setText(QStringLiteral("Следующий шаг:"));
        return;
    }
    if (view.kind == GuidanceTargetView::Kind::Table) {
        action->setText(QStringLiteral("Показать список видео"));
        action->setMinimumWidth(std::max(190, QFontMetrics(action->font()).horizontalAdvance(action->text()) + 48));
        action->setEnabled(true);
        action->show();
        ui.easy_footer_title_label->setText(QStringLiteral("Сначала выберите видео в таблице"));
        return;
    }
    action->setEnabled(false);
    action->hide();
    ui.easy_footer_title_label->setText(state.ui_busy || work.scan_loading
                                            ? QStringLiteral("Программа работает — подождите")
                                            : QStringLiteral("Программа подскажет следующий шаг здесь"));
}

GuidanceTargetView WindowShell::guidance_target_view(GuidanceTarget target) const {
    const GuidanceTargetView channel = ask(needs.channel_target_view, target);
    return channel.kind != GuidanceTargetView::Kind::None ? channel : ask(needs.run_target_view, target);
}

void WindowShell::_easy_footer_action_clicked() { ask(needs.press_guidance_target, state._easy_footer_target); }

void WindowShell::_easy_footer_stop_clicked() { ask(needs.stop_run); }

void WindowShell::_open_easy_translation_step() {
    const int count = ask(needs.selected_video_count);
    if (count == 0) {
        i18n::QMessageBox::information(parent_widget(), QStringLiteral("Видео"), QStringLiteral("Сначала выберите одно или несколько видео."));
        return;
    }
    if (count == 1) {
        ask(needs.open_first_chosen_video);
        return;
    }
    show_tab_page(1);
    ask(needs.show_queue_settings, count);
    _refresh_easy_guidance();
}

void WindowShell::_open_advanced_settings() {
    show_tab_page(2);
    ask(needs.show_missing_key_entry);
}

}  // namespace vorlenta
