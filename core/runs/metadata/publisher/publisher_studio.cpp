// The publisher's Studio stage, and the whole publication of one language.

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/memory/translation_memory.h"
#include "core/prefetch/reputation_store.h"
#include "core/quality/language_audit.h"
#include "core/quality/quality_assessment.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/studio_context.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/studio/picker/translation_target.h"

namespace vorlenta::metadata {

namespace {

// Puts one language's prepared texts into YouTube Studio and files the outcome.
// _translate_one_metadata prepares the entry, runs the checks and the audit, and hands over to
// StudioStage, whose run() gets a row and an editor, fills the fields, clicks and waits for the
// row to show the texts. The state is saved with a note of the publication just before the click,
// so an interrupted run can be picked up later. Before the click, failures are plain; after it, a
// lost page or a stop can leave the language unconfirmed, because Studio may still have accepted
// the texts.
const QString kEditorNotRecognised = QStringLiteral("Язык выбран, но редактор названия и описания не распознан.");
const QString kEditorNotReadySnapshot = QStringLiteral("Язык выбран, но поля названия/описания не подтверждены.");
const QString kAlreadyAfterRowCheck = QStringLiteral("После повторной проверки локализация уже существует; перезапись запрещена.");
const QString kUnsafeAfterRow = QStringLiteral("После добавления строки не подтверждено безопасное состояние метаданных.");
const QString kEditorNotOpened = QStringLiteral("Не удалось открыть редактор метаданных существующего языка через его название.");
const QString kEditorNotFoundSnapshot = QStringLiteral(
    "Для существующей строки не открылся редактор через название языка; безопасный явный control метаданных также не помог.");
const QString kEditorPrefilled = QStringLiteral("В редакторе уже есть локализованный текст; перезапись запрещена.");
// Left open at the end: fill() appends the result for the title and then the one for the
// description.
const QString kFillNotConfirmed = QStringLiteral("Не удалось подтвердить заполнение полей: title=");
const QString kValuesMismatch = QStringLiteral("Проверка значений не прошла: title=");
const QString kStudioRejected = QStringLiteral("YouTube Studio отклонила текст: ");
const QString kStoppedByUser = QStringLiteral("Остановлено пользователем.");
const QString kNoPublishButton = QStringLiteral("Не найдена подтверждённая кнопка Publish/Save.");
const QString kNoPublishButtonSnapshot = QStringLiteral("Поля заполнены, но подтверждённая кнопка Publish/Save не найдена.");
const QString kNotConfirmed = QStringLiteral("Studio не подтвердила публикацию в строке языка.");
const QString kNotConfirmedSnapshot = QStringLiteral("После Publish/Save статус строки не изменился на Published/Edit/View.");
const QString& kDone = PUBLISH_DONE_MESSAGE;

// Bounds the polling in wait_for_editor; one last check still follows when the time is up.
inline constexpr double EDITOR_WAIT_SECONDS = 10.0;
inline constexpr double EDITOR_WAIT_SLEEP_SECONDS = 0.12;
// The costlier check joins the fast one only after this delay and then repeats at the interval
// below, so it runs about 1.5, 2.5 and 3.5 seconds into the wait, and so on.
inline constexpr double EDITOR_SLOW_PROBE_FROM_SECONDS = 1.5;
inline constexpr double EDITOR_SLOW_PROBE_EVERY_SECONDS = 1.0;
inline constexpr int STUDIO_MESSAGES_SHOWN = 3;

// Shows at most the first three messages: five refusals give three, joined by semicolons, and a
// shorter list is shown whole.
QString studio_messages(const QStringList& messages) {
    return kStudioRejected + messages.mid(0, STUDIO_MESSAGES_SHOWN).join(QStringLiteral("; "));
}

// Only the first colon separates, so "a:b:c" gives "b:c". Without a colon indexOf returns -1, the
// cut starts at 0, and the whole text comes back.
QString after_first_colon(const QString& text) { return text.mid(text.indexOf(u':') + 1); }

QString or_else(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

// Carries one language through the Studio stage. A step returning an optional result ends the run
// when it holds a value and lets it continue when empty. The object keeps only references, so the
// request, state and entry must outlive it; the steps also write what they learn about the row and
// the editor back into the entry.
class StudioStage {
public:
    StudioStage(MetadataAccess& access, MetadataEditorSteps& studio, const PublishRequest& request, Json& state,
                PublishEntry& entry)
        : access_(access), studio_(studio), clock_(access.context().time()), request_(request), state_(state),
          entry_(entry), name_(request.language_name), code_(request.language_code) {}

    PublishResult run() {
        const double studio_open_started = clock_.monotonic();
        // Adding the row can leave the editor open already, which is why the next condition is
        // tested afterwards.
        if (!entry_.row) {
            if (auto result = ensure_row()) return *result;
        }
        // open_editor dereferences entry_.row. That holds here because ensure_row continues only
        // with a row found or with the editor open, and an open editor skips this step.
        if (!entry_.editor_is_open) {
            if (auto result = open_editor()) return *result;
        }
        // Also on the picker's own editor: the time until the fields can be written.
        const double perf_studio_open = elapsed(studio_open_started);

        const double fill_started = clock_.monotonic();
        if (auto result = fill()) return *result;
        const double perf_fill = elapsed(fill_started);

        // The last point at which a stop costs nothing: no text has been sent, so the editor is
        // closed and no note has to be taken back.
        if (access_.cancelled()) {
            studio_.close_metadata_editor();
            return {PUBLISH_FAILED, kStoppedByUser};
        }
        // Kept before the click: a kill the moment Studio receives the texts leaves it behind.
        note_publication_sent();
        const double publish_started = clock_.monotonic();
        VLOG_INFO(detail::logger(), "METADATA STUDIO ACTION START | language=%s | code=%s | action=publish", name_, code_);
        // False means that no click went out, unlike the exception for a click with an unknown
        // outcome. Only this certainty allows the note made above to be withdrawn.
        if (!click_publish()) {
            VLOG_WARNING(detail::logger(),
                         "METADATA STUDIO ACTION END | language=%s | code=%s | action=publish | elapsed=%.2fs | "
                         "status=not-clicked",
                         name_, code_, clock_.monotonic() - publish_started);
            // Taken while the editor is still open, so the snapshot shows the page where the
            // button was missing.
            snapshot("publish_button_not_found", kNoPublishButtonSnapshot);
            studio_.close_metadata_editor();
            // Without this, the next command would wait for a publication that was never clicked.
            forget_publication_sent();
            return {PUBLISH_FAILED, kNoPublishButton};
        }
        VLOG_INFO(detail::logger(),
                  "METADATA STUDIO ACTION END | language=%s | code=%s | action=publish | elapsed=%.2fs | status=clicked",
                  name_, code_, clock_.monotonic() - publish_started);
        // The second read of the row happens only if the regular confirmation failed, and it
        // matters only after a stop. If either one sees the texts, the language continues as
        // published.
        if (!confirmed_after_click() && !published_before_stop()) {
            // Stopped after the click with the row not showing the texts yet: Studio may still take
            // them, so the language is not confirmed, and its row is read again after the run.
            if (access_.cancelled()) return {QString::fromLatin1(browser::UNCONFIRMED_STATUS), STOP_UNCONFIRMED_TEXT};
            // The editor is left as it is: the page shows what Studio made of the click.
            const QStringList messages = studio_.metadata_editor_validation_messages();
            // Messages after the click mean that Studio refused the texts, so the held note is
            // dropped and a later command need not wait for them.
            if (!messages.isEmpty()) {
                const QString message = studio_messages(messages);
                snapshot("publish_validation_error", message);
                forget_publication_sent();
                return {PUBLISH_FAILED, message};
            }
            // Tried only once a stop and a refusal are ruled out, because it files the record in a
            // way that blocks further publication.
            if (std::optional<PublishResult> other = other_texts_in_new_row()) {
                snapshot("publish_other_texts_shown", other->second);
                return *other;
            }
            snapshot("publish_not_verified", kNotConfirmedSnapshot);
            // The held note stays in the record here: the click went out, so the next command
            // waits for the rest of the hold before it publishes again.
            return {PUBLISH_FAILED, kNotConfirmed};
        }
        const double perf_publish = elapsed(publish_started);
        const double perf_total = elapsed(entry_.perf_started);
        const Json sample = Json::object({{"row_scan", entry_.perf_row_scan},
                                          {"translation", entry_.perf_translation},
                                          {"studio_open", perf_studio_open},
                                          {"fill", perf_fill},
                                          {"publish", perf_publish},
                                          {"total", perf_total}});
        // Only confirmed publications add a sample, so failed attempts do not distort the timings.
        if (access_.context().metadata_perf_samples) access_.context().metadata_perf_samples->push_back(sample);
        VLOG_INFO(detail::logger(),
                  "METADATA PERF | language=%s | code=%s | row_scan=%.2fs | translation=%.2fs | studio_open=%.2fs | "
                  "fill=%.2fs | publish=%.2fs | total=%.2fs",
                  name_, code_, entry_.perf_row_scan, entry_.perf_translation, perf_studio_open, perf_fill,
                  perf_publish, perf_total);
        // Filed before the translation memory is touched, so trouble there cannot keep a confirmed
        // publication from being recorded.
        mark_published();
        learn_kept_apart();
        return finish();
    }

private:
    double elapsed(double since) const { return std::max(0.0, clock_.monotonic() - since); }
    // Looks the record up anew on each call instead of keeping a reference that a change to the
    // records could leave dangling. prepare_metadata_entry has already made sure that the record
    // exists.
    Json& item() { return generated_localizations(state_)[to_utf8(code_)]; }
    void snapshot(const char* stage, const QString& message) {
        studio_.capture_metadata_dom_snapshot(request_.video_id, code_, name_, QString::fromLatin1(stage), message);
    }

    // The publish click. A page, browser or driver gone while any way of clicking ran leaves the click
    // unknown: Studio may have taken it, so the record stays and the language is not confirmed.
    bool click_publish() {
        try {
            return studio_.click_metadata_publish();
        } catch (const playwright::TargetClosedError& error) {
            throw PublicationUnconfirmedError(error.message(), error.call_log());
        }
    }

    // Studio's confirmation of the clicked publication. A page, browser or driver gone meanwhile is
    // told apart from one gone before the click: Studio may hold the texts.
    bool confirmed_after_click() {
        try {
            // Only the sent texts in the row, against what it held before, confirm the publication:
            // a row that held texts reads "exists" before the click too, and a new row Studio may
            // fill with other texts.
            const std::optional<RowTexts> held = access_.row_texts_before(code_);
            return studio_.wait_row_shows_texts(name_, code_, entry_.title, entry_.description, held);
        } catch (const playwright::TargetClosedError& error) {
            throw PublicationUnconfirmedError(error.message(), error.call_log());
        }
    }

    // A new row that reads filled when the confirmation ended without the sent texts: Studio shows
    // others, and the record is filed so.
    std::optional<PublishResult> other_texts_in_new_row() {
        // A row that held texts reads as filled whatever became of the click, so its state cannot
        // show that other texts arrived.
        if (row_held_texts(access_.row_texts_before(code_))) return std::nullopt;
        // The row is searched for again because entry_.row may still be empty when the picker
        // opened the editor directly.
        const std::optional<playwright::Locator> row = studio_.find_language_row(name_, code_);
        if (!row || studio_.metadata_cell_state(*row).state != QLatin1String("exists")) return std::nullopt;
        return file_other_texts_in_new_row(access_, request_, state_);
    }

    // The publication about to be clicked kept in the record and saved, with what the row held before
    // this program first published these texts: a later command, or a run after a kill, reads the
    // row against it. A record published before (a forced republication) starts a new one.
    // A save that fails (a full disk) leaves: no click goes out that a later command could not read.
    void note_publication_sent() {
        // fill() has already handed over the editor's content from before the first write; blank
        // texts stand in if nothing is known about the row.
        const RowTexts held = access_.row_texts_before(code_).value_or(RowTexts{});
        note_held_publication(item(), held.title, held.description, entry_.title, entry_.description, clock_.now_utc());
        save();
    }

    // Studio refused the texts, or no click went out: nothing is held for a later command.
    void forget_publication_sent() {
        // Saves only when there was a note to remove.
        if (forget_held_publication(item())) save();
    }

    void save() {
        if (access_.context().automation_state_store) access_.context().automation_state_store->save(state_);
    }

    bool row_held_texts(const std::optional<RowTexts>& held) const {
        // Either sign is enough: the cell read as filled when the row was routed, or the first
        // reading found text in at least one field.
        return entry_.cell_state == QLatin1String("exists") || (held && (!is_blank(held->title) || !is_blank(held->description)));
    }

    // A stop during the confirmation keeps the publication already clicked: the row is read once
    // more, and the language is filed as Studio shows it. Without a stop, nothing.
    bool published_before_stop() {
        if (!access_.cancelled()) return false;
        // The last argument keeps this read from opening the editor, unlike the one in
        // shown_late_publication. After a stop the row is only looked at.
        const bool shown =
            studio_.row_shows_texts(name_, code_, entry_.title, entry_.description, access_.row_texts_before(code_), false);
        VLOG_INFO(detail::logger(), "METADATA STOP DURING CONFIRMATION | language=%s | code=%s | published=%s", name_,
                  code_, shown);
        return shown;
    }

    // Makes the missing row exist; with a picker that leaves a surface open, waits for the editor.
    std::optional<PublishResult> ensure_row() {
        const double started = clock_.monotonic();
        VLOG_INFO(detail::logger(),
                  "METADATA STUDIO ACTION START | language=%s | code=%s | action=ensure-translation-row", name_, code_);
        // The status tells how the row came about, or why it did not, and decides the route below.
        // The row can be missing although the call succeeded, when the picker went straight to an
        // open surface.
        auto [row, status] = studio_.ensure_translation_row(code_, name_, true);
        entry_.row = std::move(row);
        VLOG_INFO(detail::logger(),
                  "METADATA STUDIO ACTION END | language=%s | code=%s | action=ensure-translation-row | "
                  "elapsed=%.2fs | status=%s",
                  name_, code_, clock_.monotonic() - started, status);
        const bool surface_open = status == u"details-open" || status == u"editor-open";
        if (!entry_.row && !surface_open) {
            // The retry and unavailable statuses carry their reason after a colon, and that part
            // becomes the message. They keep results of their own so that callers can tell them
            // from a plain failure; another status is passed on whole as the failure message.
            if (status.startsWith(QLatin1String(studio::ROW_STATUS_RETRY_PREFIX))) {
                return PublishResult{PUBLISH_RETRY_PENDING, after_first_colon(status)};
            }
            if (status.startsWith(QLatin1String(studio::ROW_STATUS_UNAVAILABLE_PREFIX))) {
                return PublishResult{PUBLISH_UNAVAILABLE, after_first_colon(status)};
            }
            return PublishResult{PUBLISH_FAILED, status};
        }
        // An open surface takes precedence even if a row was returned too, because the editor is
        // then reached from that surface and not from the row.
        if (surface_open) return wait_for_editor(status);

        if (status != u"existing") {
            VLOG_INFO(detail::logger(), "METADATA TARGET ROW READY | language=%s | code=%s | status=%s", name_, code_,
                      status);
        }
        // The cell is read even for a row just added. The earlier scan may have missed an existing
        // row, and its texts must not be overwritten unnoticed.
        studio::MetadataCellState cell = studio_.metadata_cell_state(*entry_.row);
        entry_.cell_state = cell.state;
        entry_.target = std::move(cell.element);
        const QString route = choose_metadata_entry_route(true, entry_.cell_state);
        // Same order as in route_entry: sent texts showing late, other texts in a row that was
        // blank, then the refusal, which only a forced republication gets past.
        if (route == u"already") {
            if (std::optional<PublishResult> late = shown_late_publication(access_, studio_, request_, state_)) return late;
            if (std::optional<PublishResult> other = file_other_texts_in_new_row(access_, request_, state_)) return other;
            if (!entry_.force_republish) return PublishResult{PUBLISH_ALREADY, kAlreadyAfterRowCheck};
            VLOG_WARNING(detail::logger(),
                         "METADATA FORCE REPUBLISH BYPASS | language=%s | code=%s | stage=post-row-check", name_, code_);
        } else if (route == u"unsafe") {
            return PublishResult{PUBLISH_FAILED, kUnsafeAfterRow};
        }
        return std::nullopt;
    }

    std::optional<PublishResult> wait_for_editor(const QString& status) {
        VLOG_INFO(detail::logger(), "METADATA TARGET SURFACE READY | language=%s | code=%s | status=%s", name_, code_,
                  status);
        // With "editor-open" there is nothing to wait for. Otherwise the details surface is
        // showing, and the editor must first be brought up from it.
        if (status != u"editor-open") {
            // An empty name means that no control was clicked. The wait below runs either way, and
            // its outcome alone decides.
            if (const QString control = studio_.deep_click_metadata_add(); !control.isEmpty()) {
                VLOG_INFO(detail::logger(), "METADATA ADD CLICK AFTER PICKER | language=%s | control=%s", name_, control);
            }
            bool ready = false;
            const double wait_started = clock_.monotonic();
            const double deadline = wait_started + EDITOR_WAIT_SECONDS;
            double slow_due = wait_started + EDITOR_SLOW_PROBE_FROM_SECONDS;
            while (clock_.monotonic() < deadline) {
                if (studio_.probe_translation_target_surface_fast(name_, code_) == u"metadata-editor") {
                    ready = true;
                    break;
                }
                if (const double now = clock_.monotonic(); now >= slow_due) {
                    slow_due = now + EDITOR_SLOW_PROBE_EVERY_SECONDS;
                    // Catches an editor that the fast probe does not recognise. Running it on
                    // every pass would slow down the polling.
                    if (studio_.metadata_editor_ready()) {
                        ready = true;
                        break;
                    }
                }
                studio_.pause(EDITOR_WAIT_SLEEP_SECONDS);
            }
            // Covers an editor that became ready during the final pause, after the last probe
            // inside the loop.
            if (!ready) ready = studio_.metadata_editor_ready();
            if (!ready) {
                snapshot("direct_language_editor_not_ready", kEditorNotReadySnapshot);
                return PublishResult{PUBLISH_FAILED, kEditorNotRecognised};
            }
        }
        // Tells run() to skip open_editor, which would need a row that may not be known here.
        entry_.editor_is_open = true;
        return std::nullopt;
    }

    std::optional<PublishResult> open_editor() {
        // Clicking the language name is the first choice. The cell's own control is tried only if
        // that fails and the cell offered an element, so a row without one fails after a single
        // attempt.
        bool open = studio_.open_existing_language_metadata_editor(*entry_.row, name_);
        if (!open && entry_.target) {
            VLOG_WARNING(detail::logger(),
                         "METADATA LANGUAGE-LINK ROUTE FAILED; TRYING EXPLICIT CELL CONTROL | language=%s | code=%s",
                         name_, code_);
            open = studio_.open_metadata_editor(*entry_.row, *entry_.target, name_);
        }
        if (!open) {
            snapshot("editor_not_found", kEditorNotFoundSnapshot);
            return PublishResult{PUBLISH_FAILED, kEditorNotOpened};
        }
        entry_.editor_is_open = true;
        return std::nullopt;
    }

    // Ends a failed fill before anything is published. The snapshot comes first, since closing the
    // editor would remove the state it should record. No publication has been noted yet, so none
    // has to be withdrawn.
    std::optional<PublishResult> fail_closed(const char* stage, const QString& message) {
        snapshot(stage, message);
        studio_.close_metadata_editor();
        return PublishResult{PUBLISH_FAILED, message};
    }

    std::optional<PublishResult> fill() {
        const auto [current_title, current_description] = studio_.metadata_field_values();
        // Must come before the first write: this reading is what the row is later compared with,
        // and after filling it would contain our own texts. It is handed over even when both
        // fields are blank, because a blank row is a meaningful starting point too.
        access_.note_row_texts(code_, RowTexts{current_title, current_description});
        // A second guard behind the cell state: text in just one field is enough to refuse, and
        // the editor is closed unchanged. Only a forced republication goes on to overwrite it.
        if (!is_blank(current_title) || !is_blank(current_description)) {
            if (!entry_.force_republish) {
                studio_.close_metadata_editor();
                return PublishResult{PUBLISH_ALREADY, kEditorPrefilled};
            }
            VLOG_WARNING(detail::logger(),
                         "METADATA FORCE REPUBLISH OVERWRITE | language=%s | code=%s | current_title_len=%s | "
                         "current_description_len=%s",
                         name_, code_, code_point_length(current_title), code_point_length(current_description));
        }
        // Both fields are written before either result is judged, so the failure message can
        // report on both.
        const Json title_result = studio_.set_deep_metadata_field(QStringLiteral("title"), entry_.title);
        const Json description_result = studio_.set_deep_metadata_field(QStringLiteral("description"), entry_.description);
        // Strict on purpose of the check: only an object whose "ok" is the boolean true passes. A
        // missing key, the number 1 or the string "true" counts as failure.
        const auto ok = [](const Json& result) {
            const auto found = result.is_object() ? result.find("ok") : result.end();
            return result.is_object() && found != result.end() && found->is_boolean() && found->get<bool>();
        };
        if (!ok(title_result) || !ok(description_result)) {
            return fail_closed("fill_failed", kFillNotConfirmed + studio::safe_payload(title_result) +
                                                  QStringLiteral(", description=") +
                                                  studio::safe_payload(description_result));
        }
        const auto [verify_title, verify_description] = studio_.metadata_field_values();
        // The fields are read back and must match exactly, including whitespace. On a mismatch the
        // message gives the lengths read and expected in code points, so "98/100" means that two
        // are missing.
        if (verify_title != entry_.title || verify_description != entry_.description) {
            return fail_closed("value_mismatch", kValuesMismatch + QString::number(code_point_length(verify_title)) +
                                                     u'/' + QString::number(code_point_length(entry_.title)) +
                                                     QStringLiteral(", description=") +
                                                     QString::number(code_point_length(verify_description)) + u'/' +
                                                     QString::number(code_point_length(entry_.description)) + u'.');
        }
        // Studio's objections are read once the values are known to be in place, so a refusal
        // visible now ends the language before the click.
        if (const QStringList messages = studio_.metadata_editor_validation_messages(); !messages.isEmpty()) {
            return fail_closed("studio_validation_error", studio_messages(messages));
        }
        return std::nullopt;
    }

    void mark_published() {
        Json& record = item();
        file_record_published(record, automation_state_time(clock_));
        prefetch::GeminiLanguageReputationStore* reputation = access_.context().gemini_reputation;
        // Gemini is credited only if the record names it. Where the language calls for a quality
        // audit, the record must also carry a remote approval that is exactly true; a missing
        // value reads as null and gives no credit.
        if (reputation && localization_names_gemini(record) &&
            (!quality::quality_audit_needed(code_) || record.value(QUALITY_REMOTE_OK_KEY, Json()) == Json(true))) {
            reputation->record_success(code_);
        }
    }

    // Studio has confirmed the publication: a memory that cannot take the texts (a full disk, a
    // locked file) leaves it published, and only the memory goes without them.
    void learn_kept_apart() {
        // Nothing thrown here as a standard exception reaches run(), which would otherwise lose
        // the result of a publication that has already succeeded.
        try {
            learn();
        } catch (const std::exception& error) {
            VLOG_WARNING(detail::logger(), "TM STORE FAILED AFTER PUBLICATION | target=%s | error=%s", code_, error.what());
        }
    }

    void learn() {
        memory::TranslationMemory* tm = access_.context().translation_memory;
        // The translation memory is optional; without one the publication is complete as it is.
        if (!tm) return;
        const Json& record = item();
        // Builds the memory context for one kind of text. Languages, scope and the dictionary and
        // style signatures are the same for each, so only the surface name sets title and
        // description entries apart.
        const auto context_of = [&](const char* surface) {
            return memory::MemoryContext{request_.source_language, code_, access_.context().tm_scope_id,
                                         QString::fromLatin1(surface), entry_.dictionary_signature,
                                         entry_.style_signature, {}};
        };
        // The record names the provider and model filed with the text; the requested ones fill in
        // only where it has none.
        const memory::EntryOrigin title_origin{
            or_else(record_value_text(record, TITLE_PROVIDER_KEY), request_.title_provider),
            or_else(record_value_text(record, TITLE_MODEL_KEY), request_.openai_title_model), request_.video_id};
        const std::optional<qint64> title_entry =
            tm->remember(request_.source_title, entry_.title, context_of("metadata-title"), title_origin);
        VLOG_DEBUG(detail::logger(), "TM STORE | surface=metadata-title | target=%s | entry=%s | source_len=%s", code_,
                   title_entry ? QString::number(*title_entry) : QStringLiteral("None"),
                   code_point_length(request_.source_title));
        // The title has been stored by now, so a video without a description still adds to the
        // memory.
        if (request_.source_description.isEmpty() || entry_.description.isEmpty()) return;
        const memory::EntryOrigin description_origin{
            or_else(record_value_text(record, DESCRIPTION_PROVIDER_KEY), request_.description_provider),
            or_else(record_value_text(record, DESCRIPTION_MODEL_KEY), request_.openai_description_model),
            request_.video_id};
        const std::optional<qint64> description_entry = tm->remember(
            request_.source_description, entry_.description, context_of("metadata-description"), description_origin);
        VLOG_DEBUG(detail::logger(), "TM STORE | surface=metadata-description | target=%s | entry=%s | source_len=%s",
                   code_, description_entry ? QString::number(*description_entry) : QStringLiteral("None"),
                   code_point_length(request_.source_description));
        // The description is stored a second time in units, with the same context and origin as
        // the whole text.
        const int units = tm->remember_description_units(request_.source_description, entry_.description,
                                                         context_of("metadata-description"), description_origin);
        VLOG_DEBUG(detail::logger(), "TM STORE | surface=metadata-description-units | target=%s | units=%s", code_,
                   units);
    }

    // The code leaves the force-republish list only after a confirmed publication, so an attempt
    // that fails earlier stays listed and is forced again next time. The shortened list is saved
    // at once; otherwise a restart would publish the same texts again.
    PublishResult finish() {
        if (!entry_.force_republish) return {PUBLISH_DONE, kDone};
        const qint64 count = resolve_force_republish(state_, code_);
        VLOG_INFO(detail::logger(), "METADATA FORCE REPUBLISH RESOLVED | language=%s | code=%s | remaining=%s", name_,
                  code_, count);
        save();
        return {PUBLISH_DONE, kDone};
    }

    MetadataAccess& access_;
    MetadataEditorSteps& studio_;
    Clock& clock_;
    const PublishRequest& request_;
    Json& state_;
    // Shared with the earlier stages: it brings the texts, signatures and start time, and takes
    // back the row, cell state and editor flag as this stage finds them.
    PublishEntry& entry_;
    // This and the code below refer into the request and are not copies.
    const QString& name_;
    const QString& code_;
};

}  // namespace

PublishResult publish_in_studio(MetadataAccess& access, MetadataEditorSteps& studio, const PublishRequest& request,
                                Json& state, PublishEntry& entry) {
    return StudioStage(access, studio, request, state, entry).run();
}

// Runs the whole chain for one language; the unnamed parameter is not used. The first stage that
// returns a result ends it.
PublishResult _translate_one_metadata(MetadataAccess& access, MetadataEditorSteps& studio, const PagePtr& page,
                                      const QString& /*translations_url*/, const PublishRequest& request, Json& state) {
    std::variant<PublishResult, PublishEntry> prepared = prepare_metadata_entry(access, studio, page, request, state);
    if (auto* result = std::get_if<PublishResult>(&prepared)) return *result;
    // Refers into the variant, so the checks, the audit and the Studio stage all work on the same
    // entry.
    PublishEntry& entry = std::get<PublishEntry>(prepared);
    // This check and the audit below come before the Studio stage, so a result from either ends
    // the language without its fields being filled or the publish button clicked.
    if (auto result = check_before_studio(access, request, state, entry)) return *result;
    if (auto result = foreground_audit_and_repair(access, request, state, entry)) return *result;
    return publish_in_studio(access, studio, request, state, entry);
}

}  // namespace vorlenta::metadata
