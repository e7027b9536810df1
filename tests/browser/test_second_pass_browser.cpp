// The Studio steps of the second pass's publication-only retry in Debian's chromium on the fixture
// site: the open editor closed without saving, the translations page loaded again, the progress
// record emitted, and a reload that cannot reach the page failing for the retry to record.

#include <gtest/gtest.h>

#include "core/runs/metadata/second_pass.h"
#include "core/studio/metadata_editor.h"
#include "core/studio/record_values.h"
#include "core/studio/target_surface_probe.h"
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

}  // namespace
}  // namespace vorlenta::testing
