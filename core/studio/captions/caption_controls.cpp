/*
 * Reads the subtitle state of rows in Studio's translations table and works the controls around
 * it: finding the button that adds subtitles, waiting for it, and closing the language dialog
 * again. A row is first reduced to "exists", "add" or "unknown", and the checks on a whole table
 * or on one language build on that word. Matching is by element ids and classes first, then by
 * words in several interface languages, so the word lists here are part of the logic. Page errors
 * inside a probe mostly mean "try the next candidate", and the yes/no checks turn those that
 * remain into false. No page state is kept between calls: each one reads the page anew.
 */
#include "core/studio/captions/caption_controls.h"

#include "core/browser/browser_worker.h"
#include "core/browser/page_scripts.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/page_readers/translation_surface.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/studio/record_values.h"
#include "core/studio/studio_controls.h"
#include "core/studio/studio_dialogs.h"
#include "playwright/playwright.h"

namespace vorlenta::studio {

namespace {

bool disabled(const playwright::Locator& locator) { return browser::BrowserWorker::_locator_is_disabled(locator); }

// A plain, case-sensitive substring test, so the text has to be in the normalized form and the
// words in lower case. Stems work for the same reason: "опублик" is found in "опубликовано".
bool contains_any_of(const QString& text, const QStringList& words) {
    for (const QString& word : words)
        if (text.contains(word)) return true;
    return false;
}

// What the cell says, in the comparison form; empty when it cannot be read in time.
QString cell_text(const playwright::Locator& cell) {
    try {
        return normalize_ui_text(cell.inner_text(within(3000)));
    } catch (...) {
        return {};
    }
}

}  // namespace

// Words that show a cell already holds a track, whether published or draft, along with the edit
// labels. One match is enough for captions_cell_state to answer "exists", so a word that could
// also stand in a cell without a track must not be added. The list is built once, and the returned
// reference stays valid for the life of the program.
const QStringList& caption_status_words() {
    // Russian, English, Japanese, Spanish, Portuguese, German, French, Korean, Chinese.
    static const QStringList words{
        QStringLiteral("опублик"),  QStringLiteral("черновик"),  QStringLiteral("редакт"),  // i18n:skip (Studio's words)
        QStringLiteral("изменить"),                                                       // i18n:skip (Studio's word)
        QStringLiteral("published"), QStringLiteral("draft"),     QStringLiteral("edit"),
        QStringLiteral("公開"),      QStringLiteral("下書き"),    QStringLiteral("編集"),
        QStringLiteral("publicado"), QStringLiteral("borrador"),  QStringLiteral("editar"),
        QStringLiteral("publicado"), QStringLiteral("rascunho"),  QStringLiteral("editar"),
        QStringLiteral("veröffentlicht"), QStringLiteral("entwurf"), QStringLiteral("bearbeiten"),
        QStringLiteral("publié"),    QStringLiteral("brouillon"), QStringLiteral("modifier"),
        QStringLiteral("게시"),      QStringLiteral("초안"),      QStringLiteral("수정"),
        QStringLiteral("已发布"),    QStringLiteral("草稿"),      QStringLiteral("編輯"),
        QStringLiteral("已發佈")};
    return words;
}

// Several entries contain a published word whole: "unpublished" holds "published", and "未公開" holds
// "公開". Code that tells drafts from published tracks has to test this list first, or such a draft
// would pass as published.
const QStringList& caption_draft_words() {
    static const QStringList words{QStringLiteral("черновик"), QStringLiteral("draft"),    QStringLiteral("下書き"),  // i18n:skip
                                   QStringLiteral("borrador"), QStringLiteral("rascunho"), QStringLiteral("entwurf"),
                                   QStringLiteral("brouillon"), QStringLiteral("초안"),    QStringLiteral("草稿"),
                                   // Not published yet, in the languages whose published word it holds.
                                   QStringLiteral("не опублик"), QStringLiteral("unpublished"),  // i18n:skip
                                   QStringLiteral("未公開"), QStringLiteral("não publicado"), QStringLiteral("no publicado"),
                                   QStringLiteral("nicht veröffentlicht"), QStringLiteral("non publié"),
                                   QStringLiteral("未发布"), QStringLiteral("未發佈")};
    return words;
}

// A match here does not prove publication by itself, since "não publicado" also contains
// "publicado"; caption_draft_words must be ruled out as well.
const QStringList& caption_published_words() {
    static const QStringList words{QStringLiteral("опублик"), QStringLiteral("published"), QStringLiteral("公開"),  // i18n:skip
                                   QStringLiteral("publicado"), QStringLiteral("veröffentlicht"), QStringLiteral("publié"),
                                   QStringLiteral("게시"), QStringLiteral("已发布"), QStringLiteral("已發佈")};
    return words;
}

// Returns the state with the element to act on: the cell for "exists", the button itself for
// "add", and for "unknown" the cell, or nothing when the row has none. Signs of a track are looked
// for before any button, because a button in a cell that has a track must not be taken for the add
// control. Errors from counting elements are not caught here and reach the caller.
std::pair<QString, std::optional<playwright::Locator>> captions_cell_state(const StudioContext&,
                                                                          const playwright::Locator& row) {
    playwright::Locator cell = row.locator(QStringLiteral(".tablecell-captions")).first();
    if (cell.count() == 0) cell = row.locator(QStringLiteral("[class*='captions']")).first();
    if (cell.count() == 0) return {QStringLiteral("unknown"), std::nullopt};
    // An unreadable cell gives empty text, which matches no status word, so the decision then
    // falls to the buttons below.
    const QString text_norm = cell_text(cell);
    for (const char* selector : {"#edit-button", "#view-button", "#captions-actions-menu"}) {
        try {
            const playwright::Locator existing = cell.locator(QString::fromLatin1(selector)).first();
            // A control that is present but hidden does not count as a track; the element must be
            // visible too.
            if (existing.count() > 0 && existing.is_visible()) return {QStringLiteral("exists"), cell};
        } catch (...) {
        }
    }
    if (contains_any_of(text_norm, caption_status_words())) return {QStringLiteral("exists"), cell};

    const playwright::Locator actions = cell.locator(QStringLiteral("button, ytcp-button, [role='button']"));
    std::vector<playwright::Locator> candidates;
    for (int index = 0, count = actions.count(); index < count; ++index) {
        const playwright::Locator action = actions.nth(index);
        try {
            if (!action.is_visible() || disabled(action)) continue;
            // The visible text and the aria-label are joined, so an icon button that carries only
            // an aria-label still counts, while one with neither is left out.
            const QString text = normalize_ui_text(action.inner_text(within(800)) + u' ' +
                                                   action.get_attribute(QStringLiteral("aria-label")).value_or(QString()));
            if (!text.isEmpty()) candidates.push_back(action);
        } catch (...) {
        }
    }
    // Just one usable button is accepted as the add control. With none, or with two, there is no
    // telling which to press, so the state stays "unknown" rather than leading to a click on the
    // wrong one.
    if (candidates.size() == 1) return {QStringLiteral("add"), candidates.front()};
    return {QStringLiteral("unknown"), cell};
}

namespace {

// A table without a single row that tells so itself: not one that is still being drawn.
bool table_says_it_has_no_rows(const StudioContext& context, const PagePtr& page) {
    try {
        const Json sample = translation_surface_sample(as_record(run_page_script(page, PAGE_SCRIPT_STUDIO_TRANSLATION_SURFACE)), 0);
        // Zero rows alone is not enough, as a table still loading has none either. The page must
        // also state that it is empty, and the source captions must not be pending.
        const bool empty = sample_existing_row_count(sample) == 0 && field_truth(sample, "explicit_empty") &&
                           !field_truth(sample, "source_captions_pending");
        VLOG_INFO(context.log_to(), "CAPTION TABLE WITHOUT ROWS | explicit_empty=%s", empty);
        return empty;
    } catch (...) {
        return false;
    }
}

}  // namespace

// True requires proof for the whole table: rows reading "add", "add", "unknown" give false, just
// as a row with a track does. False therefore means "not shown to be empty", not "a track exists",
// and a page error gives the same answer.
bool table_shows_no_subtitle_track(const StudioContext& context, const PagePtr& page) {
    try {
        const playwright::Locator rows = page->locator(QStringLiteral("ytgn-video-translation-row"));
        const int count = rows.count();
        if (count == 0) return table_says_it_has_no_rows(context, page);
        for (int index = 0; index < count; ++index)
            if (captions_cell_state(context, rows.nth(index)).first != QLatin1String("add")) return false;
        return true;
    } catch (...) {
        return false;
    }
}

// False covers a row that was not found, a row in the "add" or "unknown" state, and a page error,
// so it must not be read as proof that the language has no track.
bool language_row_shows_track(const StudioContext& context, const PagePtr& page, const QString& language_name,
                              const QString& language_code) {
    try {
        const std::optional<playwright::Locator> row = find_language_row(context, page, language_name, language_code);
        return row && captions_cell_state(context, *row).first == QLatin1String("exists");
    } catch (...) {
        return false;
    }
}

QString caption_row_failure_text(const QString& row_status) {
    // The stop status is handed back unchanged instead of being turned into a sentence, so a
    // caller can still recognise it.
    if (row_status == QString::fromUtf8(ROW_STATUS_STOPPED)) return row_status;
    if (row_status == QString::fromUtf8(ROW_STATUS_ROW_CONFLICT))
        return QStringLiteral("Строка этого языка в таблице Studio относится к другому языку: субтитры для него не публикуются.");
    if (row_status == QString::fromUtf8(ROW_STATUS_PICKER_MISSING))
        return QStringLiteral("Не удалось добавить язык для субтитров: кнопка «Добавить перевод» или окно выбора языков не найдены.");
    if (row_status == QString::fromUtf8(ROW_STATUS_PICKER_UNFILLED))
        return QStringLiteral("Не удалось добавить язык для субтитров: список языков в окне «Добавить перевод» так и не заполнился.");
    // Compared by prefix, since this status may carry more text after it; the others must match in
    // full.
    if (row_status.startsWith(QLatin1String(ROW_STATUS_UNAVAILABLE_PREFIX)))
        return QStringLiteral("Studio не предложила этот язык для субтитров ни в одной из двух попыток выбрать его.");
    // Any status not recognised above ends here too, so a newly added one gets this general
    // message until it has its own branch.
    return QStringLiteral("Не удалось добавить язык для субтитров: Studio не показала строку этого языка в таблице.");
}

// Looks in two passes: known ids and classes, which do not depend on the interface language, then
// a section label with an add button near it. Only a visible, enabled button is returned. A
// failing selector or label is skipped so that the rest still get their turn.
std::optional<playwright::Locator> find_subtitles_add_button(const StudioContext& context,
                                                             const playwright::Locator& dialog) {
    // Within each pair the inner button comes before its host element, so the host is used only
    // when no inner button is usable.
    static const char* const structural[] = {
        "#language-details-text-button-subtitles button", "#language-details-text-button-subtitles",
        ".manual-subtitles-row ytcp-button.language-details-text-button button",
        ".manual-subtitles-row ytcp-button.language-details-text-button",
        ".manual-subtitles-row .language-details-actions button"};
    for (const char* selector : structural) {
        try {
            const playwright::Locator matches = dialog.locator(QString::fromLatin1(selector));
            for (int index = 0, count = matches.count(); index < count; ++index) {
                const playwright::Locator match = matches.nth(index);
                if (match.is_visible() && !disabled(match)) {
                    VLOG_INFO(context.log_to(), "CAPTION ADD FOUND STRUCTURALLY | selector=%s", QString::fromLatin1(selector));
                    return match;
                }
            }
        } catch (...) {
        }
    }
    // Russian, English, Japanese, Spanish, Portuguese, German, French: the section label as the
    // element's whole text.
    static const char* const label_patterns[] = {
        "^загруженные\\s+субтитры$", "^субтитры$", "^uploaded\\s+subtitles$", "^subtitles$",  // i18n:skip (Studio's labels)
        "^アップロードされた字幕$", "^字幕$", "^subtítulos(?:\\s+cargados)?$", "^legendas(?:\\s+enviadas)?$",
        "^(?:hochgeladene\\s+)?untertitel$", "^sous-titres(?:\\s+importés)?$"};
    // Anchored at both ends: "Add" matches in any letter case, but "Add language" does not, which
    // keeps buttons of other sections out.
    const playwright::TextPattern add_word{
        QStringLiteral("^(добавить|add|追加|añadir|agregar|adicionar|hinzufügen|ajouter|추가|添加|新增)$"),  // i18n:skip
        QStringLiteral("i")};
    for (const char* pattern : label_patterns) {
        try {
            const playwright::Locator labels = dialog.get_by_text(playwright::TextPattern{QString::fromUtf8(pattern), QStringLiteral("i")});
            for (int index = 0, count = labels.count(); index < count; ++index) {
                playwright::Locator ancestor = labels.nth(index);
                if (!shown(ancestor)) continue;
                try {
                    // Climbs one parent at a time from the label and takes the first usable
                    // button, so the one nearest the label wins. The level limit matters: higher
                    // up, the ancestor would also enclose other sections with add buttons of their
                    // own.
                    for (int level = 0; level < CAPTION_ADD_LABEL_LEVELS; ++level) {
                        ancestor = ancestor.locator(QStringLiteral("xpath=..")).first();
                        const playwright::Locator buttons = buttons_named(ancestor, add_word);
                        for (int button = 0, buttons_count = buttons.count(); button < buttons_count; ++button) {
                            const playwright::Locator candidate = buttons.nth(button);
                            if (candidate.is_visible() && !disabled(candidate)) return candidate;
                        }
                    }
                } catch (...) {
                }
            }
        } catch (...) {
        }
    }
    return std::nullopt;
}

// The callbacks hold the context by reference and the code and name by value, so the returned
// stage must not outlive the context.
CaptionStage caption_stage(const StudioContext& context, const QString& code, const QString& name, int current, int total,
                           bool only_numbered) {
    return CaptionStage(
        [&context, code, name, current, total, only_numbered](const QString& message) {
            // With only_numbered set, progress is dropped when either number is zero, for example
            // 0 of 5. The wait callback below has no such filter and reports regardless.
            if (only_numbered && (current == 0 || total == 0)) return;
            context.emit_automation_progress(QStringLiteral("subtitles"), current, total, code, name, QStringLiteral("working"),
                                             message);
        },
        [&context, code, name, current, total](const QString& message, double seconds_left) {
            context.emit_studio_wait(QStringLiteral("subtitles"), current, total, code, name, message, seconds_left);
        });
}

// An empty result means either that time ran out or that the run was cancelled; the cancelled flag
// tells them apart. It is only ever set to true here, so the caller must initialise it to false.
std::optional<playwright::Locator> wait_subtitles_add_button(const StudioContext& context, const playwright::Locator& dialog,
                                                             bool stop_on_cancel, bool* cancelled) {
    Clock& clock = context.time();
    const double deadline = clock.monotonic() + CAPTION_ADD_BUTTON_WAIT_SECONDS;
    while (clock.monotonic() < deadline) {
        // Checked before each look, so a cancelled run does not get a button it might go on to
        // press.
        if (stop_on_cancel && automation_cancelled(context)) {
            if (cancelled) *cancelled = true;
            return std::nullopt;
        }
        if (std::optional<playwright::Locator> button = find_subtitles_add_button(context, dialog)) return button;
        context.pause(CAPTION_ADD_BUTTON_POLL_SECONDS);
    }
    return std::nullopt;
}

// True means a close click or Escape was sent, not that the dialog has gone; a caller that depends
// on that has to check. False means no dialog was found for this language, or even the key press
// failed.
bool close_language_details_dialog(const StudioContext& context, const PagePtr& page, const QString& language_name) {
    const std::optional<playwright::Locator> target = translation_language_dialog(page, language_name);
    if (!target) return false;
    static const char* const close_selectors[] = {
        ".ytgn-language-dialog-cancel button", ".ytgn-language-dialog-cancel", "ytcp-icon-button#close-button button",
        "ytcp-icon-button#close-button",       "button[aria-label='Закрыть']",  // i18n:skip (Studio's label)
        "button[aria-label='Close']",          "button[aria-label='閉じる']", "button[aria-label='Cerrar']"};
    for (const char* selector : close_selectors) {
        try {
            const playwright::Locator close_button = target->locator(QString::fromUtf8(selector)).first();
            if (close_button.count() == 0 || !close_button.is_visible()) continue;
            close_button.click(forced_click(5000));
            VLOG_INFO(context.log_to(), "LANGUAGE DETAILS CLOSE | language=%s | selector=%s", language_name,
                      QString::fromUtf8(selector));
            return true;
        } catch (...) {
        }
    }
    try {
        // Escape acts on the page rather than on a given element, so it is the last resort,
        // reached only once the dialog was found and no close button could be clicked.
        page->keyboard().press(QStringLiteral("Escape"));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace vorlenta::studio
