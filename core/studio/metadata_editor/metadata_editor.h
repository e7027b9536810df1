#pragma once
// Studio's title-and-description editor of one language: recognising it (the visible text fields,
// scored as title and description fields), opening it from the row's cell or through the language's
// details dialog, writing both fields the way Studio's input handling accepts, reading its values
// and validation messages, publishing, waiting until the row shows the translation, closing it
// without saving, and the diagnostics snapshot "metadata_dom_last".
//
// Worker thread only.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/json_text.h"
#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr int METADATA_FIELD_MIN_SCORE = 80;
inline constexpr double METADATA_PUBLISHED_TIMEOUT_SECONDS = 35.0;
// The step told while Studio holds this run's publish click of a language's title and description
// and the row is read for them: the wait is Studio's, up to the context's hold time.
inline constexpr const char* METADATA_PUBLISH_HELD_MESSAGE =
    "YouTube Studio принял нажатие публикации; читаю строку языка, пока в ней не появятся название и описание…";

// While it lives, a clicked publication waited for in its row (the context's metadata_publish_held)
// is told as Studio's wait of one language at its place in the phase, with
// METADATA_PUBLISH_HELD_MESSAGE and the seconds the hold has left; once it ends nothing is told.
class MetadataWaitTold {
public:
    MetadataWaitTold(const StudioContext& context, const QString& phase, int current, int total, const QString& code,
                     const QString& name);
    ~MetadataWaitTold();
    MetadataWaitTold(const MetadataWaitTold&) = delete;
    MetadataWaitTold& operator=(const MetadataWaitTold&) = delete;

private:
    std::shared_ptr<std::function<void(double seconds_left)>> held_;
};

const QStringList& metadata_section_labels();
const QStringList& metadata_publish_labels();
const QStringList& metadata_cancel_labels();
const QStringList& metadata_discard_labels();

// ---- opening ----
// {html_lang, title, description, candidates}; an empty record for a result of another shape.
// Errors of the page call reach the caller.
Json metadata_editor_snapshot(const PagePtr& page);
// Both fields found (score 80 or more), or the fast probe says the editor shows; never raises.
bool metadata_editor_ready(const StudioContext& context, const PagePtr& page);
// "<TAG>:<label>" of the clicked Add control of the title-and-description section, or empty.
QString deep_click_metadata_add(const StudioContext& context, const PagePtr& page);
// "<TAG>:<text>" of the clicked element, or empty (also when the run is cancelled). With `probe`,
// the element that would be clicked, left unclicked. Never throws: a failure of the script gives the
// empty text, and is put in `failure` when one is given (a click may have begun before it).
QString deep_click_visible_ui_text(const StudioContext& context, const PagePtr& page, const QStringList& labels, bool probe = false,
                                   std::exception_ptr* failure = nullptr);
// Clicks the cell's control, then the deep Add click; true when the editor shows.
bool open_metadata_editor(const StudioContext& context, const PagePtr& page, const playwright::Locator& target,
                          const QString& language_name);
std::optional<playwright::Locator> find_metadata_add_button(const StudioContext& context, const playwright::Locator& dialog);
// Through the language's details dialog; true when the editor shows.
bool open_existing_language_metadata_editor(const StudioContext& context, const PagePtr& page,
                                            const playwright::Locator& row, const QString& language_name);

// ---- filling, publishing, closing ----
// {ok, actual, score, maxLength, hint} or {ok: false, reason: "field_not_found", bestScore} or
// {ok: false, reason: "invalid_result"}. Errors of the page call reach the caller.
Json set_deep_metadata_field(const PagePtr& page, const QString& kind, const QString& value);
// (title, description) the editor holds now.
std::pair<QString, QString> metadata_field_values(const PagePtr& page);
QStringList metadata_editor_validation_messages(const PagePtr& page);
bool click_metadata_publish(const StudioContext& context, const PagePtr& page);
void close_metadata_editor(const StudioContext& context, const PagePtr& page);
// True once the row's title-and-description cell reads "exists"; false on time-out or cancel.
bool wait_metadata_published(const StudioContext& context, const PagePtr& page, const QString& language_name,
                             const QString& language_code, double timeout_seconds = METADATA_PUBLISHED_TIMEOUT_SECONDS);
void capture_metadata_dom_snapshot(const StudioContext& context, const PagePtr& page, const QString& video_id,
                                   const QString& language_code, const QString& language_name, const QString& stage,
                                   const QString& message = {});

}  // namespace vorlenta::studio
