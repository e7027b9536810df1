// The second opinion on an unsure audit verdict, asked of the fake model over loopback HTTPS: the
// decision table, the counters and the failure paths.

#include <gtest/gtest.h>

#include "core/quality/second_opinion.h"
#include "tests/unit/runs/metadata/metadata_test_fixture.h"
#include "tests/unit/runs/metadata/quality_test_support.h"

namespace vorlenta::testing {
namespace {

using openai::LanguageAuditVerdict;

class SecondOpinion : public MetadataTest {
protected:
    // Each call makes a new client and asks about the code "eu", so replies must be scripted under
    // that code. The counters add up in the fixture's stats from call to call.
    std::optional<LanguageAuditVerdict> resolve(const std::optional<LanguageAuditVerdict>& first) {
        auto client = access()._new_openai_client(kOpenAIKey);
        return quality::_resolve_low_confidence_language_audit(*client, {"eu", "Basque", "Kaixo mundua"}, first,
                                                               stats, "initial", "gpt-5.4-mini");
    }
    quality::MetadataQualityStats stats;
    ScriptedAuditor auditor;
};

// A confidence of 70 is the limit. A first verdict that reaches it is returned without a request,
// and a second one that reaches it decides. With both below it, the accepting verdict wins a
// disagreement and is counted as uncertain; if they agree, the surer one wins, and a tie goes to
// the second.
TEST_F(SecondOpinion, DecisionTable) {
    const LanguageAuditVerdict second_failed{true, "skip", 1, ""};
    const struct {
        const char* label;
        LanguageAuditVerdict first;
        Json second;  // null: no request expected
        bool returns_second;
        int opinions;
        int uncertain;
    } cases[] = {
        {"confident first", {false, "English", 70, ""}, nullptr, false, 0, 0},
        {"confident second decides", {false, "English", 40, ""}, verdict(true, "Basque", 90), true, 1, 0},
        {"both unsure, disagree, second accepts", {false, "English", 40, ""}, verdict(true, "Basque", 50), true, 1, 1},
        {"both unsure, disagree, first accepts", {true, "Basque", 60, ""}, verdict(false, "Spanish", 65), false, 1, 1},
        {"both unsure, agree, tie to the second", {false, "English", 55, ""}, verdict(false, "Spanish", 55), true, 1, 0},
        {"both unsure, agree, first surer", {true, "Basque", 69, ""}, verdict(true, "Basque", 20), false, 1, 0},
        {"no verdict for the code", {false, "English", 0, ""}, Json::object({{"leave_out", true}}), false, 1, 0},
    };
    for (const auto& c : cases) {
        // Every row expects its own counts, so the counters start again from zero.
        stats = {};
        // The number of audits the model has seen grows over the whole table, so a row compares
        // the difference.
        const int before = ScriptedAuditor::audits(model);
        if (c.second.is_object() && c.second.contains("leave_out")) {
            // The marker in the table is never sent. It stands for a reply that holds no verdict
            // for the code, which still counts as an opinion asked for and leaves the first
            // verdict in place.
            auditor.script("eu", {nullptr});
        } else if (!c.second.is_null()) {
            auditor.script("eu", {c.second});
        }
        auditor.install(model);
        const auto result = resolve(c.first);
        // The lines below read the result, so the test stops here if there is none.
        ASSERT_TRUE(result) << c.label;
        if (c.returns_second) {
            EXPECT_EQ(result->detected_language, from_utf8(c.second["detected_language"].get<std::string>())) << c.label;
            EXPECT_EQ(result->confidence, c.second["confidence"].get<int>()) << c.label;
        } else {
            EXPECT_EQ(*result, c.first) << c.label;
        }
        EXPECT_EQ(stats.remote_second_opinions, c.opinions) << c.label;
        EXPECT_EQ(stats.remote_uncertain_accepted, c.uncertain) << c.label;
        // Compares the counter with the requests that really reached the model.
        EXPECT_EQ(ScriptedAuditor::audits(model) - before, c.opinions) << c.label;
    }
    // The log is not cleared between rows, so this is the total of the two rows that expect an
    // uncertain accept.
    EXPECT_EQ(logs->with_prefix("UNIVERSAL QUALITY UNCERTAIN ACCEPT").size(), 2);
    // Without a first verdict there is nothing to weigh, and the result is empty too.
    EXPECT_FALSE(resolve(std::nullopt));
}

TEST_F(SecondOpinion, AClientFailureReturnsTheFirstVerdictAndStillCounts) {
    // The failure stays set for the whole test, so both calls below end without a second verdict.
    auditor.fail_for("eu");
    auditor.install(model);
    const LanguageAuditVerdict first{false, "English", 40, "mixed"};
    EXPECT_EQ(resolve(first), first);
    EXPECT_EQ(stats.remote_second_opinions, 1);
    const QStringList failed = logs->with_prefix("UNIVERSAL QUALITY SECOND OPINION FAILED");
    ASSERT_EQ(failed.size(), 1);
    // Only the start of the line is compared, since the error text after it comes from the client.
    EXPECT_TRUE(failed[0].startsWith("UNIVERSAL QUALITY SECOND OPINION FAILED | target=eu | stage=initial | "
                                     "first_ok=False | first_confidence=40 | error="))
        << failed[0].toStdString();

    cancel = true;  // the client's cancellation is one of its family's errors too
    EXPECT_EQ(resolve(first), first);
    // The counters are not reset in this test, so the cancelled call brings the total to two: an
    // opinion counts once it is tried, not when it is answered.
    EXPECT_EQ(stats.remote_second_opinions, 2);
}

}  // namespace
}  // namespace vorlenta::testing
