#include "gui/main_window/shell/guidance.h"

#include <QFontMetrics>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/text_utils.h"
#include "core/runs/video_batch.h"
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
    const QVariantHash detail_values{{QStringLiteral("languages"), listed_names(in.cut_short_languages)}};
    const QString source = QString::fromLatin1(i18n::SOURCE_LANGUAGE);
    return {"4s",
            3,
            target,
            i18n::trf_for(title, title_values, source),
            i18n::trf_for(detail, detail_values, source),
            title,
            title_values,
            detail,
            detail_values};
}

// The rows of a key the chosen routes need and the store lacks, in the order the key button opens
// their dialogs (Gemini, Claude, OpenAI): a missing Claude key is named before the OpenAI wording,
// which would send a Claude user to the wrong provider.
std::optional<GuidanceDecision> missing_key_decision(const GuidanceInputs& in) {
    if (!in.key_missing) return std::nullopt;
    if (in.gemini_key_missing) {
        return GuidanceDecision{"10a", 2, GuidanceTarget::KeySetupButton, QStringLiteral("Шаг 3 — подключите Gemini"),
                                QStringLiteral("Для выбранного режима нужен AI API. Нажмите «Подключить Gemini бесплатно»: программа "
                                               "откроет Google AI Studio в том же Google-профиле и проведёт вас по шагам.")};
    }
    if (in.claude_key_missing) {
        return GuidanceDecision{"10c", 2, GuidanceTarget::KeySetupButton, QStringLiteral("Шаг 3 — подключите Claude API"),
                                QStringLiteral("Для выбранного режима нужен Claude API key (Anthropic). Нажмите кнопку подключения — "
                                               "программа проверит ключ и вернёт вас к запуску.")};
    }
    return GuidanceDecision{"10b", 2, GuidanceTarget::KeySetupButton, QStringLiteral("Шаг 3 — подключите OpenAI"),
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
        return {"4d", 3, GuidanceTarget::ResumeBatchButton, title, i18n::trf_for(detail, values, source), {}, {}, detail, values};
    }
    return {"4d", 3, GuidanceTarget::None, title,
            QStringLiteral("Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. "
                           "Освободите место, затем запустите перевод снова — программа продолжит с оставшихся языков.")};
}

GuidanceDecision unsafe_scan_decision(const GuidanceInputs&) {
    return {"9", 2, GuidanceTarget::None, QStringLiteral("Данные видео требуют проверки"),
            QStringLiteral("Посмотрите сводку и таблицу языков. При необходимости вернитесь во вкладку «Видео» и "
                           "откройте его повторно.")};
}

// The decisions below fill their row's name from the table (kRows), which is where they are chosen.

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
GuidanceDecision sign_in_decision(const GuidanceInputs& in) {
    const bool usable = !in.connect_button_disabled;
    const GuidanceTarget target = usable ? GuidanceTarget::ConnectButton : GuidanceTarget::None;
    if (!in.browser_login_pending) {
        return {{}, 0, target, QStringLiteral("Шаг 1 — подключите YouTube"),
                !usable ? QStringLiteral("Программа готовит подключение к YouTube. Как только кнопка подключения станет доступна, "
                                         "нажмите её: при первом запуске программа сама откроет служебный браузер для входа.")
                : in.connect_button_out_of_view
                    ? QStringLiteral("Нажмите зелёную кнопку внизу окна. При первом запуске программа сама откроет служебный "
                                     "браузер для входа.")
                    : QStringLiteral("Нажмите синюю кнопку. При первом запуске программа сама откроет служебный браузер для "
                                     "входа.")};
    }
    return {{}, 0, target, QStringLiteral("Войдите в Google — дальше программа проверит вход сама"),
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
GuidanceDecision finished_queue_decision(const GuidanceInputs& in) {
    QString title;
    QVariantHash values{{QStringLiteral("videos"), in.queue_requested_videos}};
    QString detail;
    if (in.queue_stopped) {
        // What the stop left is offered for another start; the videos done are not.
        title = QStringLiteral("Очередь остановлена: готово {done} из {videos}, осталось {left}");
        values.insert(QStringLiteral("done"), in.queue_finished_videos);
        values.insert(QStringLiteral("left"), in.queue_unfinished_videos);
        detail = QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы перевести оставшиеся видео, выберите в "
                                "списке только их: уже опубликованные языки не повторятся.");
    } else if (in.queue_unfinished_videos > 0) {
        // The videos that failed or were cut short are counted apart and offered for another start.
        title = QStringLiteral("Очередь завершена: готово {done} из {videos}, с ошибками или прервано — {failed}");
        values.insert(QStringLiteral("done"), std::max(0LL, in.queue_finished_videos - in.queue_unfinished_videos));
        values.insert(QStringLiteral("failed"), in.queue_unfinished_videos);
        detail = QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы запустить снова видео с ошибками или "
                                "прерванные, выберите в списке только их: уже опубликованные языки не повторятся.");
    } else {
        // The queue's videos are done with: the guide does not offer them to start again as if new.
        title = QStringLiteral("Очередь завершена: обработано {done} из {videos}");
        values.insert(QStringLiteral("done"), in.queue_finished_videos);
        detail = QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы перевести другие видео, выберите их в "
                                "списке.");
    }
    return {{},
            1,
            in.videos_loaded ? GuidanceTarget::VideoTable : GuidanceTarget::None,
            i18n::trf_for(title, values, QString::fromLatin1(i18n::SOURCE_LANGUAGE)),
            detail,
            title,
            values};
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
// the next run reads their rows before it publishes anything of them; the start button is named
// while it can be pressed, as the start row names it.
GuidanceDecision unconfirmed_decision(const GuidanceInputs& in) {
    const QString title = QStringLiteral("YouTube Studio ещё не подтвердил публикацию — языков: {n}");
    const QVariantHash title_values{{QStringLiteral("n"), in.unconfirmed_languages.size()}};
    const QString detail =
        !in.start_enabled
            ? QStringLiteral("Не подтверждено: {languages}. Следующий запуск сначала прочитает их строки в YouTube Studio, "
                             "уже опубликованное не повторится. Можно выбрать другое видео или изменить, что переводить.")
        : in.start_button_out_of_view
            ? QStringLiteral("Не подтверждено: {languages}. Нажмите зелёную кнопку запуска внизу окна: запуск сначала "
                             "прочитает их строки в YouTube Studio, уже опубликованное не повторится.")
        : in.start_button_on_tab_in_back
            ? QStringLiteral("Не подтверждено: {languages}. Откройте вкладку «Перевод» и нажмите синюю кнопку запуска: запуск "
                             "сначала прочитает их строки в YouTube Studio, уже опубликованное не повторится.")
            : QStringLiteral("Не подтверждено: {languages}. Нажмите синюю кнопку запуска: запуск сначала прочитает их "
                             "строки в YouTube Studio, уже опубликованное не повторится.");
    const QVariantHash detail_values{{QStringLiteral("languages"), listed_names(in.unconfirmed_languages)}};
    const QString source = QString::fromLatin1(i18n::SOURCE_LANGUAGE);
    return {{},
            in.start_enabled ? 3 : 2,
            in.start_enabled ? GuidanceTarget::StartButton : GuidanceTarget::None,
            i18n::trf_for(title, title_values, source),
            i18n::trf_for(detail, detail_values, source),
            title,
            title_values,
            detail,
            detail_values};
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

// Held only where a key is missing.
GuidanceDecision key_decision(const GuidanceInputs& in) { return *missing_key_decision(in); }

// What is left of a cut-short run is told while its box is open, while the window reconnects or
// reads, and once it is idle; only then does a full disk, a missing key or a table to check come first.
bool cut_short_shown(const GuidanceInputs& in) {
    return in.cut_short != CutShortCause::None && !in.cut_short_languages.isEmpty() &&
           (in.browser_authorized || in.ui_busy || in.scan_loading);
}
bool cut_short_idle(const GuidanceInputs& in) { return cut_short_shown(in) && !in.summary_box_open && !in.ui_busy && !in.scan_loading; }
bool one_current(const GuidanceInputs& in) { return in.selected == 1 && in.current_matches; }

// The guide's rule: the first row whose condition holds decides. A row points at a button only while
// it can be pressed; one out of sight is named as the footer's, which repeats it, and one on a tab in
// the back with the tab to open. No row says the next step is ready while a queue or a language is
// left: those rows come before the start.
struct GuidanceRow {
    const char* row;
    bool (*holds)(const GuidanceInputs&);
    GuidanceDecision (*decide)(const GuidanceInputs&);
};

const GuidanceRow kRows[] = {
    {"1p", [](const GuidanceInputs& in) { return in.automation_running && in.automation_paused; }, paused_decision},
    {"1", [](const GuidanceInputs& in) { return in.automation_running || in.video_batch_running; }, running_decision},
    {"4d", [](const GuidanceInputs& in) { return cut_short_idle(in) && in.disk_full; }, disk_full_decision},
    {"", [](const GuidanceInputs& in) { return cut_short_idle(in) && in.key_missing; }, key_decision},
    {"9", [](const GuidanceInputs& in) { return cut_short_idle(in) && in.video_open && !in.translation_scan_safe; }, unsafe_scan_decision},
    {"4s", cut_short_shown, cut_short_decision},
    {"2", [](const GuidanceInputs& in) { return in.ui_busy || in.scan_loading; }, busy_decision},
    {"3a", [](const GuidanceInputs& in) { return !in.browser_authorized && in.browser_login_pending; }, sign_in_decision},
    {"3b", [](const GuidanceInputs& in) { return !in.browser_authorized; }, sign_in_decision},
    {"4d", [](const GuidanceInputs& in) { return in.disk_full; }, disk_full_decision},
    {"4", [](const GuidanceInputs& in) { return in.resume_offered || in.resume_button.isValid(); }, resume_decision},
    {"4q", [](const GuidanceInputs& in) { return in.queue_finished && in.queue_stopped; }, finished_queue_decision},
    {"4u", [](const GuidanceInputs& in) { return in.queue_finished && in.queue_unfinished_videos > 0; }, finished_queue_decision},
    {"4f", [](const GuidanceInputs& in) { return in.queue_finished; }, finished_queue_decision},
    {"5", [](const GuidanceInputs& in) { return !in.videos_loaded; }, load_videos_decision},
    {"6", [](const GuidanceInputs& in) { return in.selected == 0; }, choose_videos_decision},
    {"7", [](const GuidanceInputs& in) { return in.selected > 1 && !in.on_translation_tab; }, several_chosen_decision},
    {"8", [](const GuidanceInputs& in) { return in.selected == 1 && !in.current_matches; }, one_chosen_decision},
    {"9", [](const GuidanceInputs& in) { return one_current(in) && !in.translation_scan_safe; }, unsafe_scan_decision},
    // The key rows name their own row ("10a", "10b", "10c").
    {"", [](const GuidanceInputs& in) { return in.key_missing; }, key_decision},
    {"4n", [](const GuidanceInputs& in) { return in.video_open && in.selected == 1 && !in.unconfirmed_languages.isEmpty(); },
     unconfirmed_decision},
    {"11", [](const GuidanceInputs& in) { return in.start_enabled; }, start_decision},
    {"12", [](const GuidanceInputs&) { return true; }, nothing_to_do_decision},
};

}  // namespace

GuidanceDecision evaluate_guidance(const GuidanceInputs& in) {
    for (const GuidanceRow& row : kRows) {
        if (!row.holds(in)) continue;
        GuidanceDecision decision = row.decide(in);
        if (row.row[0] != '\0') decision.row = QString::fromLatin1(row.row);
        return decision;
    }
    return nothing_to_do_decision(in);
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
        const Json batch = active_video_batch();
        const QString profile = batch.is_object() && batch.contains("profile_id") ? setting_text_or(batch["profile_id"], {})
                                                                                : QString();
        queue_of_profile = !batch.empty() && (profile.isEmpty() || profile == facts.active_profile_id);
    }
    in.resume_offered = facts.resume_shown && queue_of_profile;
    if (!queue_of_profile) in.resume_button = QVariant();
    in.queue_finished = finished_queue_holds_choice(facts.finished_queue, facts.active_profile_id, facts.selected_video_ids);
    in.queue_finished_videos = facts.finished_queue.finished;
    in.queue_requested_videos = facts.finished_queue.requested;
    in.queue_unfinished_videos = static_cast<long long>(facts.finished_queue.unfinished_ids.size());
    in.queue_stopped = facts.finished_queue.stopped;
    // The key rows come after every other: ask for the keys only when they can be reached.
    const GuidanceDecision before_keys = evaluate_guidance(in);
    GuidanceDecision decision = before_keys;
    if (before_keys.row == QStringLiteral("11") || before_keys.row == QStringLiteral("12") || before_keys.row == QStringLiteral("4s") ||
        before_keys.row == QStringLiteral("4n")) {
        ask(needs.missing_key_facts, in);
        if (in.key_missing) decision = evaluate_guidance(in);
    }
    // The cut-short row names the start button also while it is not yet the target.
    if ((decision.target == GuidanceTarget::StartButton || decision.row == QStringLiteral("4s")) &&
        ask(needs.start_button_out_of_view)) {
        in.start_button_out_of_view = true;
        decision = evaluate_guidance(in);
    }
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

Json WindowShell::active_video_batch() {
    // The stamp of the queue file: its size and modification time to the nanosecond. A write goes
    // through a new file moved over the old one, so any change of the queue changes the stamp. The
    // answer is also read again every few seconds, so that a file another program held open for a
    // moment is seen once it can be read.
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
        return active_batch_cache_->answer;
    }
    Json batch = services.video_batch_store->active();
    if (error) {
        active_batch_cache_.reset();
    } else {
        active_batch_cache_ = ActiveBatchCache{stamp, now, batch};
    }
    return batch;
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
