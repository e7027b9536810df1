/*
 * Turns JavaScript files stored as Qt resources into function texts that can be evaluated in a
 * page. A name becomes a resource path, the source is read and trimmed to an expression, and that
 * expression is called inside a wrapper which first defines the shared helpers. page_script and
 * element_script differ in the arguments they pass on, and each keeps its finished texts in its
 * own locked map. An unreadable resource ends in an exception, not in an empty script.
 */
#include "core/browser/page_scripts.h"

#include <QFile>

#include <map>
#include <mutex>
#include <stdexcept>

// Registers the resources of the core library. Called at global scope because Q_INIT_RESOURCE
// cannot be used inside a namespace; a static library's resources are unknown to Qt until this runs.
static void vorlenta_init_core_resources() {
    Q_INIT_RESOURCE(core_resources);
}

namespace vorlenta {

namespace {

void ensure_resources() {
    // Several threads may ask for a script at once; call_once registers the resources one time and
    // makes the others wait until that is done.
    static std::once_flag once;
    std::call_once(once, vorlenta_init_core_resources);
}

QString resource_path(const QString& name) {
    return PAGE_SCRIPTS_RESOURCE_DIR + QLatin1Char('/') + name + QStringLiteral(".js");
}

// The script without surrounding white space and without a final semicolon, so that it can stand
// inside parentheses as one expression.
QString as_expression(QString script) {
    script = script.trimmed();
    // A loop, because white space may separate several semicolons: "f; ;" becomes "f;" and then
    // "f". A semicolon left inside the parentheses would be a syntax error.
    while (script.endsWith(QLatin1Char(';'))) {
        script.chop(1);
        script = script.trimmed();
    }
    return script;
}

}  // namespace

// The helpers resource is absent here because it is a part of every wrapper and page_script
// refuses it as a script.
QStringList page_script_names() {
    return {PAGE_SCRIPT_GOOGLE_TRANSLATE_RESULT_TEXTS,
            PAGE_SCRIPT_GOOGLE_TRANSLATE_SELECTED_LANGUAGES,
            PAGE_SCRIPT_GOOGLE_TRANSLATE_SEMANTIC_SCAN,
            PAGE_SCRIPT_STUDIO_CHANNEL_VIDEO_ENTRIES,
            PAGE_SCRIPT_STUDIO_CHANNEL_NEXT_PAGE,
            PAGE_SCRIPT_STUDIO_CHANNEL_FIRST_IDS,
            PAGE_SCRIPT_STUDIO_VIDEO_DETAILS,
            PAGE_SCRIPT_STUDIO_VIDEO_DETAILS_FALLBACK_READY,
            PAGE_SCRIPT_STUDIO_TRANSLATION_TABLE_ROWS,
            PAGE_SCRIPT_STUDIO_SOURCE_LANGUAGE_MODEL,
            PAGE_SCRIPT_STUDIO_LOCALE_INFO,
            PAGE_SCRIPT_STUDIO_TRANSLATION_SURFACE,
            PAGE_SCRIPT_STUDIO_SOURCE_CAPTION_STATE,
            PAGE_SCRIPT_STUDIO_SHADOW_ROOT_DUMP,
            PAGE_SCRIPT_STUDIO_TARGET_SURFACE_PROBE,
            PAGE_SCRIPT_STUDIO_ROW_TEXTS,
            PAGE_SCRIPT_STUDIO_PICKER_FAST_STATE,
            PAGE_SCRIPT_STUDIO_ADD_TRANSLATIONS_DOM_CLICK,
            PAGE_SCRIPT_STUDIO_PICKER_DISMISS,
            PAGE_SCRIPT_STUDIO_PICKER_CATALOG_SNAPSHOT,
            PAGE_SCRIPT_STUDIO_CATALOG_MODEL_WALK,
            PAGE_SCRIPT_STUDIO_PICKER_TARGET_CLICK,
            PAGE_SCRIPT_STUDIO_PICKER_READINESS,
            PAGE_SCRIPT_STUDIO_METADATA_EDITOR,
            PAGE_SCRIPT_STUDIO_METADATA_ADD_DEEP_CLICK,
            PAGE_SCRIPT_STUDIO_VISIBLE_UI_TEXT_CLICK,
            PAGE_SCRIPT_STUDIO_METADATA_PUBLISH_CLICK};
}

QString page_script_source(const QString& name) {
    ensure_resources();
    const QString path = resource_path(name);
    QFile file(path);
    // An empty name is refused before the open, since it would otherwise point at a file called
    // just ".js".
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw std::runtime_error("page script resource " + path.toStdString() + " is missing");
    return QString::fromUtf8(file.readAll());
}

// Wraps script text that need not come from a resource. For "(a) => a.id;" the wrapper ends in a
// return of "(a) => a.id" in parentheses, called with arg, so the text must be an expression that
// yields a function.
QString page_script_from_text(const QString& script) {
    // Read on the first call and kept. If that read throws, the static stays uninitialised and the
    // next call tries again.
    static const QString helpers = page_script_source(PAGE_SCRIPT_HELPERS);
    // Line breaks around each part keep a trailing line comment from swallowing what follows.
    return QStringLiteral("(arg) => {\n") + helpers + QStringLiteral("\nreturn (\n") + as_expression(script) +
           QStringLiteral("\n)(arg);\n}");
}

QString page_script(const QString& name) {
    static std::mutex mutex;
    static std::map<QString, QString> built;
    // Held while the text is built, so two threads do not build the same script twice. A failed
    // read throws before the emplace, so no entry is stored and a later call reads again.
    std::lock_guard lock(mutex);
    if (const auto found = built.find(name); found != built.end()) return found->second;
    if (name == PAGE_SCRIPT_HELPERS)
        throw std::runtime_error("page script resource " + resource_path(name).toStdString() +
                                 " holds the shared helpers, not a script");

    const QString text = page_script_from_text(page_script_source(name));
    built.emplace(name, text);
    return text;
}

// The variant for scripts that take an element as first argument. It needs its own map because the
// same name gives a different wrapper text in page_script.
QString element_script(const QString& name) {
    static std::mutex mutex;
    static std::map<QString, QString> built;
    std::lock_guard lock(mutex);
    if (const auto found = built.find(name); found != built.end()) return found->second;
    static const QString helpers = page_script_source(PAGE_SCRIPT_HELPERS);
    const QString text = QStringLiteral("(element, arg) => {\n") + helpers + QStringLiteral("\nreturn (\n") +
                         as_expression(page_script_source(name)) + QStringLiteral("\n)(element, arg);\n}");
    built.emplace(name, text);
    return text;
}

}  // namespace vorlenta
