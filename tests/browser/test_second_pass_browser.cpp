// The Studio steps of the second pass's publication-only retry in Debian's chromium on the fixture
// site: the open editor closed without saving, the translations page loaded again, the progress
// record emitted, and a reload that cannot reach the page failing for the retry to record; and the
// real per-language publisher behind those steps, with a real state store and memory in a temporary
// root: a first publication Studio loses, the reload, the second publication confirmed by the table,
// and a reload that runs out of time.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/memory/translation_memory.h"
#include "core/runs/automation_state.h"
#include "core/runs/metadata/publisher/publisher_studio_steps.h"
#include "core/runs/metadata/second_pass/second_pass.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "core/studio/record_values.h"
#include "core/studio/page_readers/target_surface_probe.h"
#include "tests/support/studio_picker_rig.h"

namespace vorlenta::testing {
namespace {

class SecondPassBrowserTest : public StudioPickerTest {
protected:
    ScaledClock fast_clock{6.0};
};

TEST_F(SecondPassBrowserTest, RetryStepsCloseTheEditorAndReloadTheTranslationsPage) {
    server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["fr"])"));
    open_picker_page(79, QStringLiteral("details=one"));
    const studio::StudioContext context = reader_context(fast_clock);
    const auto row = page_->locator(QStringLiteral("ytgn-video-translation-row[data-language-code='fr']"));
    ASSERT_TRUE(
        studio::open_existing_language_metadata_editor(context, page_, row, QStringLiteral("French")));

    int published = 0;
    metadata::SecondPassStudio steps = metadata::studio_second_pass_steps(
        context, [&](const metadata::PagePtr&, const QString&, const metadata::PublishRequest&, Json&) {
            ++published;
            return metadata::PublishResult{"done", "ok"};
        });
    steps.close_metadata_editor(page_);
    EXPECT_TRUE(actions().contains(QStringLiteral("cancel")));
    EXPECT_EQ(field_text(studio::probe_translation_target_surface_fast(context, page_, QString(), QString()),
                         "surface"),
              QStringLiteral("none"));

    // The reload loads the translations page afresh: the page's own record starts empty again.
    const QString address = studio::page_url(page_);
    steps.reload_translations(page_, address);
    page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    EXPECT_EQ(studio::page_url(page_), address);
    EXPECT_TRUE(actions().isEmpty());

    steps.emit_progress(QStringLiteral("metadata"), 3, 3, QStringLiteral("fr"), QStringLiteral("French"),
                        QStringLiteral("retry_pending"),
                        QStringLiteral("Без нового AI-перевода повторяю только публикацию в Studio…"));
    ASSERT_EQ(record.progress.size(), 1u);
    EXPECT_EQ(field_text(record.progress[0], "status"), QStringLiteral("retry_pending"));
    EXPECT_EQ(field_text(record.progress[0], "code"), QStringLiteral("fr"));

    // A page that cannot be reached: the navigation fails.
    EXPECT_ANY_THROW(steps.reload_translations(page_, QStringLiteral("https://127.0.0.1:9/translations")));
    Json state = Json::object();
    EXPECT_EQ(steps.translate_one_metadata(page_, address, {}, state).first, QStringLiteral("done"));
    EXPECT_EQ(published, 1);
}

class SecondPassPublisherBrowserTest : public StudioPickerTest {
protected:
    static memory::TranslationMemoryOptions memory_options() {
        memory::TranslationMemoryOptions options;
        options.run_maintenance = false;
        return options;
    }
    metadata::WorkerContext worker(Clock& clock) {
        metadata::WorkerContext context;
        context.log = [this](const QString& line) { record.logs.append(line); };
        context.cancelled = [] { return false; };
        context.paused = [] { return false; };
        context.automation_state_store = &states_;
        context.translation_memory = &memory_;
        context.tm_scope_id = QStringLiteral("browser_profile");
        context.diagnostics_dir = studio_.diagnostics_dir;
        context.clock = &clock;
        return context;
    }

    AutomationStateStore states_{state_.path()};
    memory::TranslationMemory memory_{state_.path(), memory_options()};
    studio::StudioContext studio_;
};

TEST_F(SecondPassPublisherBrowserTest, ARetryAfterALostPublicationIsConfirmedAndASlowReloadRunsOutOfTime) {
    server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["fr"])"));
    server().set_state(QStringLiteral("pk_published"), QStringLiteral("{}"));
    server().set_state(QStringLiteral("pk_lost"), QStringLiteral("[]"));
    open_picker_page(78, QStringLiteral("publish=300&confirm=second"));
    ScaledClock clock(25.0);
    studio_ = reader_context(clock);
    metadata::MetadataAccess access(worker(clock));

    metadata::PublishRequest request;
    request.video_id = QStringLiteral("pk-video");
    request.source_title = QStringLiteral("How to build a wooden boat at home");
    request.source_description = QStringLiteral("We use simple tools.");
    request.source_language = QStringLiteral("en");
    request.language_code = QStringLiteral("fr");
    request.language_name = QStringLiteral("French");
    request.title_provider = QStringLiteral("google");
    request.description_provider = QStringLiteral("google");
    request.dictionary_rules = Json::array();
    const QString title = QStringLiteral("Construire un bateau en bois à la maison");
    const QString description = QStringLiteral("Nous utilisons des outils simples.");
    Json state = Json::object();
    state["generated_localizations"]["fr"] =
        Json::object({{"name", "French"}, {"title", to_utf8(title)}, {"description", to_utf8(description)},
                      {"status", "generated"}, {"title_provider", "google"}, {"description_provider", "google"},
                      {"title_model", "google"}, {"description_model", "google"},
                      {"source_hash", to_utf8(metadata::publish_source_hash(request))}});

    metadata::SecondPassStudio steps = metadata::studio_second_pass_steps(
        studio_,
        [&](const metadata::PagePtr& page, const QString& url, const metadata::PublishRequest& r, Json& s) {
            metadata::StudioMetadataEditorSteps editor(studio_, page);
            return metadata::_translate_one_metadata(access, editor, page, url, r, s);
        },
        1500);
    const QString address = studio::page_url(page_);
    const auto published = [this] {
        return parse_json_utf8(to_utf8(server().state(QStringLiteral("pk_published"))));
    };
    // Each publication the page takes is saved to the server, lost or kept: counted there, since the
    // publisher may load the page afresh while it waits for the table, which empties the page's own
    // record of clicks.
    const auto publications_saved = [this](const char* key) {
        int saved = 0;
        for (const FixtureRequest& request : requests_of(QStringLiteral("/__fixture/state")))
            if (request.method == QLatin1String("POST") && request.body.contains(key)) ++saved;
        return saved;
    };

    // Studio loses the first publication: the table never shows it and the record stays unpublished.
    EXPECT_EQ(steps.translate_one_metadata(page_, address, request, state),
              (metadata::PublishResult{QStringLiteral("failed"),
                                       QStringLiteral("Studio не подтвердила публикацию в строке языка.")}));
    EXPECT_FALSE(published().contains("fr"));
    EXPECT_EQ(publications_saved("pk_lost"), 1);
    EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "generated");

    // The retry: the editor closed, the translations page loaded again, the same texts published once
    // more without a new translation, and this time the table confirms them.
    steps.close_metadata_editor(page_);
    steps.reload_translations(page_, address);
    page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    EXPECT_EQ(steps.translate_one_metadata(page_, address, request, state),
              (metadata::PublishResult{QStringLiteral("done"), QStringLiteral("Название и описание переведены, "
                                                                              "опубликованы и проверены в таблице.")}));
    EXPECT_EQ(published().at("fr"),
              Json({{"title", to_utf8(title)}, {"description", to_utf8(description)}}));
    EXPECT_EQ(publications_saved("pk_published"), 1);
    EXPECT_EQ(publications_saved("pk_lost"), 1);
    EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "published");

    // A translations page that answers after the reload's time has run out.
    server().route(QStringLiteral("/video/pk-slow/translations"), [](const FixtureRequest&) {
        FixtureResponse response = FixtureResponse::html(QStringLiteral("<h1>late</h1>"));
        response.delay_ms = 4000;
        return response;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_ANY_THROW(steps.reload_translations(page_, url(QStringLiteral("/video/pk-slow/translations"))));
    EXPECT_LT(elapsed.elapsed(), 3500);
}

}  // namespace
}  // namespace vorlenta::testing
