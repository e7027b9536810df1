#pragma once
// The gate every reader of a video's translations page passes first. Studio fills the page in
// passes (the section first, rows and language cells later, spinners coming and going, an empty
// table behind a progress display while it generates the source captions), so the page is sampled
// every 0.3 s and accepted only when the evidence holds still: real rows (for 2 s), an explicitly
// empty table, a table waiting for source captions, or a structurally empty one. Otherwise a
// snapshot is kept and the automation stops with an error.
//
// Worker thread only; reads the page, never clicks.

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <tuple>

#include "core/base/json_text.h"
#include "core/studio/studio_context.h"

namespace vorlenta::studio {

inline constexpr int SETTLE_DEFAULT_TIMEOUT_MS = 60000;
inline constexpr double SETTLE_SAMPLING_LIMIT_SECONDS = 25.0;
inline constexpr double SETTLE_SAMPLE_PAUSE_SECONDS = 0.3;
// Studio may draw the rows one by one, about a second apart: a table with rows counts as settled
// only once its samples have held still for this long. A later read of a table whose row count is
// known (what this run read before, plus the rows it added) settles once that count holds for two
// samples in a row. A read that sees more rows than that count, and the reload after an add, go
// back to the hold.
inline constexpr long long SETTLE_ROWS_HOLD_MS = 2000;
inline constexpr int SETTLE_KNOWN_ROWS_STABLE_SAMPLES = 2;
inline constexpr std::size_t SETTLE_SAMPLES_KEPT = 40;
inline constexpr const char* SETTLE_ATTACH_SELECTOR =
    "ytgn-video-languages-section, #ytgn-video-translations-list-table, ytgn-video-translation-row, "
    "#add-translations-button";
inline constexpr const char* SETTLE_TIMEOUT_MESSAGE =
    "Таблица переводов не подтвердила ни реальные строки, ни явное пустое состояние. Автоматизация остановлена; "
    "актуальный DOM сохранён в logs.zip/translation_table_last.";

// Phrases that state a video has no translations (comparison form), in Studio's interface languages.
const QStringList& explicit_empty_phrases();

// The translation surface sample of one evidence object read `elapsed_ms` after sampling began.
Json translation_surface_sample(const Json& evidence, long long elapsed_ms);

// The settle rules over a sequence of samples.
class TranslationSettleTracker {
public:
    // `known_rows`: the row count the table is known to hold, if any.
    explicit TranslationSettleTracker(std::optional<int> known_rows = std::nullopt) : known_rows_(known_rows) {}
    // Takes the next evidence; the settle result when a rule holds on it.
    std::optional<Json> add(const Json& evidence, long long elapsed_ms);
    // The result of a wait whose deadline passed.
    Json timeout_result() const;
    // The log event of the rule that fired last ("TRANSLATION TABLE SETTLED | %s", ...).
    const char* event() const { return event_; }
    int stable_count() const { return stable_; }

private:
    using Signature = std::tuple<int, int, int, int, bool, bool, bool>;
    Json result(bool settled, bool accepted_zero, bool pending, const char* reason) const;
    std::optional<int> known_rows_;
    std::optional<Signature> previous_;
    int stable_ = 0;
    long long stable_since_ms_ = 0;  // when the current run of equal samples began
    int max_rows_ = 0;
    std::deque<Json> samples_;
    const char* event_ = "";
};

// Waits for the page's table to settle and returns the settle result {settled, accepted_zero,
// [source_captions_pending], max_observed_rows, final, samples, [reason], [known_rows]}. The row
// count of a settled table is kept in the context's run memo for the page's video, and a later
// read there settles as soon as it sees that count again (known_rows in its result). The attach wait's error
// reaches the caller; a deadline passed without a rule saves the "existing_rows_wait_timeout"
// snapshot and throws browser::BrowserWorkerError with SETTLE_TIMEOUT_MESSAGE.
Json wait_translation_rows(const StudioContext& context, const PagePtr& page, int timeout_ms = SETTLE_DEFAULT_TIMEOUT_MS);

// The page's video id as the run memo keys it ("" for a page of no video).
QString settle_video_key(const PagePtr& page);
// Tells the run memo that this run added a row to the page's table.
void note_translation_row_added(const StudioContext& context, const PagePtr& page);
// The run memo forgets the row count of the page's video: its next read holds for the hold time.
void forget_translation_row_count(const StudioContext& context, const PagePtr& page);
// The rows the page's table shows now (one surface sample; 0 when the page cannot be read). A count
// above the one known for the video makes the memo forget it.
int read_translation_row_count(const StudioContext& context, const PagePtr& page);

}  // namespace vorlenta::studio
