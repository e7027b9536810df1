#pragma once
// Dictionary dialogs and tools: the window's dictionary project and rule counts, the channel style
// guide summary, and the dictionary manager and AI assistant. Built now: the dictionary project combo.

#include <QString>

#include <optional>

#include "core/base/json_text.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

class DictionaryController : public WindowController {
public:
    using WindowController::WindowController;

    virtual QString _dictionary_project_id() const;
    virtual void _populate_dictionary_project_combo(const std::optional<QString>& select_id = std::nullopt);
    virtual void _dictionary_project_changed(int index);

    // ----- Not built yet -----
    virtual void _refresh_dictionary_summary();
    virtual void _refresh_style_guide_summary();
    virtual QString _dictionary_info() const;
    virtual QString _style_guide_info() const;
    virtual void _open_dictionary_manager();
    virtual void _open_dictionary_ai_assistant();
    virtual void _open_style_guide_dialog();
    virtual void _dictionary_source_progress(const Json& record);
    virtual void _dictionary_sources_collected(const Json& result);
};

}  // namespace vorlenta
