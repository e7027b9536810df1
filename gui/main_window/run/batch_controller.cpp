/*
 * Takes a list of videos through localization one after another, as a chain of short steps on the
 * GUI thread. A start or resume checks its conditions, puts the queue into the shared run state
 * and schedules the first step; that step opens a video, and the scan of the opened video decides
 * whether to run it, skip it or record a failure. After a run, a second scan completes the video's
 * result before the next one is taken. The queue index names the video under way, and two pending
 * flags tell which scan is awaited. The store is checkpointed before and after a video and at an
 * interruption, so a later start can resume.
 */
#include "gui/main_window/run/batch_controller.h"

#include <QCheckBox>
#include <QSet>
#include <QTableWidget>

#include <algorithm>

#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/runs/batch_results.h"
#include "core/runs/language_selection.h"
#include "core/runs/video_batch.h"
#include "core/settings/settings.h"
#include "core/studio/record_values.h"
#include "gui/main_window/window_services.h"
#include "gui/dialogs/widget_helpers.h"

namespace vorlenta {

namespace {

const QString kQueueTitle = QStringLiteral("Очередь видео");

using widgets::number;

// The start checks that need the user (a missing key, a declined Claude model): they interrupt the queue.
constexpr int KEY_CHECK = 7;
constexpr int CLAUDE_MODEL_CHECK = 8;

using widgets::set_enabled;

// The video's position and the queue's length as the status lines show them: "2/5".
QString place_text(const RunController::State& state, long long place) {
    // `place` counts from 1, so callers pass the queue index plus one: index 1 in a queue of five
    // gives "2/5".
    return number(place) + QLatin1Char('/') + number(static_cast<long long>(state._video_batch_queue.size()));
}

// The queue's first titles as the start question shows them: the titles as the user wrote them,
// only the closing "…ещё N" in the interface language.
QString shown_queue_preview(const std::vector<VideoItem>& videos) {
    QStringList lines;
    const int count = static_cast<int>(videos.size());
    const int shown = std::min(batch::PREVIEW_LIMIT, count);
    for (int i = 0; i < shown; ++i) lines << QString::number(i + 1) + QStringLiteral(". ") + videos[static_cast<std::size_t>(i)].title;
    // With a limit of N and N + 3 videos, N titles are listed and the last line reports 3 more; a
    // queue of exactly N gets no such line.
    if (count > batch::PREVIEW_LIMIT) {
        lines << i18n::trf(QStringLiteral("…ещё {count}"), {{QStringLiteral("count"), count - batch::PREVIEW_LIMIT}});
    }
    return lines.join(QLatin1Char('\n'));
}

// A checkbox that does not exist counts as not ticked, so its side of the work is left out.
bool ticked(const QCheckBox* box) { return box && box->isChecked(); }

// The window is closing on a queue the user did not stop: the queue stays where the close left it.
bool cut_off_by_close(bool application_closing, const RunController::State& state) {
    // Once a stop was requested the close is no reason to hold back, and the steps go on to finish
    // the queue as stopped.
    return application_closing && !state._video_batch_stop_requested;
}

// Whether the queue's results end with the result of the video at `index`.
bool result_recorded(const RunController::State& state, int index) {
    // The index is -1 before the first video is taken, and a cleared queue has no entries, so both
    // cases answer false before the queue is indexed.
    if (index < 0 || index >= static_cast<int>(state._video_batch_queue.size())) return false;
    const Json& results = state._video_batch_results;
    if (!results.is_array() || results.empty()) return false;
    // Looking at the last result is enough because results are appended in queue order, and the
    // video under way can own no other place than the end.
    return field_text(results.back(), "video_id") == state._video_batch_queue[static_cast<std::size_t>(index)].video_id;
}

// The targets of the lists that the rule chooses, each case-folded code once.
long long chosen_count(std::initializer_list<const Json*> lists, const selection::SelectionRule& rule) {
    // The set spans the lists passed in, so a language found both among the pending and the
    // deferred targets, or written as "pt-BR" and "pt-br", adds one to the count. Targets with an
    // empty code are left out.
    QSet<QString> codes;
    for (const Json* list : lists) {
        if (!list->is_array()) continue;
        for (const Json& target : *list) {
            const QString code = field_text(target, "code", FalseText::Empty);
            if (!code.isEmpty() && selection::selected(code, rule)) codes.insert(casefold(code));
        }
    }
    return static_cast<long long>(codes.size());
}

}  // namespace

// ----- Start and resume -----

void BatchController::start_video_batch() {
    // One run at a time: the queue and a run of a single video share the same state fields, so a
    // start during either is ignored without a message.
    if (state_.video_batch_running || state_.automation_running) return;
    const std::vector<VideoItem> videos = ask(needs.selected_videos);
    if (videos.empty()) {
        i18n::QMessageBox::information(services.window_widget(), kQueueTitle,
                                       QStringLiteral("Выберите одно или несколько видео в таблице. Для нескольких строк используйте Ctrl/Shift."));
        return;
    }
    const bool metadata = widgets_.metadata_check && widgets_.metadata_check->isChecked();
    const bool captions = widgets_.captions_check && widgets_.captions_check->isChecked();
    if (!metadata && !captions) {
        i18n::QMessageBox::information(services.window_widget(), kQueueTitle,
                                       QStringLiteral("Поставьте хотя бы одну галочку: «Заголовки и описания» или «Субтитры»."));
        return;
    }
    // The checks that need the user come before anything is stored or changed, so each early
    // return up to the store's start leaves the window idle.
    if (ask(needs.key_missing)) {
        ask(needs.guide_to_key);
        ask(needs.open_provider_setup);
        return;
    }
    if (!ask(needs.confirm_claude_models)) return;

    const selection::PhaseRules rules = ask(needs.phase_language_rules);
    const std::vector<Json> choices = ask(needs.language_choices);
    // A language counts for a side whose box is ticked. A language chosen for captions alone does
    // not allow a start when just the metadata box is ticked, since such a queue would find no
    // work in its videos.
    const bool any_language = std::any_of(choices.begin(), choices.end(), [&](const Json& choice) {
        const QString code = field_text(choice, "code", FalseText::Empty);
        return (metadata && selection::selected(code, rules.metadata)) ||
               (captions && selection::selected(code, rules.subtitles));
    });
    if (!any_language) {
        i18n::QMessageBox::information(services.window_widget(), QStringLiteral("Выбор языков перевода"),
                                       QStringLiteral("Не выбран ни один язык. Откройте «Выбрать языки…»."));
        return;
    }

    // The titles go in as placeholder values and not as part of the template, so the translated
    // question text stays the same whatever the videos are called.
    const QVariantHash question_values{{QStringLiteral("count"), number(static_cast<long long>(videos.size()))},
                                       {QStringLiteral("queue"), shown_queue_preview(videos)}};
    if (i18n::QMessageBox::_formatted_box(
            services.window_widget(), ::QMessageBox::Question, QStringLiteral("Запустить очередь видео"),
            QStringLiteral("Выбрано видео: {count}.\n\n{queue}\n\nВидео будут обработаны строго в показанном выше порядке. "
                           "После завершения одного ролика программа сама перейдёт к следующему. В конце будет общий "
                           "отчёт. Продолжить?"),
            question_values, ::QMessageBox::Yes | ::QMessageBox::No) != ::QMessageBox::Yes) {
        return;
    }

    // A store that cannot write ends the start here, before anything of the queue is set.
    services.video_batch_store->start(batch::video_records(videos), ask(needs.workspace_profile_id),
                                    ask(needs.profile_settings_snapshot));
    // A fresh queue starts with no results at position 0. The store already holds its record here,
    // so the first checkpoint has a queue to update.
    _begin_video_batch(videos, Json::array(), 0, false);
}

void BatchController::resume_video_batch() {
    if (state_.video_batch_running || state_.automation_running) return;
    const Json stored = services.video_batch_store->active();
    if (stored.empty()) {
        ask(needs.show_stored_queue_offer);
        return;
    }
    const QString profile_id = field_text(stored, "profile_id", FalseText::Empty);
    // A stored queue without a profile id passes this check; a queue that names another profile is
    // refused and its record is left as it was.
    if (!profile_id.isEmpty() && profile_id != ask(needs.workspace_profile_id)) {
        i18n::QMessageBox::warning(services.window_widget(), kQueueTitle,
                                   QStringLiteral("Эта незавершённая очередь принадлежит другому профилю канала. Сначала переключитесь на него."));
        return;
    }
    const Json& stored_videos = field(stored, "videos");
    const long long stored_count = stored_videos.is_array() ? static_cast<long long>(stored_videos.size()) : 0;
    // An empty optional means that no position could be read from the record, which is reported as
    // damage and not taken as position 0.
    const std::optional<long long> start = batch::resume_start_position(stored);
    const QString damaged = QStringLiteral("Сохранённую очередь не удалось восстановить: список видео пуст или повреждён.");
    if (!start) {
        i18n::QMessageBox::warning(services.window_widget(), kQueueTitle, damaged);
        return;
    }
    const Json stored_results = batch::record_results(field(stored, "results"));
    // A position at or past the end means nothing is left to do: with five stored videos, position
    // 5 lands here. The record is written again with its last flag false, as after the last video
    // of a normal queue, and the offer is refreshed instead of starting an empty run.
    if (*start >= stored_count) {
        services.video_batch_store->checkpoint(stored_count, field(stored, "results").is_array() ? field(stored, "results") : Json::array(),
                                             false);
        ask(needs.show_stored_queue_offer);
        return;
    }
    const std::vector<VideoItem> queue = batch::rebuild_queue(stored_videos, ask(needs.loaded_videos));
    // The stored position counts the entries the rebuild dropped; the resume counts only those kept.
    const long long resume_at = batch::rebuilt_position(stored_videos, *start);
    // Entries can be dropped by the rebuild, so the range is tested again on the rebuilt list. If
    // five videos were stored at position 3 and one of the first three was dropped, the resume
    // position is 2 in a queue of four.
    if (queue.empty() || resume_at >= static_cast<long long>(queue.size())) {
        i18n::QMessageBox::warning(services.window_widget(), kQueueTitle, damaged);
        return;
    }
    // The position counts from 0 and the question from 1, so position 2 is shown as video 3.
    const QString question = i18n::trf(QStringLiteral("Найдена незавершённая очередь. Продолжить с видео {video} из {videos}?"),
                                       {{QStringLiteral("video"), resume_at + 1},
                                        {QStringLiteral("videos"), static_cast<long long>(queue.size())}});
    if (i18n::QMessageBox::question(services.window_widget(), QStringLiteral("Продолжить очередь видео"), question) != ::QMessageBox::Yes) return;
    _begin_video_batch(queue, field(stored, "results"), resume_at, true);
    const Json& interrupted = field(stored, "interrupted");
    // This must come after `_begin_video_batch`, which clears the closed video's id. The first
    // video is taken later by a timer, so the id is in place before a result is checkpointed and
    // can be marked. Other causes, such as a full disk, leave the id empty.
    if (field_text(interrupted, "cause") == QLatin1String(CLOSE_CAUSE)) {
        state_._video_batch_closed_video_id = field_text(interrupted, "video_id", FalseText::Empty);
    }
}

void BatchController::_begin_video_batch(const std::vector<VideoItem>& videos, const Json& results, long long start_index,
                                         bool resumed) {
    // Set before anything else, because the timer steps, the scan handler and the stop request
    // return at once while it is false.
    state_.video_batch_running = true;
    state_._last_finished_queue = {};
    // What an earlier run of one video left is no longer the guide's: the queue's end is.
    state_._cut_short_run.reset();
    if (widgets_.video_queue_group) widgets_.video_queue_group->hide();
    state_._video_batch_queue = videos;

    // A resumed queue keeps the language choice saved when it was first started, even if the
    // settings have changed since. A new queue, or a stored one whose snapshot is missing or
    // empty, takes the current settings.
    Json snapshot = Json::object();
    if (resumed) {
        const Json stored = services.video_batch_store->active();
        if (!stored.empty()) snapshot = field(stored, "settings_snapshot");
    }
    Json rule_value = nullptr;
    Json phase_value = nullptr;
    if (snapshot.is_object() && !snapshot.empty()) {
        rule_value = field(snapshot, selection::SETTING_SELECTION);
        phase_value = field(snapshot, selection::SETTING_SELECTION_BY_PHASE);
    } else {
        rule_value = services.settings->get(QString::fromLatin1(selection::SETTING_SELECTION));
        phase_value = services.settings->get(QString::fromLatin1(selection::SETTING_SELECTION_BY_PHASE));
    }
    // The general rule is normalized first because the rules by phase are normalized against it.
    // Both are kept in the state for the length of the queue, and `release_controls_after_batch`
    // drops them.
    const Json rule = selection::normalize_rule(rule_value).to_json();
    state_._video_batch_language_selection = rule;
    state_._video_batch_phase_language_selection = selection::normalize_phase_rules(phase_value, rule).to_json();

    const long long length = static_cast<long long>(videos.size());
    // The index is set one before the first video, since `_start_next_batch_video` adds one. Start
    // 0 gives -1 and start 2 gives 1; in a queue of five a start of 9 is cut to 5 and gives 4, so
    // the next step finds no video left and finishes.
    state_._video_batch_index = static_cast<int>(std::max(-1LL, std::min(start_index, length) - 1));
    state_._video_batch_results = batch::record_results(results);
    // The flags and the end cause of an earlier queue are reset here; a pending flag left set
    // would make the first scan be taken for the wrong stage.
    state_._video_batch_initial_scan_pending = false;
    state_._video_batch_final_scan_pending = false;
    state_._video_batch_stop_requested = false;
    state_._video_batch_closed_video_id.clear();
    state_._video_batch_ended_by.clear();
    state_._video_batch_started_at = services.clock().monotonic();
    state_._workflow_paused_seconds = 0.0;
    state_._workflow_paused_at.reset();

    if (widgets_.video_batch_progress) {
        const long long shown = std::min(start_index, length);
        widgets_.video_batch_progress->setVisible(true);
        // The upper bound is at least 1 because Qt shows a progress bar with the range 0 to 0 as a
        // busy indicator.
        widgets_.video_batch_progress->setRange(0, static_cast<int>(std::max(1LL, length)));
        widgets_.video_batch_progress->setValue(static_cast<int>(shown));
        widgets_.video_batch_progress->setFormat(i18n::trf(QStringLiteral("Очередь видео: {done} / {videos}"),
                                                     {{QStringLiteral("done"), shown}, {QStringLiteral("videos"), length}}));
    }
    if (widgets_.video_batch_status_label) {
        widgets_.video_batch_status_label->setText(resumed ? QStringLiteral("Возобновляю сохранённую очередь…")
                                                     : QStringLiteral("Очередь видео запущена. Действий от пользователя не требуется."));
    }
    // The boxes are read again for each video, when its scan is judged and when its remaining work
    // is counted. Locking them keeps the whole queue on one choice; `release_controls_after_batch`
    // unlocks them.
    for (QWidget* widget : std::initializer_list<QWidget*>{widgets_.metadata_check, widgets_.captions_check}) set_enabled(widget, false);
    emit video_batch_started();
    services.log(QStringLiteral("VIDEO BATCH START | total=") + number(length) + QStringLiteral(" | start_index=") +
               number(start_index) + QStringLiteral(" | resumed=") + (resumed ? QStringLiteral("True") : QStringLiteral("False")));
    services.after(FIRST_VIDEO_DELAY_MS, [this] { _start_next_batch_video(); });
}

// ----- Progression -----

void BatchController::start_next_later() {
    // Going through a timer lets the current handler return first, so a long row of skipped videos
    // does not nest calls inside one another.
    services.after(NEXT_VIDEO_DELAY_MS, [this] { _start_next_batch_video(); });
}

void BatchController::_start_next_batch_video() {
    // The queue can end or the window can begin to close while the timer waits, so both are tested
    // again here. On a close nothing is written, which leaves the checkpoint made by
    // `_window_closing` in force.
    if (!state_.video_batch_running || cut_off_by_close(ask(needs.application_closing), state_)) return;
    // Tested before the end of the queue, so a stop requested during the last video is still
    // reported as a stop.
    if (state_._video_batch_stop_requested) {
        _finish_video_batch(true);
        return;
    }
    const long long length = static_cast<long long>(state_._video_batch_queue.size());
    const long long next = static_cast<long long>(state_._video_batch_index) + 1;
    if (next >= length) {
        _finish_video_batch(false);
        return;
    }
    // From here until the next step the index names the video under way. The checkpoints, the
    // close and the check for a recorded result rely on it, so it moves before the video is
    // opened.
    state_._video_batch_index = static_cast<int>(next);
    const VideoItem video = state_._video_batch_queue[static_cast<std::size_t>(next)];
    // The next scan of this video is its first one; `_handle_video_batch_scan_ready` uses these
    // two flags to choose its branch.
    state_._video_batch_initial_scan_pending = true;
    state_._video_batch_final_scan_pending = false;
    if (widgets_.video_batch_progress) {
        widgets_.video_batch_progress->setValue(static_cast<int>(next));
        widgets_.video_batch_progress->setFormat(i18n::trf(QStringLiteral("Очередь видео: {done} / {videos} — загружаю видео {video}"),
                                                     {{QStringLiteral("done"), next},
                                                      {QStringLiteral("videos"), length},
                                                      {QStringLiteral("video"), next + 1}}));
    }
    if (widgets_.video_batch_status_label) {
        i18n::set_formatted_text(widgets_.video_batch_status_label, QStringLiteral("Видео {place}: {title} — загружаю данные Studio…"),
                                 {{QStringLiteral("place"), place_text(state_, next + 1)}, {QStringLiteral("title"), video.title}});
    }
    try {
        // The position saved is that of the video about to be done, not the one after it: at index
        // 2 the store gets 2, so a crash during the run resumes at the same video. A failed write
        // is logged and the queue goes on, at the cost of an older resume point.
        services.video_batch_store->checkpoint(next, state_._video_batch_results, true);
    } catch (...) {
        VLOG_EXCEPTION(area_logger("ui"), LogLevel::Error, exception_text(std::current_exception()),
                       "VIDEO BATCH CHECKPOINT BEFORE VIDEO FAILED");
    }
    services.log(QStringLiteral("VIDEO BATCH VIDEO START | {place} | video_id={video_id} | title={title}"),
               {{QStringLiteral("place"), place_text(state_, next + 1)},
                {QStringLiteral("video_id"), video.video_id},
                {QStringLiteral("title"), video.title}});
    // The step ends here; the queue moves on when the scan of the opened video arrives in
    // `_handle_video_batch_scan_ready`.
    ask(needs.open_batch_video, video);
}

void BatchController::_handle_video_batch_scan_ready(const QString& video_id) {
    // A scan that arrives late for a video no longer open is dropped, so it cannot use up the
    // pending flag of the current one.
    if (!state_.video_batch_running || video_id != ask(needs.opened_video).id || cut_off_by_close(ask(needs.application_closing), state_)) return;
    if (state_._video_batch_stop_requested) {
        _finish_video_batch(true);
        return;
    }
    // `_finish_run_inside_batch` sets this flag after it has added the run's result. It is cleared
    // before the work, so a second report of the same scan matches neither branch and cannot
    // advance the queue twice.
    if (state_._video_batch_final_scan_pending) {
        state_._video_batch_final_scan_pending = false;
        // What is left counts only the sides and languages the queue was asked to do.
        const selection::PhaseRules rules = ask(needs.phase_language_rules);
        const OpenedVideoScan scan = ask(needs.opened_video_scan);
        // Deferred metadata targets count as remaining too, since they are still unpublished,
        // while an unticked side counts as zero whatever the scan found.
        const long long remaining_metadata =
            ticked(widgets_.metadata_check)
                ? chosen_count({&scan.pending_metadata_targets, &scan.pending_metadata_deferred_targets}, rules.metadata)
                : 0;
        const long long remaining_captions =
            ticked(widgets_.captions_check) ? chosen_count({&scan.pending_caption_targets}, rules.subtitles) : 0;
        // The result of this video is already in the list, so this step completes it with what the
        // scan still found open; the checkpoint after it then stores the completed form.
        batch::complete_with_final_scan(state_._video_batch_results, video_id, remaining_metadata, remaining_captions,
                                        scan.safe, ask(needs.opened_video).source_language);
        _checkpoint_video_batch_after_video();
        start_next_later();
        return;
    }
    // With neither flag set the scan belongs to no waiting step of the queue, such as a rescan
    // during a run, and must not start the video again.
    if (!state_._video_batch_initial_scan_pending) return;
    state_._video_batch_initial_scan_pending = false;
    const OpenedVideoScan scan = ask(needs.opened_video_scan);
    // A scan whose language table did not pass its check gives no basis for choosing targets, so
    // the video gets a failure result and the queue moves on.
    if (!scan.safe) {
        _append_batch_scan_failure(QStringLiteral("Таблица/каталог языков не прошли безопасную сверку; видео пропущено."));
        start_next_later();
        return;
    }
    const bool metadata = widgets_.metadata_check && widgets_.metadata_check->isChecked();
    const OpenedVideo opened = ask(needs.opened_video);
    // A blank title stops the video when at least one chosen language still awaits metadata,
    // because there is no source text to translate. If captions alone are ticked, or no pending
    // metadata language is chosen, the video goes on.
    if (metadata && strip(opened.title).isEmpty()) {
        const selection::SelectionRule rule = ask(needs.phase_language_rules).metadata;
        bool selected = false;
        for (const Json* list : {&scan.pending_metadata_targets, &scan.pending_metadata_deferred_targets}) {
            if (!list->is_array()) continue;
            for (const Json& target : *list) selected = selected || selection::selected(field_text(target, "code", FalseText::Empty), rule);
        }
        if (selected) {
            _append_batch_scan_failure(QStringLiteral("Не удалось прочитать исходный заголовок; метаданные нельзя переводить безопасно."));
            start_next_later();
            return;
        }
    }
    // An empty plan still adds a result, so the video appears in the report and the count of
    // results keeps up with the queue, but no run is started.
    if (ask(needs.workflow_plan).empty()) {
        state_._video_batch_results.push_back(
            batch::nothing_to_do_result(opened.id, opened.title,
                                        _held_languages(ticked(widgets_.metadata_check), ticked(widgets_.captions_check))));
        services.log(QStringLiteral("VIDEO BATCH VIDEO SKIP | video_id={video_id} | reason=nothing_to_do"),
                   {{QStringLiteral("video_id"), video_id}});
        _checkpoint_video_batch_after_video();
        start_next_later();
        return;
    }
    if (widgets_.video_batch_status_label) {
        i18n::set_formatted_text(widgets_.video_batch_status_label,
                                 QStringLiteral("Видео {place}: {title} — запускаю локализацию…"),
                                 {{QStringLiteral("place"), place_text(state_, state_._video_batch_index + 1)},
                                  {QStringLiteral("title"), opened.title}});
    }
    _show_queue_place();
    run_current_video();
}

void BatchController::run_current_video() {
    // The start is tried first and the flags are read after it, because the attempt itself can
    // change them. When the run began, or the queue ended meanwhile, there is no refusal to
    // handle.
    if (start_selected_automation(false) || state_.automation_running || !state_.video_batch_running) return;
    const StartRefusal refusal = _last_start_refusal();
    // A refusal with a text that concerns this video alone becomes its failure result. A missing
    // key or a declined model would meet the following videos as well, so it interrupts the queue,
    // as does a refusal without a text, which would leave the report nothing to say.
    if (refusal.check != KEY_CHECK && refusal.check != CLAUDE_MODEL_CHECK && !refusal.text.isEmpty()) {
        _append_batch_scan_failure(refusal.text);
        start_next_later();
        return;
    }
    services.log(QStringLiteral("VIDEO BATCH INTERRUPTED | video_id={video_id} | check={check}"),
               {{QStringLiteral("video_id"), ask(needs.opened_video).id}, {QStringLiteral("check"), QString::number(refusal.check)}},
               LogLevel::Warning);
    // This path adds no result and schedules no next video, so the stored position stays at this
    // video from the checkpoint made before it was opened.
    end_running_operation(state_._workflow_activity_note);
}

// The result goes under the video that is open now and is checkpointed at once; callers just have
// to schedule the next step.
void BatchController::_append_batch_scan_failure(const QString& message) {
    const OpenedVideo opened = ask(needs.opened_video);
    state_._video_batch_results.push_back(batch::scan_failure_result(opened.id, opened.title, message));
    services.log(QStringLiteral("VIDEO BATCH VIDEO SKIPPED | video_id={video_id} | {message}"),
               {{QStringLiteral("video_id"), opened.id}, {QStringLiteral("message"), message}}, LogLevel::Warning);
    _checkpoint_video_batch_after_video();
}

// Call it once the video's result is in the list and while the index still points at that video,
// because the number of finished videos is derived from the index.
void BatchController::_checkpoint_video_batch_after_video() {
    // The video the close had cut off, done again after the restart: its result tells why.
    if (!state_._video_batch_closed_video_id.isEmpty() && result_recorded(state_, state_._video_batch_index) &&
        field_text(state_._video_batch_results.back(), "video_id") == state_._video_batch_closed_video_id) {
        // The id is cleared after the mark, so one result at most carries it. The three tests
        // together make sure that the last result belongs both to the video under way and to the
        // one the close interrupted.
        state_._video_batch_results.back()["resumed_after_close"] = true;
        state_._video_batch_closed_video_id.clear();
    }
    const long long length = static_cast<long long>(state_._video_batch_queue.size());
    // At index 2 of five, three videos are done and the next start would take position 3. The
    // bound keeps the number within the bar's range.
    const long long done = std::min(static_cast<long long>(state_._video_batch_index) + 1, length);
    if (widgets_.video_batch_progress) {
        widgets_.video_batch_progress->setValue(static_cast<int>(done));
        widgets_.video_batch_progress->setFormat(i18n::trf(QStringLiteral("Очередь видео: {done} / {videos}"),
                                                            {{QStringLiteral("done"), done}, {QStringLiteral("videos"), length}}));
    }
    try {
        // The last flag tells whether the queue is still to be continued: it is true after video 3
        // of 5, and false after video 5 or once a stop was requested.
        services.video_batch_store->checkpoint(done, state_._video_batch_results, done < length && !state_._video_batch_stop_requested);
    } catch (...) {
        VLOG_EXCEPTION(area_logger("ui"), LogLevel::Error, exception_text(std::current_exception()),
                       "VIDEO BATCH CHECKPOINT AFTER VIDEO FAILED");
    }
}

// Unlike the checkpoint after a video, this one points at the video itself: index 2 is stored as
// 2, so the next start does that video again.
void BatchController::checkpoint_video_batch_at_cut_short(const char* cause) {
    const int index = state_._video_batch_index;
    const long long length = static_cast<long long>(state_._video_batch_queue.size());
    const long long resume_at = std::clamp<long long>(index, 0, length);
    const QString video_id = index >= 0 && index < length ? state_._video_batch_queue[static_cast<std::size_t>(index)].video_id
                                                          : QString();
    // The result is removed from a copy. The state keeps it for the report that follows, while the
    // stored queue goes without it, or the repeated video would have two results after the resume.
    Json before = state_._video_batch_results;
    if (result_recorded(state_, index)) before.erase(before.end() - 1);
    try {
        services.video_batch_store->checkpoint(resume_at, before, true, Json{{"cause", cause}, {"video_id", to_utf8(video_id)}});
    } catch (...) {
        // The state saved before the video already points at it.
        VLOG_EXCEPTION(area_logger("ui"), LogLevel::Warning, exception_text(std::current_exception()),
                       "VIDEO BATCH CHECKPOINT AT CUT-SHORT VIDEO FAILED | cause=%s", cause);
    }
    services.log(QStringLiteral("VIDEO BATCH INTERRUPTED | cause={cause} | video_id={video_id} | next_index={next}"),
                 {{QStringLiteral("cause"), QString::fromLatin1(cause)},
                  {QStringLiteral("video_id"), video_id},
                  {QStringLiteral("next"), number(resume_at)}},
                 LogLevel::Warning);
}

void BatchController::_window_closing() {
    // A stop already requested is the user's own end of the queue, so the record is not marked as
    // cut off by the close.
    if (!state_.video_batch_running || state_._video_batch_stop_requested) return;
    const int index = state_._video_batch_index;
    const long long length = static_cast<long long>(state_._video_batch_queue.size());
    // The video under way is resumed from: what it published is found in Studio again and counts as
    // done; a video whose result is already recorded is not done again.
    const long long resume_at = result_recorded(state_, index) ? index + 1 : std::max(0, index);
    const QString video_id = index >= 0 && index < length ? state_._video_batch_queue[static_cast<std::size_t>(index)].video_id
                                                          : QString();
    try {
        // The results are stored whole, since a recorded one lies before the resume position. If
        // the last video was already recorded, the position equals the length and the flag is
        // false, so nothing is left to resume.
        services.video_batch_store->checkpoint(resume_at, state_._video_batch_results, resume_at < length,
                                             Json{{"cause", CLOSE_CAUSE}, {"video_id", to_utf8(video_id)}});
    } catch (...) {
        VLOG_EXCEPTION(area_logger("ui"), LogLevel::Error, exception_text(std::current_exception()),
                       "VIDEO BATCH CHECKPOINT AT WINDOW CLOSE FAILED");
    }
    services.log(QStringLiteral("VIDEO BATCH INTERRUPTED BY WINDOW CLOSE | video_id={video_id} | next_index={next}"),
               {{QStringLiteral("video_id"), video_id}, {QStringLiteral("next"), number(resume_at)}}, LogLevel::Warning);
}

void BatchController::stop_video_batch() {
    if (!state_.video_batch_running) return;
    // Set before the run is told to stop, so the code that handles the run's end finds the request
    // and finishes the queue instead of taking the next video.
    state_._video_batch_stop_requested = true;
    if (widgets_.video_batch_status_label) {
        widgets_.video_batch_status_label->setText(QStringLiteral("Останавливаю очередь после текущего безопасного шага…"));
    }
    // A running video has to end first, and `_finish_run_inside_batch` then schedules the queue's
    // end. Without a run, the next timer step or the awaited scan sees the request and finishes;
    // the button is disabled until then, as a second press would add nothing.
    if (state_.automation_running) {
        stop_automation();
    } else {
        set_enabled(widgets_.stop_video_batch_button, false);
    }
    services.log(QStringLiteral("VIDEO BATCH STOP REQUESTED"));
}

}  // namespace vorlenta
