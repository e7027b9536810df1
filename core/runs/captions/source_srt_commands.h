#pragma once
// The two commands that move a video's source SRT file between the disk and Studio:
// download_source_srt saves the source-language track at the window's path, checks it and reports
// it (srt_downloaded); upload_source_srt puts a local SRT file into the video's source language and
// reports the upload's answer (srt_uploaded), whatever it was. Payload values are read as texts (a
// missing, empty, false or zero value is the empty text). A video id not of Studio's form is refused
// with the command's own message before anything is opened or written.
//
// Worker thread only.

#include <QString>

#include <functional>
#include <memory>

#include "core/base/json_text.h"
#include "core/runs/metadata/access/metadata_context.h"
#include "core/studio/studio_context.h"

namespace vorlenta {
class AutomationStateStore;
}

namespace vorlenta::browser {
class CaptionAutomation;
}

namespace vorlenta::captions {

inline constexpr const char* STUDIO_ORIGIN = "https://studio.youtube.com";
inline constexpr const char* DOWNLOAD_PAYLOAD_MESSAGE = "Для скачивания SRT нужны videoId и путь назначения.";
inline constexpr const char* UPLOAD_PAYLOAD_MESSAGE = "Для загрузки исходного SRT нужны videoId и SRT-файл.";
inline constexpr const char* UPLOAD_LANGUAGE_MESSAGE = "Не удалось определить исходный язык видео в Studio.";

using SignalSink = std::function<void(const Json&)>;

// A payload value read as text: the empty text for a missing or falsy value.
QString payload_text(const Json& payload, const char* key);

// Errors: browser::BrowserWorkerError with the messages above, and whatever the download raises.
void download_source_srt_command(const studio::StudioContext& context, const studio::PagePtr& page, const Json& payload,
                                 const SignalSink& srt_downloaded);
// With a state store the upload's click is kept in the video's state and read first by a later
// upload (upload_srt_keeping_click).
void upload_source_srt_command(const studio::StudioContext& context, const studio::PagePtr& page, const Json& payload,
                               const SignalSink& srt_uploaded, const QString& studio_origin = QString::fromLatin1(STUDIO_ORIGIN),
                               AutomationStateStore* state_store = nullptr);

// The worker's handler of the caption commands: the caption run and the two transfers on the worker's
// Studio context, stores and signals. `studio_origin` is where Studio's addresses start (tests give the fixture site's).
// The caption run's provider clients go to `endpoints`.
std::shared_ptr<browser::CaptionAutomation> make_caption_automation(const QString& studio_origin = QString::fromLatin1(STUDIO_ORIGIN),
                                                                   metadata::ProviderEndpoints endpoints = {});

}  // namespace vorlenta::captions
