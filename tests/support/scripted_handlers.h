/*
 * Two handler objects take the place of the worker's page readers and of its caption and metadata
 * runs, on one base that keeps calls and hooks behind a mutex. An overridden method first goes
 * through a private run(), which records the call, copies the operation's hook under the lock and
 * calls that copy with the lock released. Only then does a reader do its own small piece of page
 * work, so an exception from the hook skips that work but leaves the call recorded.
 */
#pragma once
// Scripted stand-ins for the Studio readers and the caption and metadata runs, for browser tests of
// the worker: each records its calls, does the least the worker relies on with the worker's page, and
// runs a test's hook when one is set (to hang, fail, close the browser or arm the caption watchdog).
//
// Header-only: it uses the Playwright client, which only browser tests link.

#include <QRegularExpression>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/browser/browser_worker.h"

namespace vorlenta::testing {

// Built by position in braces, as in {operation, payload, max_steps, limit}, so the order of the
// fields matters to the methods below.
struct HandlerCall {
    QString operation;
    Json payload;                     // the payload, or the video id as text
    int max_steps = 0;
    std::optional<int> limit;
};

// The record of calls and the hooks of one scripted handler.
template <class Hook>
class Scripted {
public:
    // Replaces an earlier hook of the operation; an empty one switches it off. The change counts
    // from the next recorded call, as a call under way holds its own copy.
    void set_hook(const QString& operation, Hook hook) {
        std::lock_guard lock(mutex_);
        hooks_[operation] = std::move(hook);
    }
    // Gives a copy in call order, so a caller can walk it while further calls are recorded. An
    // empty operation matches every call.
    std::vector<HandlerCall> calls(const QString& operation = {}) const {
        std::lock_guard lock(mutex_);
        std::vector<HandlerCall> found;
        for (const HandlerCall& call : calls_)
            if (operation.isEmpty() || call.operation == operation) found.push_back(call);
        return found;
    }

protected:
    // Records the call and gives the hook of its operation (empty when none is set).
    Hook record(HandlerCall call) {
        std::lock_guard lock(mutex_);
        auto it = hooks_.find(call.operation);
        Hook hook = it == hooks_.end() ? Hook() : it->second;
        calls_.push_back(std::move(call));
        // The caller runs the hook after the lock is gone: std::mutex is not recursive, so a hook
        // that used calls() or set_hook() under it would deadlock.
        return hook;
    }

private:
    mutable std::mutex mutex_;
    std::vector<HandlerCall> calls_;
    std::map<QString, Hook> hooks_;
};

using ReaderHook = std::function<void(browser::BrowserWorker&, const browser::PagePtr&)>;

class ScriptedReaders : public browser::StudioPageReaders, public Scripted<ReaderHook> {
public:

    QString resolve_channel_id(browser::BrowserWorker& worker, const browser::PagePtr& page) override {
        // Runs before the address is read, so a hook can move the page to another address first.
        run(worker, page, {QStringLiteral("resolve_channel_id")});
        QRegularExpressionMatch match = browser::CHANNEL_RE().match(page->url());
        if (!match.hasMatch()) {
            playwright::NavigateOptions navigate;
            navigate.wait_until = playwright::LoadState::DomContentLoaded;
            navigate.timeout_ms = 30000;
            page->goto_url(QStringLiteral("https://studio.youtube.com/"), navigate);
            match = browser::CHANNEL_RE().match(page->url());
        }
        if (!match.hasMatch()) throw browser::BrowserWorkerError(QStringLiteral("no channel in ") + page->url());
        return match.captured(1);
    }
    std::vector<VideoItem> extract_all_channel_video_links(browser::BrowserWorker& worker, const browser::PagePtr& page,
                                                          int max_steps, std::optional<int> limit) override {
        // Both flags used below are read after the hook, so a hook may still change them for this
        // very crawl.
        run(worker, page, {QStringLiteral("extract_all_channel_video_links"), {}, max_steps, limit});
        worker._last_channel_video_crawl_complete = crawl_complete;
        std::vector<VideoItem> videos;
        if (!find_videos) return videos;
        const Json links = page->evaluate(QStringLiteral(
            "() => Array.from(document.querySelectorAll('a[href^=\"/video/\"]')).map(a => [a.getAttribute('href'), a.textContent])"));
        for (const Json& link : links) {
            const QRegularExpressionMatch match = browser::VIDEO_RE().match(from_utf8(link[0].get<std::string>()));
            if (!match.hasMatch()) continue;
            // The position is taken from the size before the push: the first kept link gets 1, and
            // a skipped link uses up no number. Two links to one video give two items.
            videos.push_back({static_cast<int>(videos.size()) + 1, match.captured(1), from_utf8(link[1].get<std::string>()),
                              QString(), QStringLiteral("Браузер")});
            // Checked after the push: with a limit of 3 the loop ends once the third item is in.
            if (limit && static_cast<int>(videos.size()) >= *limit) break;
        }
        return videos;
    }
    void wait_video_edit_page_ready(browser::BrowserWorker& worker, const browser::PagePtr& page, const QString& video_id) override {
        run(worker, page, {QStringLiteral("wait_video_edit_page_ready"), to_utf8(video_id)});
        page->locator(QStringLiteral("#title")).wait_for();
    }
    Json read_video_details_from_page(browser::BrowserWorker& worker, const browser::PagePtr& page, const QString& video_id) override {
        run(worker, page, {QStringLiteral("read_video_details_from_page"), to_utf8(video_id)});
        return Json{{"video_id", to_utf8(video_id)},
                    {"title", to_utf8(page->locator(QStringLiteral("#title")).inner_text().trimmed())},
                    {"description", to_utf8(page->locator(QStringLiteral("#description")).inner_text().trimmed())}};
    }
    void scan_translation_rows(browser::BrowserWorker& worker, const browser::PagePtr& page, const QString& video_id) override {
        run(worker, page, {QStringLiteral("scan_translation_rows"), to_utf8(video_id)});
        // An empty table is reported after the hook, so a hook that throws also keeps this signal
        // from going out.
        Q_EMIT worker.translation_rows_loaded(Json::array(), video_id);
    }
    void collect_dictionary_sources(browser::BrowserWorker& worker, const browser::PagePtr& page, const Json& payload) override {
        run(worker, page, {QStringLiteral("collect_dictionary_sources"), payload});
    }

    // Neither this flag nor the next is under the mutex, so set them before the crawl starts or in
    // its hook.
    bool crawl_complete = true;
    bool find_videos = true;

private:
    void run(browser::BrowserWorker& worker, const browser::PagePtr& page, HandlerCall call) {
        if (ReaderHook hook = record(std::move(call))) hook(worker, page);
    }
};

// One hook per run: the caption run (with the download and upload) and the metadata run.
using RunHook = std::function<void(browser::BrowserWorker&, const browser::PagePtr&, const Json&)>;

// One object serves both interfaces, so caption and metadata runs land in a single list and a test
// can check their order.
class ScriptedRuns : public browser::CaptionAutomation, public browser::MetadataAutomation, public Scripted<RunHook> {
public:

    void auto_translate_missing_captions(browser::BrowserWorker& worker, const browser::PagePtr& page, const Json& payload) override {
        run(QStringLiteral("auto_translate_missing_captions"), worker, page, payload);
    }
    void download_source_srt_command(browser::BrowserWorker& worker, const browser::PagePtr& page, const Json& payload) override {
        run(QStringLiteral("download_source_srt_command"), worker, page, payload);
    }
    void upload_source_srt_command(browser::BrowserWorker& worker, const browser::PagePtr& page, const Json& payload) override {
        run(QStringLiteral("upload_source_srt_command"), worker, page, payload);
    }
    void auto_translate_missing_metadata(browser::BrowserWorker& worker, const browser::PagePtr& page, const Json& payload) override {
        run(QStringLiteral("auto_translate_missing_metadata"), worker, page, payload);
    }
    void read_unconfirmed_publications(browser::BrowserWorker& worker, const browser::PagePtr& page, const Json& payload) override {
        run(QStringLiteral("read_unconfirmed_publications"), worker, page, payload);
    }

private:
    void run(const QString& operation, browser::BrowserWorker& worker, const browser::PagePtr& page, const Json& payload) {
        // The record keeps its own copy of the payload, with max_steps 0 and no limit; the hook
        // gets the caller's payload. Without a hook the run returns at once, having done nothing.
        if (RunHook hook = record({operation, payload})) hook(worker, page, payload);
    }
};

}  // namespace vorlenta::testing
