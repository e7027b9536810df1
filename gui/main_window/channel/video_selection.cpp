// The ordered selection of videos: the queue order kept from the table's selection changes, the
// selected videos every consumer reads, the selection counter and hint, the hidden index box, the
// queue preview with its reordering, and the batch controls with the resume button.

#include "gui/main_window/channel/video_selection.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "core/runs/video_batch.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/setting_values.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

// A selection can hold several ranges that touch the same row, for example one per column, hence
// the set. Ranges covering rows 4-5, 1-2 and 5-6 give 4, 5, 1, 2, 6: the order of the ranges is
// kept, not sorted.
std::vector<int> rows_from(const QItemSelection& selection) {
    std::vector<int> rows;
    QSet<int> seen;
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (!seen.contains(row)) {
                seen.insert(row);
                rows.push_back(row);
            }
        }
    }
    return rows;
}

// Only the form for several videos contains {n}; the caller passes the value in every case, and
// the texts for 0 and 1 have no place for it.
QString video_selection_hint_template(int count) {
    if (count == 0) {
        return QStringLiteral("👇 Выберите видео в таблице ниже. Один клик — одно видео; Ctrl + клик — несколько "
                              "отдельных; Shift + клик — диапазон.");
    }
    if (count == 1) {
        return QStringLiteral("✓ Выбрано 1 видео. Можно нажать «Далее» или добавить ещё: Ctrl + клик — отдельные "
                              "видео, Shift + клик — диапазон.");
    }
    return QStringLiteral("✓ Выбрано видео: {n}. Они пойдут в очередь в сохранённом порядке; при необходимости порядок можно "
                          "изменить ниже.");
}

QVariantHash resume_batch_button_values(const Json& batch) {
    const int total = batch.contains("videos") && batch["videos"].is_array() ? static_cast<int>(batch["videos"].size()) : 0;
    const int next = batch.contains("next_index") ? std::max(0, setting_int_or(batch["next_index"], 0)) : 0;
    // The stored index counts from 0 and the shown place from 1. With 5 videos, next_index 2 gives
    // 3 of 5, and next_index 5 is held at 5 of 5; with no videos both values are 0.
    return {{QStringLiteral("video"), std::min(next + 1, total)}, {QStringLiteral("videos"), total}};
}

bool batch_matches_profile(const Json& batch, const QString& profile_id) {
    // The empty object that stands for a failed read ends here, so it never leads to an offer to
    // resume.
    if (!batch.is_object() || batch.empty()) return false;
    const QString owner = batch.contains("profile_id") ? setting_text_or(batch["profile_id"], {}) : QString();
    return owner.isEmpty() || owner == profile_id;
}

// ----- Selection order -----

void SessionController::_video_selection_model_changed(const QItemSelection& selected, const QItemSelection& deselected) {
    // Qt reports only what changed, and that is what gives the queue its click order. A click on B
    // after A brings deselected {A} and selected {B}, so the order becomes [B]; Ctrl + click on D
    // and then on C makes it [B, D, C], whatever their places in the table. Without loaded videos
    // the rows mean nothing, so the order is emptied.
    if (state_.videos.empty()) {
        state_._video_selection_order.clear();
        _video_selection_changed();
        return;
    }
    const int count = static_cast<int>(state_.videos.size());
    for (const int row : rows_from(deselected)) {
        if (row < 0 || row >= count) continue;
        state_._video_selection_order.removeAll(state_.videos[static_cast<std::size_t>(row)].video_id);
    }
    // Built after the removals, otherwise an ID just taken out would still count as ordered. It
    // replaces a search through the whole list for each added row, which matters when hundreds are
    // selected at once.
    QSet<QString> ordered(state_._video_selection_order.begin(), state_._video_selection_order.end());
    for (const int row : rows_from(selected)) {
        if (row < 0 || row >= count) continue;
        const QString& id = state_.videos[static_cast<std::size_t>(row)].video_id;
        // An ID already in the queue keeps its place, which also preserves an order arranged by
        // hand.
        if (ordered.contains(id)) continue;
        ordered.insert(id);
        state_._video_selection_order << id;
    }
    _video_selection_changed();
}

void SessionController::sync_spin_to_selection() {
    i18n::QTableWidget* table = widgets_.video_table;
    i18n::QSpinBox* spin = widgets_.index_spin;
    if (!table || !spin) return;
    const int row = table->currentRow();
    if (row < 0 || spin->value() == row + 1) return;
    // The box's valueChanged is connected to select_by_index, which calls selectRow. Without the
    // blocker, following a multiple selection could reduce it to the current row.
    const QSignalBlocker blocker(spin);
    spin->setValue(row + 1);
}

void SessionController::select_by_index(int number) {
    i18n::QTableWidget* table = widgets_.video_table;
    if (!table) return;
    // Numbers count from 1 and rows from 0: 3 selects row 2, while 0 and negative numbers fall to
    // row 0. A number past the end changes nothing, and in an empty table even row 0 is past the
    // end.
    const int row = std::max(0, number - 1);
    if (row >= table->rowCount()) return;
    table->selectRow(row);
    if (QTableWidgetItem* item = table->item(row, 0)) table->scrollToItem(item);
}

// Brings the stored order in line with what the table really has selected, then refreshes
// everything that depends on it. Code that changes the selection or the order with signals blocked
// must call this itself. It may run twice for one action, since the result is the same when
// nothing changed in between.
void SessionController::_video_selection_changed() {
    sync_spin_to_selection();
    const int loaded = static_cast<int>(state_.videos.size());
    if (widgets_.video_table) {
        // The table selects whole rows, so every range of its selection covers whole rows.
        QSet<QString> selected_ids;
        for (const QItemSelectionRange& range : widgets_.video_table->selectionModel()->selection()) {
            // Ranges are clipped to the loaded videos, as the table may have more rows than the
            // list. With nothing loaded the upper bound is -1 and the loop does not run.
            for (int row = std::max(0, range.top()); row <= std::min(range.bottom(), loaded - 1); ++row) {
                selected_ids.insert(state_.videos[static_cast<std::size_t>(row)].video_id);
            }
        }
        // First the IDs still selected, in their old order, then selected ones the order lacks, in
        // list order. With the order [C, A, X] and A, B, C selected, the first pass keeps [C, A]
        // and the second appends B.
        QStringList order;
        QSet<QString> in_order;
        for (const QString& id : std::as_const(state_._video_selection_order)) {
            if (selected_ids.contains(id) && !in_order.contains(id)) {
                in_order.insert(id);
                order << id;
            }
        }
        // The sizes differ only when a selected ID is missing from the order, so the usual case
        // skips the pass over the whole list.
        if (in_order.size() < selected_ids.size()) {
            for (const VideoItem& video : state_.videos) {
                if (selected_ids.contains(video.video_id) && !in_order.contains(video.video_id)) {
                    in_order.insert(video.video_id);
                    order << video.video_id;
                }
            }
        }
        state_._video_selection_order = order;
    }
    const int count = static_cast<int>(state_._video_selection_order.size());
    run_need(needs.show_chosen_video_count, count);
    // Uses the resume offer from the previous refresh. _refresh_video_batch_buttons below reads
    // the store again and ends with another hint refresh, so a changed offer still reaches the
    // label.
    _refresh_selection_hint();
    if (widgets_.open_video_button) {
        // Opening works on one video, so several chosen ones disable the button just as none does.
        widgets_.open_video_button->setEnabled(count == 1 && !video_batch_running() && !automation_running());
    }
    run_need(needs.language_table_follows_video_count, count);
    _refresh_video_queue_preview();
    _refresh_video_batch_buttons();
    emit batch_selection_changed();
    run_need(needs.translation_actions_follow_choice);
}

// Copies of the chosen videos in queue order, not table order. IDs that are no longer in the
// loaded list are skipped, so the result can be shorter than `_video_selection_order`. Without a
// table it is empty even if an order is stored.
std::vector<VideoItem> SessionController::_selected_videos_for_batch() const {
    if (!widgets_.video_table) return {};
    // Maps each ID to its position, so the lookup does not search the list once per chosen video.
    // If an ID occurs twice, the later position replaces the earlier one.
    QHash<QString, std::size_t> by_id;
    by_id.reserve(static_cast<qsizetype>(state_.videos.size()));
    for (std::size_t at = 0; at < state_.videos.size(); ++at) by_id.insert(state_.videos[at].video_id, at);
    std::vector<VideoItem> out;
    out.reserve(static_cast<std::size_t>(state_._video_selection_order.size()));
    for (const QString& id : state_._video_selection_order) {
        const auto it = by_id.constFind(id);
        if (it != by_id.constEnd()) out.push_back(state_.videos[it.value()]);
    }
    return out;
}

// ----- Queue preview -----

void SessionController::_refresh_video_queue_preview(std::optional<int> select_index) {
    run_need(needs.show_video_queue, _selected_videos_for_batch(), select_index);
}

// Swaps the entry with the one `direction` places away, so -1 and 1 move it by a step. In [A, B,
// C] entry 2 with -1 gives [A, C, B], and the preview then selects entry 1. The preview's entry
// number is used as an index into the stored order, so both must list the same videos. The table's
// selection stays as it is: later refreshes keep the order of IDs that remain selected.
void SessionController::_move_video_queue_item(int direction) {
    if (video_batch_running() || state_._video_selection_order.isEmpty()) return;
    const std::optional<int> entry = ask(needs.current_queue_entry);
    if (!entry) return;
    const int row = *entry;
    const int target = row + direction;
    if (row < 0 || target < 0 || target >= state_._video_selection_order.size()) return;
    state_._video_selection_order.swapItemsAt(row, target);
    _refresh_video_queue_preview(target);
    _refresh_video_batch_buttons();
}

void SessionController::_remove_video_from_queue() {
    if (video_batch_running()) return;
    const std::optional<int> entry = ask(needs.current_queue_entry);
    if (!entry) return;
    const int row = *entry;
    if (row < 0 || row >= state_._video_selection_order.size()) return;
    const QString id = state_._video_selection_order.takeAt(row);
    const auto video = std::find_if(state_.videos.begin(), state_.videos.end(),
                                    [&id](const VideoItem& item) { return item.video_id == id; });
    if (video != state_.videos.end() && widgets_.video_table) {
        const int video_row = static_cast<int>(video - state_.videos.begin());
        // The row must be deselected as well: _video_selection_changed adds every selected ID
        // missing from the order, so the removed video would come back at the end of the queue.
        widgets_.video_table->selectionModel()->select(widgets_.video_table->model()->index(video_row, 0),
                                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    // The deselection may already have led here through the table's signal. This call covers the
    // case where no row was deselected, because the video is not loaded or was not selected.
    _video_selection_changed();
    // The refresh before this one named no entry to select. The entry that moved up into the gap
    // is chosen, or the new last one: removing entry 2 of three selects 1, and removing the only
    // entry passes -1.
    _refresh_video_queue_preview(std::min(row, static_cast<int>(state_._video_selection_order.size()) - 1));
}

// ----- Batch controls and the resume button -----

void SessionController::_select_all_videos_for_batch() {
    i18n::QTableWidget* table = widgets_.video_table;
    if (video_batch_running() || state_.videos.empty() || !table) return;
    QStringList order;
    order.reserve(static_cast<qsizetype>(state_.videos.size()));
    for (const VideoItem& video : state_.videos) order << video.video_id;
    // The list order replaces any order arranged by hand. Setting it before the selection changes
    // means the final refresh finds all IDs in place and keeps them.
    state_._video_selection_order = order;
    {
        QItemSelectionModel* model = table->selectionModel();
        // Without the blocker, clearing and selecting would each run the selection handler with
        // all its refreshes, and the clearing would empty the order just set. The inner scope ends
        // the block before the refresh below.
        const QSignalBlocker blocker(model);
        table->clearSelection();
        const int rows = std::min(static_cast<int>(state_.videos.size()), table->rowCount());
        if (rows > 0) {
            // One range covers every row: the same selection as row-by-row, without its cost.
            const QItemSelection all(table->model()->index(0, 0), table->model()->index(rows - 1, 0));
            model->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The view learns of selection changes through the signals blocked above, so it has to be told
    // to repaint.
    table->viewport()->update();
    _video_selection_changed();
}

void SessionController::_clear_video_batch_selection() {
    if (video_batch_running()) return;
    state_._video_selection_order.clear();
    if (widgets_.video_table) widgets_.video_table->clearSelection();
    // clearSelection reports nothing when no row was selected, so the refresh is called directly
    // as well.
    _video_selection_changed();
}

void SessionController::_refresh_video_batch_buttons() {
    // This button stands for the whole selection bar: before it is built there is nothing to
    // refresh, and the resume offer is left alone too.
    if (!widgets_.select_all_videos_button) return;
    const bool batch = video_batch_running();
    const bool loaded = !state_.videos.empty();
    widgets_.select_all_videos_button->setEnabled(loaded && !batch);
    if (widgets_.clear_video_selection_button) widgets_.clear_video_selection_button->setEnabled(loaded && !batch);
    VideoChoice choice;
    // Counts the videos that can really be queued, not the raw IDs of the stored order.
    choice.selected = static_cast<int>(_selected_videos_for_batch().size());
    choice.loaded = loaded;
    choice.signed_in = state_.browser_authorized;
    choice.busy = busy_shown();
    choice.scan_loading = scan_loading();
    // A function instead of a value: the provider keys are looked up only if the receiver calls
    // it.
    choice.keys_present = [this] { return ask(needs.missing_provider_keys).isEmpty(); };
    run_need(needs.show_batch_controls, choice);
    _refresh_batch_resume_button();
}

void SessionController::_refresh_batch_resume_button() {
    Json batch;
    try {
        batch = services.video_batch_store->active();
    } catch (...) {
        // An unreadable queue file is no unfinished queue.
        VLOG_EXCEPTION(ui_logger(), LogLevel::Warning, exception_text(std::current_exception()), "VIDEO BATCH READ FAILED");
        batch = Json::object();
    }
    std::optional<QVariantHash> place;
    // Stays empty when there is no stored queue or it belongs to another profile; the receiver and
    // the hint both take an empty place as nothing to resume.
    if (batch_matches_profile(batch, state_.active_workspace_profile_id)) place = resume_batch_button_values(batch);
    run_need(needs.offer_queue_resume, place, state_.browser_authorized);
    // Stored before the hint refresh, which reads it to decide between the resume text and the
    // others.
    state_._offered_resume_place = place;
    _refresh_selection_hint();
}

namespace {

// The chosen videos are those of the queue that just ended: they no longer go into a queue. The hint
// tells its end as the guide does, with the same counts: stopped with videos left, run to its end
// with videos that failed or were cut short, or done with.
void show_queue_end_hint(i18n::QLabel* hint, const FinishedQueue& queue) {
    const auto unfinished = static_cast<long long>(queue.unfinished_ids.size());
    // Tested first, so a stopped queue gets the stopped text even when it also has unfinished
    // videos.
    if (queue.stopped) {
        const FinishedQueueCounts counts = stopped_queue_counts(queue.finished, queue.requested, unfinished);
        i18n::set_formatted_text(hint,
                                 QStringLiteral("Очередь этих видео остановлена: готово {done} из {videos}, осталось {left} — итог в "
                                                "отчёте по очереди. Чтобы перевести оставшиеся видео, выберите в таблице ниже только их: "
                                                "уже опубликованные языки не повторятся."),
                                 {{QStringLiteral("done"), counts.done}, {QStringLiteral("videos"), counts.requested}, {QStringLiteral("left"), counts.left}});
    } else if (unfinished > 0) {
        // The same `left` count that means remaining videos for a stopped queue is shown here as
        // {failed}.
        const FinishedQueueCounts counts = ended_queue_counts(queue.finished, queue.requested, unfinished);
        i18n::set_formatted_text(hint,
                                 QStringLiteral("Очередь этих видео завершена: готово {done} из {videos}, с ошибками или прервано — "
                                                "{failed}; итог в отчёте по очереди. Чтобы запустить снова видео с ошибками или "
                                                "прерванные, выберите в таблице ниже только их: уже опубликованные языки не повторятся."),
                                 {{QStringLiteral("done"), counts.done}, {QStringLiteral("videos"), counts.requested}, {QStringLiteral("failed"), counts.left}});
    } else {
        hint->setText(QStringLiteral("✓ Очередь этих видео завершена — итог в отчёте по очереди. Чтобы перевести другие видео, "
                                     "выберите их в таблице ниже."));
    }
}

}  // namespace

// The hint above the table tells what to do, as the guide does: while a stored queue can be resumed,
// press its resume button (named as it reads) or choose other videos; otherwise choose videos, or what
// the chosen ones are for. Only the choice of videos makes it the current instruction; the resume
// button is then the guide's.
void SessionController::_refresh_selection_hint() {
    i18n::QLabel* hint = widgets_.video_selection_help_label;
    if (!hint) return;
    const int count = static_cast<int>(state_._video_selection_order.size());
    const bool resumable = state_._offered_resume_place && state_.browser_authorized &&
                           !video_batch_running() && !automation_running();
    // Without loaded videos there is nothing to choose from, so the hint is not marked as the
    // current step.
    hint->setProperty("active", count == 0 && !state_.videos.empty() && !resumable);
    // The finished queue is asked for only when videos are chosen and no batch runs; otherwise an
    // empty one goes into the comparison.
    const FinishedQueue ended = count > 0 && !video_batch_running() ? ask(needs.last_finished_queue) : FinishedQueue{};
    const bool queue_ended = finished_queue_holds_choice(ended, state_.active_workspace_profile_id, state_._video_selection_order);
    // The resume offer comes before the end of a finished queue. The place can be dereferenced
    // here because `resumable` requires it to be set.
    if (resumable) {
        i18n::set_formatted_text(hint, QStringLiteral("Есть незавершённая очередь: нажмите «{button}», чтобы продолжить её, или "
                                                      "выберите другие видео в таблице ниже."),
                                 {{QStringLiteral("button"), i18n::phrase(QString::fromUtf8(RESUME_BATCH_TEMPLATE), *state_._offered_resume_place)}});
    } else if (queue_ended) {
        show_queue_end_hint(hint, ended);
    } else {
        i18n::set_formatted_text(hint, video_selection_hint_template(count), {{QStringLiteral("n"), count}});
    }
    // Qt does not apply style sheet rules again when a dynamic property changes, so without this
    // the label would keep the look of the old `active` value.
    repolish(hint);
}

}  // namespace vorlenta
