// The one read of a run's unconfirmed publications once the window has its browser back, or once a
// run the user stopped has ended. Only the languages the record still files as not confirmed after
// the browser's close or the stop are read, each once; a row that shows the sent texts makes the
// language done, one that shows none of them once the click's hold has passed cut off, as the run
// told a language the browser's loss cut off (after a stop: stopped), and a row that cannot be read,
// or does not show the texts yet while its click is within its hold, leaves it not confirmed for the
// next run to check.
#include "core/runs/metadata/run/run_later_read.h"

#include <exception>
#include <vector>

#include "core/base/logging.h"
#include "core/browser/browser_worker.h"
#include "core/runs/automation_state.h"
#include "core/runs/metadata/access/generated_localization.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/metadata/run/run.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/record_values.h"

namespace vorlenta::metadata {

namespace {

struct AskedLanguage {
    QString code;
    QString name;
};

std::vector<AskedLanguage> asked_languages(const Json& payload) {
    std::vector<AskedLanguage> languages;
    const Json& asked = field(payload, "languages");
    if (!asked.is_array()) return languages;
    for (const Json& entry : asked) {
        const QString code = field_text(entry, "code").trimmed();
        if (code.isEmpty()) continue;
        const QString name = field_text(entry, "name").trimmed();
        languages.push_back({code, name.isEmpty() ? code : name});
    }
    return languages;
}

// The texts the run sent for the language, as its generated localization keeps them.
std::pair<QString, QString> sent_texts(Json& state, const QString& code) {
    Json& items = generated_localizations(state);
    const std::string key = to_utf8(code);
    if (!items.contains(key) || !items.at(key).is_object()) return {};
    if (const std::optional<HeldPublication> held = held_publication(items.at(key))) return {held->title, held->description};
    return {record_value_text(items.at(key), TITLE_KEY), record_value_text(items.at(key), DESCRIPTION_KEY)};
}

// Whether the language's click is still within its hold: Studio may show the texts later. A click
// dated ahead of the clock is dated now (`changed`).
bool click_within_hold(Json& state, const QString& code, const QDateTime& now_utc, double hold_seconds, bool& changed) {
    Json& items = generated_localizations(state);
    const std::string key = to_utf8(code);
    if (!items.contains(key) || !items.at(key).is_object()) return false;
    if (date_held_click_ahead_now(items[key], now_utc)) changed = true;
    const std::optional<HeldPublication> held = held_publication(items.at(key));
    return held && seconds_since_held_click(*held, now_utc) < hold_seconds;
}

const char* read_word(RowRead read) {
    switch (read) {
        case RowRead::Published: return "published";
        case RowRead::NotPublished: return "not_published";
        case RowRead::NotShownYet: return "not_shown_yet";
        case RowRead::Unread: break;
    }
    return "unread";
}

// `filed`: the text the record filed the language with before the read (empty: filed otherwise).
Json language_outcome(const AskedLanguage& language, RowRead read, const QString& filed) {
    const bool after_stop = filed == STOP_UNCONFIRMED_TEXT;
    QString status = QString::fromLatin1(browser::UNCONFIRMED_STATUS);
    QString message = after_stop ? STOP_UNCONFIRMED_TEXT : browser::BROWSER_GONE_UNCONFIRMED_TEXT;
    if (!filed.isEmpty() && read == RowRead::Published) {
        status = QString::fromLatin1(PUBLISH_DONE);
        message = PUBLISH_DONE_MESSAGE;
    } else if (after_stop && read == RowRead::NotPublished) {
        status = QString::fromLatin1(PUBLISH_STOPPED);
        message = QStringLiteral("Остановлено пользователем.");
    } else if (!filed.isEmpty() && read == RowRead::NotPublished) {
        status = QString::fromLatin1(CUT_OFF_STATUS);
        message = BROWSER_GONE_CUT_OFF_TEXT;
    }
    return Json{{"code", to_utf8(language.code)},
                {"name", to_utf8(language.name)},
                {"status", to_utf8(status)},
                {"message", to_utf8(message)},
                {"read", read_word(read)}};
}

}  // namespace

void read_unconfirmed_publications(AutomationStateStore& store, const Json& payload, const LaterReadSteps& steps, Clock& clock) {
    const QString video_id = field_text(payload, "video_id").trimmed();
    const std::vector<AskedLanguage> languages = asked_languages(payload);
    Json state = video_id.isEmpty() ? Json::object() : store.load_for_video(video_id);
    bool any_filed = false;
    for (const AskedLanguage& language : languages) any_filed = any_filed || filed_unconfirmed_after_close(state, language.code);

    std::exception_ptr gone;
    bool opened = false;
    if (any_filed) {
        try {
            steps.open_translations_page(video_id);
            opened = true;
        } catch (...) {
            VLOG_EXCEPTION(detail::logger(), LogLevel::Warning, detail::trace_of(std::current_exception()),
                           "METADATA LATER READ PAGE NOT OPENED | video_id=%s", video_id);
            if (browser::is_browser_gone_failure(std::current_exception())) gone = std::current_exception();
        }
    }

    const QString now = automation_state_time(clock);
    Json outcomes = Json::array();
    bool changed = false;
    for (const AskedLanguage& language : languages) {
        const QString filed_text = filed_unconfirmed_text(state, language.code);
        const bool filed = !filed_text.isEmpty();
        RowRead read = RowRead::Unread;
        const auto [title, description] = sent_texts(state, language.code);
        if (filed && opened && !gone && !title.trimmed().isEmpty()) {
            try {
                if (steps.row_shows_texts(language.name, language.code, title, description))
                    read = RowRead::Published;
                else if (!steps.page_gone())
                    read = click_within_hold(state, language.code, clock.now_utc(), steps.publication_hold_seconds, changed)
                               ? RowRead::NotShownYet
                               : RowRead::NotPublished;
            } catch (...) {
                VLOG_EXCEPTION(detail::logger(), LogLevel::Warning, detail::trace_of(std::current_exception()),
                               "METADATA LATER READ FAILED | video_id=%s | code=%s", video_id, language.code);
                if (browser::is_browser_gone_failure(std::current_exception())) gone = std::current_exception();
            }
        }
        changed = file_row_read(state, language.code, language.name, read, now) || changed;
        VLOG_INFO(detail::logger(), "METADATA ROW READ AFTER BROWSER BACK | video_id=%s | code=%s | filed=%s | read=%s", video_id,
                  language.code, filed, read_word(read));
        outcomes.push_back(language_outcome(language, read, filed_text));
    }
    if (changed) {
        try {
            store.save(state);
        } catch (...) {
            // A record not corrected still files the language not confirmed: the next run reads its
            // row again before it publishes anything.
            VLOG_EXCEPTION(detail::logger(), LogLevel::Warning, detail::trace_of(std::current_exception()),
                           "METADATA LATER READ NOT SAVED | video_id=%s", video_id);
        }
    }
    if (steps.report) steps.report(Json{{"video_id", to_utf8(video_id)}, {"languages", outcomes}});
    if (gone) std::rethrow_exception(gone);
}

}  // namespace vorlenta::metadata
