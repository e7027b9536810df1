#pragma once
// What the browser worker hands to the subsystems that run inside its commands: the Studio page
// readers, the metadata run and the caption automation, each behind one interface that the
// program's wiring fills. A command whose handler is missing fails with a clear error; tests plug in
// scripted handlers.

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "core/studio/videos/video_item.h"

namespace vorlenta::playwright {
class Page;
}

namespace vorlenta::browser {

class BrowserWorker;
using PagePtr = std::shared_ptr<playwright::Page>;

// The Studio page readers: the channel, its video list, a video's details page, the translations
// table and the dictionary sources. Every operation runs on the worker thread with the worker's page.
class StudioPageReaders {
public:
    virtual ~StudioPageReaders() = default;
    // The id (UC...) of the channel open in the service browser.
    virtual QString resolve_channel_id(BrowserWorker& worker, const PagePtr& page) = 0;
    // The channel's videos in the order found, numbered from 1; sets the worker's
    // _last_channel_video_crawl_complete. No limit when `limit` is none.
    virtual std::vector<VideoItem> extract_all_channel_video_links(BrowserWorker& worker, const PagePtr& page,
                                                                  int max_steps, std::optional<int> limit) = 0;
    virtual void wait_video_edit_page_ready(BrowserWorker& worker, const PagePtr& page, const QString& video_id) = 0;
    // The details record: video_id, title, description.
    virtual Json read_video_details_from_page(BrowserWorker& worker, const PagePtr& page, const QString& video_id) = 0;
    // The whole scan_translation_rows command after the video id check.
    virtual void scan_translation_rows(BrowserWorker& worker, const PagePtr& page, const QString& video_id) = 0;
    // The whole collect_dictionary_sources command.
    virtual void collect_dictionary_sources(BrowserWorker& worker, const PagePtr& page, const Json& payload) = 0;
};

// The whole auto_translate_metadata command, and the one read of the publications a run left not
// confirmed after the user closed the browser (read_unconfirmed_publications).
class MetadataAutomation {
public:
    virtual ~MetadataAutomation() = default;
    virtual void auto_translate_missing_metadata(BrowserWorker& worker, const PagePtr& page, const Json& payload) = 0;
    virtual void read_unconfirmed_publications(BrowserWorker& worker, const PagePtr& page, const Json& payload) = 0;
};

// The caption run and the source SRT transfers.
class CaptionAutomation {
public:
    virtual ~CaptionAutomation() = default;
    virtual void auto_translate_missing_captions(BrowserWorker& worker, const PagePtr& page, const Json& payload) = 0;
    virtual void download_source_srt_command(BrowserWorker& worker, const PagePtr& page, const Json& payload) = 0;
    virtual void upload_source_srt_command(BrowserWorker& worker, const PagePtr& page, const Json& payload) = 0;
};

struct BrowserWorkerHandlers {
    std::shared_ptr<StudioPageReaders> page_readers;
    std::shared_ptr<MetadataAutomation> metadata;
    std::shared_ptr<CaptionAutomation> captions;
};

// The Claude model catalog that the worker keeps for its whole life, made on the state root by the
// wiring's factory (the catalog's own type belongs to the Claude client); the worker holds whatever
// comes back and the metadata steps take it out by its type. No factory: the worker holds none.
using ModelCatalogFactory = std::function<std::any(const QString& root_dir)>;

}  // namespace vorlenta::browser
