#include "core/runs/metadata/publisher/publisher_studio_steps.h"

#include <algorithm>

#include "core/base/json_text.h"
#include "core/base/text_utils.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/metadata_cell_state.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "core/studio/page_readers/target_surface_probe.h"
#include "core/studio/picker/translation_row_ensure.h"

namespace vorlenta::metadata {

StudioMetadataEditorSteps::StudioMetadataEditorSteps(const studio::StudioContext& context, PagePtr page)
    : context_(context), page_(std::move(page)) {}

std::optional<playwright::Locator> StudioMetadataEditorSteps::find_language_row(const QString& language_name,
                                                                                const QString& language_code) {
    return studio::find_language_row(context_, page_, language_name, language_code);
}

studio::MetadataCellState StudioMetadataEditorSteps::metadata_cell_state(const playwright::Locator& row) {
    return studio::metadata_cell_state(context_, row);
}

std::pair<std::optional<playwright::Locator>, QString> StudioMetadataEditorSteps::ensure_translation_row(
    const QString& language_code, const QString& language_name, bool known_row_absent) {
    studio::RowEnsureOptions options;
    options.known_row_absent = known_row_absent;
    return studio::ensure_translation_row(context_, page_, language_code, language_name, options);
}

QString StudioMetadataEditorSteps::deep_click_metadata_add() { return studio::deep_click_metadata_add(context_, page_); }

QString StudioMetadataEditorSteps::probe_translation_target_surface_fast(const QString& language_name,
                                                                         const QString& language_code) {
    const Json probe = studio::probe_translation_target_surface_fast(context_, page_, language_name, language_code);
    const auto surface = probe.is_object() ? probe.find("surface") : probe.end();
    return probe.is_object() && surface != probe.end() && surface->is_string() ? from_utf8(surface->get<std::string>())
                                                                               : QString();
}

bool StudioMetadataEditorSteps::metadata_editor_ready() { return studio::metadata_editor_ready(context_, page_); }

bool StudioMetadataEditorSteps::open_existing_language_metadata_editor(const playwright::Locator& row,
                                                                       const QString& language_name) {
    return studio::open_existing_language_metadata_editor(context_, page_, row, language_name);
}

bool StudioMetadataEditorSteps::open_metadata_editor(const playwright::Locator& /*row*/,
                                                     const playwright::Locator& target, const QString& language_name) {
    return studio::open_metadata_editor(context_, page_, target, language_name);
}

std::pair<QString, QString> StudioMetadataEditorSteps::metadata_field_values() {
    return studio::metadata_field_values(page_);
}

Json StudioMetadataEditorSteps::set_deep_metadata_field(const QString& kind, const QString& value) {
    return studio::set_deep_metadata_field(page_, kind, value);
}

QStringList StudioMetadataEditorSteps::metadata_editor_validation_messages() {
    return studio::metadata_editor_validation_messages(page_);
}

bool StudioMetadataEditorSteps::click_metadata_publish() { return studio::click_metadata_publish(context_, page_); }

bool StudioMetadataEditorSteps::wait_metadata_published(const QString& language_name, const QString& language_code) {
    return studio::wait_metadata_published(context_, page_, language_name, language_code);
}

namespace {

// Whether a cell's text shows `title` whole: as all of its text or as one of its lines, never inside
// a longer title.
bool cell_shows_title(const QString& cell_text, const QString& title) {
    if (cell_text.simplified() == title) return true;
    const QStringList lines = cell_text.split(u'\n');
    return std::any_of(lines.begin(), lines.end(), [&title](const QString& line) { return line.simplified() == title; });
}

}  // namespace

bool StudioMetadataEditorSteps::row_shows_texts(const QString& language_name, const QString& language_code,
                                                const QString& title, const QString& description,
                                                const std::optional<RowTexts>& held, bool may_open_editor) {
    const QString wanted = title.simplified();
    if (wanted.isEmpty()) return false;
    const std::optional<playwright::Locator> row = find_language_row(language_name, language_code);
    if (!row) return false;
    const studio::MetadataCellState cell = metadata_cell_state(*row);
    if (cell.state != QLatin1String("exists")) return false;
    QString shown;
    try {
        playwright::CallOptions within;
        within.timeout_ms = 3000;
        shown = row->locator(QString::fromLatin1(studio::METADATA_CELL_SELECTOR)).first().inner_text(within);
    } catch (...) {
        shown.clear();
    }
    const bool description_shown =
        held && ((is_blank(held->title) && is_blank(held->description)) ||
                 held->description.simplified() == description.simplified());
    if (description_shown && cell_shows_title(shown, wanted)) return true;
    if (!may_open_editor || !open_existing_language_metadata_editor(*row, language_name)) return false;
    const auto [editor_title, editor_description] = metadata_field_values();
    close_metadata_editor();
    return editor_title.simplified() == wanted && editor_description.simplified() == description.simplified();
}

void StudioMetadataEditorSteps::close_metadata_editor() { studio::close_metadata_editor(context_, page_); }

void StudioMetadataEditorSteps::capture_metadata_dom_snapshot(const QString& video_id, const QString& language_code,
                                                              const QString& language_name, const QString& stage,
                                                              const QString& message) {
    studio::capture_metadata_dom_snapshot(context_, page_, video_id, language_code, language_name, stage, message);
}

void StudioMetadataEditorSteps::pause(double seconds) { context_.pause(seconds); }

}  // namespace vorlenta::metadata
