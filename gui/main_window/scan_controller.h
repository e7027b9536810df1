#pragma once
// Video language scan, live status and SRT transfer: the language table of the opened video, its
// status cells, the excluded-language rows and the working source SRT. Nothing of it is built yet.

#include <QString>

#include "core/base/json_text.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

class ScanController : public WindowController {
public:
    using WindowController::WindowController;

    virtual void _refresh_srt_source_status();
    // The scan result of a video: its language rows fill the table in video mode.
    virtual void _translation_rows_loaded(const Json& rows, const QString& video_id);
    virtual void _retranslate_language_status_cells();
    virtual void _excluded_languages_visibility_changed(bool shown);
    virtual void import_srt_from_computer();
    virtual void download_source_srt_from_studio();
    virtual void upload_current_source_srt_to_studio();

    // ----- Worker replies about the opened video -----
    virtual void _video_details_loaded(const Json& details);
    virtual void _video_page_ready(const QString& video_id);
    virtual void _browser_srt_downloaded(const Json& result);
    virtual void _browser_srt_uploaded(const Json& result);
};

}  // namespace vorlenta
