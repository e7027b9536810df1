/*
 * Keeps a clicked but unconfirmed publication inside its language's JSON record, so that later
 * commands can find it and wait instead of publishing twice. note_held_publication writes the
 * click and held_publication reads it back; it ends when the record is filed published or filed as
 * showing other texts. Replacing a record through store_localization, or a whole state through
 * carry_held_publications, moves these marks across. The functions share nothing but the Json
 * passed in, and the caller saves it.
 */
#include "core/runs/metadata/access/held_publication.h"

#include <algorithm>

#include "core/runs/metadata/access/generated_localization.h"

namespace vorlenta::metadata {

namespace {

constexpr const char* CLICKED_AT_KEY = "clicked_at";
constexpr const char* ROW_BEFORE_KEY = "row_before";

// The result points into `record`, so it must not be used after the member is replaced or erased.
// A member that is not an object counts as no click.
const Json* sent_of(const Json& record) {
    if (!record.is_object()) return nullptr;
    const auto sent = record.find(PUBLICATION_SENT_KEY);
    return sent != record.end() && sent->is_object() ? &*sent : nullptr;
}

bool filed_published(const Json& record) { return record_value_text(record, STATUS_KEY) == QLatin1String(STATUS_PUBLISHED); }

// A click kept on a record not filed published, its time readable or not.
bool holds_click(const Json& record) { return sent_of(record) && !filed_published(record); }

// A time written without an offset is read as local time before the conversion to UTC. Blank and
// malformed texts both give none.
std::optional<QDateTime> click_time(const Json& sent) {
    const QString text = record_value_text(sent, CLICKED_AT_KEY).trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toUTC();
}

QString utc_text(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

// The held records of one state's own video, by code. A click whose time cannot be read is taken
// too: the carry dates it, as its own video's read does. A row filed as showing other texts than
// those sent goes along as well, so its video's next run neither publishes it nor files it done.
Json held_records_of(const Json& state) {
    Json held = Json::object();
    const auto items = state.find(GENERATED_LOCALIZATIONS_KEY);
    if (items == state.end() || !items->is_object()) return held;
    for (auto it = items->begin(); it != items->end(); ++it)
        if (holds_click(it.value()) || other_texts_shown(it.value())) held[it.key()] = it.value();
    return held;
}

// Works on copies, so `records` stays as it was even where a click is dated anew.
Json still_carried(const Json& records, const QDateTime& now_utc) {
    Json kept = Json::object();
    if (!records.is_object()) return kept;
    for (auto it = records.begin(); it != records.end(); ++it) {
        Json record = it.value();
        // Tested before the age, because such a record normally holds no click and would be
        // dropped below. It is therefore carried without an age limit.
        if (other_texts_shown(record)) {
            kept[it.key()] = std::move(record);
            continue;
        }
        // Must come before held_publication, which gives none for an unreadable time: dated now,
        // such a click has age 0 and is kept.
        date_held_click_ahead_now(record, now_utc);
        const std::optional<HeldPublication> held = held_publication(record);
        // The limit itself is excluded: a click 23 hours old (82800 s) is kept, one of exactly 24
        // hours (86400 s) is dropped.
        if (held && seconds_since_held_click(*held, now_utc) < HELD_PUBLICATION_CARRY_SECONDS) kept[it.key()] = std::move(record);
    }
    return kept;
}

}  // namespace

std::optional<HeldPublication> held_publication(const Json& record) {
    const Json* sent = sent_of(record);
    if (!sent || filed_published(record)) return std::nullopt;
    const std::optional<QDateTime> clicked_at = click_time(*sent);
    if (!clicked_at) return std::nullopt;
    HeldPublication held;
    held.clicked_at = *clicked_at;
    if (const auto before = sent->find(ROW_BEFORE_KEY); before != sent->end() && before->is_object()) {
        held.row_before_title = record_value_text(*before, TITLE_KEY);
        held.row_before_description = record_value_text(*before, DESCRIPTION_KEY);
    }
    // The title's presence decides for both texts, so a title and a description never come from
    // different places. A sent title that is empty still counts as kept.
    const bool texts_kept = sent->contains(TITLE_KEY);
    held.title = record_value_text(texts_kept ? *sent : record, TITLE_KEY);
    held.description = record_value_text(texts_kept ? *sent : record, DESCRIPTION_KEY);
    return held;
}

void note_held_publication(Json& record, const QString& row_before_title, const QString& row_before_description,
                           const QString& title, const QString& description, const QDateTime& clicked_at_utc) {
    Json before{{TITLE_KEY, to_utf8(row_before_title)}, {DESCRIPTION_KEY, to_utf8(row_before_description)}};
    if (const Json* sent = sent_of(record); sent && !filed_published(record)) {
        // On a second click the row may already show what the first one sent, so the earlier
        // `row_before` wins over the arguments. It is copied because the assignment below replaces
        // the object `kept` points into.
        if (const auto kept = sent->find(ROW_BEFORE_KEY); kept != sent->end() && kept->is_object()) before = *kept;
    }
    record[PUBLICATION_SENT_KEY] = Json{{ROW_BEFORE_KEY, std::move(before)},
                                        {CLICKED_AT_KEY, to_utf8(utc_text(clicked_at_utc))},
                                        {TITLE_KEY, to_utf8(title)},
                                        {DESCRIPTION_KEY, to_utf8(description)}};
}

double seconds_since_held_click(const HeldPublication& held, const QDateTime& now_utc) {
    // A click dated 30 s ahead of the clock gives -30, returned as 0, so it counts as just made.
    return std::max(0.0, static_cast<double>(held.clicked_at.msecsTo(now_utc)) / 1000.0);
}

bool date_held_click_ahead_now(Json& record, const QDateTime& now_utc) {
    const Json* sent = sent_of(record);
    if (!sent || filed_published(record)) return false;
    // A click whose time cannot be read is taken as made now, as one dated ahead.
    const std::optional<QDateTime> clicked_at = click_time(*sent);
    // Exactly 60 s ahead is left alone; 61 s ahead is dated anew.
    if (clicked_at && static_cast<double>(now_utc.msecsTo(*clicked_at)) / 1000.0 <= HELD_CLICK_AHEAD_TOLERANCE_SECONDS) return false;
    // Only the time changes; the sent texts and `row_before` stay.
    record[PUBLICATION_SENT_KEY][CLICKED_AT_KEY] = to_utf8(utc_text(now_utc));
    return true;
}

void store_localization(Json& items, const std::string& code, Json record) {
    const auto stored = items.find(code);
    if (stored != items.end() && record.is_object()) {
        // A new record already filed published ends the hold, so the old click is not copied onto
        // it.
        if (holds_click(*stored) && !filed_published(record)) {
            Json kept = *sent_of(*stored);
            // A click noted before the sent texts were kept with it sent the stored record's own.
            if (!kept.contains(TITLE_KEY)) {
                // Taken from the stored record before it is overwritten: the new record may hold a
                // different translation, which the click did not send.
                kept[TITLE_KEY] = to_utf8(record_value_text(*stored, TITLE_KEY));
                kept[DESCRIPTION_KEY] = to_utf8(record_value_text(*stored, DESCRIPTION_KEY));
            }
            // The stored click replaces any the new record brings.
            record[PUBLICATION_SENT_KEY] = std::move(kept);
        }
        if (other_texts_shown(*stored) && !filed_published(record)) record[OTHER_TEXTS_SHOWN_KEY] = stored->at(OTHER_TEXTS_SHOWN_KEY);
    }
    items[code] = std::move(record);
}

// "A  b" and "A b " are the same text; a difference in letter case or punctuation still counts.
bool same_studio_text(const QString& shown, const QString& sent) { return shown.simplified() == sent.simplified(); }

// The mark outlives the click: store_localization copies it to later unpublished records, and
// file_record_published removes it.
void file_other_texts_shown(Json& record, const QString& title, const QString& description) {
    record[OTHER_TEXTS_SHOWN_KEY] = Json{{TITLE_KEY, to_utf8(title)}, {DESCRIPTION_KEY, to_utf8(description)}};
    forget_held_publication(record);
}

bool other_texts_shown(const Json& record) {
    if (!record.is_object()) return false;
    const auto found = record.find(OTHER_TEXTS_SHOWN_KEY);
    return found != record.end() && found->is_object();
}

bool forget_held_publication(Json& record) {
    if (!record.is_object()) return false;
    return record.erase(PUBLICATION_SENT_KEY) > 0;
}

// Both marks go, so neither held_publication nor other_texts_shown reports this record afterwards.
void file_record_published(Json& record, const QString& now) {
    record[STATUS_KEY] = STATUS_PUBLISHED;
    record[PUBLISHED_AT_KEY] = to_utf8(now);
    record.erase(OTHER_TEXTS_SHOWN_KEY);
    forget_held_publication(record);
}

// Example: `stored` is video A with "de" held and carries "fr" for video B. Made for B, `fresh`
// gets "fr" back in its own localizations and A's "de" under the other videos' member.
void carry_held_publications(const Json& stored, Json& fresh, const QString& video_id, const QDateTime& now_utc) {
    if (!stored.is_object() || !fresh.is_object()) return;
    Json by_video = Json::object();
    if (const auto others = stored.find(OTHER_VIDEOS_HELD_PUBLICATIONS_KEY); others != stored.end() && others->is_object())
        by_video = *others;
    if (const auto own = stored.find("video_id"); own != stored.end() && own->is_string()) {
        Json held = held_records_of(stored);
        // The state's own records replace an entry carried under the same id.
        if (!held.empty()) by_video[own->get<std::string>()] = std::move(held);
    }
    Json others = Json::object();
    for (auto it = by_video.begin(); it != by_video.end(); ++it) {
        // A blank video id could never be matched to a video again, so its records are dropped.
        if (from_utf8(it.key()).trimmed().isEmpty()) continue;
        Json kept = still_carried(it.value(), now_utc);
        // A video whose clicks have all aged out leaves no empty entry behind.
        if (kept.empty()) continue;
        if (from_utf8(it.key()) == video_id) {
            Json& items = generated_localizations(fresh);
            // Written straight into the map, replacing whatever `fresh` already has for that code.
            for (auto record = kept.begin(); record != kept.end(); ++record) items[record.key()] = std::move(record.value());
        } else {
            others[it.key()] = std::move(kept);
        }
    }
    if (!others.empty()) fresh[OTHER_VIDEOS_HELD_PUBLICATIONS_KEY] = std::move(others);
}

}  // namespace vorlenta::metadata
