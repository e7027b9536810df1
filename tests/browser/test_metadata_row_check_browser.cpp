// The row check behind a stop during a confirmation and the recheck after a lost browser, through
// the real Studio steps in Debian's chromium on the fixture site's metadata pages: a German row that
// holds some title and description, read against the texts the run sent.

#include <gtest/gtest.h>

#include "core/runs/metadata/publisher/publisher_studio_steps.h"
#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_metadata.h"
#include "tests/support/studio_picker_rig.h"

namespace vorlenta::testing {
namespace {

const QString kTitle = QStringLiteral("Alter Titel");
const QString kDescription = QStringLiteral("Wir zeigen jeden Schritt.\nDie Werkzeuge stehen unten.");
const QString kOlderDescription = QStringLiteral("Eine frühere Beschreibung.");

class RowCheckBrowserTest : public StudioPickerTest {
protected:
    // Opens a video whose German row holds `title` and `description`.
    void open_video_with_german(int number, const QString& title, const QString& description) {
        const QString video = metadata_fixture_video(number);
        set_metadata_spec(server(), video,
                          Json{{"rows", Json::array({Json{{"code", "en"}, {"original", true}},
                                                     Json{{"code", "de"}, {"title", to_utf8(title)},
                                                          {"description", to_utf8(description)}}})}});
        page_->goto_url(url(QStringLiteral("/video/%1/translations").arg(video)),
                        {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
        page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    }
};

// The cell's title counts only as a whole, and a description this run changed (or sent into a new
// row) only as the editor shows it: a row whose title begins with the sent one, that kept its title
// while Studio never received the new description, or a new row with another description, is not
// published.
TEST_F(RowCheckBrowserTest, TheRowCountsAsPublishedOnlyWithTheWholeTitleAndTheSentDescription) {
    const metadata::RowTexts blank{};
    const metadata::RowTexts unchanged{kTitle, kDescription};
    const metadata::RowTexts older{kTitle, kOlderDescription};
    struct Case {
        const char* name;
        QString row_title;
        QString row_description;
        std::optional<metadata::RowTexts> held;
        bool may_open_editor;
        bool published;
    };
    const std::vector<Case> cases{
        {"a longer title that begins with the sent one", QStringLiteral("Alter Titel über Holzboote"), kDescription, unchanged,
         false, false},
        {"the same longer title, read in the editor", QStringLiteral("Alter Titel über Holzboote"), kDescription, std::nullopt,
         true, false},
        {"the sent title over the description the row held", kTitle, kDescription, unchanged, false, true},
        // A new row's cell shows no description: Studio may have filled it with another one.
        {"a new translation that shows the sent title, no editor", kTitle, kDescription, blank, false, false},
        {"a new translation that shows the sent title over another description, in the editor", kTitle, kOlderDescription,
         blank, true, false},
        {"a new translation that shows both sent texts in the editor", kTitle, kDescription, blank, true, true},
        {"the kept title, the new description never received, no editor", kTitle, kOlderDescription, older, false, false},
        {"the kept title, the new description never received, in the editor", kTitle, kOlderDescription, older, true, false},
        {"the kept title and the new description, in the editor", kTitle, kDescription, older, true, true},
        {"nothing known of the row, both texts in the editor", kTitle, kDescription, std::nullopt, true, true},
        {"nothing known of the row and no editor", kTitle, kDescription, std::nullopt, false, false},
    };
    int number = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_video_with_german(number++, c.row_title, c.row_description);
        FastClock clock(6.0);
        const studio::StudioContext studio = reader_context(clock);
        metadata::StudioMetadataEditorSteps steps(studio, page_);
        EXPECT_EQ(steps.row_shows_texts(QStringLiteral("German"), QStringLiteral("de"), kTitle, kDescription, c.held,
                                        c.may_open_editor),
                  c.published);
        // An editor the check opened is closed again.
        EXPECT_EQ(page_->locator(QStringLiteral("ytgn-language-dialog")).count(), 0);
    }
}

}  // namespace
}  // namespace vorlenta::testing
