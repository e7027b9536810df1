// The model choices the run and the keys ask the routing for, by route slot, over the real routing and
// key controllers of an offscreen window: every slot answers with its own combo's choice, and the
// run's payload and the keys' checks carry what the user chose there.

#include <gtest/gtest.h>

#include <QSignalBlocker>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/runs/model_routes.h"
#include "core/runs/run_payloads.h"
#include "gui/main_window/keys/claude_model_slots.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/model_info_spec.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/routing_rig.h"
#include "gui/main_window/run/run_controller.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// The combo the user sees for each slot, by its attribute name.
const std::vector<std::pair<ModelRoute, const char*>> kSlotCombos{
    {ModelRoute::openai_title, "openai_title_model_combo"},
    {ModelRoute::openai_description, "openai_description_model_combo"},
    {ModelRoute::openai_subtitle, "openai_subtitle_model_combo"},
    {ModelRoute::anthropic_title, "anthropic_title_model_combo"},
    {ModelRoute::anthropic_description, "anthropic_description_model_combo"},
    {ModelRoute::anthropic_subtitle, "anthropic_subtitle_model_combo"},
    {ModelRoute::gemini, "gemini_model_combo"},
    {ModelRoute::smart_premium, "smart_premium_model_combo"},
    {ModelRoute::smart_reach, "smart_reach_model_combo"},
    {ModelRoute::smart_fallback, "smart_fallback_model_combo"},
    {ModelRoute::anthropic_smart_premium, "anthropic_smart_premium_model_combo"},
    {ModelRoute::anthropic_smart_reach, "anthropic_smart_reach_model_combo"},
    {ModelRoute::anthropic_smart_fallback, "anthropic_smart_fallback_model_combo"},
    {ModelRoute::english_bridge_mode, "english_bridge_combo"},
    {ModelRoute::english_bridge, "english_bridge_model_combo"},
    {ModelRoute::anthropic_bridge, "anthropic_bridge_model_combo"},
};

QString probe_of(ModelRoute route) { return QStringLiteral("probe-") + model_route_name(route); }

// Each slot's combo shows a choice of its own, set without running the routing's change handlers.
void choose_probes(const RoutingRig& rig) {
    for (const auto& [route, attribute] : kSlotCombos) {
        QComboBox* combo = rig.combo(attribute);
        ASSERT_NE(combo, nullptr);
        const QSignalBlocker blocker(combo);
        combo->addItem(probe_of(route), probe_of(route));
        combo->setCurrentIndex(combo->count() - 1);
    }
}

TEST(ModelRoutes, EverySlotAnswersWithItsOwnCombosChoice) {
    RoutingRig rig;
    MainWindow& window = rig.build(Json{{"translation_profile", "custom"}});
    ASSERT_EQ(kSlotCombos.size(), ALL_MODEL_ROUTES.size());
    choose_probes(rig);
    for (const ModelRoute route : ALL_MODEL_ROUTES) {
        EXPECT_EQ(window.routing->chosen_model(route), std::optional<QString>(probe_of(route)))
            << model_route_name(route).toStdString();
    }
}

TEST(ModelRoutes, TheRunAndTheKeysCarryTheChosenModels) {
    RoutingRig rig;
    MainWindow& window = rig.build(Json{{"translation_profile", "custom"}});
    choose_probes(rig);

    // Every model key of both payloads holds its slot's choice, none the default.
    const RunChoices choices = window.run->_run_choices();
    const AutomationPhasePlan phase(QStringLiteral("metadata"), QStringLiteral("m"), {});
    const Json metadata = metadata_run_payload(choices, phase);
    const Json captions = caption_run_payload(choices, phase);
    for (const auto& [key, route] : std::vector<std::pair<const char*, ModelRoute>>{
             {"openai_title_model", ModelRoute::openai_title},
             {"openai_description_model", ModelRoute::openai_description},
             {"anthropic_title_model", ModelRoute::anthropic_title},
             {"anthropic_description_model", ModelRoute::anthropic_description},
             {"smart_premium_model", ModelRoute::smart_premium},
             {"smart_reach_model", ModelRoute::smart_reach},
             {"smart_google_fallback_model", ModelRoute::smart_fallback},
             {"gemini_model", ModelRoute::gemini},
             {"english_bridge_mode", ModelRoute::english_bridge_mode},
             {"english_bridge_model", ModelRoute::english_bridge},
             {"anthropic_smart_premium_model", ModelRoute::anthropic_smart_premium},
             {"anthropic_smart_reach_model", ModelRoute::anthropic_smart_reach},
             {"anthropic_smart_fallback_model", ModelRoute::anthropic_smart_fallback},
             {"anthropic_bridge_model", ModelRoute::anthropic_bridge}}) {
        EXPECT_EQ(metadata.value(key, std::string()), probe_of(route).toStdString()) << key;
    }
    EXPECT_EQ(captions.value("openai_subtitle_model", std::string()), probe_of(ModelRoute::openai_subtitle).toStdString());
    EXPECT_EQ(captions.value("anthropic_subtitle_model", std::string()),
              probe_of(ModelRoute::anthropic_subtitle).toStdString());

    // The keys' checks test the models chosen for them.
    EXPECT_EQ(ask(window.keys->needs.routing.chosen_openai_description_model),
              std::optional<QString>(probe_of(ModelRoute::openai_description)));
    EXPECT_EQ(ask(window.keys->needs.routing.chosen_gemini_model), std::optional<QString>(probe_of(ModelRoute::gemini)));
    // The help of a stage's model row reads the slot the keys name for it.
    const ModelInfoSpec title = window.keys->_model_info_spec(QStringLiteral("title"));
    EXPECT_TRUE(window.routing->_selected_model_info(QStringLiteral("title"), title.route, title.setting_key, title.default_model)
                    .contains(probe_of(title.route)));
}

// The keys' seven Claude slots are the routing's seven Claude routes, each once, and each reaches the
// combo the user sees for its route: the stored models fill their own combos, and a model chosen in a
// combo is stored under its own slot's key.
TEST(ModelRoutes, EveryClaudeSlotReachesTheComboOfItsOwnRoute) {
    const auto stored_probe = [](const AnthropicModelSlot& slot) {
        return QStringLiteral("claude-stored-") + QString::fromLatin1(slot.slot).replace(u'_', u'-');
    };
    Json settings{{"translation_profile", "custom"}};
    std::set<ModelRoute> slot_routes;
    for (const AnthropicModelSlot& slot : ANTHROPIC_MODEL_SLOTS) {
        settings[slot.setting_key] = stored_probe(slot).toStdString();
        EXPECT_TRUE(is_claude_route(slot.route)) << slot.slot;
        slot_routes.insert(slot.route);
    }
    const auto claude_routes = std::count_if(ALL_MODEL_ROUTES.begin(), ALL_MODEL_ROUTES.end(), is_claude_route);
    EXPECT_EQ(slot_routes.size(), static_cast<std::size_t>(claude_routes));
    EXPECT_EQ(slot_routes.size(), ANTHROPIC_MODEL_SLOTS.size());

    RoutingRig rig;
    MainWindow& window = rig.build(settings);
    window.keys->_populate_anthropic_model_combos();
    for (const auto& [route, attribute] : kSlotCombos) {
        if (!is_claude_route(route)) continue;
        EXPECT_EQ(rig.combo(attribute)->currentData().toString(), stored_probe(anthropic_model_slot(route))) << attribute;
    }
    choose_probes(rig);
    window.keys->_anthropic_model_changed(0);
    for (const AnthropicModelSlot& slot : ANTHROPIC_MODEL_SLOTS) {
        EXPECT_EQ(rig.stored(slot.setting_key), Json(probe_of(slot.route).toStdString())) << slot.slot;
    }
}

}  // namespace
