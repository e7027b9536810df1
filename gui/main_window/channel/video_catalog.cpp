#include "gui/main_window/channel/video_catalog.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <unordered_set>

#include "core/base/text_utils.h"
#include "core/settings/settings.h"
#include "core/studio/videos/video_sorting.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/setting_values.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

int clamp_video_page_size(const Json& value) {
    const int size = setting_int_or(value, MIN_VIDEO_PAGE_SIZE);
    if (size == 0) return MIN_VIDEO_PAGE_SIZE;
    return std::clamp(size, MIN_VIDEO_PAGE_SIZE, MAX_VIDEO_PAGE_SIZE);
}

std::vector<int> matching_video_rows(const std::vector<VideoItem>& videos, const QString& query) {
    const QString folded_query = casefold(strip(query));
    std::vector<int> rows;
    rows.reserve(videos.size());
    const int count = static_cast<int>(videos.size());
    if (folded_query.isEmpty()) {
        for (int row = 0; row < count; ++row) rows.push_back(row);
        return rows;
    }
    const QChar space(u' ');
    for (int row = 0; row < count; ++row) {
        const VideoItem& video = videos[static_cast<std::size_t>(row)];
        const QString text = QString::number(video.index) + space + video.title + space + video.video_id + space + video.source;
        if (casefold(text).contains(folded_query)) rows.push_back(row);
    }
    return rows;
}

VideoPage video_page(int match_count, int size, int requested_page) {
    VideoPage page;
    size = std::max(1, size);
    page.page_count = std::max(1, (match_count + size - 1) / size);
    page.page = std::max(1, std::min(requested_page <= 0 ? 1 : requested_page, page.page_count));
    page.first = (page.page - 1) * size;
    if (match_count > 0) {
        page.shown_from = page.first + 1;
        page.shown_to = std::min(page.first + size, match_count);
    }
    return page;
}

QString video_page_label_text(const VideoPage& page, int match_count, int loaded_count, bool complete) {
    QString text = QStringLiteral("Страница %1/%2 · показано %3–%4")
                       .arg(page.page)
                       .arg(page.page_count)
                       .arg(page.shown_from)
                       .arg(page.shown_to);
    if (match_count != loaded_count) {
        text += QStringLiteral(" · найдено %1 из %2").arg(match_count).arg(loaded_count);
    } else {
        text += QStringLiteral(" · загружено %1").arg(loaded_count);
    }
    if (complete) text += QStringLiteral(" · весь канал загружен");
    return text;
}

QString loaded_video_count_template(bool complete) {
    return complete ? QStringLiteral("Сейчас загружено: {n} · весь канал") : QStringLiteral("Сейчас загружено: {n}");
}

// ----- The window's side -----

int SessionController::_video_page_size() const {
    if (i18n::QComboBox* combo = widgets_.video_page_size_combo) {
        const QVariant data = combo->currentData();
        bool ok = false;
        const int size = data.toInt(&ok);
        return ok ? clamp_video_page_size(Json(size)) : MIN_VIDEO_PAGE_SIZE;
    }
    try {
        return clamp_video_page_size(services.settings->get(QStringLiteral("video_page_size"), MIN_VIDEO_PAGE_SIZE));
    } catch (...) {
        return MIN_VIDEO_PAGE_SIZE;
    }
}

std::vector<int> SessionController::_matching_video_rows() const {
    const QString query = widgets_.video_filter_input ? widgets_.video_filter_input->text() : QString();
    return matching_video_rows(state_.videos, query);
}

void SessionController::_apply_video_pagination() {
    i18n::QTableWidget* table = widgets_.video_table;
    if (!table) return;
    State& state = state_;
    const std::vector<int> matches = _matching_video_rows();
    const int size = _video_page_size();
    const int match_count = static_cast<int>(matches.size());
    const VideoPage page = video_page(match_count, size, state_._video_current_page);
    state_._video_current_page = page.page;
    std::vector<char> visible(static_cast<std::size_t>(std::max(0, table->rowCount())), 0);
    for (int at = page.first; at < std::min(page.first + size, match_count); ++at) {
        const int row = matches[static_cast<std::size_t>(at)];
        if (row >= 0 && row < table->rowCount()) visible[static_cast<std::size_t>(row)] = 1;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        const bool hide = !visible[static_cast<std::size_t>(row)];
        if (table->isRowHidden(row) != hide) table->setRowHidden(row, hide);
    }
    const int loaded = static_cast<int>(state_.videos.size());
    if (widgets_.video_page_label) widgets_.video_page_label->setText(video_page_label_text(page, match_count, loaded, state_._video_catalog_complete));
    if (widgets_.video_prev_page_button) widgets_.video_prev_page_button->setEnabled(page.page > 1);
    if (widgets_.video_next_page_button) widgets_.video_next_page_button->setEnabled(page.page < page.page_count);
    const bool can_load = state.browser_authorized && !state_._video_catalog_complete && !busy_shown() && !video_batch_running();
    if (widgets_.load_more_videos_button) {
        i18n::set_formatted_text(widgets_.load_more_videos_button, QStringLiteral("Дозагрузить ещё {n}"),
                                 {{QStringLiteral("n"), size}});
        widgets_.load_more_videos_button->setEnabled(can_load);
    }
    if (widgets_.load_all_videos_button) widgets_.load_all_videos_button->setEnabled(can_load);
    if (widgets_.loaded_video_count_label) {
        i18n::set_formatted_text(widgets_.loaded_video_count_label, loaded_video_count_template(state_._video_catalog_complete),
                                 {{QStringLiteral("n"), loaded}});
    }
}

void SessionController::_filter_video_rows(const QString&) {
    state_._video_current_page = 1;
    _apply_video_pagination();
}

void SessionController::_video_page_size_changed(int) {
    const int size = _video_page_size();
    services.settings->set(QStringLiteral("video_page_size"), size);
    state_._video_current_page = 1;
    _apply_video_pagination();
}

void SessionController::_video_page_previous() {
    if (state_._video_current_page <= 1) return;
    --state_._video_current_page;
    _apply_video_pagination();
}

void SessionController::_video_page_next() {
    const VideoPage page = video_page(static_cast<int>(_matching_video_rows().size()), _video_page_size(),
                                      state_._video_current_page);
    if (state_._video_current_page >= page.page_count) return;
    ++state_._video_current_page;
    _apply_video_pagination();
}

}  // namespace vorlenta

// ----- List requests -----

namespace vorlenta {

void SessionController::_start_video_catalog_load(std::optional<int> target, bool load_all, bool preserve_selection,
                                                  const QString& reason) {
    State& state = state_;
    if (!state.browser_authorized) {
        open_browser_profile();
        return;
    }
    _ensure_browser_worker();
    const int size = _video_page_size();
    int count = 0;
    QString message;
    QString detail;
    if (load_all) {
        message = QStringLiteral("Загружаю весь канал из YouTube Studio…");
        detail = QStringLiteral("Программа прокрутит весь список контента. На большом канале это может занять несколько минут.");
    } else {
        count = std::max(MIN_VIDEO_PAGE_SIZE, target.value_or(0) == 0 ? size : *target);
        message = QStringLiteral("Загружаю до %1 видео из YouTube Studio…").arg(count);
        detail = QStringLiteral("Загружаю список видео из YouTube Studio. Уже выбранная очередь сохранится, если вы "
                                "дозагружаете список.");
    }
    state_._pending_video_load_target = count;
    state_._pending_video_load_all = load_all;
    state_._pending_video_preserve_selection = preserve_selection;
    if (widgets_.load_videos_button) {
        widgets_.load_videos_button->setEnabled(false);
        widgets_.load_videos_button->setText(QStringLiteral("Загружаю список…"));
    }
    if (widgets_.load_more_videos_button) widgets_.load_more_videos_button->setEnabled(false);
    if (widgets_.load_all_videos_button) widgets_.load_all_videos_button->setEnabled(false);
    services._show_busy(message, detail, QStringLiteral("video-list"));
    services.log(reason);
    state.browser_worker->submit(QStringLiteral("load_videos"), Json{{"limit", count}, {"all", load_all}});
}

void SessionController::load_videos_browser() {
    const int target = _video_page_size();
    state_._video_catalog_complete = false;
    state_._video_current_page = 1;
    _start_video_catalog_load(target, false, false,
                              QStringLiteral("Получаю первые %1 видео из YouTube Studio через браузер.").arg(target));
}

void SessionController::load_more_videos_browser() {
    if (state_._video_catalog_complete) return;
    const int loaded = static_cast<int>(state_.videos.size());
    const int target = loaded + _video_page_size();
    _start_video_catalog_load(target, false, true,
                              QStringLiteral("Дозагружаю список видео: цель до %1, уже есть %2.").arg(target).arg(loaded));
}

void SessionController::load_all_videos_browser() {
    if (state_._video_catalog_complete) return;
    const auto answer = i18n::QMessageBox::question(
        services.window_widget(), QStringLiteral("Загрузить весь канал"),
        QStringLiteral("Программа прокрутит весь список видео канала через YouTube Studio. На большом канале это может "
                       "занять несколько минут. Продолжить?"),
        ::QMessageBox::Yes | ::QMessageBox::No);
    if (answer != ::QMessageBox::Yes) return;
    _start_video_catalog_load(std::nullopt, true, true,
                              QStringLiteral("Загружаю весь канал. Уже в списке: %1.").arg(state_.videos.size()));
}

}  // namespace vorlenta

// ----- Sorting, rendering and the arrival of a list -----

namespace vorlenta {

namespace {

const QStringList& video_sort_modes() {
    static const QStringList modes{QStringLiteral("date_desc"), QStringLiteral("date_asc"), QStringLiteral("title_asc"),
                                   QStringLiteral("title_desc")};
    return modes;
}

// The "Источник" cell texts in the interface language: one lookup per distinct source, not per row.
class VideoSourceTexts {
public:
    const QString& operator()(const QString& source) {
        auto it = shown_.find(source);
        if (it == shown_.end()) it = shown_.insert(source, source.isEmpty() ? i18n::tr(QStringLiteral("Браузер")) : i18n::tr(source));
        return it.value();
    }

private:
    QHash<QString, QString> shown_;
};

QString json_field_text(const Json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? from_utf8(it->get_ref<const std::string&>()) : setting_text(*it);
}

}  // namespace

std::vector<VideoItem> videos_from_json(const Json& videos) {
    std::vector<VideoItem> out;
    if (!videos.is_array()) return out;
    out.reserve(videos.size());
    for (const Json& element : videos) {
        if (!element.is_object()) continue;
        VideoItem video;
        video.video_id = json_field_text(element, "video_id").trimmed();
        if (video.video_id.isEmpty()) continue;
        video.index = setting_int_or(element.value("index", Json()), 0);
        video.title = json_field_text(element, "title");
        video.published_at = json_field_text(element, "published_at");
        video.source = json_field_text(element, "source");
        out.push_back(std::move(video));
    }
    return out;
}

QString SessionController::_current_video_sort_mode() const {
    const QString mode = setting_text(services.settings->get(QStringLiteral("video_sort_mode"), "date_desc"));
    return video_sort_modes().contains(mode) ? mode : QStringLiteral("date_desc");
}

void SessionController::_update_video_sort_indicator() {
    i18n::QTableWidget* table = widgets_.video_table;
    if (!table) return;
    const QString mode = _current_video_sort_mode();
    const int column = mode.startsWith(QStringLiteral("title_")) ? 1 : 2;
    const Qt::SortOrder order = mode.endsWith(QStringLiteral("_asc")) ? Qt::AscendingOrder : Qt::DescendingOrder;
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSortIndicator(column, order);
}

void SessionController::_video_header_clicked(int column) {
    if (column != 1 && column != 2) return;
    const QString current = _current_video_sort_mode();
    QString mode;
    if (column == 1) {
        mode = current == QStringLiteral("title_asc") ? QStringLiteral("title_desc") : QStringLiteral("title_asc");
    } else {
        mode = current == QStringLiteral("date_desc") ? QStringLiteral("date_asc") : QStringLiteral("date_desc");
    }
    services.settings->set(QStringLiteral("video_sort_mode"), to_utf8(mode));
    if (!state_.videos.empty()) {
        state_.videos = sort_videos(state_.videos, mode);
        state_._video_current_page = 1;
        _render_video_table(true);
    }
    _update_video_sort_indicator();
}

void SessionController::_retranslate_video_sources() {
    i18n::QTableWidget* table = widgets_.video_table;
    if (!table) return;
    const std::vector<VideoItem>& videos = state_.videos;
    VideoSourceTexts shown_source;
    const int rows = std::min(table->rowCount(), static_cast<int>(videos.size()));
    for (int row = 0; row < rows; ++row) {
        if (QTableWidgetItem* item = table->item(row, 4)) item->setText(shown_source(videos[static_cast<std::size_t>(row)].source));
    }
}

void SessionController::_render_video_table(bool preserve_selection) {
    if (!widgets_.video_table) return;
    _fill_video_table(preserve_selection);
    _video_selection_changed();
}

void SessionController::_fill_video_table(bool preserve_selection) {
    i18n::QTableWidget* table = widgets_.video_table;
    if (!table) return;
    const QStringList selected_order = preserve_selection ? state_._video_selection_order : QStringList();
    const QSet<QString> selected_ids(selected_order.begin(), selected_order.end());
    QItemSelectionModel* model = table->selectionModel();
    {
        const QSignalBlocker blocker(model);
        const bool updates = table->updatesEnabled();
        table->setUpdatesEnabled(false);
        const int count = static_cast<int>(state_.videos.size());
        table->setRowCount(count);
        VideoSourceTexts shown_source;
        // Videos of one day share their date text: each distinct one is worked out once.
        QHash<QString, QString> shown_dates;
        const auto shown_date = [&shown_dates](const QString& published_at) -> const QString& {
            auto it = shown_dates.find(published_at);
            if (it == shown_dates.end()) it = shown_dates.insert(published_at, display_video_date(published_at));
            return it.value();
        };
        for (int row = 0; row < count; ++row) {
            const VideoItem& video = state_.videos[static_cast<std::size_t>(row)];
            auto* number = new i18n::QTableWidgetItem(QString::number(video.index));
            number->setTextAlignment(Qt::AlignCenter);
            auto* date = new i18n::QTableWidgetItem(shown_date(video.published_at));
            date->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, 0, number);
            table->setItem(row, 1, new i18n::QTableWidgetItem(video.title));
            table->setItem(row, 2, date);
            table->setItem(row, 3, new i18n::QTableWidgetItem(video.video_id));
            table->setItem(row, 4, new i18n::QTableWidgetItem(shown_source(video.source)));
        }
        table->clearSelection();
        if (preserve_selection && !selected_ids.isEmpty()) {
            QItemSelection selection;
            for (int row = 0; row < count; ++row) {
                if (!selected_ids.contains(state_.videos[static_cast<std::size_t>(row)].video_id)) continue;
                const QModelIndex index = table->model()->index(row, 0);
                selection.select(index, index);
            }
            model->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        } else {
            table->setCurrentCell(-1, -1);
        }
        table->setUpdatesEnabled(updates);
    }
    QSet<QString> loaded_ids;
    for (const VideoItem& video : state_.videos) loaded_ids.insert(video.video_id);
    QStringList kept;
    for (const QString& id : selected_order) {
        if (loaded_ids.contains(id)) kept << id;
    }
    state_._video_selection_order = kept;
    _filter_video_rows(widgets_.video_filter_input ? widgets_.video_filter_input->text() : QString());
}

void SessionController::_browser_videos_loaded(const Json& videos, const QString& channel_id_in, bool complete) {
    State& state = state_;
    services._hide_busy();
    if (widgets_.load_videos_button) {
        widgets_.load_videos_button->setEnabled(true);
        widgets_.load_videos_button->setText(QStringLiteral("Обновить список видео через Studio"));
    }
    const QString channel_id = channel_id_in.trimmed();
    state_.channel_id = channel_id;
    if (widgets_.channel_label)
        i18n::set_formatted_text(widgets_.channel_label, QStringLiteral("Канал: {channel}"),
                                 {{QStringLiteral("channel"), channel_id}});
    if (!channel_id.isEmpty()) {
        try {
            services.workspace_profiles->update_channel_id(state.active_workspace_profile_id, channel_id);
            _populate_workspace_profile_combo(state.active_workspace_profile_id);
        } catch (...) {
            VLOG_EXCEPTION(ui_logger(), LogLevel::Error, exception_text(std::current_exception()),
                           "WORKSPACE PROFILE CHANNEL UPDATE FAILED");
        }
    }
    const bool keep = state_._pending_video_preserve_selection;
    state_._video_catalog_complete = complete;
    state_.videos = videos_from_json(videos);
    if (!keep) {
        state_._video_selection_order.clear();
        state_._video_current_page = 1;
    }
    state_.videos = sort_videos(state_.videos, _current_video_sort_mode());
    // The table filled as a render fills it; the one re-synchronisation of the selection follows
    // below, once the catalog's state is final.
    _fill_video_table(keep);
    _update_video_sort_indicator();
    if (!keep && widgets_.video_table) {
        const QSignalBlocker blocker(widgets_.video_table->selectionModel());
        widgets_.video_table->clearSelection();
        widgets_.video_table->setCurrentCell(-1, -1);
    }
    const int count = static_cast<int>(state_.videos.size());
    if (widgets_.index_spin) {
        // Narrowing the range may lower the value; that selects no row.
        const QSignalBlocker blocker(widgets_.index_spin);
        widgets_.index_spin->setRange(1, std::max(1, count));
    }
    if (widgets_.open_video_button) widgets_.open_video_button->setEnabled(false);
    services.log(state_._video_catalog_complete
                     ? QStringLiteral("Список видео загружен через Studio: {count} (весь канал)")
                     : QStringLiteral("Список видео загружен через Studio: {count}"),
                 {{QStringLiteral("count"), count}});
    if (state_._pending_video_load_target > 0 && count < state_._pending_video_load_target && !state_._video_catalog_complete) {
        services.log(QStringLiteral("Studio вернула меньше видео, чем запрошено. Канал не помечен завершённым; кнопки "
                                    "дозагрузки оставлены активными для повторной попытки."));
    }
    state_._pending_video_load_all = false;
    state_._pending_video_preserve_selection = false;
    _video_selection_changed();
    _apply_video_pagination();
    _refresh_batch_resume_button();
    if (count > 0 && widgets_.video_selection_help_label) {
        services.post([this] {
            bring_into_view(widgets_.video_selection_help_label, 20, 80);
        });
    }
}

}  // namespace vorlenta
