#pragma once
// The publisher's Studio steps on a real Studio page: each step is the Studio reader or editor
// operation of the same name, on the page and with the reader context it was made with.
//
// Worker thread only.

#include <functional>

#include "core/runs/metadata/publisher/publisher.h"
#include "core/studio/studio_context.h"

namespace vorlenta::metadata {

class StudioMetadataEditorSteps final : public MetadataEditorSteps {
public:
    // The context and page must outlive the steps. `translations_url` is the page a confirmation
    // loads afresh; empty: the page's own address.
    StudioMetadataEditorSteps(const studio::StudioContext& context, PagePtr page, QString translations_url = {});

    std::optional<playwright::Locator> find_language_row(const QString& language_name,
                                                         const QString& language_code) override;
    studio::MetadataCellState metadata_cell_state(const playwright::Locator& row) override;
    std::pair<std::optional<playwright::Locator>, QString> ensure_translation_row(const QString& language_code,
                                                                                  const QString& language_name,
                                                                                  bool known_row_absent) override;
    QString deep_click_metadata_add() override;
    QString probe_translation_target_surface_fast(const QString& language_name, const QString& language_code) override;
    bool metadata_editor_ready() override;
    bool open_existing_language_metadata_editor(const playwright::Locator& row, const QString& language_name) override;
    bool open_metadata_editor(const playwright::Locator& row, const playwright::Locator& target,
                              const QString& language_name) override;
    std::pair<QString, QString> metadata_field_values() override;
    Json set_deep_metadata_field(const QString& kind, const QString& value) override;
    QStringList metadata_editor_validation_messages() override;
    bool click_metadata_publish() override;
    bool wait_metadata_published(const QString& language_name, const QString& language_code) override;
    bool row_shows_texts(const QString& language_name, const QString& language_code, const QString& title,
                         const QString& description, const std::optional<RowTexts>& held,
                         bool may_open_editor) override;
    bool wait_row_shows_texts(const QString& language_name, const QString& language_code, const QString& title,
                              const QString& description, const std::optional<RowTexts>& held) override;
    bool wait_held_publication(const QString& language_name, const QString& language_code, const QString& title,
                               const QString& description, const RowTexts& held, double since_click) override;
    double publication_hold_seconds() const override;
    void close_metadata_editor() override;
    void capture_metadata_dom_snapshot(const QString& video_id, const QString& language_code,
                                       const QString& language_name, const QString& stage,
                                       const QString& message) override;
    void pause(double seconds) override;

private:
    // The text of the row's title-and-description cell when it reads "exists"; none otherwise.
    std::optional<QString> existing_cell_text(const playwright::Locator& row);
    // Whether the language's editor, opened and closed again, holds both texts.
    bool editor_shows_texts(const playwright::Locator& row, const QString& language_name, const QString& title,
                            const QString& description);
    // The confirmation of a clicked publication: `row_shows` asked of the page in front at a steady
    // rhythm, and of a translations page loaded afresh (its argument true) every few seconds from the
    // click on, until one shows it (true) or a page loaded past the context's hold time does not
    // (false). False at once on a cancel or where the editor shows Studio's refusal, and at the hold
    // time where the editor is still open; a closed page throws.
    // `clicked_at` is the click's time on the clock's monotonic reading (a click of an earlier
    // command lies before this one began). A read that fails but for a closed page counts as one
    // that does not show the publication.
    bool confirm_from_click(const QString& language_name, const QString& language_code, double clicked_at,
                            const std::function<bool(bool fresh_page)>& row_shows);
    // wait_row_shows_texts for a click made at `clicked_at`.
    bool wait_row_shows_texts_from(const QString& language_name, const QString& language_code, const QString& title,
                                   const QString& description, const std::optional<RowTexts>& held, double clicked_at);
    // Whether the editor or the language's details dialog is open.
    bool editor_surface_open(const QString& language_name, const QString& language_code);
    // The translations page loaded again, its rows waited for. A failed load is logged; a closed page throws.
    void load_fresh_page();
    void ensure_page_open() const;

    const studio::StudioContext& context_;
    PagePtr page_;
    QString translations_url_;
};

}  // namespace vorlenta::metadata
