#pragma once
// A title-and-description publication this program clicked whose row no page has shown yet: the
// `publication_sent` member of the language's generated localization. Studio may fill the row a
// minute or more after the click, so every later command for that video and language (a retry, a
// later phase, the next run, a read after a Stop or a lost browser) reads the record first and
// publishes nothing while the click is within its hold. The record is saved before the click is
// sent and cleared once a row shows the sent texts.
//
// Pure functions on the record and the state; no thread of their own.

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/base/json_text.h"

namespace vorlenta::metadata {

struct HeldPublication {
    QDateTime clicked_at;  // UTC
    QString row_before_title;
    QString row_before_description;
    // The texts the click sent.
    QString title;
    QString description;
};

// The record's held publication: its `publication_sent` with a readable click time, on a record not
// filed published. The sent texts are the ones the record kept with the click, else its own.
std::optional<HeldPublication> held_publication(const Json& record);

// Keeps the publication about to be clicked in the record: the sent texts and the click's time,
// with what the row held before this program first published texts there (an unpublished
// record's earlier note keeps its `row_before`; otherwise `row_before_title`/`_description`).
void note_held_publication(Json& record, const QString& row_before_title, const QString& row_before_description,
                           const QString& title, const QString& description, const QDateTime& clicked_at_utc);

// Seconds from the click to `now_utc`, never below zero.
double seconds_since_held_click(const HeldPublication& held, const QDateTime& now_utc);

// How far ahead of the clock a click may be dated and still be taken as it is.
inline constexpr double HELD_CLICK_AHEAD_TOLERANCE_SECONDS = 60.0;

// A click dated more than HELD_CLICK_AHEAD_TOLERANCE_SECONDS ahead of `now_utc` (the clock set back
// since the click, or a state edited by hand) dated `now_utc` in the record: it holds its language
// from the moment it is first read. True when the record was changed (the caller saves it).
bool date_held_click_ahead_now(Json& record, const QDateTime& now_utc);

// Stores `record` as the generated localization of `code` in `items` (the state's map). Every writer
// of a language's record goes through here, whatever made the record (a prefetch, a prebatch, a
// stream chunk, a repair, a fresh translation): a click the stored record holds (a `publication_sent`
// on a record not filed published) stays with the language as it was, with the texts it sent, so
// the next command reads it before it publishes anything, whatever the new record's route; a click
// filed as showing other texts (file_other_texts_shown) stays filed so.
void store_localization(Json& items, const std::string& code, Json record);

// Whether Studio shows `shown` as the text `sent`: Studio keeps a text with its runs of spaces, tabs
// and line breaks made one space and its ends trimmed, so texts that differ only there are the same.
bool same_studio_text(const QString& shown, const QString& sent);

// The record's click filed as one whose new row Studio filled with other texts than the ones it
// sent: its held publication cleared (no later command waits for it), the sent texts kept under
// OTHER_TEXTS_SHOWN_KEY so that no later command publishes the language again or files it done.
void file_other_texts_shown(Json& record, const QString& title, const QString& description);
// Whether the record was filed so.
bool other_texts_shown(const Json& record);

// Drops the record's held publication; true when there was one.
bool forget_held_publication(Json& record);

// The record filed published at `now` (the state's time text), its held publication cleared.
void file_record_published(Json& record, const QString& now);

// The state's member that carries, while the state file holds another video, the generated
// localizations of earlier videos whose publications are still held: {video id: {code: record}}.
inline constexpr const char* OTHER_VIDEOS_HELD_PUBLICATIONS_KEY = "metadata_publications_of_other_videos";
// A held publication older than this is carried no further: no hold lasts that long.
inline constexpr double HELD_PUBLICATION_CARRY_SECONDS = 24.0 * 3600.0;

// `fresh`, the new state of `video_id` made over `stored` (another video's state), takes the held
// publications of every video either holds: its own video's records back into its generated
// localizations, the others' under OTHER_VIDEOS_HELD_PUBLICATIONS_KEY. Nothing is added where none
// is held.
void carry_held_publications(const Json& stored, Json& fresh, const QString& video_id, const QDateTime& now_utc);

}  // namespace vorlenta::metadata
