#pragma once
// Translation routing settings: profiles, per-field providers and models, target-language rules, the
// language table's controls, the start button and the help texts of these choices. Built now: the
// combo selection helper, the three field-provider readers and the two setting slots.

#include <QString>

#include "core/base/json_text.h"
#include "gui/main_window/window_controller.h"

class QComboBox;
class QTableWidgetItem;

namespace vorlenta {

struct ModelInfoSpec;

class RoutingController : public WindowController {
public:
    using WindowController::WindowController;

    // Selects the first item whose data equals `value`; no such item leaves the selection as it is.
    static void _set_combo_data(QComboBox* combo, const QString& value);

    virtual QString _title_translation_provider() const;
    virtual QString _description_translation_provider() const;
    virtual QString _subtitle_translation_provider() const;
    virtual void _profiled_setting_changed(const QString& setting_key, const Json& value);
    virtual void _translation_option_changed(const QString& setting_key, bool checked);

    // ----- Refreshes -----
    virtual void _refresh_translation_action_buttons();
    virtual void _refresh_translation_provider_ui();
    virtual void _apply_openai_profile_to_models(bool force);
    virtual void _refresh_language_selection_summary();

    // ----- Slots of the routing widgets -----
    virtual void _openai_profile_changed(int index);
    virtual void _component_provider_changed(int index);
    virtual void _openai_model_changed(int index);
    virtual void _gemini_model_changed(int index);
    virtual void _smart_routing_settings_changed(int index);
    virtual void _smart_ai_provider_changed(int index);
    virtual void _language_table_select_all(const QString& phase, bool checked);
    virtual void _language_table_selection_changed(QTableWidgetItem* item);
    virtual void _open_language_selection_dialog();
    virtual void _save_openai_api_key();
    virtual void _test_openai_api();

    // ----- Help texts of the "i" buttons -----
    virtual QString _selected_easy_mode_info() const;
    virtual QString _selected_subtitle_mode_info() const;
    virtual QString _selected_metadata_provider_info(const QString& component) const;
    virtual QString _selected_model_info(const QString& role, const QString& combo_attribute, const QString& setting_key,
                                         const QString& default_model) const;
    virtual QString _selected_english_bridge_info() const;
    virtual QString _smart_ai_provider_info() const;
    virtual ModelInfoSpec _smart_model_info_spec(const QString& role) const;
};

}  // namespace vorlenta
