#include "core/runs/metadata/publisher/publisher_studio_steps.h"

#include <algorithm>
#include <cmath>

#include "core/base/json_text.h"
#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/metadata_cell_state.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "core/studio/page_readers/target_surface_probe.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/studio/studio_controls.h"

namespace vorlenta::metadata {

StudioMetadataEditorSteps::StudioMetadataEditorSteps(const studio::StudioContext& context, PagePtr page,
                                                     QString translations_url)
    : context_(context), page_(std::move(page)), translations_url_(std::move(translations_url)) {}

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

namespace {

// Whether a cell's text shows `title` whole: as all of its text or as one of its lines, never inside
// a longer title.
bool cell_shows_title(const QString& cell_text, const QString& title) {
    if (cell_text.simplified() == title) return true;
    const QStringList lines = cell_text.split(u'\n');
    return std::any_of(lines.begin(), lines.end(), [&title](const QString& line) { return line.simplified() == title; });
}

// Whether the cell's title also proves the description: where the row held this description
// before. A new row's cell shows no description: Studio may have filled it with another.
bool cell_proves_description(const std::optional<RowTexts>& held, const QString& description) {
    return held && same_studio_text(held->description, description);
}

inline constexpr double ROW_POLL_SECONDS = 0.35;
inline constexpr double EDITOR_READ_EVERY_SECONDS = 3.0;
// From the click on, a translations page is loaded afresh this often: Studio's table may show a
// publication only on a page loaded after it took it.
inline constexpr double FRESH_PAGE_EVERY_SECONDS = 20.0;
inline constexpr int FRESH_PAGE_TIMEOUT_MS = 90000;

}  // namespace

std::optional<QString> StudioMetadataEditorSteps::existing_cell_text(const playwright::Locator& row) {
    const studio::MetadataCellState cell = metadata_cell_state(row);
    if (cell.state != QLatin1String("exists")) return std::nullopt;
    try {
        playwright::CallOptions within;
        within.timeout_ms = 3000;
        return row.locator(QString::fromLatin1(studio::METADATA_CELL_SELECTOR)).first().inner_text(within);
    } catch (...) {
        return QString();
    }
}

bool StudioMetadataEditorSteps::editor_shows_texts(const playwright::Locator& row, const QString& language_name,
                                                   const QString& title, const QString& description) {
    if (!open_existing_language_metadata_editor(row, language_name)) return false;
    std::pair<QString, QString> shown;
    try {
        shown = metadata_field_values();
    } catch (const playwright::TargetClosedError&) {
        throw;
    } catch (...) {
        // The editor this read opened is closed again, so that a later read or a page loaded
        // afresh does not meet it.
        const std::exception_ptr failure = std::current_exception();
        try {
            close_metadata_editor();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    close_metadata_editor();
    const auto& [editor_title, editor_description] = shown;
    return same_studio_text(editor_title, title) && same_studio_text(editor_description, description);
}

bool StudioMetadataEditorSteps::row_shows_texts(const QString& language_name, const QString& language_code,
                                                const QString& title, const QString& description,
                                                const std::optional<RowTexts>& held, bool may_open_editor) {
    const QString wanted = title.simplified();
    if (wanted.isEmpty()) return false;
    const std::optional<playwright::Locator> row = find_language_row(language_name, language_code);
    if (!row) return false;
    const std::optional<QString> shown = existing_cell_text(*row);
    if (!shown) return false;
    if (cell_proves_description(held, description) && cell_shows_title(*shown, wanted)) return true;
    return may_open_editor && editor_shows_texts(*row, language_name, title, description);
}

void StudioMetadataEditorSteps::ensure_page_open() const {
    if (browser::page_reads_closed(page_)) throw playwright::TargetClosedError(QStringLiteral("Target page has been closed"));
}

bool StudioMetadataEditorSteps::editor_surface_open(const QString& language_name, const QString& language_code) {
    const QString surface = probe_translation_target_surface_fast(language_name, language_code);
    return surface == QLatin1String("metadata-editor") || surface == QLatin1String("language-dialog");
}

void StudioMetadataEditorSteps::load_fresh_page() {
    const QString url = translations_url_.isEmpty() ? studio::page_url(page_) : translations_url_;
    try {
        studio::navigate_studio(page_, url, FRESH_PAGE_TIMEOUT_MS);
        studio::wait_translation_rows(context_, page_);
    } catch (const playwright::TargetClosedError&) {
        throw;
    } catch (...) {
        ensure_page_open();
        VLOG_EXCEPTION(context_.log_to(), LogLevel::Warning, studio::current_trace(), "METADATA CONFIRMATION PAGE LOAD FAILED");
    }
}

bool StudioMetadataEditorSteps::confirm_from_click(const QString& language_name, const QString& language_code, double clicked_at,
                                                   const std::function<bool(bool fresh_page)>& row_shows_on_page) {
    Clock& clock = context_.time();
    const double hold_until = clicked_at + context_.metadata_publish_hold_seconds;
    // The window tells the wait from here on as Studio's, with the time left of the hold.
    if (context_.metadata_publish_held && *context_.metadata_publish_held)
        (*context_.metadata_publish_held)(std::max(0.0, hold_until - clock.monotonic()));
    // A read that fails on the page (a slow editor, a row redrawn under it) tells nothing of the
    // publication: the wait goes on, and only a closed page ends it.
    const auto quietly = [&](const char* read, const std::function<bool()>& step) {
        try {
            return step();
        } catch (const playwright::TargetClosedError&) {
            throw;
        } catch (...) {
            ensure_page_open();
            VLOG_EXCEPTION(context_.log_to(), LogLevel::Warning, studio::current_trace(),
                           "METADATA CONFIRMATION READ FAILED | language=%s | code=%s | read=%s", language_name, language_code,
                           read);
            return false;
        }
    };
    const auto row_shows = [&](bool fresh_page) { return quietly("row", [&] { return row_shows_on_page(fresh_page); }); };
    const auto editor_open = [&] { return quietly("editor", [&] { return editor_surface_open(language_name, language_code); }); };
    double last_load = clicked_at;
    for (;;) {
        // One load in every span from the click on, at once for a span that passed without one.
        const double span = std::floor((last_load - clicked_at) / FRESH_PAGE_EVERY_SECONDS) + 1.0;
        const double load_at = std::min(hold_until, clicked_at + span * FRESH_PAGE_EVERY_SECONDS);
        for (double now = clock.monotonic(); now < load_at; now = clock.monotonic()) {
            if (studio::automation_cancelled(context_)) return false;
            ensure_page_open();
            if (row_shows(false)) return true;
            context_.pause(std::min(ROW_POLL_SECONDS, std::max(0.0, load_at - clock.monotonic())));
        }
        if (studio::automation_cancelled(context_)) return false;
        // A page is never loaded over an editor still open: Studio refused the texts (its messages
        // tell why), or has not let the editor go yet, and the next span is waited for.
        if (editor_open()) {
            if (!metadata_editor_validation_messages().isEmpty() || clock.monotonic() >= hold_until) return false;
            last_load = load_at;
            continue;
        }
        const double load_started = clock.monotonic();
        load_fresh_page();
        last_load = clock.monotonic();
        const bool shown = row_shows(true);
        VLOG_INFO(context_.log_to(), "METADATA CONFIRMATION FRESH PAGE | language=%s | code=%s | since_click=%.1fs | shown=%s",
                  language_name, language_code, load_started - clicked_at, shown);
        if (shown) return true;
        // A page loaded past the hold time without the texts: Studio dropped the publication.
        if (load_started >= hold_until) return false;
    }
}

bool StudioMetadataEditorSteps::wait_metadata_published(const QString& language_name, const QString& language_code) {
    return confirm_from_click(language_name, language_code, context_.time().monotonic(), [&](bool) {
        const std::optional<playwright::Locator> row = find_language_row(language_name, language_code);
        return row && metadata_cell_state(*row).state == QLatin1String("exists");
    });
}

bool StudioMetadataEditorSteps::wait_row_shows_texts(const QString& language_name, const QString& language_code,
                                                     const QString& title, const QString& description,
                                                     const std::optional<RowTexts>& held) {
    return wait_row_shows_texts_from(language_name, language_code, title, description, held, context_.time().monotonic());
}

bool StudioMetadataEditorSteps::wait_held_publication(const QString& language_name, const QString& language_code,
                                                      const QString& title, const QString& description, const RowTexts& held,
                                                      double since_click) {
    if (since_click >= context_.metadata_publish_hold_seconds) return false;
    return wait_row_shows_texts_from(language_name, language_code, title, description, held,
                                     context_.time().monotonic() - std::max(0.0, since_click));
}

double StudioMetadataEditorSteps::publication_hold_seconds() const { return context_.metadata_publish_hold_seconds; }

bool StudioMetadataEditorSteps::wait_row_shows_texts_from(const QString& language_name, const QString& language_code,
                                                          const QString& title, const QString& description,
                                                          const std::optional<RowTexts>& held, double clicked_at) {
    const QString wanted = title.simplified();
    if (wanted.isEmpty()) return false;
    const QString kept = held ? held->title.simplified() : QString();
    // Where the row held this title before, its cell cannot tell the publication: only the editor can.
    const bool cell_tells = !held || kept != wanted;
    Clock& clock = context_.time();
    double editor_due = clock.monotonic();
    return confirm_from_click(language_name, language_code, clicked_at, [&](bool fresh_page) {
        const std::optional<playwright::Locator> row = find_language_row(language_name, language_code);
        if (!row) return false;
        const std::optional<QString> shown = existing_cell_text(*row);
        if (!shown) return false;
        const bool title_shown = cell_shows_title(*shown, wanted);
        if (title_shown && cell_proves_description(held, description)) return true;
        // A cell that shows neither the sent title nor the one the row held shows a state alone:
        // only the editor tells what Studio holds.
        const bool state_only = !title_shown && (kept.isEmpty() || !cell_shows_title(*shown, kept));
        // The editor is read no oftener than every few seconds (but at once on a fresh page), and
        // never over one still open: that one shows what Studio made of the click.
        if (!(title_shown || !cell_tells || state_only)) return false;
        if ((!fresh_page && clock.monotonic() < editor_due) || editor_surface_open(language_name, language_code)) return false;
        editor_due = clock.monotonic() + EDITOR_READ_EVERY_SECONDS;
        return editor_shows_texts(*row, language_name, title, description);
    });
}

void StudioMetadataEditorSteps::close_metadata_editor() { studio::close_metadata_editor(context_, page_); }

void StudioMetadataEditorSteps::capture_metadata_dom_snapshot(const QString& video_id, const QString& language_code,
                                                              const QString& language_name, const QString& stage,
                                                              const QString& message) {
    studio::capture_metadata_dom_snapshot(context_, page_, video_id, language_code, language_name, stage, message);
}

void StudioMetadataEditorSteps::pause(double seconds) { context_.pause(seconds); }

}  // namespace vorlenta::metadata
