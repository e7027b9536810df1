// The opened video's working source SRT: its status line, the import from the computer, and the
// download from and upload to YouTube Studio through the browser worker.
//
// A download is written to a file of its own in the video's folder; only the store's registration,
// after validation, replaces the working copy, so a failed or late download never leaves a broken or
// foreign copy behind. That file is removed after every answer and before the next download.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <cstdint>
#include <memory>

#include "core/base/text_utils.h"
#include "core/studio/record_values.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/scan/scan_controller.h"

namespace vorlenta {

namespace {

using i18n::QMessageBox;

// Caps the log lines of one import: a document with 35 warnings logs the first 20, while the
// message box still gives the full 35.
constexpr int kWarningsLogged = 20;
const QString kSrtTitle = QStringLiteral("SRT");

QString cue_count(const SrtDocument& document) { return QString::number(document.cues.size()); }

// A file as far as a refresh can tell it changed without reading it.
struct FileStamp {
    // A missing file keeps all three defaults, so two looks at an absent file compare equal, while
    // a file that appears, even an empty one, differs through this flag.
    bool exists = false;
    qint64 size = 0;
    qint64 modified_ms = 0;
    bool operator==(const FileStamp&) const = default;
};

// Takes existence, size and modification time from one QFileInfo and does not open the file. A
// rewrite that keeps both the size and the millisecond timestamp therefore reads as unchanged.
FileStamp stamp_of(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

}  // namespace

// Snapshot of what the status line was drawn from, compared as a whole. Anything new that the line
// is to follow has to be a member here and be filled in srt_status_inputs, otherwise
// refresh_srt_source_status_if_changed keeps the old text when it changes.
struct ScanController::SrtStatusInputs {
    QString profile_id;
    QString video_id;
    FileStamp source;
    FileStamp metadata;
    bool automation_running = false;
    bool video_batch_running = false;
    bool scan_loading = false;
    bool browser_authorized = false;
    // Compared for equality alone, so any change of the number leads to a redraw.
    std::uint64_t panel_refreshes = 0;
    // The text on the line itself, so a text put there by other code, such as a transfer's
    // progress, also makes the snapshot differ.
    QString shown_text;
    bool operator==(const SrtStatusInputs&) const = default;
};

// Collects the current values afresh at each call. It serves both as the record kept after a draw
// and as the value that record is later compared with, so the two cannot drift apart in how they
// are gathered.
ScanController::SrtStatusInputs ScanController::srt_status_inputs() const {
    const State& state = state_;
    SrtStatusInputs inputs;
    inputs.profile_id = ask(needs.workspace_profile_id);
    inputs.video_id = ask(needs.opened_video_id);
    // Without an opened video there is no path to ask the store for; both stamps stay at their
    // defaults, which equal those of missing files.
    if (!inputs.video_id.isEmpty()) {
        inputs.source = stamp_of(services.srt_source_store->source_path(inputs.profile_id, inputs.video_id));
        inputs.metadata = stamp_of(services.srt_source_store->metadata_path(inputs.profile_id, inputs.video_id));
    }
    inputs.automation_running = ask(needs.single_run_going);
    inputs.video_batch_running = ask(needs.queue_run_going);
    inputs.scan_loading = state.scan_loading;
    inputs.browser_authorized = ask(needs.browser_authorized);
    inputs.panel_refreshes = ask(needs.provider_panel_refreshes);
    inputs.shown_text = ask(needs.source_srt_status).value_or(QString());
    return inputs;
}

// The cheap form of the refresh: it compares snapshots, at the cost of two file stats, and does
// not load the document while nothing has changed.
void ScanController::refresh_srt_source_status_if_changed() {
    // An empty pointer means that no drawn state is known, and it leads to the full refresh just
    // as a difference does.
    if (srt_status_shown_ && *srt_status_shown_ == srt_status_inputs()) return;
    _refresh_srt_source_status();
}

// The path follows from the profile and the video id alone and is built again at each call. The
// request, the registration and the removal thus name the same file without storing it, provided
// the profile is the same at each of them.
QString ScanController::_srt_download_path(const QString& video_id) const {
    return QDir(services.srt_source_store->video_dir(ask(needs.workspace_profile_id), video_id))
        .filePath(QStringLiteral("studio_download.srt"));
}

// Does nothing when there is no file, so it can be called before a first download and again after
// an answer.
void ScanController::remove_srt_download(const QString& video_id) const {
    const QString path = _srt_download_path(video_id);
    if (QFileInfo::exists(path)) QFile::remove(path);
}

// The common start of both transfers. It checks nothing itself: callers must already have made
// sure of the video, the authorization and the worker. `kind` is "download" or "upload" and serves
// both as the pending mark and as the argument for locking the button.
void ScanController::begin_srt_transfer(const QString& kind, const QString& progress_text, const QString& command,
                                        const Json& payload) {
    // Drops the snapshot because the line is about to show progress instead of the drawn status;
    // the next conditional refresh then runs in full.
    srt_status_shown_.reset();
    // Set before the command is submitted, since the answer handlers clear it; set afterwards, it
    // could outlast an answer that came at once.
    state_._srt_operation_pending = kind;
    ask(needs.show_source_srt_status, progress_text);
    ask(needs.lock_source_srt_button, kind);
    ask(needs.submit_to_browser, command, payload);
}

// Clears the snapshot on entry and takes a new one at each exit that drew something. An exit
// without drawing leaves it empty, so the next conditional refresh tries again instead of taking
// the line for current.
void ScanController::_refresh_srt_source_status() {
    srt_status_shown_.reset();
    if (!ask(needs.source_srt_status)) return;
    const QString video_id = ask(needs.opened_video_id);
    if (video_id.isEmpty()) {
        ask(needs.show_source_srt_status, QStringLiteral("Сначала выберите и полностью загрузите сведения видео."));
        emit source_srt_status_shown();
        // Taken after the text is shown, because the snapshot includes that text. Taken before, it
        // would hold the previous text, and the next comparison would find a difference and redraw
        // for nothing.
        srt_status_shown_ = std::make_shared<const SrtStatusInputs>(srt_status_inputs());
        return;
    }
    const QString profile = ask(needs.workspace_profile_id);
    const auto loaded = services.srt_source_store->load(profile, video_id);
    if (!loaded) {
        ask(needs.show_source_srt_status,
            QStringLiteral("Локальный SRT не назначен. Для OpenAI программа автоматически скачает исходную "
                           "дорожку из YouTube Studio; либо импортируйте любой .srt с компьютера."));
    } else {
        const auto& [path, document] = *loaded;
        // Where the copy came from is read from the store's metadata, not from the file. Any value
        // other than "local" gets the YouTube Studio wording.
        const QString source_type = field_text(services.srt_source_store->metadata(profile, video_id), "source_type");
        const bool local = source_type == QLatin1String("local");
        const bool warned = !document.warnings.isEmpty();
        // Four whole sentences instead of one put together from pieces. The placeholders are
        // filled later, and the line goes to the display call as a template with its values beside
        // it.
        const QString line = local ? (warned ? QStringLiteral("Рабочий SRT с компьютера: {file}; сегментов {cues}; UTF-8; "
                                                              "длительность {seconds} с. Предупреждений по таймкодам: {warnings}.")
                                             : QStringLiteral("Рабочий SRT с компьютера: {file}; сегментов {cues}; UTF-8; "
                                                              "длительность {seconds} с."))
                                   : (warned ? QStringLiteral("Рабочий SRT из YouTube Studio: {file}; сегментов {cues}; UTF-8; "
                                                              "длительность {seconds} с. Предупреждений по таймкодам: {warnings}.")
                                             : QStringLiteral("Рабочий SRT из YouTube Studio: {file}; сегментов {cues}; UTF-8; "
                                                              "длительность {seconds} с."));
        // The warnings value is passed even when the chosen sentence has no place for it. The
        // duration turns from milliseconds into seconds with one decimal: 83456 ms gives 83.456
        // and is shown as "83.5".
        ask(needs.show_source_srt_status_formatted, line,
            QVariantHash{{QStringLiteral("file"), QFileInfo(path).fileName()},
                         {QStringLiteral("cues"), cue_count(document)},
                         {QStringLiteral("seconds"), QString::number(static_cast<double>(document.duration_ms()) / 1000.0, 'f', 1)},
                         {QStringLiteral("warnings"), static_cast<qlonglong>(document.warnings.size())}});
    }
    emit source_srt_status_shown();
    // Shared by the branches with and without a working copy, and again taken after the text is on
    // the line.
    srt_status_shown_ = std::make_shared<const SrtStatusInputs>(srt_status_inputs());
}

// Runs in one go without the browser worker: pick a file, let the store validate and save it, log,
// redraw the status, then report. A cancelled dialog or a rejected file returns before the redraw,
// so the status line stays as it was.
void ScanController::import_srt_from_computer() {
    State& state = state_;
    if (opened_video_id().isEmpty()) {
        QMessageBox::warning(services.window_widget(), kSrtTitle, QStringLiteral("Сначала выберите видео и загрузите его сведения."));
        return;
    }
    const QString chosen = i18n::QFileDialog::getOpenFileName(services.window_widget(), QStringLiteral("Выберите исходный SRT для текущего видео"),
                                                              QString(), QStringLiteral("SubRip subtitles (*.srt);;Все файлы (*.*)"))
                               .path;
    if (chosen.isEmpty()) return;
    // Declared outside the try block so that the result outlives it; the bindings below refer into
    // this pair.
    std::pair<QString, SrtDocument> imported;
    try {
        imported = services.srt_source_store->import_local(ask(needs.workspace_profile_id), opened_video_id(), chosen,
                                                         state.current_source_language);
    } catch (const SrtValidationError& error) {
        QMessageBox::warning(services.window_widget(), QStringLiteral("SRT не принят"), error.message());
        return;
    }
    const auto& [path, document] = imported;
    services.log(QStringLiteral("SRT IMPORT | video_id={video_id} | cues={cues} | encoding={encoding} | saved={path}"),
                 {{QStringLiteral("video_id"), opened_video_id()},
                  {QStringLiteral("cues"), cue_count(document)},
                  {QStringLiteral("encoding"), document.source_encoding},
                  {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()}});
    // Redrawn before the closing message box, so the line already describes the new copy while the
    // box is open.
    _refresh_srt_source_status();
    const QVariantHash counts{{QStringLiteral("n"), static_cast<qlonglong>(document.cues.size())},
                              {QStringLiteral("warnings"), static_cast<qlonglong>(document.warnings.size())}};
    const QString message =
        document.warnings.isEmpty()
            ? i18n::trf(QStringLiteral("Импортировано {n} сегментов. Рабочая копия сохранена в UTF-8."), counts)
            : i18n::trf(QStringLiteral("Импортировано {n} сегментов. Рабочая копия сохранена в UTF-8.\n\nЕсть предупреждения "
                                       "по структуре: {warnings}. Они показаны в статусе и журнале."),
                        counts);
    if (!document.warnings.isEmpty()) {
        // `mid` returns a shorter list whole, so 3 warnings give 3 log lines.
        for (const QString& warning : document.warnings.mid(0, kWarningsLogged)) {
            services.log(QStringLiteral("SRT WARNING | {warning}"), {{QStringLiteral("warning"), warning}}, LogLevel::Warning);
        }
    }
    QMessageBox::information(services.window_widget(), QStringLiteral("SRT импортирован"), message);
}

// Only starts the download; the file is adopted later in _browser_srt_downloaded. Each failed
// check returns before the old download file is removed or anything is submitted.
void ScanController::download_source_srt_from_studio() {
    State& state = state_;
    if (opened_video_id().isEmpty()) {
        QMessageBox::warning(services.window_widget(), kSrtTitle, QStringLiteral("Сначала выберите видео и загрузите его сведения."));
        return;
    }
    if (!ask(needs.browser_authorized)) {
        QMessageBox::warning(services.window_widget(), kSrtTitle, QStringLiteral("Сначала подключите YouTube Studio."));
        return;
    }
    if (!ask(needs.browser_worker_ready)) return;
    const QString destination = _srt_download_path(opened_video_id());
    // A file left from an earlier attempt would otherwise sit at the very path that the answer
    // handler registers, and could be taken for the result of this download.
    remove_srt_download(opened_video_id());
    begin_srt_transfer(QStringLiteral("download"), QStringLiteral("Скачиваю исходный SRT из YouTube Studio…"),
                       QStringLiteral("download_source_srt"),
                       Json{{"video_id", to_utf8(opened_video_id())},
                            {"destination", to_utf8(destination)},
                            {"source_language_code", to_utf8(state.current_source_language)},
                            {"source_language_name", to_utf8(_studio_source_language_name())}});
}

// Sends the working copy that the store holds, so an import or a download has to come first. The
// checks run before the question, so the user is not asked to confirm an upload that they would
// refuse.
void ScanController::upload_current_source_srt_to_studio() {
    State& state = state_;
    if (opened_video_id().isEmpty()) {
        QMessageBox::warning(services.window_widget(), kSrtTitle, QStringLiteral("Сначала выберите видео."));
        return;
    }
    // One load serves both the segment count in the question and the path in the payload.
    const auto loaded = services.srt_source_store->load(ask(needs.workspace_profile_id), opened_video_id());
    if (!loaded) {
        QMessageBox::warning(services.window_widget(), kSrtTitle, QStringLiteral("Сначала импортируйте SRT или скачайте его из Studio."));
        return;
    }
    if (!ask(needs.browser_authorized)) {
        QMessageBox::warning(services.window_widget(), kSrtTitle, QStringLiteral("Сначала подключите YouTube Studio."));
        return;
    }
    // Either the code or the name of the source language is enough; the upload stops when both are
    // empty.
    if (state.current_source_language.isEmpty() && _current_source_language_name().isEmpty()) {
        QMessageBox::warning(services.window_widget(), kSrtTitle,
                             QStringLiteral("Не удалось определить исходный язык. Сначала дождитесь полного сканирования видео."));
        return;
    }
    const auto answer = QMessageBox::_formatted_box(
        services.window_widget(), ::QMessageBox::Question, QStringLiteral("Загрузить исходный SRT"),
        QStringLiteral("Загрузить {n} сегментов в исходный язык текущего видео?\n\nЕсли субтитры в Studio уже существуют, "
                       "программа их НЕ перезапишет."),
        {{QStringLiteral("n"), static_cast<qlonglong>(loaded->second.cues.size())}},
        ::QMessageBox::Yes | ::QMessageBox::No);
    // Any answer but Yes ends here, before the worker is asked for and before any pending state is
    // set.
    if (answer != QMessageBox::Yes) return;
    if (!ask(needs.browser_worker_ready)) return;
    // The payload carries the path of the working copy, not its text, so the file has to stay in
    // place until the worker has read it.
    begin_srt_transfer(QStringLiteral("upload"), QStringLiteral("Загружаю исходный SRT в YouTube Studio…"),
                       QStringLiteral("upload_source_srt"),
                       Json{{"video_id", to_utf8(opened_video_id())},
                            {"source_language_code", to_utf8(state.current_source_language)},
                            {"source_language_name", to_utf8(_studio_source_language_name())},
                            {"srt_path", to_utf8(loaded->first)}});
}

// The pending mark is cleared first, so no exit below leaves a transfer marked as running. An
// answer that is not an object carries no video id, so the opened video's download file is removed
// in its place.
void ScanController::_browser_srt_downloaded(const Json& result) {
    State& state = state_;
    state._srt_operation_pending.clear();
    if (!result.is_object()) {
        remove_srt_download(opened_video_id());
        _refresh_srt_source_status();
        return;
    }
    const QString video_id = field_text(result, "video_id");
    // The file goes whatever the answer: registered, rejected or for a video no longer open.
    struct RemoveDownload {
        const ScanController& scan;
        QString video_id;
        // Runs when the function returns, by whichever path, so the file is still there while
        // register_downloaded reads it.
        ~RemoveDownload() { scan.remove_srt_download(video_id); }
    } remove_download{*this, video_id};
    // A late answer for another video is dropped without touching the opened video's copy or
    // status line; its file is still removed, under the id from the answer.
    if (video_id != opened_video_id()) return;
    // Only the file this window asked for is adopted, never a path the answer names.
    std::pair<QString, SrtDocument> registered;
    try {
        registered = services.srt_source_store->register_downloaded(ask(needs.workspace_profile_id), video_id,
                                                                  _srt_download_path(video_id), state.current_source_language);
    } catch (const SrtValidationError& error) {
        QMessageBox::warning(services.window_widget(), kSrtTitle, QStringLiteral("Файл скачался, но не прошёл проверку SRT: ") + error.message());
        // Replaces the progress text with the state of the copy the store now holds.
        _refresh_srt_source_status();
        return;
    }
    const auto& [path, document] = registered;
    services.log(QStringLiteral("SOURCE SRT READY | video_id={video_id} | cues={cues} | path={path}"),
                 {{QStringLiteral("video_id"), video_id}, {QStringLiteral("cues"), cue_count(document)}, {QStringLiteral("path"), path}});
    _refresh_srt_source_status();
    QMessageBox::information(services.window_widget(), QStringLiteral("SRT скачан"),
                             QStringLiteral("Исходный SRT готов. Сегментов: ") + cue_count(document) + QStringLiteral("."));
}

// Unlike the download handler, it redraws the status before looking at the answer, so the progress
// text also goes when the answer is malformed or belongs to another video.
void ScanController::_browser_srt_uploaded(const Json& result) {
    State& state = state_;
    state._srt_operation_pending.clear();
    _refresh_srt_source_status();
    if (!result.is_object()) return;
    if (field_text(result, "video_id") != opened_video_id()) return;
    const QString status = field_text(result, "status");
    const QString message = field_text(result, "message");
    services.log(QStringLiteral("SOURCE SRT UPLOAD RESULT | status={status} | message={message}"),
                 {{QStringLiteral("status"), status}, {QStringLiteral("message"), message}});
    // "already" counts as success beside "done". Both are followed by a new scan of the language
    // rows, so that the window can pick up the state after the upload.
    if (status == QLatin1String("done") || status == QLatin1String("already")) {
        QMessageBox::information(services.window_widget(), kSrtTitle, message);
        // Submitted directly and not through begin_srt_transfer, so no SRT operation is marked
        // pending. The payload is the bare video id as a JSON string, not an object.
        ask(needs.submit_to_browser, QStringLiteral("scan_translation_rows"), Json(to_utf8(opened_video_id())));
        return;
    }
    // Any other status, an empty one included, is reported as a warning, with a fixed text when
    // the answer brings no message.
    QMessageBox::warning(services.window_widget(), kSrtTitle,
                         message.isEmpty() ? QStringLiteral("YouTube Studio не подтвердил загрузку SRT.") : message);
}

}  // namespace vorlenta
