/*
 * Keeps, in the Json state of a video, which publish clicks were made for which language and when,
 * and tells how long ago they were. The state's own video has its clicks under one key, and clicks
 * of other videos lie under a second key by video id. publish_clicks_of_video takes a map of
 * clicks out, the record and forget functions edit that copy, and store_publish_clicks_of_video
 * puts it back. carry_publish_clicks moves what is still held from an old state into a fresh one.
 * Every reader judges an entry through click_of, so an entry it cannot read counts as no click.
 */
#include "core/runs/captions/caption_publish_clicks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/text_utils.h"

namespace vorlenta::captions {

namespace {

// These words are the stored form of the kind. click_of refuses any other word, so changing one
// would make the clicks already stored unreadable.
constexpr const char* KIND_AUTO_TRANSLATION = "auto_translation";
constexpr const char* KIND_UPLOAD = "upload";

// The time of a click in the form record_publish_click writes ("2026-03-01T14:05:09.250Z") read
// digit by digit, any other form as Qt reads ISO dates: a large map is read in a fraction of the time.
QDateTime click_time_of(const std::string& text) {
    // Reads without a bounds check; the size test below has to pass before it is called.
    const auto number = [&text](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The length is tested first, because the places after it are read directly. The form has
    // exactly 24 characters, with milliseconds and a closing Z.
    if (text.size() == 24 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' && text[16] == ':' &&
        text[19] == '.' && text[23] == 'Z') {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (date.isValid() && time.isValid()) return QDateTime(date, time, Qt::UTC);
    }
    return QDateTime::fromString(from_utf8(text), Qt::ISODateWithMs);
}

std::optional<RecordedPublishClick> click_of(const Json& entry) {
    // Presence and type are checked before the values are read, since `at` and `get_ref` throw on
    // a missing key or a wrong type.
    if (!entry.is_object() || !entry.contains("kind") || !entry.contains("clicked_at")) return std::nullopt;
    const Json& kind = entry.at("kind");
    const Json& clicked_at = entry.at("clicked_at");
    if (!kind.is_string() || !clicked_at.is_string()) return std::nullopt;
    RecordedPublishClick click;
    // An auto translation is not set here: it relies on the default kind of RecordedPublishClick.
    if (kind.get_ref<const std::string&>() == KIND_UPLOAD)
        click.kind = CaptionClickKind::Upload;
    else if (kind.get_ref<const std::string&>() != KIND_AUTO_TRANSLATION)
        return std::nullopt;
    click.clicked_at = click_time_of(clicked_at.get_ref<const std::string&>());
    if (!click.clicked_at.isValid()) return std::nullopt;
    click.clicked_at = click.clicked_at.toUTC();
    return click;
}

// Adds a member whose key the object does not hold yet, without the ordered map's search for it: a
// map of clicks is copied in time proportional to its size.
void append_new_member(Json& object, const std::string& key, const Json& value) {
    // Nothing checks for a repeat, so a key already held would end up in the object twice. The
    // callers here copy from another map into a new object, where each key comes once.
    object.get_ref<Json::object_t&>().emplace_back(key, value);
}

// The keys of the entries of the language, whatever the case of their codes.
std::vector<std::string> keys_of(const Json& clicks, const QString& code) {
    // Copies of the keys, not iterators, so that forget_publish_click can erase while it goes
    // through them. There may be several: "pt-BR" and "PT-br" are the same language.
    std::vector<std::string> keys;
    if (!clicks.is_object()) return keys;
    const QString wanted = casefold(code.trimmed());
    for (auto it = clicks.begin(); it != clicks.end(); ++it)
        if (casefold(from_utf8(it.key()).trimmed()) == wanted) keys.push_back(it.key());
    return keys;
}

bool dated_ahead(const RecordedPublishClick& click, const QDateTime& now_utc) {
    // Positive when the click lies after now: a click dated 10 seconds ahead gives 10.0. Up to the
    // tolerance it is not treated as ahead.
    return static_cast<double>(now_utc.msecsTo(click.clicked_at)) / 1000.0 > CAPTION_CLICK_AHEAD_TOLERANCE_SECONDS;
}

// The readable clicks of a map of clicks still within the hold time at `now_utc`, those dated ahead
// of it dated anew; each entry read once.
Json clicks_still_held(const Json& clicks, const QDateTime& now_utc) {
    Json held = Json::object();
    if (!clicks.is_object()) return held;
    const std::string now_text = to_utf8(now_utc.toUTC().toString(Qt::ISODateWithMs));
    for (auto it = clicks.begin(); it != clicks.end(); ++it) {
        const std::optional<RecordedPublishClick> click = click_of(it.value());
        if (!click || from_utf8(it.key()).trimmed().isEmpty()) continue;
        // The age of a click dated ahead is 0 until the clock reaches it, so it would be held for
        // that time and the hold time on top. Dated now, it is held for one hold time at most from
        // here.
        if (dated_ahead(*click, now_utc)) {
            Json dated = it.value();
            dated["clicked_at"] = now_text;
            append_new_member(held, it.key(), dated);
        } else if (seconds_since_click(*click, now_utc) < CAPTION_PUBLISH_HOLD_SECONDS) {
            append_new_member(held, it.key(), it.value());
        }
    }
    return held;
}

}  // namespace

Json publish_clicks_of(const Json& state) {
    Json clicks = Json::object();
    if (!state.is_object() || !state.contains(CAPTION_PUBLISH_CLICKS_KEY)) return clicks;
    const Json& stored = state.at(CAPTION_PUBLISH_CLICKS_KEY);
    if (!stored.is_object()) return clicks;
    // Drops blank codes and unreadable entries, but not old ones: age is judged by the caller or
    // in clicks_still_held.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (!from_utf8(it.key()).trimmed().isEmpty() && click_of(it.value())) append_new_member(clicks, it.key(), it.value());
    return clicks;
}

std::optional<RecordedPublishClick> find_publish_click(const Json& clicks, const QString& code) {
    // An unreadable entry does not end the search; another spelling of the same code may still
    // hold a readable click.
    for (const std::string& key : keys_of(clicks, code))
        if (std::optional<RecordedPublishClick> click = click_of(clicks.at(key))) return click;
    return std::nullopt;
}

RecordedPublishClick click_made_at(CaptionClickKind kind, const Clock& clock, double clicked_monotonic) {
    // The age comes from the monotonic clock, so a change of the system time since the click does
    // not distort it. Clicked at 100.0 and asked at 102.5, the click is dated 2500 ms before the
    // present UTC time.
    const double ago = clock.monotonic() - clicked_monotonic;
    return {kind, clock.now_utc().addMSecs(-static_cast<qint64>(std::llround(ago * 1000.0)))};
}

void record_publish_click(Json& clicks, const QString& code, const RecordedPublishClick& click) {
    if (!clicks.is_object()) clicks = Json::object();
    // Removes every spelling of the code first. Otherwise an old entry under another case could
    // stay and be found before the new one.
    forget_publish_click(clicks, code);
    clicks[to_utf8(code)] = Json{{"kind", click.kind == CaptionClickKind::Upload ? KIND_UPLOAD : KIND_AUTO_TRANSLATION},
                                 {"clicked_at", to_utf8(click.clicked_at.toUTC().toString(Qt::ISODateWithMs))}};
}

bool forget_publish_click(Json& clicks, const QString& code) {
    const std::vector<std::string> keys = keys_of(clicks, code);
    for (const std::string& key : keys) clicks.erase(key);
    // True also when the entry removed was not a readable click.
    return !keys.empty();
}

void record_click_before_sending(Json& clicks, const QString& code, const RecordedPublishClick& click,
                                 const std::function<void()>& save) {
    // The copy also keeps an older click of the same language, which recording replaces. If the
    // save fails, the map is exactly as before and the error goes on to the caller, who must not
    // send the click then.
    const Json before = clicks;
    record_publish_click(clicks, code, click);
    try {
        save();
    } catch (...) {
        clicks = before;
        throw;
    }
}

double seconds_since_click(const RecordedPublishClick& click, const QDateTime& now_utc) {
    // A click dated after `now_utc` counts as made just now instead of giving a negative age.
    return std::max(0.0, static_cast<double>(click.clicked_at.msecsTo(now_utc)) / 1000.0);
}

QStringList date_clicks_ahead_now(Json& clicks, const QDateTime& now_utc) {
    QStringList dated;
    if (!clicks.is_object()) return dated;
    for (auto it = clicks.begin(); it != clicks.end(); ++it) {
        std::optional<RecordedPublishClick> click = click_of(it.value());
        // The same limit as in clicks_still_held, but here the map is changed in place and the
        // codes changed are returned as they are stored.
        if (!click || !dated_ahead(*click, now_utc)) continue;
        it.value()["clicked_at"] = to_utf8(now_utc.toUTC().toString(Qt::ISODateWithMs));
        dated << from_utf8(it.key());
    }
    return dated;
}

void store_publish_clicks(Json& state, const Json& clicks) {
    if (!state.is_object()) return;
    // An empty map is not added to a state that has none, but it does replace an existing one, so
    // that forgotten clicks also leave the state.
    if (clicks.empty() && !state.contains(CAPTION_PUBLISH_CLICKS_KEY)) return;
    state[CAPTION_PUBLISH_CLICKS_KEY] = clicks;
}

namespace {

bool state_of_video(const Json& state, const QString& video_id) {
    return state.is_object() && state.contains("video_id") && state.at("video_id").is_string() &&
           from_utf8(state.at("video_id").get_ref<const std::string&>()) == video_id;
}

}  // namespace

Json publish_clicks_of_video(const Json& state, const QString& video_id) {
    if (state_of_video(state, video_id)) return publish_clicks_of(state);
    if (!state.is_object() || !state.contains(OTHER_VIDEOS_PUBLISH_CLICKS_KEY)) return Json::object();
    const Json& others = state.at(OTHER_VIDEOS_PUBLISH_CLICKS_KEY);
    const auto found = others.is_object() ? others.find(to_utf8(video_id)) : others.end();
    if (!others.is_object() || found == others.end()) return Json::object();
    // Wrapped as a small state of its own, so that the entries of another video pass the same
    // filter as those of the state's video.
    return publish_clicks_of(Json{{CAPTION_PUBLISH_CLICKS_KEY, *found}});
}

void store_publish_clicks_of_video(Json& state, const QString& video_id, const Json& clicks) {
    if (!state.is_object()) return;
    if (state_of_video(state, video_id)) {
        store_publish_clicks(state, clicks);
        return;
    }
    // Indexing creates the key when it is missing, even if there is nothing to store. The last
    // line removes it again if the map ends up empty.
    Json& others = state[OTHER_VIDEOS_PUBLISH_CLICKS_KEY];
    if (!others.is_object()) others = Json::object();
    if (clicks.empty())
        others.erase(to_utf8(video_id));
    else
        others[to_utf8(video_id)] = clicks;
    if (others.empty()) state.erase(OTHER_VIDEOS_PUBLISH_CLICKS_KEY);
}

// `video_id` must be the video `fresh` is for, which is not checked here. Its clicks go under the
// state's own key, where publish_clicks_of_video looks only if the state names that video.
void carry_publish_clicks(const Json& stored, Json& fresh, const QString& video_id, const QDateTime& now_utc) {
    if (!stored.is_object() || !fresh.is_object()) return;
    Json by_video = Json::object();
    if (stored.contains(OTHER_VIDEOS_PUBLISH_CLICKS_KEY) && stored.at(OTHER_VIDEOS_PUBLISH_CLICKS_KEY).is_object())
        by_video = stored.at(OTHER_VIDEOS_PUBLISH_CLICKS_KEY);
    // The stored state's own clicks join the others under its id and replace an entry already
    // there. Going from video A to B, the clicks of A move among the other videos and those of B
    // move out to the state's own key.
    if (stored.contains("video_id") && stored.at("video_id").is_string() && stored.contains(CAPTION_PUBLISH_CLICKS_KEY))
        by_video[stored.at("video_id").get<std::string>()] = stored.at(CAPTION_PUBLISH_CLICKS_KEY);
    Json others = Json::object();
    for (auto it = by_video.begin(); it != by_video.end(); ++it) {
        // Clicks past the hold time are dropped for every video here, so the map of other videos
        // does not keep them from state to state.
        const Json held = clicks_still_held(it.value(), now_utc);
        if (held.empty() || from_utf8(it.key()).trimmed().isEmpty()) continue;
        if (from_utf8(it.key()) == video_id)
            store_publish_clicks(fresh, held);
        else
            append_new_member(others, it.key(), held);
    }
    if (!others.empty()) fresh[OTHER_VIDEOS_PUBLISH_CLICKS_KEY] = others;
}

}  // namespace vorlenta::captions
