#pragma once
// What a Studio page reader takes from the browser worker: the clock, the logger, the event inbox of
// the worker thread, the pause and cancel flags, the state folders and catalog files, the signals it
// emits, the few worker operations it calls (background, foreground, login hand-off) and the worker
// state it keeps between calls. The worker's wiring fills one for each command (studio_page_readers.h);
// tests fill one with recorders and a fixture page.
//
// Worker thread only; the flags are the only members other threads change.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/base/logging.h"
#include "core/browser/browser_worker_shared.h"

namespace vorlenta::playwright {
class EventInbox;
class Page;
}  // namespace vorlenta::playwright

namespace vorlenta::studio {

using PagePtr = std::shared_ptr<playwright::Page>;
class StudioPageServices;

// Name index of one catalog file: normalised name -> canonical code, with the file's modification
// time in nanoseconds when it was read.
struct CatalogNameIndexEntry {
    long long modified_ns = 0;
    std::map<QString, QString> index;
};
// The indexes by file path; lives as long as the worker.
using CatalogNameIndexCache = std::map<QString, CatalogNameIndexEntry>;

// What a context keeps when the worker's own state is not given.
struct StudioWorkerState {
    bool last_channel_video_crawl_complete = false;
    std::set<QString> reported_studio_locales;
    CatalogNameIndexCache studio_catalog_name_index;
};

// What the readers learned of the pages during one command or run; the copies of a context share it.
struct StudioRunMemo {
    std::map<QString, int> table_rows;  // video id -> the row count its last settled table read saw
    std::set<QString> row_conflicts;    // canonical codes whose row names another language (last lookup)
    std::set<QString> slow_pickers;     // video ids whose picker list did not fill within the wait
    std::set<QString> row_conflicts_told;  // canonical codes whose row conflict the user was told of
};

struct StudioContext {
    Clock* clock = nullptr;    // none: the system clock
    Logger* logger = nullptr;  // none: vorlenta_core.browser
    // The worker thread's inbox: the readers' waits run it, so page events (downloads) reach their
    // listeners on the worker thread. None: listeners run on the client's reader thread.
    std::shared_ptr<playwright::EventInbox> inbox;

    const browser::ThreadEvent* automation_pause = nullptr;
    const browser::ThreadEvent* automation_cancel = nullptr;
    browser::ThreadEvent* dictionary_scan_cancel = nullptr;

    QString root_dir;         // the state root
    QString diagnostics_dir;  // <state root>/data/diagnostics
    QString catalog_cache_path;
    QString catalog_seed_path;

    // Signals of the worker.
    std::function<void(const QString&)> log;
    std::function<void(const Json&)> automation_progress;
    std::function<void(const Json& rows, const QString& video_id)> translation_rows_loaded;
    std::function<void(const Json&)> dictionary_source_progress;
    std::function<void(const Json&)> dictionary_sources_collected;

    // Operations of the worker's shell.
    std::function<void(const PagePtr&)> keep_browser_in_background;
    std::function<void(const PagePtr&)> show_browser_for_manual_action;
    std::function<void()> emit_login_instructions;
    // The caption stall watchdog around one auto-translated language; none: no watchdog.
    std::function<void(const QString& code, const QString& name, double timeout_seconds)> arm_caption_watchdog;
    std::function<void()> disarm_caption_watchdog;
    // The watchdog's deadline around one auto-translated language (the worker's option).
    double caption_watchdog_seconds = 180.0;
    // The hold of a clicked metadata publication (the worker's option).
    double metadata_publish_hold_seconds = browser::METADATA_PUBLISH_HOLD_SECONDS;
    // Told when a clicked metadata publication is waited for in its row, with the seconds the hold
    // has left; the metadata run fills it for the language it publishes (empty: not told). The
    // copies of a context share it.
    std::shared_ptr<std::function<void(double seconds_left)>> metadata_publish_held =
        std::make_shared<std::function<void(double seconds_left)>>();

    // The worker's state kept between calls; each none: one of the context's own.
    bool* last_channel_video_crawl_complete = nullptr;
    std::set<QString>* reported_studio_locales = nullptr;
    CatalogNameIndexCache* studio_catalog_name_index = nullptr;
    // The picker, dialog and caption services the readers use (studio_page_services.h); none: the
    // catalog page services.
    std::shared_ptr<StudioPageServices> page_services;
    std::shared_ptr<StudioRunMemo> run_memo = std::make_shared<StudioRunMemo>();

    // ---- helpers over the members ----
    Clock& time() const;
    Logger& log_to() const;
    bool& crawl_complete() const;
    std::set<QString>& reported_locales() const;
    CatalogNameIndexCache& name_index() const;
    StudioPageServices& services() const;
    // Sleeps on the clock and runs the inbox before and after, so events that came meanwhile are
    // handled within the pause.
    void pause(double seconds) const;
    // Runs what the inbox holds (nothing without one).
    void run_events() const;
    void emit_log(const QString& text) const;
    void background(const PagePtr& page = {}) const;
    void foreground(const PagePtr& page = {}) const;
    void login_instructions() const;
    // While paused and not cancelled, sleeps in steps of 0.25 s; false when cancelled.
    bool wait_automation_control() const;
    // The automation progress record, logged and emitted.
    void emit_automation_progress(const QString& phase, int current, int total, const QString& code,
                                  const QString& name, const QString& status, const QString& message = {}) const;
    // The progress record of a language whose publish click Studio holds while its row is read:
    // "working", with `studio_wait` {"seconds_left"} (whole seconds the hold has left), the typed word
    // by which the window tells the wait as Studio's.
    void emit_studio_wait(const QString& phase, int current, int total, const QString& code, const QString& name,
                          const QString& message, double seconds_left) const;
    // The capture of "translation_table_last" into diagnostics_dir.
    void capture_translation_table_snapshot(const PagePtr& page, const QString& stage, const Json& payload = {}) const;

private:
    mutable std::shared_ptr<StudioWorkerState> own_state_;
    mutable std::shared_ptr<StudioPageServices> own_page_services_;
};

// ---- small services of every reader ----

// The trace of the exception being handled, redacted, for log lines.
QString current_trace();
// The message of the exception being handled (a Playwright error's message, what()).
QString current_error_text();
// The same for the user's record of a step: a browser that went away in the product's own words.
QString current_step_error_text();
// The Studio navigation: DOM content loaded, the given limit.
void navigate_studio(const PagePtr& page, const QString& url, int timeout_ms = 120000);
// The page's address, empty without a page; never throws.
QString page_url(const PagePtr& page);
// Runs a shipped page script on the page (time limit in ms; none: the connection's default).
Json run_page_script(const PagePtr& page, const QString& name, const std::optional<Json>& arg = std::nullopt,
                     std::optional<int> timeout_ms = std::nullopt);
// A script result read as a record or a list: anything else is an empty one.
Json as_record(const Json& value);
Json as_list(const Json& value);
// The payload as one line of JSON, redacted (the worker's form for records in log lines).
QString safe_payload(const Json& payload);
// The comparison form of a Studio interface text.
QString normalize_ui_text(const QString& value);

}  // namespace vorlenta::studio
