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

}  // namespace vorlenta
