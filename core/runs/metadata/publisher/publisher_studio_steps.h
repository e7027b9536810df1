#pragma once
// The publisher's Studio steps on a real Studio page: each step is the Studio reader or editor
// operation of the same name, on the page and with the reader context it was made with.
//
// Worker thread only.

#include "core/runs/metadata/publisher/publisher.h"
#include "core/studio/studio_context.h"

namespace vorlenta::metadata {

class StudioMetadataEditorSteps final : public MetadataEditorSteps {
public:
    // The context and page must outlive the steps.
    StudioMetadataEditorSteps(const studio::StudioContext& context, PagePtr page);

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

    const studio::StudioContext& context_;
    PagePtr page_;
};

}  // namespace vorlenta::metadata
