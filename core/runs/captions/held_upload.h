#pragma once
// An SRT upload outside the caption loop (the run's upload of its source track, the standalone
// upload command), its publish click kept in the video's recorded clicks as the loop keeps its own:
// recorded and saved before it is sent, read first by every later command, cleared once a page shows
// its track. Studio may land an upload minutes after its click; a second upload before then would
// leave a second track behind.
//
// Worker thread only.

#include <QString>

#include <functional>
#include <utility>

#include "core/base/json_text.h"
#include "core/studio/studio_context.h"

namespace vorlenta::captions {

inline constexpr const char* HELD_UPLOAD_LANDED_MESSAGE = "SRT, загруженный ранее, опубликован в YouTube Studio.";

// The recorded clicks of the video the upload goes into, and how they are saved with the state they
// belong to.
struct UploadClickKeeping {
    Json& clicks;
    std::function<void()> save;
};

// Uploads the file into the language unless a recorded click of an earlier command holds it. A
// recorded click is read first, on a fresh translations page: a track shown is its upload's
// ("done", HELD_UPLOAD_LANDED_MESSAGE; the record cleared); without one, within
// CAPTION_PUBLISH_HOLD_SECONDS of the click nothing is uploaded ("failed",
// CAPTION_UPLOAD_UNCONFIRMED_MESSAGE), past it the record goes and the file is uploaded again. The
// upload's own click is recorded (under the code, else the name) before it is sent and settled by
// its outcome. The upload's answers and errors otherwise as upload_srt_to_language's.
std::pair<QString, QString> upload_srt_keeping_click(const studio::StudioContext& context, const studio::PagePtr& page,
                                                     const QString& translations_url, const QString& code, const QString& name,
                                                     const QString& srt_path, const UploadClickKeeping& keeping);

// Drops the language's recorded upload click once its track is there, saved; true when there was one.
bool forget_landed_upload(const UploadClickKeeping& keeping, const QString& code, const QString& name);

}  // namespace vorlenta::captions
