#pragma once
// The scan of a video's languages in Studio: its translations page is opened and settled, the table
// is read (again while the page promises more rows than were read), the Add-translation picker's
// catalog is taken (the table read again while the picker shows languages as added that it lacks;
// a table that still lacks them is reported as incomplete), and both are merged into the language rows that the window, the planning and
// the runs work from (sent with translation_rows_loaded). Also the Studio locale notice, told once
// per interface language and worker.
//
// Worker thread only.

#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/studio/studio_context.h"

namespace vorlenta::studio {

inline constexpr double TABLE_REREAD_SECONDS = 8.0;
inline constexpr double TABLE_REREAD_PAUSE_SECONDS = 0.35;
// The picker shows languages as added that the table lacks: the table is read again, this far apart,
// until this long has passed without a new row (Studio may draw its rows seconds apart), and this
// long in all at most, before it is reported as incomplete.
inline constexpr double TABLE_CONFLICT_REREAD_SECONDS = 15.0;
inline constexpr double TABLE_CONFLICT_REREAD_PAUSE_SECONDS = 0.5;
inline constexpr double TABLE_CONFLICT_REREAD_LIMIT_SECONDS = 60.0;
inline constexpr int SCAN_SNAPSHOT_ROW_LIMIT = 300;
inline constexpr const char* LOGIN_AGAIN_MESSAGE = "Сначала войдите в YouTube Studio в открытом служебном браузере.";

// Studio's words used by the scan, in comparison form.
const QStringList& table_header_words();
const QStringList& subtitle_status_words();

// What the table rows of one scan counted.
struct TableRowCounts {
    std::map<QString, int> code_sources;
    std::map<QString, int> captions_statuses;
    std::map<QString, int> metadata_statuses;
    QStringList unresolved_names;
    int original_count = 0;
};

// The time a table re-read has left: TABLE_CONFLICT_REREAD_SECONDS, started over with every read that
// holds more rows than any before it, within TABLE_CONFLICT_REREAD_LIMIT_SECONDS from the start.
class TableRereadWindow {
public:
    TableRereadWindow(Clock& clock, int rows);
    bool open() const;
    // One read's row count, kept among the samples: true when it holds more rows than any read before.
    bool took_more(int rows);
    int rows() const { return rows_; }
    const Json& samples() const { return samples_; }

private:
    Clock& clock_;
    double limit_;
    double deadline_;
    int rows_;
    Json samples_;
};

// One language row per table record (records with an empty language give none), numbered from 1.
std::vector<Json> table_language_rows(const StudioContext& context, const std::vector<Json>& records,
                                      const QString& source_name, const QString& source_code, TableRowCounts& counts);

// Whether a subtitles cell shows subtitles: published controls, or a text that is not a missing
// marker and that carries a status word or comes without an enabled action.
bool captions_cell_exists(const QString& text, bool has_published_controls, bool has_enabled_action);

// At most 12 (text, count) pairs, by count descending, then by text.
std::vector<std::pair<QString, int>> compact_statuses(const std::map<QString, int>& values);

// The whole scan_translation_rows command for one video id.
void scan_translation_rows(const StudioContext& context, const PagePtr& page, const QString& video_id);

// Logs the page's interface language for `stage` and tells the user once per locale key and worker
// about a Studio shown in another language than English. Never throws.
void log_studio_locale(const StudioContext& context, const PagePtr& page, const QString& stage);

}  // namespace vorlenta::studio
