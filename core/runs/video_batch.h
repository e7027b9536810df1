#pragma once
// The multi-video queue: its crash-safe state in video_batch_state.json (the videos, how far the
// queue got, the results so far, the settings in force when it started), so that a queue cut short
// can be resumed, and the report of the last queue as text and as JSON. Every call reads or writes
// the files anew; only the GUI thread uses the store.
//
// The JSON files list the members of every object in key order, indented by two, with line feeds
// only and no final line break; times are UTC with microseconds ("2026-03-01T14:05:09.123456+00:00").

#include <QString>

#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/i18n/i18n.h"

namespace vorlenta {

class VideoBatchStore {
public:
    // A state file that exists but cannot be read right now (another program holds it) is read
    // again this many times in all, with this pause between tries, before `checkpoint` gives up.
    static constexpr int READ_ATTEMPTS = 5;
    static constexpr double READ_RETRY_DELAY_SECONDS = 0.05;

    // Creates the data folder of `root_dir` with any missing parents; a failure throws FileOpError.
    // Removes the temporary files of the store's own writes that an ended process left behind.
    explicit VideoBatchStore(const QString& root_dir, Clock& clock = system_clock());

    // The stored queue state, or an empty map when the file is missing, unreadable or damaged.
    Json load() const;
    // The stored state when it is an unfinished queue with videos, else an empty map.
    Json active() const;
    // Writes a new unfinished queue over whatever the file held; returns it. Throws FileOpError.
    Json start(const Json& videos, const QString& profile_id, const Json& settings_snapshot = nullptr) const;
    // Records the queue's progress and results (replacing the stored results); `active` false ends
    // the queue. The other stored keys are kept. A state file that cannot be read even after a few
    // tries makes it throw FileOpError without writing anything; one that is read but holds no queue
    // state (not UTF-8, not JSON, not an object) is moved aside first, so nothing the user had is
    // lost. `interruption`, when a map, is stored as "interrupted" (why the queue was cut off and at
    // which video); any other checkpoint drops that key. Returns the written state.
    Json checkpoint(long long next_index, const Json& results, bool active = true, const Json& interruption = nullptr) const;
    // Writes the report text (directly) and the report record (through a temporary file).
    void write_report(const QString& text, const Json& payload) const;

    // The current time in the files' form.
    static QString now_iso(Clock& clock = system_clock());
    // Writes `payload` to `path` in the files' form through ".<name>.<pid>.<thread>.<random>.tmp"
    // (unique_temp_sibling_path), created exclusively, synced, moved over the target and removed on
    // failure. Throws FileOpError.
    static void atomic_json_write(const QString& path, const Json& payload);
    // The files' JSON text: keys sorted at every level, indented by two, LF, no final line break.
    static std::string json_text(const Json& payload);

    QString root_dir;
    QString data_dir;
    QString state_path;        // video_batch_state.json
    QString report_path;       // video_batch_last_report.txt
    QString report_json_path;  // video_batch_last_report.json

private:
    void remove_stale_temporaries() const;

    Clock* clock_;
};

// The `cut_short` of a video's result whose run ended before its plan did: a full disk, or the
// service browser gone.
inline constexpr const char* CUT_SHORT_BY_FULL_DISK = "disk_full";
inline constexpr const char* CUT_SHORT_BY_BROWSER_LOSS = "browser_lost";

// Counts of one phase result for the report: {done, already, unavailable, failed}, user stops not
// counted as failures.
Json phase_counts(const Json& result);
// Languages the user stopped: `stopped` plus the failures whose message is a user stop.
int phase_stopped_count(const Json& result);
// The status of one video of the queue ("Остановлено", "Прервано: диск заполнен", "Прервано: служебный
// браузер закрыт", "Ошибка/пропуск", "Завершено с ошибками (N)", "Не завершено: ожидает повторной
// публикации", "Не завершено: осталось после итоговой проверки", "Уже готово", "Готово"): a video whose
// run a full disk or the browser's loss ended (its `cut_short`), or with a language waiting for its
// republication or left after the final rescan, is never done.
QString batch_video_status(const Json& result);
// The same as a sentence of the window's words with its values, for the interface language.
i18n::Phrase batch_video_status_phrase(const Json& result);
// Whether the video's result is one to start again: not stopped, not done (its status neither
// "Готово" nor "Уже готово").
bool batch_video_unfinished(const Json& result);
// The report of a finished or stopped queue, one sentence of the window's words per line with its
// values (the user's titles and the videos' ids stay as given). A queue that a full disk or the lost
// browser ended (`ended_by`, the user's text of it) opens with that text and is "прервана".
struct BatchReport {
    std::vector<i18n::Phrase> lines;  // an empty template: a blank line
    // The lines as one template, each line a value, joined by `separator`; blank lines at the end
    // left out.
    i18n::Phrase joined(const QString& separator) const;
    // The report as saved: in Russian, ending with exactly one line feed.
    QString text() const;
};
BatchReport batch_report(const Json& results, long long total_requested, bool cancelled = false, const QString& ended_by = {});
// batch_report(...).text().
QString format_batch_report(const Json& results, long long total_requested, bool cancelled = false,
                            const QString& ended_by = {});

}  // namespace vorlenta
