#pragma once
// A rig for browser tests of the per-language metadata publisher: the picker rig's page with a real
// state store and translation memory in its temporary root, and one publication through the real
// publisher and Studio steps on the test's clock, its log, cancel and pause flags the rig's own.
//
// Header-only: it uses the Playwright client, which only browser tests link.

#include <memory>
#include <vector>

#include "core/memory/translation_memory.h"
#include "core/runs/automation_state.h"
#include "core/runs/metadata/access/metadata_access.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/metadata/publisher/publisher_studio_steps.h"
#include "tests/support/studio_picker_rig.h"

namespace vorlenta::testing {

class MetadataPublisherTest : public StudioPickerTest {
protected:
    // One publication of `r` on the page, with `state`, on `clock`, a clicked publication held for
    // `hold_seconds`.
    metadata::PublishResult publish(Clock& clock, const metadata::PublishRequest& r,
                                    double hold_seconds = browser::METADATA_PUBLISH_HOLD_SECONDS) {
        studio_ = reader_context(clock);
        studio_.metadata_publish_hold_seconds = hold_seconds;
        *studio_.metadata_publish_held = [this](double seconds_left) { held_told.push_back(seconds_left); };
        metadata::WorkerContext worker;
        worker.log = [this](const QString& line) { record.logs.append(line); };
        worker.cancelled = [this] { return cancel_.is_set(); };
        worker.paused = [this] { return pause_.is_set(); };
        worker.automation_state_store = &states_;
        worker.translation_memory = &memory_;
        worker.tm_scope_id = QStringLiteral("browser_profile");
        worker.diagnostics_dir = studio_.diagnostics_dir;
        worker.metadata_perf_samples = &samples;
        worker.clock = &clock;
        access_ = std::make_unique<metadata::MetadataAccess>(worker);
        metadata::StudioMetadataEditorSteps steps(studio_, page_);
        return metadata::_translate_one_metadata(*access_, steps, page_, QString(), r, state);
    }
    static memory::TranslationMemoryOptions memory_options() {
        memory::TranslationMemoryOptions options;
        options.run_maintenance = false;
        return options;
    }

    Json state = Json::object();
    std::vector<Json> samples;
    // What the publisher told of Studio's hold of a clicked publication: the seconds left, each time.
    std::vector<double> held_told;
    AutomationStateStore states_{state_.path()};
    memory::TranslationMemory memory_{state_.path(), memory_options()};
    studio::StudioContext studio_;
    std::unique_ptr<metadata::MetadataAccess> access_;
    const metadata::PublishResult done_{QStringLiteral("done"), metadata::PUBLISH_DONE_MESSAGE};
};

}  // namespace vorlenta::testing
