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
#include "core/runs/metadata/metadata_access.h"
#include "core/studio/metadata_cell_state.h"
#include "playwright/locator.h"

namespace vorlenta::metadata {

// What the publisher calls of Studio's translations table and metadata editor, on the Studio page.
class MetadataEditorSteps {
public:
    virtual ~MetadataEditorSteps() = default;
    // The language's row of the translations table, or none.
    virtual std::optional<playwright::Locator> find_language_row(const QString& language_name,
                                                                 const QString& language_code) = 0;
    // The row's metadata cell: "exists", "missing" or "unknown", with its control.
    virtual studio::MetadataCellState metadata_cell_state(const playwright::Locator& row) = 0;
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

}  // namespace vorlenta::metadata
