// The one read, after the service browser is back or a stopped run has ended, of the languages a run
// left not confirmed because the user closed the browser, or stopped the run, before Studio confirmed
// them: the worker reads their rows and corrects the record; the window corrects what it showed of
// the run.

#include "core/browser/browser_worker.h"
#include "core/runs/metadata/run/run_later_read.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/record_values.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

namespace {

// The name the run's plan gives the language; its code when the plan gives none.
QString planned_name(const AutomationPlan& phases, const QString& code) {
    // The first non-empty name in plan order wins. Caption phases are passed over because the
    // codes looked up here come from the metadata result alone.
    for (const AutomationPhasePlan& phase : phases) {
        if (!is_metadata_phase(phase.phase())) continue;
        for (const LanguageTarget& target : phase.targets())
            if (target.code == code && !target.name.isEmpty()) return target.name;
    }
    return code;
}

}  // namespace

// Picks the languages for one later read out of the metadata side's failures: with "de" failed by
// the unconfirmed text and "fr" by another error, only "de" is kept. The old record is dropped
// first, so each early return below leaves nothing of a previous run to be read.
void RunController::_keep_unconfirmed_publications(const RunSummary& summary, bool cancelled) {
    state_._unconfirmed_publications.reset();
    const Json& failed = field(summary.metadata_result, "failed");
    // The summary needs at least one line, since its first one is taken below with front().
    if (!failed.is_object() || summary.lines.empty()) return;
    State::UnconfirmedPublications kept;
    kept.after_stop = cancelled;
    for (const auto& [code, message] : failed.items()) {
        if (!message.is_string() || !is_unconfirmed_publication_text(from_utf8(message.get<std::string>()))) continue;
        const QString language = from_utf8(code);
        kept.languages.push_back(Json{{"code", code}, {"name", to_utf8(planned_name(state_._workflow_phases, language))}});
    }
    if (kept.languages.empty()) return;
    // The id goes out with the request and is compared with the answer's, so without one nothing
    // is kept.
    kept.video_id = ask(needs.opened_video).id;
    if (kept.video_id.isEmpty()) return;
    // The answer comes later, when state_ may already hold another run. The corrected summary is
    // therefore built from the plan, results and held languages taken here.
    kept.phases = state_._workflow_phases;
    kept.results = state_._workflow_results;
    kept.held = state_._workflow_held;
    kept.first_line = summary.lines.front();
    state_._unconfirmed_publications = std::move(kept);
}

// May be called again and again: while a run is in progress or no worker is running it returns
// with the record untouched, so a later call can still send the read.
void RunController::read_unconfirmed_when_browser_back() {
    std::optional<State::UnconfirmedPublications>& kept = state_._unconfirmed_publications;
    if (!kept || kept->sent || run_in_progress()) return;
    browser::BrowserWorkerInterface* worker = ask(needs.browser_worker);
    if (!worker || !worker->isRunning()) return;
    // Set only once the worker is known to be running. From here on a further call stops at the
    // guard above, and _publications_read accepts an answer.
    kept->sent = true;
    if (kept->after_stop)
        services.log(QStringLiteral("Запуск остановлен: проверяю в Studio языки, публикацию которых Studio не успела подтвердить."));
    else
        services.log(QStringLiteral("Служебный браузер снова доступен: проверяю в Studio языки, публикацию которых Studio не успела подтвердить."));
    worker->submit(QString::fromLatin1(metadata::READ_UNCONFIRMED_COMMAND),
                   Json{{"video_id", to_utf8(kept->video_id)}, {"languages", kept->languages}});
}

// Takes the answer to the one read sent, tells each language's outcome in the log, then corrects
// the summary, the cut-short record and the window. An answer with no request out, or for another
// video id, changes nothing.
void RunController::_publications_read(const Json& outcome) {
    std::optional<State::UnconfirmedPublications>& kept = state_._unconfirmed_publications;
    if (!kept || !kept->sent || field_text(outcome, "video_id") != kept->video_id) {
        VLOG_INFO(ui_logger(), "PUBLICATIONS READ IGNORED | video_id=%s", field_text(outcome, "video_id"));
        return;
    }
    // Taken out of the state before any work, so the record serves one answer and a repeated one
    // is ignored by the check above. `kept` refers to the emptied optional from here on; use
    // `read`.
    State::UnconfirmedPublications read = std::move(*kept);
    kept.reset();
    // Must come before the summary is rebuilt from read.results. Each returned pair starts with
    // the code of a language.
    const std::vector<std::pair<QString, QString>> changed = apply_rows_read(read.results, outcome);
    const Json& languages = field(outcome, "languages");
    for (const Json& language : languages) {
        const QString code = field_text(language, "code");
        const QString name = field_text(language, "name");
        const QString status = field_text(language, "status");
        const bool not_shown_yet = field_text(language, "read") == QLatin1String("not_shown_yet");
        const QVariantHash values{{QStringLiteral("name"), name}, {QStringLiteral("code"), code}};
        const QVariantHash shown{{QStringLiteral("name"), i18n::display_language_name(name, code)}, {QStringLiteral("code"), code}};
        // The order of the branches matters: the fourth takes whatever is left after a stop, so
        // the ones below it speak only of a closed browser. "done" without a stop passes the first
        // four and is told by the fifth.
        if (read.after_stop && status == QLatin1String("done")) {
            services.log(QStringLiteral("Строка {name} ({code}) прочитана после остановки: Studio подтвердила публикацию."), values,
                         shown, LogLevel::Info);
        } else if (read.after_stop && status == QLatin1String("stopped")) {
            services.log(QStringLiteral("Строка {name} ({code}) прочитана после остановки: Studio не получила перевод, язык остановлен."),
                         values, shown, LogLevel::Info);
        } else if (read.after_stop && not_shown_yet) {
            services.log(QStringLiteral("Строка {name} ({code}) прочитана после остановки: Studio пока не показывает отправленные "
                                        "тексты, язык остаётся неподтверждённым, следующий запуск проверит его."),
                         values, shown, LogLevel::Info);
        } else if (read.after_stop) {
            services.log(QStringLiteral("Строку {name} ({code}) не удалось прочитать после остановки: язык остаётся "
                                        "неподтверждённым, следующий запуск проверит его."),
                         values, shown, LogLevel::Warning);
        } else if (status == QLatin1String("done")) {
            services.log(QStringLiteral("Строка {name} ({code}) прочитана после возврата браузера: Studio подтвердила публикацию."),
                         values, shown, LogLevel::Info);
        } else if (status == QLatin1String(CUT_OFF_STATUS)) {
            services.log(QStringLiteral("Строка {name} ({code}) прочитана после возврата браузера: Studio не получила перевод, язык "
                                        "прерван закрытием браузера; следующий запуск проверит его строку и продолжит."),
                         values, shown, LogLevel::Warning);
        } else if (not_shown_yet) {
            services.log(QStringLiteral("Строка {name} ({code}) прочитана после возврата браузера: Studio пока не показывает "
                                        "отправленные тексты, язык остаётся неподтверждённым, следующий запуск проверит его."),
                         values, shown, LogLevel::Info);
        } else {
            services.log(QStringLiteral("Строку {name} ({code}) не удалось прочитать после возврата браузера: язык остаётся "
                                        "неподтверждённым, следующий запуск проверит его."),
                         values, shown, LogLevel::Warning);
        }
    }
    // With no language filed differently, the summary already shown still holds and the window is
    // left as it is.
    if (changed.empty()) return;

    RunSummary summary = build_run_summary(read.phases, read.results, read.after_stop, read.held);
    // The run was stopped, or cut short by the browser's close, however its languages now stand.
    if (!summary.lines.empty()) summary.lines.front() = read.first_line;
    // Works on the rebuilt summary, so the guide's list follows the read. If "de" was with Studio
    // and "fr" never begun, a confirmed "de" leaves "fr" alone; a "de" now failed for another
    // reason joins it in plan order, and the not-reached count stays 1.
    _cut_short_run_read(read.video_id, read.phases, summary);
    log_summary(summary);
    if (summary_box_) {
        // Failures raise the warning icon only when the browser's close ended the run; after a
        // stop the box stays informational.
        summary_box_->setIcon(summary.has_failures && !read.after_stop ? ::QMessageBox::Warning : ::QMessageBox::Information);
        summary_box_->::QMessageBox::setText(summary.shown(QStringLiteral("\n")));
    }
    // A run started since shows its own progress, and another video opened since its own stage line
    // and table: the stage line and the cells are the read video's only while it is open and idle.
    if (run_in_progress()) return;
    if (ask(needs.opened_video).id != read.video_id) return;
    show_summary_on_stage(summary);
    state_._stage_summary_corrected = true;
    state_._workflow_activity_note = summary.shown(QStringLiteral(" "));
    for (const Json& language : languages) {
        const QString code = field_text(language, "code");
        // Only languages whose filing changed get their cell redrawn: with "de" and "fr" read and
        // only "de" changed, one signal goes out, for "de". It names the metadata phase because
        // the kept languages come from that side.
        const bool filed = std::any_of(changed.begin(), changed.end(), [&code](const auto& entry) { return entry.first == code; });
        if (filed)
            emit live_progress(QString::fromLatin1(PHASE_METADATA), code, field_text(language, "name"), field_text(language, "status"),
                               field_text(language, "message"));
    }
}

}  // namespace vorlenta
