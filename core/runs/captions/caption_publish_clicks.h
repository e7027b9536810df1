#pragma once
// The publish clicks Studio took for a video's subtitle languages whose tracks no page has shown yet,
// kept in the video's automation state (member CAPTION_PUBLISH_CLICKS_KEY, a map from language code
// to {"kind", "clicked_at"}) so that every later caption command (a retry, a stall recovery, the next
// run) reads the language's row before it publishes anything: Studio may land a publication minutes
// after the click, and a second publication would leave a second track behind.
//
// Pure functions on the state's JSON; no thread of their own.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta::captions {

inline constexpr const char* CAPTION_PUBLISH_CLICKS_KEY = "caption_publish_clicks";
// The state file holds the video last worked on; the clicks still held of the videos worked on
// before it (a queue goes on to its next video) ride along in this member, a map from video id to
// clicks, until their video's state is made again or their hold time has passed.
inline constexpr const char* OTHER_VIDEOS_PUBLISH_CLICKS_KEY = "caption_publish_clicks_of_other_videos";
// How long after a click Studio took its track may still land. Tracks were seen landing up to 400 s
// after the click; within this time a language without a track is not published again, past it
// Studio is taken to have lost the publication.
inline constexpr double CAPTION_PUBLISH_HOLD_SECONDS = 900.0;

enum class CaptionClickKind { AutoTranslation, Upload };

struct RecordedPublishClick {
    CaptionClickKind kind = CaptionClickKind::AutoTranslation;
    QDateTime clicked_at;  // UTC
};

// The state's recorded clicks: its member when that is a map, else an empty map. Entries that do not
// read as a click are dropped.
Json publish_clicks_of(const Json& state);

// The click recorded for the language (its code compared case-folded), or none.
std::optional<RecordedPublishClick> find_publish_click(const Json& clicks, const QString& code);

// A click sent at `clicked_monotonic` (the clock's monotonic reading), dated on the clock's wall time.
RecordedPublishClick click_made_at(CaptionClickKind kind, const Clock& clock, double clicked_monotonic);

// Records the click under `code`, replacing any entry of the same language.
void record_publish_click(Json& clicks, const QString& code, const RecordedPublishClick& click);

// Drops the language's entry; true when there was one.
bool forget_publish_click(Json& clicks, const QString& code);

// Every publish click of a language, first or later, is recorded and saved before it is sent: records
// the click under `code` and calls `save`. When the save throws, the clicks go back to what they were
// (an earlier click of the language, saved and on its way, stays recorded as it was) and the failure
// goes on, so the click is never sent.
void record_click_before_sending(Json& clicks, const QString& code, const RecordedPublishClick& click,
                                 const std::function<void()>& save);

// Seconds from the click to `now_utc`, never below zero (a clock set back counts as no time passed).
double seconds_since_click(const RecordedPublishClick& click, const QDateTime& now_utc);

// How far ahead of the clock a recorded click may be dated and still be taken as it is.
inline constexpr double CAPTION_CLICK_AHEAD_TOLERANCE_SECONDS = 60.0;

// The clicks dated more than CAPTION_CLICK_AHEAD_TOLERANCE_SECONDS ahead of `now_utc` (the clock set
// back since the click, or a state edited by hand) dated `now_utc`: such a click holds its language
// for the hold time from the moment it is first read, never until its own date. The codes dated anew.
QStringList date_clicks_ahead_now(Json& clicks, const QDateTime& now_utc);

// Puts the clicks into the state: the member is written when it holds a click or was there before,
// so a state that never held one keeps its keys as they were.
void store_publish_clicks(Json& state, const Json& clicks);

// The clicks of `video_id` in `state`, whichever video the state belongs to: its own clicks when it
// is that video's, else those it carries for the video under OTHER_VIDEOS_PUBLISH_CLICKS_KEY.
Json publish_clicks_of_video(const Json& state, const QString& video_id);

// Puts `clicks` into `state` as those of `video_id`, where publish_clicks_of_video reads them; the
// rest of the state stays as it is.
void store_publish_clicks_of_video(Json& state, const QString& video_id, const Json& clicks);

// `fresh`, the new state of `video_id` made over `stored` (another video's state), takes the clicks
// still within CAPTION_PUBLISH_HOLD_SECONDS at `now_utc` of every video either holds: its own video's
// as its clicks, the others' under OTHER_VIDEOS_PUBLISH_CLICKS_KEY. Nothing is added where none is
// held, so the new state keeps its keys as they were.
void carry_publish_clicks(const Json& stored, Json& fresh, const QString& video_id, const QDateTime& now_utc);

}  // namespace vorlenta::captions
