#include "gui/main_window/scan/scan_verdict.h"

#include <QSet>

#include <array>
#include <string_view>
#include <unordered_map>

#include "core/base/text_utils.h"
#include "core/languages/language_exclusions.h"
#include "core/languages/language_registry.h"
#include "core/runs/automation_workflow.h"
#include "core/studio/record_values.h"

namespace vorlenta {

namespace {

const QString kLegacySource = QStringLiteral("table-only-legacy");

// {code, name}; the two keys are distinct, so they are appended without the map's own look-up.
Json target_of(const ScanRow& row) {
    Json target = Json::object();
    Json::object_t& members = target.get_ref<Json::object_t&>();
    members.reserve(2);
    members.emplace_back("code", to_utf8(row.code));
    members.emplace_back("name", to_utf8(row.name));
    return target;
}

// The members of a row that a scan reads, found in one walk over the row's members instead of one
// search of the row per key; a missing member is null.
enum Member {
    kName,
    kCode,
    kExcluded,
    kExclusionReason,
    kExclusionName,
    kCaptionExcluded,
    kUnavailable,
    kUnavailableReason,
    kCaptionsExists,
    kMetadataExists,
    kIsOriginal,
    kConflict,
    kStatusUnknown,
    kHiddenWhilePending,
    kAvailableToAdd,
    kRowPresent,
    kCaptionsText,
    kMetadataText,
    kCatalogComplete,
    kCatalogSource,
    kSourceLanguageCode,
    kSourceCaptionsPending,
    kMetadataRuntimeStatus,
    kMemberCount
};

const Json& absent_member() {
    static const Json kAbsent;
    return kAbsent;
}

struct RowMembers {
    std::array<const Json*, kMemberCount> at;
    bool has(Member member) const { return at[member] != &absent_member(); }
    bool truth(Member member) const { return value_truth(*at[member]); }
    QString text(Member member) const { return value_text(*at[member]); }
};

RowMembers row_members(const Json& row) {
    static const std::unordered_map<std::string_view, Member> kKeys{
        {"name", kName},
        {"code", kCode},
        {"translation_excluded", kExcluded},
        {"translation_exclusion_reason", kExclusionReason},
        {"translation_exclusion_name", kExclusionName},
        {"caption_translation_excluded", kCaptionExcluded},
        {"automation_unavailable", kUnavailable},
        {"automation_unavailable_reason", kUnavailableReason},
        {"captions_exists", kCaptionsExists},
        {"metadata_exists", kMetadataExists},
        {"is_original", kIsOriginal},
        {"catalog_conflict", kConflict},
        {"metadata_status_unknown", kStatusUnknown},
        {"status_hidden_while_source_pending", kHiddenWhilePending},
        {"available_to_add", kAvailableToAdd},
        {"row_present", kRowPresent},
        {"captions_text", kCaptionsText},
        {"metadata_text", kMetadataText},
        {"catalog_complete", kCatalogComplete},
        {"catalog_source", kCatalogSource},
        {"source_language_code", kSourceLanguageCode},
        {"source_captions_pending", kSourceCaptionsPending},
        {"metadata_runtime_status", kMetadataRuntimeStatus}};
    RowMembers members;
    members.at.fill(&absent_member());
    if (!row.is_object()) return members;
    for (const auto& [key, value] : row.get_ref<const Json::object_t&>()) {
        const auto found = kKeys.find(key);
        if (found != kKeys.end()) members.at[found->second] = &value;
    }
    return members;
}

ScanRow scan_row_of(const RowMembers& m, bool is_object) {
    ScanRow out;
    out.name = strip(m.text(kName));
    out.code = normalize_language_code(m.text(kCode));
    if (out.code.isEmpty()) out.code = resolve_language_code(out.name);
    out.code_key = casefold(out.code);
    out.excluded = m.truth(kExcluded);
    out.exclusion_reason = strip(m.text(kExclusionReason));
    if (out.exclusion_reason.isEmpty()) {
        static const QString kStandardReason = QString::fromUtf8(EXCLUSION_REASON_RU);
        out.exclusion_reason = kStandardReason;
    }
    out.caption_excluded = m.truth(kCaptionExcluded);
    out.unavailable = m.truth(kUnavailable);
    out.unavailable_reason = strip(m.text(kUnavailableReason));
    out.captions_exists = m.truth(kCaptionsExists);
    out.metadata_exists = m.truth(kMetadataExists);
    out.is_original = m.truth(kIsOriginal);
    out.conflict = strip(m.text(kConflict));
    out.captions_text = m.text(kCaptionsText);
    out.metadata_text = m.text(kMetadataText);
    out.metadata_status_unknown = m.truth(kStatusUnknown);
    out.hidden_while_source_pending = m.truth(kHiddenWhilePending);
    out.available_to_add = m.truth(kAvailableToAdd);
    out.row_present = !is_object || !m.has(kRowPresent) || m.truth(kRowPresent);
    out.is_virtual = out.available_to_add && !out.row_present;
    return out;
}

// Whether the run already did the row's title and description, judged from the row itself: Studio's
// hidden status cannot tell.
bool metadata_done_by_row(const ScanRow& row, const RowMembers& m) {
    if (row.metadata_exists) return true;
    const QString status = casefold(strip(m.text(kMetadataRuntimeStatus)));
    return status == QStringLiteral("done") || status == QStringLiteral("already");
}

// The scan-level counts and values that one row adds to (the first pass over the rows).
void count_scan_row(ScanVerdict& v, const ScanRow& row, const RowMembers& m) {
    const bool excluded = row.excluded;
    const bool legacy = m.text(kCatalogSource) == kLegacySource;
    if (excluded) {
        ++v.excluded_row_count;
        QString name = m.text(kExclusionName);
        if (name.isEmpty()) name = m.text(kName);
        if (name.isEmpty()) name = m.text(kCode);
        if (name.isEmpty()) name = QStringLiteral("?");
        v.excluded_names << name;
        if (!legacy) ++v.excluded_catalog_count;
    }
    if (legacy) ++v.legacy_count;
    if (row.caption_excluded && !excluded) {
        ++v.caption_excluded_row_count;
        if (!row.captions_exists) ++v.caption_excluded_missing_count;
    }
    if (row.row_present && !excluded) ++v.existing_count;
    if (row.available_to_add && !excluded) ++v.addable_count;
    if (!m.truth(kCatalogComplete)) v.catalog_complete = false;
    if (v.source_language.isEmpty()) v.source_language = strip(m.text(kSourceLanguageCode));
    if (m.truth(kSourceCaptionsPending)) v.source_captions_pending = true;
    if (row.metadata_status_unknown && !excluded) ++v.metadata_status_unknown_count;
}

// The codes already given a target or held on each side, and those deferred: a language listed
// twice counts once.
struct SeenCodes {
    QSet<QString> captions;
    QSet<QString> metadata;
    QSet<QString> deferred;
};

// The row among the unavailable, unresolved or conflicting languages, or as the source language.
void note_row_findings(ScanVerdict& v, const ScanRow& row) {
    if (!row.excluded) {
        if (row.unavailable) {
            v.unavailable << row.label();
        } else if (row.code.isEmpty()) {
            v.unresolved << row.name;
        }
    }
    if (!row.conflict.isEmpty() && !row.excluded) v.conflicts << row.label() + QStringLiteral(": ") + row.conflict;
    if (!row.code.isEmpty() && row.is_original) v.source_language = row.code;
}

// A language whose status Studio hides while it makes the source subtitles, and that the run has not
// done yet: it waits for the second metadata pass and is not ready.
bool deferred_row(const ScanVerdict& v, const ScanRow& row, const RowMembers& m, const SeenCodes& seen) {
    return row.metadata_status_unknown && row.hidden_while_source_pending && v.source_captions_pending &&
           !row.code.isEmpty() && !row.unavailable && !row.excluded && !row.is_original &&
           !seen.deferred.contains(row.code_key) && !metadata_done_by_row(row, m);
}

// The row's language as a missing target or a held language on each side, and as a deferred target.
void sort_row_targets(ScanVerdict& v, const ScanRow& row, bool captions_done, bool metadata_done, bool deferred,
                      SeenCodes& seen) {
    const bool candidate = !row.code.isEmpty() && row.conflict.isEmpty() && !row.unavailable && !row.excluded &&
                           !row.is_original;
    if (candidate && !row.caption_excluded && !captions_done && !seen.captions.contains(row.code_key)) {
        seen.captions.insert(row.code_key);
        v.missing_targets.push_back(target_of(row));
    }
    if (candidate && !row.metadata_status_unknown && !metadata_done && !seen.metadata.contains(row.code_key)) {
        seen.metadata.insert(row.code_key);
        v.missing_metadata_targets.push_back(target_of(row));
    }
    if (candidate && !row.caption_excluded && captions_done && !seen.captions.contains(row.code_key)) {
        seen.captions.insert(row.code_key);
        v.held_caption_codes << row.code;
    }
    if (candidate && !row.metadata_status_unknown && metadata_done && !seen.metadata.contains(row.code_key)) {
        seen.metadata.insert(row.code_key);
        v.held_metadata_codes << row.code;
    }
    if (deferred) {
        seen.deferred.insert(row.code_key);
        v.deferred_metadata_targets.push_back(target_of(row));
    }
}

}  // namespace

QString ScanRow::label() const {
    if (!name.isEmpty()) return name;
    if (!code.isEmpty()) return code;
    return QStringLiteral("?");
}

void add_languages_left_out(const ScanVerdict& verdict, bool captions, const std::function<bool(const QString&)>& chosen,
                            QStringList& held, LeftOutLanguages& left_out) {
    static const QString kCaptionReason = QString::fromUtf8(CAPTION_EXCLUSION_REASON_RU);
    QSet<QString> seen;
    for (const ScanRow& row : verdict.rows) {
        if (row.is_original || row.code.isEmpty() || seen.contains(row.code_key)) continue;
        const bool caption_only = captions && row.caption_excluded;
        if (!row.excluded && !caption_only && !row.unavailable) continue;
        if (!chosen(row.code)) continue;
        seen.insert(row.code_key);
        if (row.excluded || caption_only) {
            left_out.excluded[to_utf8(row.code)] = to_utf8(row.excluded ? row.exclusion_reason : kCaptionReason);
        } else if (captions ? row.captions_exists : row.metadata_exists) {
            held << row.code;
        } else {
            left_out.unavailable << row.code;
        }
    }
}

ScanRow read_scan_row(const Json& row) { return scan_row_of(row_members(row), row.is_object()); }

ScanVerdict judge_scan_rows(const Json& rows_value) {
    ScanVerdict v;
    static const Json kNoRows = Json::array();
    const Json& rows = rows_value.is_array() ? rows_value : kNoRows;
    v.row_count = static_cast<int>(rows.size());

    // Scan-level values first: the per-row rules read some of them. Each row is read once here.
    v.catalog_complete = !rows.empty();
    std::vector<RowMembers> members;
    members.reserve(rows.size());
    v.rows.reserve(rows.size());
    for (const Json& raw : rows) {
        const RowMembers& m = members.emplace_back(row_members(raw));
        const ScanRow& row = v.rows.emplace_back(scan_row_of(m, raw.is_object()));
        count_scan_row(v, row, m);
    }

    SeenCodes seen;
    const QString captions_phase = QString::fromUtf8(PHASE_CAPTIONS);
    const QString metadata_phase = QString::fromUtf8(PHASE_METADATA);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json& raw = rows[i];
        const ScanRow& row = v.rows[i];
        note_row_findings(v, row);
        const bool captions_done = phase_effective_exists(raw, captions_phase);
        const bool metadata_done = phase_effective_exists(raw, metadata_phase);
        const bool deferred = deferred_row(v, row, members[i], seen);
        if (!row.is_original && !row.excluded) {
            if (captions_done) ++v.captions_ready;
            // Done is what metadata_done_by_row reads as well (the stored title and description, or the
            // run's done or already): a deferred row is never done, so it is never also counted ready.
            if (metadata_done) ++v.metadata_ready;
        }
        sort_row_targets(v, row, captions_done, metadata_done, deferred, seen);
    }
    return v;
}

}  // namespace vorlenta
