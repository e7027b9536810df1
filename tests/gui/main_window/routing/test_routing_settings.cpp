// Translation profiles and routes on the real window: what each preset sets and leaves, how a change of
// one route moves the profile, the profile a stored settings file starts in, and the routing
// predicates with keys from the environment.

#include <gtest/gtest.h>

#include <QCheckBox>

#include "core/providers/claude/anthropic_translation_errors.h"
#include "gui/main_window/routing_rig.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

const QString claude = anthropic::ANTHROPIC_PROVIDER_ID;

// Stored values that no preset may keep, and those no preset may touch.
Json scrambled_settings() {
    return Json{{"translation_profile", "custom"},
                {"title_translation_provider", "gemini"},
                {"description_translation_provider", "openai"},
                {"subtitle_translation_provider", "openai"},
                {"openai_title_model", "gpt-5.6-sol"},
                {"openai_description_model", "gpt-5.6-sol"},
                {"openai_subtitle_model", "gpt-5.6-sol"},
                {"english_bridge_mode", "english"},
                {"smart_premium_model", "gpt-5.6-terra"},
                {"smart_reach_model", "gpt-5.6-terra"},
                {"smart_google_fallback_model", "gpt-5.6-terra"},
                {"smart_ai_provider", "claude_api"},
                {"gemini_model", "gemini-3.5-flash"},
                {"english_bridge_model", "gpt-5.6-luna"},
                {"anthropic_title_model", "claude-haiku-5-5"}};
}

TEST(TranslationPresets, EachProfileSetsItsRowAndLeavesTheRest) {
    struct Row {
        const char* profile;
        QString title, description, subtitles;
        const char* description_model;
        const char* subtitle_model;
        const char* bridge;
        const char* smart_models;  // the premium model after the preset
        QString smart_ai;
        int smart_slot_runs;
    };
    const QString google = QStringLiteral("google"), gemini = QStringLiteral("gemini"), openai = QStringLiteral("openai"),
                  smart = QStringLiteral("smart"), studio = QStringLiteral("youtube_studio");
    // The smart paid AI starts as Claude (a stored alias) and the smart models as "gpt-5.6-terra".
    const Row rows[] = {
        {"free", google, google, studio, "gpt-5.4-nano", "gpt-5.4-nano", "direct", "gpt-5.6-terra", claude, 0},
        {"gemini", gemini, gemini, studio, "gpt-5.4-nano", "gpt-5.4-nano", "auto", "gpt-5.6-terra", claude, 0},
        {"smart", smart, smart, studio, "gpt-5.4-nano", "gpt-5.4-nano", "auto", "gpt-5.4-mini", openai, 3},
        {"smart_claude", smart, smart, studio, "gpt-5.4-nano", "gpt-5.4-nano", "auto", "gpt-5.6-terra", claude, 0},
        {"economy", openai, openai, studio, "gpt-5.4-nano", "gpt-5.4-nano", "auto", "gpt-5.6-terra", claude, 0},
        {"quality", openai, openai, studio, "gpt-5.4-mini", "gpt-5.4-mini", "auto", "gpt-5.6-terra", claude, 0},
        {"claude", claude, claude, studio, "gpt-5.4-nano", "gpt-5.4-nano", "auto", "gpt-5.6-terra", claude, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.profile);
        RoutingRig rig;
        rig.build(scrambled_settings());
        // "custom" applied nothing at the start.
        ASSERT_EQ(rig.data("title_provider_combo"), QStringLiteral("gemini"));
        ASSERT_EQ(rig.data("smart_ai_provider_combo"), claude);
        rig.choose("openai_profile_combo", QString::fromLatin1(row.profile));

        EXPECT_EQ(rig.data("title_provider_combo"), row.title);
        EXPECT_EQ(rig.data("description_provider_combo"), row.description);
        EXPECT_EQ(rig.data("subtitle_provider_combo"), row.subtitles);
        EXPECT_EQ(rig.data("openai_title_model_combo"), QStringLiteral("gpt-5.4-mini"));
        EXPECT_EQ(rig.data("openai_description_model_combo"), QString::fromLatin1(row.description_model));
        EXPECT_EQ(rig.data("openai_subtitle_model_combo"), QString::fromLatin1(row.subtitle_model));
        EXPECT_EQ(rig.data("english_bridge_combo"), QString::fromLatin1(row.bridge));
        EXPECT_EQ(rig.data("smart_premium_model_combo"), QString::fromLatin1(row.smart_models));
        EXPECT_EQ(rig.data("smart_ai_provider_combo"), row.smart_ai);
        EXPECT_EQ(rig.calls->list.count(QStringLiteral("smart_slot")), row.smart_slot_runs);

        const Json expected_file{{"translation_profile", row.profile},
                                 {"openai_profile", row.profile},
                                 {"title_translation_provider", to_utf8(row.title)},
                                 {"description_translation_provider", to_utf8(row.description)},
                                 {"subtitle_translation_provider", "youtube_studio"},
                                 {"translation_provider", to_utf8(row.title)},
                                 {"openai_title_model", "gpt-5.4-mini"},
                                 {"openai_description_model", row.description_model},
                                 {"openai_subtitle_model", row.subtitle_model},
                                 {"english_bridge_mode", row.bridge},
                                 {"smart_premium_model", row.smart_models},
                                 // Untouched by every preset.
                                 {"gemini_model", "gemini-3.5-flash"},
                                 {"english_bridge_model", "gpt-5.6-luna"},
                                 {"anthropic_title_model", "claude-haiku-5-5"}};
        for (auto it = expected_file.begin(); it != expected_file.end(); ++it) {
            EXPECT_EQ(rig.on_disk(it.key().c_str()), it.value()) << it.key();
        }
        // The paid AI is written only by the smart profiles; elsewhere the stored alias stays as it was.
        const bool smart_profile = row.smart_ai != claude || QString::fromLatin1(row.profile) == QStringLiteral("smart_claude");
        EXPECT_EQ(rig.on_disk("smart_ai_provider"), smart_profile ? Json(to_utf8(row.smart_ai)) : Json("claude_api"));

        const QStringList refreshes{QStringLiteral("provider_ui"), QStringLiteral("style_guide"),
                                    QStringLiteral("start_button"), QStringLiteral("profile_save")};
        QStringList tail = rig.calls->list;
        tail.removeAll(QStringLiteral("smart_slot"));
        const bool offers = QString::fromLatin1(row.profile).contains(QStringLiteral("claude"));
        EXPECT_EQ(tail.mid(tail.size() - refreshes.size() - (offers ? 1 : 0), refreshes.size()), refreshes);
        EXPECT_EQ(tail.endsWith(QStringLiteral("claude_offer")), offers);
    }
}

TEST(TranslationPresets, CustomChangesNoRouteAndReselectingRunsNothing) {
    RoutingRig rig;
    rig.build(Json{{"translation_profile", "economy"}, {"gemini_model", "gemini-3.5-flash"}});
    rig.choose("openai_description_model_combo", QStringLiteral("gpt-5.6-luna"));
    rig.choose("openai_profile_combo", QStringLiteral("quality"));
    rig.preset("description_provider_combo", QStringLiteral("smart"));
    const Json before = rig.fixture.read_settings();
    rig.calls->clear();
    rig.choose("openai_profile_combo", QStringLiteral("custom"));
    EXPECT_EQ(rig.data("description_provider_combo"), QStringLiteral("smart"));
    EXPECT_EQ(rig.data("openai_description_model_combo"), QStringLiteral("gpt-5.4-mini"));
    Json expected = before;
    expected["translation_profile"] = "custom";
    expected["openai_profile"] = "custom";
    EXPECT_EQ(rig.fixture.read_settings(), expected);
    EXPECT_EQ(rig.calls->list, (QStringList{"provider_ui", "style_guide", "start_button", "profile_save"}));
    rig.calls->clear();
    rig.choose("openai_profile_combo", QStringLiteral("custom"));
    EXPECT_TRUE(rig.calls->list.isEmpty());
}

TEST(ProfileMoves, ARouteChangeMovesTheProfileAsItsTableSays) {
    struct Move {
        const char* start;
        const char* combo;
        QString value;
        const char* profile_after;
        QStringList calls;  // after the writes, in order
    };
    const QStringList four{QStringLiteral("provider_ui"), QStringLiteral("style_guide"), QStringLiteral("start_button"),
                           QStringLiteral("profile_save")};
    const QStringList four_and_offer = four + QStringList{QStringLiteral("claude_offer")};
    const QStringList display_and_save{QStringLiteral("provider_ui"), QStringLiteral("profile_save")};
    const Move moves[] = {
        {"claude", "subtitle_provider_combo", QStringLiteral("openai"), "claude", four_and_offer},
        {"claude", "subtitle_provider_combo", claude, "claude", four_and_offer},
        {"claude", "title_provider_combo", QStringLiteral("openai"), "custom", four_and_offer},
        {"gemini", "subtitle_provider_combo", QStringLiteral("openai"), "custom", four},
        {"custom", "title_provider_combo", QStringLiteral("openai"), "custom", four},
        {"smart", "smart_ai_provider_combo", claude, "smart_claude", four_and_offer},
        {"smart_claude", "smart_ai_provider_combo", QStringLiteral("openai"), "smart", four},
        {"economy", "smart_ai_provider_combo", claude, "economy", four},
        {"economy", "openai_description_model_combo", QStringLiteral("gpt-5.4-mini"), "custom", display_and_save},
        {"quality", "openai_subtitle_model_combo", QStringLiteral("gpt-5.4-nano"), "custom", display_and_save},
        {"free", "openai_title_model_combo", QStringLiteral("gpt-5.6-sol"), "free", display_and_save},
        {"smart", "openai_title_model_combo", QStringLiteral("gpt-5.6-sol"), "smart", display_and_save},
        {"quality", "gemini_model_combo", QStringLiteral("gemini-3.5-flash"), "quality", display_and_save},
        {"economy", "english_bridge_combo", QStringLiteral("english"), "economy", QStringList{"smart_slot"} + four},
        {"smart", "smart_reach_model_combo", QStringLiteral("gpt-5.6-luna"), "smart", QStringList{"smart_slot"} + four},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(std::string(move.start) + " / " + move.combo + " = " + move.value.toStdString());
        RoutingRig rig;
        rig.build(Json{{"translation_profile", move.start}, {"smart_ai_provider", "openai"}});
        rig.calls->clear();
        rig.choose(move.combo, move.value);
        EXPECT_EQ(rig.data("openai_profile_combo"), QString::fromLatin1(move.profile_after));
        EXPECT_EQ(rig.on_disk("translation_profile"), move.profile_after);
        EXPECT_EQ(rig.calls->list, move.calls);
    }
}

TEST(ProfileMoves, CustomNeverReturnsAndEveryWriteReachesTheFile) {
    RoutingRig rig;
    rig.build(Json{{"translation_profile", "economy"}});
    rig.choose("openai_description_model_combo", QStringLiteral("gpt-5.4-mini"));
    rig.choose("openai_description_model_combo", QStringLiteral("gpt-5.4-nano"));
    EXPECT_EQ(rig.data("openai_profile_combo"), QStringLiteral("custom"));
    EXPECT_EQ(rig.on_disk("openai_description_model"), "gpt-5.4-nano");
    // The old profile key keeps the last picked profile.
    EXPECT_EQ(rig.on_disk("openai_profile"), Json());

    rig.choose("english_bridge_combo", QStringLiteral("english"));
    for (const auto& [key, value] : {std::pair{"smart_premium_model", "gpt-5.4-mini"}, {"smart_reach_model", "gpt-5.4-nano"},
                                     {"smart_google_fallback_model", "gpt-5.4-nano"}, {"english_bridge_mode", "english"},
                                     {"english_bridge_model", "gpt-5.4-mini"}, {"gemini_model", "gemini-3.5-flash-lite"}}) {
        EXPECT_EQ(rig.on_disk(key), value) << key;
    }
    EXPECT_EQ(rig.data("openai_profile_combo"), QStringLiteral("custom"));

    rig.fixture.attribute<QCheckBox>(QStringLiteral("safe_single_test_check"))->click();
    EXPECT_EQ(rig.on_disk("safe_single_language_test"), true);
    EXPECT_TRUE(rig.window().session->_profile_save_timer->isActive());
}

TEST(ProfileStartUp, StoredSettingsChooseTheProfileAndItsPresetOnce) {
    struct Start {
        Json settings;
        const char* profile;
        QString title;
        const char* title_model;
    };
    const Start starts[] = {
        {Json{{"translation_provider", "openai"}, {"openai_profile", "quality"}}, "quality", QStringLiteral("openai"), "gpt-5.4-mini"},
        {Json{{"translation_provider", "google"}, {"openai_profile", "quality"}}, "free", QStringLiteral("google"), "gpt-5.4-mini"},
        {Json{{"translation_profile", "balanced"}}, "quality", QStringLiteral("openai"), "gpt-5.4-mini"},
        {Json{{"translation_profile", "premium-plus"}, {"openai_title_model", "gpt-5.6-sol"}}, "free",
         QStringLiteral("google"), "gpt-5.4-mini"},
        {Json{{"translation_profile", ""}, {"translation_provider", "openai"}}, "economy", QStringLiteral("openai"),
         "gpt-5.4-mini"},
        // Under "custom" the stored routes stay, aliases and other cases read as the Claude id.
        {Json{{"translation_profile", "custom"}, {"title_translation_provider", " Claude-API "}, {"openai_title_model", "gpt-5.6-sol"}},
         "custom", claude, "gpt-5.6-sol"},
        {Json{{"translation_profile", "custom"}, {"translation_provider", "gemini"}}, "custom", QStringLiteral("gemini"),
         "gpt-5.4-mini"},
        // A model that no combo offers leaves the combo on its first item.
        {Json{{"translation_profile", "custom"}, {"openai_title_model", "gpt-4"}}, "custom", QStringLiteral("google"),
         "gpt-5.4-nano"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.settings.dump());
        RoutingRig rig;
        rig.build(start.settings);
        EXPECT_EQ(rig.data("openai_profile_combo"), QString::fromLatin1(start.profile));
        EXPECT_EQ(rig.data("title_provider_combo"), start.title);
        EXPECT_EQ(rig.data("openai_title_model_combo"), QString::fromLatin1(start.title_model));
    }
}

TEST(RoutingPredicates, MetadataAndSubtitleRoutesWithKeys) {
    struct Case {
        const char* title;
        const char* description;
        const char* bridge;
        bool openai_key;
        bool gemini_key;
        const char* smart_ai;
        bool uses_openai;
        bool uses_gemini;
    };
    const Case cases[] = {
        {"google", "smart", "auto", false, false, "openai", false, true},
        {"google", "smart", "auto", true, false, "openai", true, false},
        {"google", "smart", "auto", false, true, "openai", false, true},
        {"google", "smart", "auto", true, true, "openai", true, true},
        // The smart paid AI does not matter for OpenAI.
        {"smart", "smart", "auto", true, false, "anthropic", true, false},
        {"google", "google", "english", true, false, "openai", true, false},
        {"google", "google", "english", false, true, "openai", false, true},
        {"google", "google", "english", true, true, "openai", true, false},
        {"google", "google", "english", false, false, "openai", false, false},
        {"google", "google", "direct", true, true, "openai", false, false},
        {"google", "google", "auto", true, true, "openai", false, false},
        {"openai", "google", "auto", false, false, "openai", true, false},
        {"google", "gemini", "auto", false, false, "openai", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + "/" + c.description + "/" + c.bridge + (c.openai_key ? " +openai" : "") +
                     (c.gemini_key ? " +gemini" : "") + " smart=" + c.smart_ai);
        RoutingRig rig;
        rig.environment.set("OPENAI_API_KEY", c.openai_key ? TEST_OPENAI_KEY : "");
        rig.environment.set("GEMINI_API_KEY", c.gemini_key ? TEST_GEMINI_KEY : "");
        rig.build(Json{{"translation_profile", "custom"},
                       {"title_translation_provider", c.title},
                       {"description_translation_provider", c.description},
                       {"english_bridge_mode", c.bridge},
                       {"smart_ai_provider", c.smart_ai}});
        EXPECT_EQ(rig.window().routing->_uses_openai_for_metadata(), c.uses_openai);
        EXPECT_EQ(rig.window().routing->_uses_gemini_for_metadata(), c.uses_gemini);
    }

    const std::tuple<QString, bool, bool> subtitles[] = {
        {QStringLiteral("youtube_studio"), false, false}, {QStringLiteral("openai"), true, true}, {claude, false, true}};
    for (const auto& [route, openai, api] : subtitles) {
        RoutingRig rig;
        rig.build(Json{{"translation_profile", "custom"}, {"subtitle_translation_provider", to_utf8(route)}});
        EXPECT_EQ(rig.window().routing->_uses_openai_for_subtitles(), openai) << route.toStdString();
        EXPECT_EQ(rig.window().routing->_uses_api_for_subtitles(), api) << route.toStdString();
    }
}

TEST(RoutingPredicates, SmartModelSpecsFollowThePaidAiAndTheBridgeFollowsTheEnglishMaster) {
    struct Case {
        const char* title;
        const char* description;
        const char* smart_ai;
        const char* role;
        ModelRoute route;
    };
    const Case cases[] = {
        {"smart", "smart", "openai", "premium", ModelRoute::smart_premium},
        {"smart", "smart", "openai", "reach", ModelRoute::smart_reach},
        {"smart", "smart", "openai", "fallback", ModelRoute::smart_fallback},
        {"smart", "smart", "openai", "anything", ModelRoute::smart_fallback},
        {"smart", "smart", "openai", "bridge", ModelRoute::english_bridge},
        {"smart", "smart", "anthropic", "premium", ModelRoute::anthropic_smart_premium},
        {"smart", "smart", "anthropic", "reach", ModelRoute::anthropic_smart_reach},
        {"smart", "smart", "anthropic", "other", ModelRoute::anthropic_smart_fallback},
        // Smart routing with Claude as its paid AI makes the English Master with Claude.
        {"smart", "smart", "anthropic", "bridge", ModelRoute::anthropic_bridge},
        {"anthropic", "google", "openai", "bridge", ModelRoute::anthropic_bridge},
        {"anthropic", "openai", "anthropic", "bridge", ModelRoute::english_bridge},
        {"anthropic", "smart", "openai", "bridge", ModelRoute::english_bridge},
        {"google", "gemini", "anthropic", "bridge", ModelRoute::english_bridge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + "/" + c.description + " smart=" + c.smart_ai + " role=" + c.role);
        RoutingRig rig;
        rig.build(Json{{"translation_profile", "custom"},
                       {"title_translation_provider", c.title},
                       {"description_translation_provider", c.description},
                       {"smart_ai_provider", c.smart_ai}});
        EXPECT_EQ(model_route_name(rig.window().routing->_smart_model_info_spec(QString::fromLatin1(c.role)).route),
                  model_route_name(c.route));
    }
    RoutingRig rig;
    rig.build(Json{{"translation_profile", "custom"}, {"smart_ai_provider", "anthropic"}});
    EXPECT_EQ(rig.window().routing->_smart_model_info_spec(QStringLiteral("reach")),
              (ModelInfoSpec{ModelRoute::anthropic_smart_reach, QStringLiteral("anthropic_smart_reach_model"),
                             QStringLiteral("claude-haiku-5-5")}));
}

TEST(RoutingPredicates, MissingKeysOfTheTickedPhases) {
    struct Case {
        Json settings;
        std::vector<const char*> keys;  // environment variables set
        QSet<QString> missing;
    };
    const QSet<QString> none;
    const auto custom = [](Json extra) {
        Json settings{{"translation_profile", "custom"}};
        settings.update(extra);
        return settings;
    };
    const Case cases[] = {
        {Json{{"translation_profile", "free"}}, {}, none},
        {Json{{"translation_profile", "economy"}}, {}, {"openai"}},
        {Json{{"translation_profile", "economy"}}, {"OPENAI_API_KEY"}, none},
        {Json{{"translation_profile", "economy"}, {"translate_metadata", false}}, {}, none},
        {Json{{"translation_profile", "gemini"}}, {}, {"gemini"}},
        {Json{{"translation_profile", "smart"}}, {}, {"gemini"}},
        {Json{{"translation_profile", "smart"}}, {"OPENAI_API_KEY"}, none},
        {Json{{"translation_profile", "smart_claude"}}, {"OPENAI_API_KEY", "GEMINI_API_KEY"}, {claude}},
        {Json{{"translation_profile", "claude"}}, {"ANTHROPIC_API_KEY"}, none},
        {custom({{"subtitle_translation_provider", "openai"}}), {}, {"openai"}},
        {custom({{"subtitle_translation_provider", "anthropic"}, {"translate_captions", false}}), {}, none},
        {custom({{"title_translation_provider", "anthropic"}, {"subtitle_translation_provider", "openai"}}), {}, {claude, "openai"}},
        {custom({{"english_bridge_mode", "english"}}), {}, {"gemini"}},
        {custom({{"english_bridge_mode", "english"}}), {"GEMINI_API_KEY"}, none},
        {custom({{"english_bridge_mode", "english"}, {"title_translation_provider", "anthropic"}}), {"ANTHROPIC_API_KEY"}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        RoutingRig rig;
        for (const char* name : c.keys) {
            rig.environment.set(name, qstrcmp(name, "OPENAI_API_KEY") == 0   ? TEST_OPENAI_KEY
                                      : qstrcmp(name, "GEMINI_API_KEY") == 0 ? TEST_GEMINI_KEY
                                                                             : TEST_CLAUDE_KEY);
        }
        rig.build(c.settings);
        EXPECT_EQ(rig.window().keys->_missing_required_provider_keys(), c.missing);
    }
}

TEST(RoutingPredicates, SetComboDataLeavesAnUnofferedValueAndFiresNothing) {
    RoutingRig rig;
    rig.build(Json{{"translation_profile", "custom"}, {"title_translation_provider", "gemini"}});
    rig.calls->clear();
    QComboBox* combo = rig.combo("title_provider_combo");
    for (const QString& value : {QStringLiteral("mixed"), QString(), QStringLiteral("GEMINI")}) {
        RoutingController::_set_combo_data(combo, value);
        EXPECT_EQ(rig.data("title_provider_combo"), QStringLiteral("gemini"));
    }
    EXPECT_TRUE(rig.calls->list.isEmpty());
    // A value it offers runs the slot as a choice would.
    RoutingController::_set_combo_data(combo, QStringLiteral("openai"));
    EXPECT_EQ(rig.on_disk("title_translation_provider"), "openai");
}

}  // namespace
