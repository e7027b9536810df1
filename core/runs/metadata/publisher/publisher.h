#pragma once
// The per-language publisher: one target language's title and description into YouTube Studio.
//
// It reaches Studio only through MetadataEditorSteps, the few editor steps it calls, so that its
// decisions run against a scripted double in tests and against the real Studio readers and editor
// in the worker. This file holds the entry stage: the force-republish check, the language's row and
// entry route, and the reuse or translation of the stored generated localization.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

#include "core/base/json_text.h"
#include "core/runs/metadata/access/metadata_access.h"
#include "core/studio/page_readers/metadata_cell_state.h"
#include "playwright/errors.h"
#include "playwright/locator.h"

namespace vorlenta::metadata {

// What the publisher calls of Studio's translations table and metadata editor, on the Studio page.
// Studio refusals come back as values; only unexpected page errors are thrown.
class MetadataEditorSteps {
public:
    virtual ~MetadataEditorSteps() = default;
    // The language's row of the translations table, or none.
    virtual std::optional<playwright::Locator> find_language_row(const QString& language_name,
                                                                 const QString& language_code) = 0;
    // The row's metadata cell: "exists", "missing" or "unknown", with its control.
    virtual studio::MetadataCellState metadata_cell_state(const playwright::Locator& row) = 0;
    // Adds the language's row through Studio's picker: (row or none, row status).
    virtual std::pair<std::optional<playwright::Locator>, QString> ensure_translation_row(const QString& language_code,
                                                                                          const QString& language_name,
                                                                                          bool known_row_absent) = 0;
    // The clicked title-and-description Add control of an open details dialog, or empty.
    virtual QString deep_click_metadata_add() = 0;
    // The cheap probe: the surface word ("metadata-editor", "language-dialog", "row", "none").
    virtual QString probe_translation_target_surface_fast(const QString& language_name,
                                                          const QString& language_code) = 0;
    // The slower check that both editor fields show.
    virtual bool metadata_editor_ready() = 0;
    // Opens the editor through the language's details dialog; whether it shows.
    virtual bool open_existing_language_metadata_editor(const playwright::Locator& row, const QString& language_name) = 0;
    // Opens the editor through the cell's control; whether it shows.
    virtual bool open_metadata_editor(const playwright::Locator& row, const playwright::Locator& target,
                                      const QString& language_name) = 0;
    // (title, description) the editor holds.
    virtual std::pair<QString, QString> metadata_field_values() = 0;
    // Writes one field ("title" or "description"); the record's `ok` tells whether Studio took it.
    virtual Json set_deep_metadata_field(const QString& kind, const QString& value) = 0;
    virtual QStringList metadata_editor_validation_messages() = 0;
    // Clicks the editor's confirmed publish control; whether it did.
    virtual bool click_metadata_publish() = 0;
    // The confirmation of the clicked publication of a new translation: whether the row's cell reads
    // "exists", on the page in front or on a translations page loaded afresh at a steady rhythm from
    // the click on. A cell that reads "exists" alone never confirms a click: wait_row_shows_texts does. False once a page loaded past the publication's hold time does not show it (the
    // language may then be published again), where the editor shows Studio's refusal, or on cancel.
    virtual bool wait_metadata_published(const QString& language_name, const QString& language_code) = 0;
    // Whether the language's row shows these texts published: one read of the row, whose cell must
    // show the title whole (never as the start of a longer one). The cell proves the description
    // only where the row held this description before (`held`); otherwise (a new row too: Studio
    // may fill it with another), and where the cell shows another title, only the editor can: with
    // `may_open_editor` it is opened, read and closed again, and must show both texts. A cell that
    // reads "exists" alone is not enough: it may hold an older text.
    virtual bool row_shows_texts(const QString& language_name, const QString& language_code, const QString& title,
                                 const QString& description, const std::optional<RowTexts>& held,
                                 bool may_open_editor) = 0;
    // Whether the row shows these texts published (as row_shows_texts tells), read as
    // wait_metadata_published reads the cell: the confirmation of a row that held texts before,
    // whose cell reads "exists" before the click too. The editor is read only while none is open:
    // once the cell shows the sent title, throughout where that title is the one the row held, and
    // where the cell shows no title at all (a state alone). False as wait_metadata_published.
    virtual bool wait_row_shows_texts(const QString& language_name, const QString& language_code, const QString& title,
                                      const QString& description, const std::optional<RowTexts>& held) = 0;
    // The read of a publication an earlier command clicked (held_publication.h) whose row showed it
    // not yet: the row read against the sent texts as wait_row_shows_texts reads it, on the same
    // rhythm, as from a click made `since_click` seconds ago, with `held` what the row held before.
    // False at once where the hold time has passed already, else as wait_row_shows_texts.
    virtual bool wait_held_publication(const QString& language_name, const QString& language_code, const QString& title,
                                       const QString& description, const RowTexts& held, double since_click) = 0;
    // How long after a click Studio may still show its texts; within it nothing is published again.
    virtual double publication_hold_seconds() const = 0;
    virtual void close_metadata_editor() = 0;
    // Replaces the diagnostics snapshot of the editor; never throws.
    virtual void capture_metadata_dom_snapshot(const QString& video_id, const QString& language_code,
                                               const QString& language_name, const QString& stage,
                                               const QString& message) = 0;
    // Sleeps on the worker thread between probes of the page.
    virtual void pause(double seconds) = 0;
};

// The page, the browser or the driver went away after the publication was clicked and before Studio
// confirmed it: Studio may hold the texts.
class PublicationUnconfirmedError : public playwright::TargetClosedError {
public:
    using TargetClosedError::TargetClosedError;
};

// The result of a publication: a status word and the user's Russian message.
using PublishResult = std::pair<QString, QString>;

inline constexpr const char* PUBLISH_ALREADY = "already";
inline constexpr const char* PUBLISH_FAILED = "failed";
inline constexpr const char* PUBLISH_STOPPED = "stopped";
inline constexpr const char* PUBLISH_QUALITY_BLOCKED = "quality_blocked";
inline constexpr const char* PUBLISH_RETRY_PENDING = "retry_pending";
inline constexpr const char* PUBLISH_UNAVAILABLE = "unavailable";
inline constexpr const char* PUBLISH_DONE = "done";
// The message of a language whose title and description Studio's table shows published.
inline const QString PUBLISH_DONE_MESSAGE = QStringLiteral("Название и описание переведены, опубликованы и проверены в таблице.");
// The message of a language whose new row Studio filled with other texts than the ones published.
inline const QString OTHER_TEXTS_SHOWN_MESSAGE = QStringLiteral(
    "Studio показывает название или описание, которые отличаются от опубликованных программой. Язык не будет "
    "опубликован повторно автоматически: проверьте его в Studio.");
inline constexpr const char* PHASE_METADATA_GENERATED = "metadata_generated";
inline constexpr const char* FORCE_REPUBLISH_KEY = "metadata_force_republish";

// The language and the route it is published with.
struct PublishRequest {
    QString video_id{};
    QString source_title{};
    QString source_description{};
    QString source_language{};
    QString language_code{};
    QString language_name{};
    QString title_provider{};
    QString description_provider{};
    QString openai_title_model{};
    QString openai_description_model{};
    QString google_fallback_model{};
    QString routing_signature{};
    Json dictionary_rules = nullptr;
    Json style_guide = nullptr;
};

// What the entry stage hands on to the checks and the editor.
struct PublishEntry {
    // The language's record is the state's generated localization of the request's code (looked
    // up anew: a save may move the state's members).
    QString title;
    QString description;
    std::optional<playwright::Locator> row;
    std::optional<playwright::Locator> target;  // the cell's control
    QString cell_state;
    bool editor_is_open = false;
    bool force_republish = false;
    Json rules = Json::array();
    QString dictionary_signature;
    QString style_signature;
    double perf_started = 0.0;
    double perf_row_scan = 0.0;
    double perf_translation = 0.0;
};

// The codes of the state's `metadata_force_republish`, trimmed and case-folded; blanks dropped.
QStringList force_republish_codes(const Json& state);
// Takes the language off the state's `metadata_force_republish` (its published text is Studio's
// now); returns how many codes remain.
qint64 resolve_force_republish(Json& state, const QString& code);

// The retry of a language whose row reads "exists": whether the row shows the texts this run sent
// (the language's stored record) where it held others before this run opened its editor. Such a
// publication landed after its confirmation ended: the record is marked published, the language
// taken off the force-republish list, and the result is "done". None where this run never opened
// the language's editor, where the row held these texts before, or where it does not show them.
std::optional<PublishResult> shown_late_publication(MetadataAccess& access, MetadataEditorSteps& studio,
                                                    const PublishRequest& request, Json& state);

// A language whose row held no texts before this program published there, now filled by Studio
// with other texts than the ones the record's click sent: the record filed so
// (file_other_texts_shown) and saved, the result "failed" with OTHER_TEXTS_SHOWN_MESSAGE. None where
// the record holds no such click, or the row held texts before it.
std::optional<PublishResult> file_other_texts_in_new_row(MetadataAccess& access, const PublishRequest& request, Json& state);

// The language's record filed published (its held publication cleared) and taken off the
// force-republish list; the result is "done". Not saved.
PublishResult file_shown_publication(MetadataAccess& access, const PublishRequest& request, Json& state);

// The publication of the language an earlier command (or this one, before a retry) clicked and no
// row has shown yet (held_publication.h): within its hold the row is read on the confirmation's
// rhythm until it shows the sent texts ("done", saved) or the hold passes (none: the language may be
// published again). A stop meanwhile leaves it not confirmed; a page closed meanwhile throws
// PublicationUnconfirmedError. None also where nothing is held.
std::optional<PublishResult> settle_held_publication(MetadataAccess& access, MetadataEditorSteps& studio,
                                                     const PublishRequest& request, Json& state);

// The source hash a stored record of the request's language must carry to be reused: the source,
// the route's providers and paid models, and the routing, dictionary and style signatures.
QString publish_source_hash(const PublishRequest& request);

// The entry stage: a result that ends the language, or what the later steps go on with.
// Translation errors become "stopped" or "failed"; other errors leave.
std::variant<PublishResult, PublishEntry> prepare_metadata_entry(MetadataAccess& access, MetadataEditorSteps& studio,
                                                                 const PagePtr& page, const PublishRequest& request,
                                                                 Json& state);

// The checks before Studio: the angle-bracket rule (a paid re-translation of the field, else a
// local clean-up), Studio's length limits, the stored quality verdict (with the corrections of
// older stale verdicts) and the local quality reason. None: the language goes on.
std::optional<PublishResult> check_before_studio(MetadataAccess& access, const PublishRequest& request, Json& state,
                                                 PublishEntry& entry);

// The foreground audit of a language that needs one and was not audited yet, with the block or the
// paid repair (re-checked locally and remotely) of a rejected one. None: the language goes on with
// the entry's title and description (the repaired ones after a repair).
std::optional<PublishResult> foreground_audit_and_repair(MetadataAccess& access, const PublishRequest& request,
                                                         Json& state, PublishEntry& entry);

// The Studio stage: the row made to exist, the editor opened, filled, read back, published and
// confirmed in the table; after a confirmed publication the performance sample, the published
// marks, the Gemini credit, the memory learning and the force-republish clean-up.
PublishResult publish_in_studio(MetadataAccess& access, MetadataEditorSteps& studio, const PublishRequest& request,
                                Json& state, PublishEntry& entry);

// One target language's title and description into Studio: the four stages in order. Returns
// (status, message); page, store and unexpected client errors leave, an OpenAIBillingError among
// them (the run switches OpenAI off and reroutes). `translations_url` is not read.
PublishResult _translate_one_metadata(MetadataAccess& access, MetadataEditorSteps& studio, const PagePtr& page,
                                      const QString& translations_url, const PublishRequest& request, Json& state);

}  // namespace vorlenta::metadata
