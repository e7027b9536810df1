// The publisher's entry stage on a scripted double of the Studio steps: force-republish codes, the
// entry route of an existing row, reuse of a current stored record, and a fresh translation through
// the free Google endpoint of the fake model that replaces the record and saves the state.

#include <gtest/gtest.h>

#include "core/providers/openai/openai_translation_errors.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "tests/unit/runs/metadata/publisher_test_support.h"

namespace vorlenta::testing {
namespace {

using metadata::PublishEntry;
using metadata::PublishResult;

class PublisherEntry : public PublisherTest {
protected:
    metadata::PublishRequest request(const QString& description = {}) {
        auto r = PublisherTest::request(QStringLiteral("de"), description);
        r.language_name = "German";
        return r;
    }
    std::variant<PublishResult, PublishEntry> prepare(const metadata::PublishRequest& r) {
        return metadata::prepare_metadata_entry(access(), studio, nullptr, r, state);
    }
    ScriptedStudio studio;
};

TEST_F(PublisherEntry, ForceRepublishCodesAreTrimmedAndFolded) {
    EXPECT_EQ(metadata::force_republish_codes(Json::parse(R"({"metadata_force_republish": [" DE ", "  ", null, "pt-BR"]})")),
              (QStringList{"de", "pt-br"}));
    EXPECT_TRUE(metadata::force_republish_codes(Json::parse(R"({"metadata_force_republish": "de"})")).isEmpty());
}

TEST_F(PublisherEntry, RoutesOfAnExistingRow) {
    const struct {
        const char* cell;
        bool force;
        std::optional<PublishResult> result;
    } cases[] = {
        {"exists", false, PublishResult{"already", "Локализованные название и описание уже существуют; перезапись запрещена."}},
        {"unknown", false, PublishResult{"failed", "Не удалось безопасно подтвердить отсутствие метаданных в существующей строке языка."}},
        {"exists", true, std::nullopt},  // bypassed: the stored record goes on
        {"missing", false, std::nullopt},
    };
    const auto r = request();
    for (const auto& c : cases) {
        studio.cell = c.cell;
        state = Json::object({{"generated_localizations",
                               {{"de", {{"title", "Wie man ein Holzboot baut"}, {"source_hash", to_utf8(hash_of(r))}}}}}});
        if (c.force) state["metadata_force_republish"] = Json::array({" DE "});
        const auto outcome = prepare(r);
        if (c.result) {
            ASSERT_TRUE(std::holds_alternative<PublishResult>(outcome)) << c.cell;
            EXPECT_EQ(std::get<PublishResult>(outcome), *c.result) << c.cell;
        } else {
            ASSERT_TRUE(std::holds_alternative<PublishEntry>(outcome)) << c.cell;
            const auto& entry = std::get<PublishEntry>(outcome);
            EXPECT_EQ(entry.title, "Wie man ein Holzboot baut");
            EXPECT_EQ(entry.cell_state, c.cell);
            EXPECT_EQ(entry.force_republish, c.force);
            EXPECT_EQ(entry.perf_translation, 0.0);
        }
    }
    EXPECT_EQ(logs->with_prefix("METADATA FORCE REPUBLISH BYPASS | language=German | code=de | stage=existing-row").size(), 1);
    EXPECT_TRUE(model.requests_of(ModelRequest::Kind::FreeGoogle).empty());
    EXPECT_TRUE(saved_state().is_null());
}

// The retry of a language whose row reads "exists": the row shows this run's texts where it held
// others before this run first opened the editor (a later read never replaces that one), so the
// publication landed late and is done, once.
TEST_F(PublisherEntry, ARetryWhoseRowShowsThisRunsTextsFilesThemPublished) {
    const QString title = "Wie man ein Holzboot baut";
    const struct {
        const char* name;
        std::optional<metadata::RowTexts> held;
        bool force;
        bool shows;
        const char* outcome;  // "done", "already" or "entry"
        // A later read of the row's editor in the same run (a retry's), after the first.
        std::optional<metadata::RowTexts> later = std::nullopt;
    } cases[] = {
        {"new row shown late", metadata::RowTexts{}, false, true, "done"},
        {"new row showing other texts", metadata::RowTexts{}, false, false, "already"},
        {"row held these texts", metadata::RowTexts{title, {}}, false, true, "already"},
        {"editor never opened", std::nullopt, false, true, "already"},
        {"forced row shown late", metadata::RowTexts{"Alter Titel", {}}, true, true, "done"},
        {"forced row still old", metadata::RowTexts{"Alter Titel", {}}, true, false, "entry"},
        {"forced row whose retry read the sent title", metadata::RowTexts{"Alter Titel", {}}, true, true, "done",
         metadata::RowTexts{title, {}}},
    };
    const auto r = request();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        access().reset_run_switches();
        if (c.held) access().note_row_texts("de", *c.held);
        if (c.later) access().note_row_texts("de", *c.later);
        studio = ScriptedStudio();
        studio.cell = "exists";
        studio.shows_sent_texts = c.shows;
        state = Json::object({{"generated_localizations",
                               {{"de", {{"title", to_utf8(title)}, {"source_hash", to_utf8(hash_of(r))}, {"status", "generated"}}}}}});
        if (c.force) state["metadata_force_republish"] = Json::array({"de", "fr"});
        const auto outcome = prepare(r);
        const bool asked = c.held && c.held->title != title;
        EXPECT_EQ(studio.count("row_shows_texts"), asked ? 1 : 0);
        if (asked) {
            EXPECT_EQ(studio.held_seen, c.held);
        }
        if (QLatin1String(c.outcome) == QLatin1String("entry")) {
            EXPECT_TRUE(std::holds_alternative<PublishEntry>(outcome));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PublishResult>(outcome));
        EXPECT_EQ(std::get<PublishResult>(outcome).first, c.outcome);
        const bool done = QLatin1String(c.outcome) == QLatin1String("done");
        EXPECT_EQ(state["generated_localizations"]["de"]["status"], done ? "published" : "generated");
        if (c.force) {
            EXPECT_EQ(state["metadata_force_republish"], done ? Json::array({"fr"}) : Json::array({"de", "fr"}));
        }
    }
}

TEST_F(PublisherEntry, AStaleOrHalfReadyRecordIsTranslatedAndReplaced) {
    const QString description = "We use simple tools from the basement";
    const auto r = request(description);
    // A current hash and a title, but no description: only the description is translated.
    state = Json::object({{"generated_localizations",
                           {{"de", {{"title", "Wie man ein Holzboot baut"}, {"description", ""},
                                    {"source_hash", to_utf8(hash_of(r))}, {"quality_gate", "v4-field-repaired"}}}}}});
    auto outcome = prepare(r);
    ASSERT_TRUE(std::holds_alternative<PublishEntry>(outcome));
    const Json& item = state["generated_localizations"]["de"];
    EXPECT_EQ(item["title"], "Wie man ein Holzboot baut");
    EXPECT_EQ(item["description"], to_utf8("de:" + description));
    EXPECT_EQ(item.size(), 12u) << item.dump();
    EXPECT_FALSE(item.contains("quality_gate"));
    EXPECT_EQ(item["status"], "generated");
    EXPECT_EQ(item["source_hash"], to_utf8(hash_of(r)));
    EXPECT_EQ(item["title_model"], "google");  // no model reported for a free provider: its id
    EXPECT_EQ(state["last_phase"], "metadata_generated");
    EXPECT_EQ(saved_state()["generated_localizations"]["de"]["description"], to_utf8("de:" + description));
    EXPECT_EQ(model.requests_of(ModelRequest::Kind::FreeGoogle).size(), 1u);
    EXPECT_EQ(std::get<PublishEntry>(outcome).description, "de:" + description);

    // A changed dictionary makes the record stale; a failure while the run is cancelled stops.
    auto styled = r;
    styled.dictionary_rules = Json::parse(R"([{"source": "boat", "action": "keep", "replacement": "", "note": ""}])");
    cancel = true;
    model.fail_next(ModelRequest::Kind::FreeGoogle, ScriptedResponse::json(400, Json::object({{"error", "bad"}})), 4);
    outcome = prepare(styled);
    ASSERT_TRUE(std::holds_alternative<PublishResult>(outcome));
    EXPECT_EQ(std::get<PublishResult>(outcome).first, "stopped");
}

TEST_F(PublisherEntry, AnExhaustedOpenAIBalanceLeavesForTheRunsFallback) {
    store_keys(true, false, false);
    auto r = request();
    r.title_provider = "openai";
    r.description_provider = "openai";
    model.fail_next_creation(openai_billing_refusal(), 10);
    const bool billing = [&] {
        try {
            prepare(r);
        } catch (const openai::OpenAIBillingError&) {
            return true;
        } catch (...) {
        }
        return false;
    }();
    EXPECT_TRUE(billing);
    EXPECT_TRUE(saved_state().is_null());
}

}  // namespace
}  // namespace vorlenta::testing
