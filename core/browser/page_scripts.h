#pragma once
// The scripts the program runs in web pages. Each lives in resources/page_scripts/<name>.js as
// one function expression and is compiled into the program; every script is handed to the page
// together with the shared helpers of dom_helpers.js (deep walks through open shadow roots, the
// visibility test), so that scripts can use them by name.

#include <QString>
#include <QStringList>

namespace vorlenta {

// Resource folder of the page scripts.
inline const QString PAGE_SCRIPTS_RESOURCE_DIR = QStringLiteral(":/vorlenta/page_scripts");
// Name of the shared helpers (not a script of its own).
inline const QString PAGE_SCRIPT_HELPERS = QStringLiteral("dom_helpers");

// The page scripts the program runs.
inline const QString PAGE_SCRIPT_GOOGLE_TRANSLATE_SELECTED_LANGUAGES =
    QStringLiteral("google_translate_selected_languages");
inline const QString PAGE_SCRIPT_GOOGLE_TRANSLATE_SEMANTIC_SCAN =
    QStringLiteral("google_translate_semantic_scan");
inline const QString PAGE_SCRIPT_GOOGLE_TRANSLATE_RESULT_TEXTS =
    QStringLiteral("google_translate_result_texts");

// The Studio page readers' scripts.
inline const QString PAGE_SCRIPT_STUDIO_CHANNEL_VIDEO_ENTRIES = QStringLiteral("studio_channel_video_entries");
inline const QString PAGE_SCRIPT_STUDIO_CHANNEL_NEXT_PAGE = QStringLiteral("studio_channel_next_page");
inline const QString PAGE_SCRIPT_STUDIO_CHANNEL_FIRST_IDS = QStringLiteral("studio_channel_first_ids");
inline const QString PAGE_SCRIPT_STUDIO_VIDEO_DETAILS = QStringLiteral("studio_video_details");
inline const QString PAGE_SCRIPT_STUDIO_VIDEO_DETAILS_FALLBACK_READY = QStringLiteral("studio_video_details_fallback_ready");
inline const QString PAGE_SCRIPT_STUDIO_TRANSLATION_TABLE_ROWS = QStringLiteral("studio_translation_table_rows");
inline const QString PAGE_SCRIPT_STUDIO_SOURCE_LANGUAGE_MODEL = QStringLiteral("studio_source_language_model");
inline const QString PAGE_SCRIPT_STUDIO_LOCALE_INFO = QStringLiteral("studio_locale_info");
inline const QString PAGE_SCRIPT_STUDIO_TRANSLATION_SURFACE = QStringLiteral("studio_translation_surface");
inline const QString PAGE_SCRIPT_STUDIO_SOURCE_CAPTION_STATE = QStringLiteral("studio_source_caption_state");
inline const QString PAGE_SCRIPT_STUDIO_SHADOW_ROOT_DUMP = QStringLiteral("studio_shadow_root_dump");
inline const QString PAGE_SCRIPT_STUDIO_TARGET_SURFACE_PROBE = QStringLiteral("studio_target_surface_probe");
inline const QString PAGE_SCRIPT_STUDIO_ROW_TEXTS = QStringLiteral("studio_row_texts");

// The language picker's and the metadata editor's scripts.
inline const QString PAGE_SCRIPT_STUDIO_PICKER_FAST_STATE = QStringLiteral("studio_picker_fast_state");
inline const QString PAGE_SCRIPT_STUDIO_ADD_TRANSLATIONS_DOM_CLICK = QStringLiteral("studio_add_translations_dom_click");
inline const QString PAGE_SCRIPT_STUDIO_PICKER_DISMISS = QStringLiteral("studio_picker_dismiss");
inline const QString PAGE_SCRIPT_STUDIO_PICKER_CATALOG_SNAPSHOT = QStringLiteral("studio_picker_catalog_snapshot");
inline const QString PAGE_SCRIPT_STUDIO_CATALOG_MODEL_WALK = QStringLiteral("studio_catalog_model_walk");
inline const QString PAGE_SCRIPT_STUDIO_PICKER_TARGET_CLICK = QStringLiteral("studio_picker_target_click");
inline const QString PAGE_SCRIPT_STUDIO_PICKER_READINESS = QStringLiteral("studio_picker_readiness");
inline const QString PAGE_SCRIPT_STUDIO_METADATA_EDITOR = QStringLiteral("studio_metadata_editor");
inline const QString PAGE_SCRIPT_STUDIO_METADATA_ADD_DEEP_CLICK = QStringLiteral("studio_metadata_add_deep_click");
inline const QString PAGE_SCRIPT_STUDIO_VISIBLE_UI_TEXT_CLICK = QStringLiteral("studio_visible_ui_text_click");
inline const QString PAGE_SCRIPT_STUDIO_METADATA_PUBLISH_CLICK = QStringLiteral("studio_metadata_publish_click");

// Every page script the program ships (the helpers excluded).
QStringList page_script_names();

// The text of one resource file of the folder, `name` without ".js"; raises std::runtime_error
// naming the resource when it does not exist.
QString page_script_source(const QString& name);

// A script text (one function expression) wrapped as page_script wraps the shipped ones.
QString page_script_from_text(const QString& script);

// The named script ready for Page::evaluate: a function of one argument that sets up the shared
// helpers and calls the script with that argument, giving back what the script returns. Loaded
// once per name; raises std::runtime_error naming the resource when the script does not exist.
QString page_script(const QString& name);

// The named script ready for Locator::evaluate: a function of the element and one argument that
// sets up the shared helpers and calls the script with both. Loaded once per name.
QString element_script(const QString& name);

}  // namespace vorlenta
