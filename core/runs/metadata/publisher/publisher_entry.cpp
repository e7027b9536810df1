// The publisher's entry stage: force-republish, the row and entry route, reuse or translation.

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/providers/openai/openai_translation_errors.h"
#include "core/quality/quality_assessment.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/metadata/access/dictionary_protection.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/picker/translation_target.h"
#include "core/style/style_guide.h"

namespace vorlenta::metadata {

namespace {

// Decides whether one language still needs publishing and gathers what the Studio stage needs for
// it. prepare_metadata_entry drives the work: it first settles a click kept by an earlier command,
// then reads the language row, and only then reuses or translates the texts. A step that returns a
// PublishResult ends the language there, while an empty optional lets the next step run. The steps
// share the state Json, which holds the localization records by language code and the
// force-republish list. Fresh translations are saved at once, so a later attempt with the same
// source hash can reuse them.
const QString kAlreadyExists = QStringLiteral("Локализованные название и описание уже существуют; перезапись запрещена.");
const QString kUnsafeRow =
    QStringLiteral("Не удалось безопасно подтвердить отсутствие метаданных в существующей строке языка.");

bool paid_provider(const QString& provider) { return provider == u"openai" || provider == u"anthropic"; }

// Picks the model name to file with a text. The model reported by the translation wins; without
// one, "openai" and "anthropic" give the configured paid model, and another provider name stands
// for itself.
QString model_of(const QString& used, const QString& provider, const QString& paid_model) {
    if (!used.isEmpty()) return used;
    return paid_provider(provider) ? paid_model : provider;
}

}  // namespace

// Gives the listed codes stripped and casefolded, so callers must casefold their own code before
// looking it up. An entry whose text is " DE " comes out as "de". Blank entries are skipped,
// duplicates stay, and a missing or non-array list reads as empty.
QStringList force_republish_codes(const Json& state) {
    QStringList codes;
    const auto found = state.find(FORCE_REPUBLISH_KEY);
    if (found == state.end() || !found->is_array()) return codes;
    for (const Json& entry : *found) {
        const QString code = strip(quality::value_text(entry));
        if (!code.isEmpty()) codes.append(casefold(code));
    }
    return codes;
}

// Takes every entry for the code off the list, whatever its case or surrounding spaces, and
// returns how many entries are left. With "de", the list ["de", "DE", "fr"] becomes ["fr"] and the
// result is 1. The key is written even if it was missing or held something other than an array.
// Nothing is saved here; that is left to the callers.
qint64 resolve_force_republish(Json& state, const QString& code) {
    Json remaining = Json::array();
    const QString own = casefold(code);
    if (const auto found = state.find(FORCE_REPUBLISH_KEY); found != state.end() && found->is_array()) {
        for (const Json& entry : *found) {
            if (casefold(strip(quality::value_text(entry))) != own) remaining.push_back(entry);
        }
    }
    // Counted before the move below, after which the array's content can no longer be relied on.
    const auto count = static_cast<qint64>(remaining.size());
    state[FORCE_REPUBLISH_KEY] = std::move(remaining);
    return count;
}

// Feeds everything that shapes a translation into one hash: the source texts and language, both
// providers, both models, and a routing signature that folds in the dictionary rules and the style
// guide. prepare_metadata_entry checks stored records against this value, so an input left out
// here could change without a stored text being noticed as outdated.
QString publish_source_hash(const PublishRequest& request) {
    const QString routing = effective_routing_signature(request.routing_signature,
                                                        _dictionary_signature(rules_copy(request.dictionary_rules)),
                                                        style_guide_signature(request.style_guide));
    return _metadata_source_hash(request.source_title, request.source_description, request.source_language,
                                 {request.title_provider, request.description_provider, request.openai_title_model,
                                  request.openai_description_model, routing});
}

namespace {

// What the row held before this program first published the record's texts: this command's first
// read of the editor, else the one an earlier command kept with its click on texts not published
// since. None: this program never published them.
std::optional<RowTexts> row_before_publication(const MetadataAccess& access, const QString& code, const Json& record) {
    if (std::optional<RowTexts> held = access.row_texts_before(code)) return held;
    const std::optional<HeldPublication> sent = held_publication(record);
    if (!sent) return std::nullopt;
    return RowTexts{sent->row_before_title, sent->row_before_description};
}

// The store is optional: without one, changes live only in the state in memory.
void save_state(MetadataAccess& access, Json& state) {
    if (access.context().automation_state_store) access.context().automation_state_store->save(state);
}

}  // namespace

// Checks whether a filled row holds the texts this program sent earlier, and files the language as
// published if so. It gives nothing when there is no record, no known earlier row content or no
// stored title, so the caller goes on with its own rules for a filled row.
std::optional<PublishResult> shown_late_publication(MetadataAccess& access, MetadataEditorSteps& studio,
                                                    const PublishRequest& request, Json& state) {
    const QString& code = request.language_code;
    const std::string key = to_utf8(code);
    Json& items = generated_localizations(state);
    if (!items.contains(key) || !items.at(key).is_object()) return std::nullopt;
    const std::optional<RowTexts> held = row_before_publication(access, code, items.at(key));
    if (!held) return std::nullopt;
    const QString title = record_value_text(items.at(key), TITLE_KEY);
    const QString description = record_value_text(items.at(key), DESCRIPTION_KEY);
    if (is_blank(title)) return std::nullopt;
    // If the row already held these same texts before the publication, seeing them now proves
    // nothing. The simplified() comparison ignores differences in whitespace, so "A  b" and "A b"
    // count as equal.
    if (held->title.simplified() == title.simplified() && held->description.simplified() == description.simplified())
        return std::nullopt;
    // The row is compared with what it held before, and the editor may be opened to read the full
    // texts. This comes last because the checks above need no work in the page.
    const bool shown = studio.row_shows_texts(request.language_name, code, title, description, held, /*may_open_editor=*/true);
    VLOG_INFO(detail::logger(), "METADATA ROW READ ON RETRY | language=%s | code=%s | shows_sent_texts=%s",
              request.language_name, code, shown);
    if (!shown) return std::nullopt;
    return file_shown_publication(access, request, state);
}

// Files a record as showing other texts than those sent. It relies on its callers for two things:
// the row reads as filled, and a check for the sent texts has already failed. Called without that
// check, it would file a successful publication as a foreign one. The filing is saved, and
// prepare_metadata_entry then refuses the language on later attempts.
std::optional<PublishResult> file_other_texts_in_new_row(MetadataAccess& access, const PublishRequest& request, Json& state) {
    Json& items = generated_localizations(state);
    const std::string key = to_utf8(request.language_code);
    if (!items.contains(key) || !items.at(key).is_object()) return std::nullopt;
    const std::optional<HeldPublication> held = held_publication(items.at(key));
    // Only a row that was blank in both fields before the click qualifies. If it held a title or a
    // description, the text seen now may simply be the old one.
    if (!held || !is_blank(held->row_before_title) || !is_blank(held->row_before_description)) return std::nullopt;
    file_other_texts_shown(items[key], held->title, held->description);
    save_state(access, state);
    VLOG_WARNING(detail::logger(), "METADATA ROW SHOWS OTHER TEXTS THAN SENT | language=%s | code=%s", request.language_name,
                 request.language_code);
    return PublishResult{PUBLISH_FAILED, OTHER_TEXTS_SHOWN_MESSAGE};
}

// Files the record as published and takes the code off the force-republish list, since a code left
// there would have the same texts published again. The record must already exist. The state is
// changed only in memory; settle_held_publication saves it after this call.
PublishResult file_shown_publication(MetadataAccess& access, const PublishRequest& request, Json& state) {
    const QString& code = request.language_code;
    file_record_published(generated_localizations(state)[to_utf8(code)], automation_state_time(access.context().time()));
    if (force_republish_codes(state).contains(casefold(code))) {
        const qint64 remaining = resolve_force_republish(state, code);
        VLOG_INFO(detail::logger(), "METADATA FORCE REPUBLISH RESOLVED | language=%s | code=%s | remaining=%s",
                  request.language_name, code, remaining);
    }
    return PublishResult{PUBLISH_DONE, PUBLISH_DONE_MESSAGE};
}

// Waits for a publication clicked by an earlier command before anything is sent again. With a hold
// of 600 seconds, a click 200 seconds ago is waited for, while one 700 seconds ago gives nothing
// and the entry continues. It also gives nothing for a language with no held click or a blank held
// title.
std::optional<PublishResult> settle_held_publication(MetadataAccess& access, MetadataEditorSteps& studio,
                                                     const PublishRequest& request, Json& state) {
    const QString& code = request.language_code;
    const QString& name = request.language_name;
    const std::string key = to_utf8(code);
    Json& items = generated_localizations(state);
    if (!items.contains(key) || !items.at(key).is_object()) return std::nullopt;
    const QDateTime now = access.context().time().now_utc();
    // A click dated later than the present, as after the system clock was set back, is counted
    // from now. Saving the new date keeps a restart from beginning the hold afresh.
    if (date_held_click_ahead_now(items[key], now)) {
        VLOG_WARNING(detail::logger(), "METADATA HELD PUBLICATION DATED AHEAD; HELD FROM NOW | language=%s | code=%s", name, code);
        save_state(access, state);
    }
    // Read after the date correction above, so the elapsed time is taken from the corrected
    // record.
    const std::optional<HeldPublication> held = held_publication(generated_localizations(state).at(key));
    if (!held || is_blank(held->title)) return std::nullopt;
    const double since = seconds_since_held_click(*held, now);
    const double hold = studio.publication_hold_seconds();
    VLOG_INFO(detail::logger(), "METADATA HELD PUBLICATION READ | language=%s | code=%s | since_click=%.0fs | hold=%.0fs", name,
              code, since, hold);
    // A hold that has run out exactly counts as over, and the row is then judged like that of any
    // other language.
    if (since >= hold) return std::nullopt;
    bool shown = false;
    try {
        // Looks for the texts kept with the click, not the record's current ones, because those
        // are what Studio received. The row's earlier texts go along so that old content is not
        // taken for the new publication.
        shown = studio.wait_held_publication(name, code, held->title, held->description,
                                             RowTexts{held->row_before_title, held->row_before_description}, since);
    } catch (const playwright::TargetClosedError& error) {
        // Studio may still show the texts: the language stays held, never filed failed.
        throw PublicationUnconfirmedError(error.message(), error.call_log());
    }
    if (shown) {
        VLOG_INFO(detail::logger(), "METADATA HELD PUBLICATION SHOWN | language=%s | code=%s", name, code);
        PublishResult done = file_shown_publication(access, request, state);
        save_state(access, state);
        return done;
    }
    // Reached only when the texts were not seen, so a publication that did appear wins over a
    // stop. The stop says nothing about what Studio will do with the click, hence the unconfirmed
    // status.
    if (access.cancelled()) return PublishResult{QString::fromLatin1(browser::UNCONFIRMED_STATUS), STOP_UNCONFIRMED_TEXT};
    VLOG_WARNING(detail::logger(), "METADATA HELD PUBLICATION NOT SHOWN WITHIN ITS HOLD; PUBLISHING AGAIN | language=%s | code=%s",
                 name, code);
    return std::nullopt;
}

namespace {

// The row of the language and the route its metadata cell gives; a result when the entry ends
// there (already filled, shown late with this run's texts, or a cell that cannot be read safely).
std::optional<PublishResult> route_entry(MetadataAccess& access, MetadataEditorSteps& studio, Clock& clock,
                                         const PublishRequest& request, Json& state, PublishEntry& entry) {
    const QString& code = request.language_code;
    const QString& name = request.language_name;
    const double row_scan_started = clock.monotonic();
    entry.row = studio.find_language_row(name, code);
    entry.perf_row_scan = std::max(0.0, clock.monotonic() - row_scan_started);
    // A missing row is no failure: entry.row stays empty, and the Studio stage adds the language
    // through the picker.
    if (!entry.row) {
        VLOG_INFO(detail::logger(),
                  "METADATA ENTRY ROUTE | language=%s | code=%s | row_exists=false | route=add-translation-picker", name,
                  code);
        return std::nullopt;
    }
    studio::MetadataCellState cell = studio.metadata_cell_state(*entry.row);
    entry.cell_state = cell.state;
    // Kept for the Studio stage, which clicks this element if the editor does not open through the
    // language name.
    entry.target = std::move(cell.element);
    const QString route = choose_metadata_entry_route(true, entry.cell_state);
    VLOG_INFO(detail::logger(),
              "METADATA ENTRY ROUTE | language=%s | code=%s | row_exists=true | cell_state=%s | route=%s", name, code,
              entry.cell_state, route);
    // The order matters for a filled row: first the sent texts arriving late, then other texts in
    // a row that was blank, and only then the plain refusal. A forced republication gets past the
    // refusal but not past the first two checks.
    if (route == u"already") {
        if (std::optional<PublishResult> late = shown_late_publication(access, studio, request, state)) return late;
        if (std::optional<PublishResult> other = file_other_texts_in_new_row(access, request, state)) return other;
        if (!entry.force_republish) return PublishResult{PUBLISH_ALREADY, kAlreadyExists};
        VLOG_WARNING(detail::logger(), "METADATA FORCE REPUBLISH BYPASS | language=%s | code=%s | stage=existing-row",
                     name, code);
    } else if (route == u"unsafe") {
        // Forcing does not help here: a cell whose state cannot be established is not treated as
        // one that may be overwritten.
        return PublishResult{PUBLISH_FAILED, kUnsafeRow};
    }
    return std::nullopt;
}

// The texts of the language's current stored record, empty where there is none.
struct CachedTexts {
    QString title;
    QString description;
};

// The generated record of a fresh translation, stored and saved.
void store_generated(MetadataAccess& access, const PublishRequest& request, Json& state, const QString& source_hash,
                     const TranslationPair& pair) {
    Clock& clock = access.context().time();
    const std::string key = to_utf8(request.language_code);
    // The chain may have used another provider than the one requested, so the reported one is
    // filed; the requested one stands in when none is reported.
    const QString title_provider = pair.title_provider_used.isEmpty() ? request.title_provider : pair.title_provider_used;
    const QString description_provider =
        pair.description_provider_used.isEmpty() ? request.description_provider : pair.description_provider_used;
    Json item = Json::object();
    item[NAME_KEY] = to_utf8(request.language_name);
    item[TITLE_KEY] = to_utf8(pair.title);
    item[DESCRIPTION_KEY] = to_utf8(pair.description);
    item[TITLE_SHORTENED_KEY] = pair.title_was_shortened;
    item[DESCRIPTION_SHORTENED_KEY] = pair.description_was_shortened;
    item[STATUS_KEY] = STATUS_GENERATED;
    item[TITLE_PROVIDER_KEY] = to_utf8(title_provider);
    item[DESCRIPTION_PROVIDER_KEY] = to_utf8(description_provider);
    item[TITLE_MODEL_KEY] = to_utf8(model_of(pair.title_model_used, request.title_provider, request.openai_title_model));
    item[DESCRIPTION_MODEL_KEY] = to_utf8(
        model_of(pair.description_model_used, request.description_provider, request.openai_description_model));
    item[SOURCE_HASH_KEY] = to_utf8(source_hash);
    item[GENERATED_AT_KEY] = to_utf8(automation_state_time(clock));
    store_localization(generated_localizations(state), key, std::move(item));
    state[LAST_PHASE_KEY] = PHASE_METADATA_GENERATED;
    // Saved before any Studio work, so a translation already paid for is not lost if the later
    // steps fail or the program ends.
    if (access.context().automation_state_store) access.context().automation_state_store->save(state);
    const Json& saved = generated_localizations(state)[key];
    VLOG_INFO(detail::logger(),
              "METADATA TRANSLATION CACHED | code=%s | title_len=%s | description_len=%s | providers=%s/%s | "
              "models=%s/%s",
              request.language_code, code_point_length(pair.title), code_point_length(pair.description),
              record_value_text(saved, TITLE_PROVIDER_KEY), record_value_text(saved, DESCRIPTION_PROVIDER_KEY),
              record_value_text(saved, TITLE_MODEL_KEY), record_value_text(saved, DESCRIPTION_MODEL_KEY));
}

// The missing fields through the field chain, stored; a result when the translation failed or
// was stopped.
std::optional<PublishResult> translate_entry(MetadataAccess& access, const PagePtr& page, const PublishRequest& request,
                                             Json& state, PublishEntry& entry, const QString& source_hash,
                                             const CachedTexts& cached) {
    Clock& clock = access.context().time();
    const double translation_started = clock.monotonic();
    TranslationPair pair;
    try {
        FieldChainOptions options;
        options.title_provider = request.title_provider;
        options.description_provider = request.description_provider;
        options.title_model = request.openai_title_model;
        options.description_model = request.openai_description_model;
        // Texts still valid go along with the request. A record with a good title and a blank
        // description gets here with only the description to be made.
        options.cached_title = cached.title;
        options.cached_description = cached.description;
        options.google_fallback_model = request.google_fallback_model;
        options.dictionary_rules = entry.rules;
        options.style_guide = request.style_guide;
        pair = access._translate_metadata_fields_with_browser_fallback(page, request.source_title,
                                                                       request.source_description,
                                                                       request.source_language, request.language_code,
                                                                       options);
    } catch (const openai::OpenAIBillingError&) {
        // Not a failure of this language: the run switches OpenAI off and reroutes.
        throw;
    } catch (const TranslationError& error) {
        // A failed attempt still counts towards the translation time.
        entry.perf_translation += std::max(0.0, clock.monotonic() - translation_started);
        const QString message = error.message();
        // A stop by the user can surface as a translation error, so both the stop flag and the
        // message are looked at before the language is filed as failed.
        const bool stopped = access.cancelled() || is_user_stop_message(message);
        return PublishResult{stopped ? PUBLISH_STOPPED : PUBLISH_FAILED, message};
    }
    entry.perf_translation += std::max(0.0, clock.monotonic() - translation_started);
    store_generated(access, request, state, source_hash, pair);
    return std::nullopt;
}

}  // namespace

// Returns a PublishResult when the language ends here, or a PublishEntry ready for the later
// checks and the Studio stage. The entry's row may be empty when the language is not listed yet.
// An OpenAI billing error and an unconfirmed publication leave as exceptions, because they are not
// ordinary failures of this language.
std::variant<PublishResult, PublishEntry> prepare_metadata_entry(MetadataAccess& access, MetadataEditorSteps& studio,
                                                                 const PagePtr& page, const PublishRequest& request,
                                                                 Json& state) {
    Clock& clock = access.context().time();
    PublishEntry entry;
    entry.perf_started = clock.monotonic();
    const QString& code = request.language_code;
    entry.force_republish = force_republish_codes(state).contains(casefold(code));
    if (entry.force_republish) {
        VLOG_WARNING(detail::logger(),
                     "METADATA FORCE REPUBLISH ACTIVE | language=%s | code=%s | reason=cross-language-duplicate-recheck",
                     request.language_name, code);
    }
    // Studio showed other texts than an earlier click sent: nothing more is published or waited for.
    if (const auto filed = generated_localizations(state).find(to_utf8(code));
        filed != generated_localizations(state).end() && other_texts_shown(*filed)) {
        // The force-republish flag is not consulted here, so a language filed this way is refused
        // even when it is on that list.
        VLOG_INFO(detail::logger(), "METADATA ROW FILED SHOWING OTHER TEXTS | language=%s | code=%s", request.language_name, code);
        return PublishResult{PUBLISH_FAILED, OTHER_TEXTS_SHOWN_MESSAGE};
    }
    // Settled before the row is routed: while sent texts are still on their way the row can read
    // as empty, and routing it then would send them a second time.
    if (std::optional<PublishResult> settled = settle_held_publication(access, studio, request, state)) return *settled;
    if (std::optional<PublishResult> ended = route_entry(access, studio, clock, request, state, entry)) return *ended;

    Json& generated = generated_localizations(state);
    entry.rules = rules_copy(request.dictionary_rules);
    entry.dictionary_signature = _dictionary_signature(entry.rules);
    entry.style_signature = style_guide_signature(request.style_guide);
    const QString source_hash = publish_source_hash(request);
    const std::string key = to_utf8(code);
    const auto stored = generated.find(key);
    // A record made from other source texts or settings counts as absent, so neither of its fields
    // is reused. It stays in the state until a new translation replaces it.
    const bool valid = stored != generated.end() && is_current_localization(*stored, source_hash);
    const CachedTexts cached{valid ? record_value_text(*stored, TITLE_KEY) : QString(),
                             valid ? record_value_text(*stored, DESCRIPTION_KEY) : QString()};
    const bool title_ready = !is_blank(cached.title);
    // A video without a source description needs only a title: a stored title is then enough, and
    // no translation is requested.
    const bool description_ready = request.source_description.isEmpty() || !is_blank(cached.description);
    if (!(title_ready && description_ready)) {
        if (std::optional<PublishResult> failed = translate_entry(access, page, request, state, entry, source_hash, cached)) {
            return *failed;
        }
    }
    // Looked up again by key, since storing a translation may have replaced the record found
    // above. Reused and fresh texts therefore reach the entry in the same way.
    const Json& item = generated_localizations(state)[key];
    entry.title = record_value_text(item, TITLE_KEY);
    entry.description = record_value_text(item, DESCRIPTION_KEY);
    return entry;
}

}  // namespace vorlenta::metadata
