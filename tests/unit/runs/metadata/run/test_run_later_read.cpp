// The one read, once the window has its browser back or a stopped run has ended, of the languages a
// run left not confirmed after the user closed the browser or stopped the run: the real state store on
// a temporary root, the page's steps scripted.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "core/browser/browser_worker.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/metadata/run/run_later_read.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "playwright/errors.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/temp_state_root.h"

namespace vorlenta::metadata {
namespace {

using testing::FakeClock;
using testing::TempStateRoot;

const Json UNCONFIRMED = to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT);
const Json GONE = to_utf8(browser::BROWSER_GONE_STEP_TEXT);
const Json AT_STOP = to_utf8(STOP_UNCONFIRMED_TEXT);
const Json CUT_OFF = to_utf8(BROWSER_GONE_CUT_OFF_TEXT);

// What a scripted row shows: the sent texts, none of them, an error, or nothing because the page went.
enum class Row { Shows, ShowsNone, Throws, PageGone };

class LaterRead : public ::testing::Test {
protected:
    LaterRead() : store_(root_.path(), clock_) {}

    // A run's record of video "v1": each language sent its texts; `filed` is what metadata_failed holds.
    // `clicked_ago`: the seconds since each language's publication was clicked (none: no click held).
    void save_record(const Json& filed, const Json& force = Json::array(), std::map<std::string, double> clicked_ago = {}) {
        Json state = AutomationStateStore::new_state(QStringLiteral("v1"), clock_);
        Json items = Json::object();
        for (const auto& [code, message] : filed.items())
            items[code] = Json{{"title", "T-" + code}, {"description", "D-" + code}, {"status", "failed"}, {"last_error", message}};
        for (const auto& [code, ago] : clicked_ago)
            note_held_publication(items[code], {}, {}, from_utf8("T-" + code), from_utf8("D-" + code),
                                  clock_.now_utc().addMSecs(static_cast<qint64>(-ago * 1000.0)));
        state["generated_localizations"] = items;
        state["metadata_done"] = Json::array({"it"});
        state["metadata_failed"] = filed;
        state[FORCE_REPUBLISH_KEY] = force;
        store_.save(state);
    }

    static Json ask(std::initializer_list<const char*> codes, const char* video = "v1") {
        Json languages = Json::array();
        for (const char* code : codes) languages.push_back(Json{{"code", code}, {"name", std::string("Name ") + code}});
        return Json{{"video_id", video}, {"languages", languages}};
    }

    LaterReadSteps steps(std::map<std::string, Row> rows) {
        LaterReadSteps out;
        out.open_translations_page = [this](const QString& video_id) {
            opened_.push_back(video_id);
            if (open_failure_) std::rethrow_exception(open_failure_);
        };
        out.row_shows_texts = [this, rows](const QString& name, const QString& code, const QString& title, const QString& description) {
            asked_.push_back(Json{{"name", to_utf8(name)}, {"code", to_utf8(code)}, {"title", to_utf8(title)}, {"description", to_utf8(description)}});
            const Row row = rows.at(to_utf8(code));
            page_gone_ = row == Row::PageGone;
            if (row == Row::Throws) throw std::runtime_error("row not readable");
            return row == Row::Shows;
        };
        out.page_gone = [this] { return page_gone_; };
        out.report = [this](const Json& outcome) { reports_.push_back(outcome); };
        return out;
    }

    Json statuses() const {
        Json out = Json::object();
        if (reports_.size() != 1) return out;
        for (const Json& language : reports_[0]["languages"]) out[language["code"].get<std::string>()] = language["status"];
        return out;
    }

    TempStateRoot root_;
    FakeClock clock_;
    AutomationStateStore store_;
    QStringList opened_;
    std::vector<Json> asked_;
    std::vector<Json> reports_;
    std::exception_ptr open_failure_;
    bool page_gone_ = false;
};

// Each row is read once against the texts sent: shown makes the language done (published, its forced
// republication resolved), shown none makes it cut off, as the run told a language the browser's close
// cut off (no error), and a row that cannot be read, or whose page went, leaves it not confirmed; a
// language filed otherwise is not read at all.
TEST_F(LaterRead, EachUnconfirmedRowIsReadOnceAndFiledAsItShows) {
    save_record(Json{{"de", UNCONFIRMED}, {"es", UNCONFIRMED}, {"pt", UNCONFIRMED}, {"nl", UNCONFIRMED}, {"fr", GONE}},
                Json::array({"de", "es"}));
    read_unconfirmed_publications(store_, ask({"de", "es", "pt", "nl", "fr"}),
                                  steps({{"de", Row::Shows}, {"es", Row::ShowsNone}, {"pt", Row::Throws}, {"nl", Row::PageGone}}), clock_);

    EXPECT_EQ(opened_, QStringList{QStringLiteral("v1")});
    ASSERT_EQ(asked_.size(), 4u);
    EXPECT_EQ(asked_[0], (Json{{"name", "Name de"}, {"code", "de"}, {"title", "T-de"}, {"description", "D-de"}}));
    EXPECT_EQ(statuses(), (Json{{"de", "done"}, {"es", "cut_off"}, {"pt", "unconfirmed"}, {"nl", "unconfirmed"}, {"fr", "unconfirmed"}}));
    EXPECT_EQ(reports_[0]["languages"][0]["message"], to_utf8(PUBLISH_DONE_MESSAGE));
    EXPECT_EQ(reports_[0]["languages"][1]["message"], CUT_OFF);
    EXPECT_EQ(reports_[0]["languages"][2]["read"], "unread");

    Json state = store_.load_for_video(QStringLiteral("v1"));
    EXPECT_EQ(state["metadata_done"], (Json{"it", "de"}));
    EXPECT_EQ(state["metadata_failed"], (Json{{"es", CUT_OFF}, {"pt", UNCONFIRMED}, {"nl", UNCONFIRMED}, {"fr", GONE}}));
    EXPECT_EQ(phase_outcome_counts(Json{{"failed", state["metadata_failed"]}}).errors, 1) << "only fr, filed so before the read";
    const Json& de = state["generated_localizations"]["de"];
    EXPECT_EQ(de["status"], "published");
    EXPECT_FALSE(de.contains("last_error")) << dump_json(de);
    EXPECT_EQ(from_utf8(de.value("published_at", std::string())), automation_state_time(clock_));
    EXPECT_EQ(state["generated_localizations"]["es"]["last_error"], CUT_OFF);
    EXPECT_EQ(state[FORCE_REPUBLISH_KEY], Json::array({"es"}));
}

// After a stop: a row that shows the sent texts makes the language done; one that shows none of them
// makes it stopped, as a language the stop came before (no error, its record generated again); one
// that cannot be read leaves it not confirmed with the stop's words.
TEST_F(LaterRead, RowsLeftNotConfirmedByAStopAreFiledAsTheyShow) {
    save_record(Json{{"de", AT_STOP}, {"es", AT_STOP}, {"pt", AT_STOP}}, Json::array({"de"}));
    read_unconfirmed_publications(store_, ask({"de", "es", "pt"}),
                                  steps({{"de", Row::Shows}, {"es", Row::ShowsNone}, {"pt", Row::Throws}}), clock_);

    EXPECT_EQ(statuses(), (Json{{"de", "done"}, {"es", "stopped"}, {"pt", "unconfirmed"}}));
    EXPECT_EQ(reports_[0]["languages"][1]["message"], "Остановлено пользователем.");
    EXPECT_EQ(reports_[0]["languages"][2]["message"], AT_STOP);
    Json state = store_.load_for_video(QStringLiteral("v1"));
    EXPECT_EQ(state["metadata_done"], (Json{"it", "de"}));
    EXPECT_EQ(state["metadata_failed"], (Json{{"pt", AT_STOP}}));
    EXPECT_EQ(state["generated_localizations"]["de"]["status"], "published");
    EXPECT_EQ(state["generated_localizations"]["es"]["status"], "generated");
    EXPECT_FALSE(state["generated_localizations"]["es"].contains("last_error"));
    EXPECT_EQ(state[FORCE_REPUBLISH_KEY], Json::array());
}

// A row that does not show the texts yet while the click is within its hold leaves the language not
// confirmed, after a stop and after the browser's close alike, and the outcome says the row was read
// and does not show them yet: Studio may still fill it, and the next command reads it again. Past the
// hold it is filed as before; a click dated ahead holds from now, saved.
TEST_F(LaterRead, AClickWithinItsHoldStaysNotConfirmed) {
    save_record(Json{{"de", AT_STOP}, {"es", UNCONFIRMED}, {"pt", AT_STOP}, {"nl", UNCONFIRMED}}, Json::array(),
                {{"de", 20.0}, {"es", 20.0}, {"pt", 400.0}, {"nl", -86400.0}});
    LaterReadSteps read_steps = steps({{"de", Row::ShowsNone}, {"es", Row::ShowsNone}, {"pt", Row::ShowsNone}, {"nl", Row::ShowsNone}});
    read_steps.publication_hold_seconds = 150.0;
    read_unconfirmed_publications(store_, ask({"de", "es", "pt", "nl"}), read_steps, clock_);

    EXPECT_EQ(statuses(), (Json{{"de", "unconfirmed"}, {"es", "unconfirmed"}, {"pt", "stopped"}, {"nl", "unconfirmed"}}));
    EXPECT_EQ(reports_[0]["languages"][0]["message"], AT_STOP);
    EXPECT_EQ(reports_[0]["languages"][1]["message"], UNCONFIRMED);
    Json reads = Json::array();
    for (const Json& language : reports_[0]["languages"]) reads.push_back(language["read"]);
    EXPECT_EQ(reads, (Json{"not_shown_yet", "not_shown_yet", "not_published", "not_shown_yet"}));
    Json state = store_.load_for_video(QStringLiteral("v1"));
    EXPECT_EQ(state["metadata_failed"], (Json{{"de", AT_STOP}, {"es", UNCONFIRMED}, {"nl", UNCONFIRMED}}));
    const std::optional<HeldPublication> ahead = held_publication(state["generated_localizations"]["nl"]);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->clicked_at, clock_.now_utc());
}

// A record written anew after its click (another route's texts over it) is read against the texts
// the click sent, never its own.
TEST_F(LaterRead, ARowIsReadAgainstTheTextsTheClickSent) {
    save_record(Json{{"de", UNCONFIRMED}}, Json::array(), {{"de", 20.0}});
    Json state = store_.load_for_video(QStringLiteral("v1"));
    state["generated_localizations"]["de"]["title"] = "Neu-de";
    state["generated_localizations"]["de"]["description"] = "Neu-D";
    store_.save(state);
    read_unconfirmed_publications(store_, ask({"de"}), steps({{"de", Row::Shows}}), clock_);

    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], (Json{{"name", "Name de"}, {"code", "de"}, {"title", "T-de"}, {"description", "D-de"}}));
    EXPECT_EQ(statuses(), (Json{{"de", "done"}}));
}

// Nothing filed as not confirmed (the stored record is another video's): no page is opened and the
// record stays byte for byte; a page that cannot be opened because the browser went reads nothing,
// reports every language still not confirmed and leaves as the closed browser.
TEST_F(LaterRead, NothingIsReadWithoutAnUnconfirmedLanguageOrAPage) {
    save_record(Json{{"de", UNCONFIRMED}});
    const QByteArray stored = testing::read_bytes(store_.path);
    read_unconfirmed_publications(store_, ask({"de"}, "v2"), steps({{"de", Row::Shows}}), clock_);
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(statuses(), (Json{{"de", "unconfirmed"}}));

    reports_.clear();
    open_failure_ = std::make_exception_ptr(playwright::TargetClosedError(QStringLiteral("Target page, context or browser has been closed")));
    EXPECT_THROW(read_unconfirmed_publications(store_, ask({"de"}), steps({{"de", Row::Shows}}), clock_), playwright::TargetClosedError);
    EXPECT_EQ(opened_, QStringList{QStringLiteral("v1")});
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(statuses(), (Json{{"de", "unconfirmed"}}));
    EXPECT_EQ(testing::read_bytes(store_.path), stored);
}

}  // namespace
}  // namespace vorlenta::metadata
