#pragma once
// The reader rig (studio_reader_rig.h) on the fixture site's picker-and-editor pages: opening one
// with its query, what the page saw done to it, and a clock whose long waits pass quickly.

#include "tests/support/studio_fixture_picker.h"
#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {

class StudioPickerTest : public StudioReaderTest {
protected:
    void open_picker_page(int number, const QString& query) {
        page_->goto_url(url(picker_fixture_path(number)) + u'?' + query,
                        {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
        page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    }
    // The page's record of clicks and keys ("option:fr:true", "publish:fr:false", "escape", ...).
    QStringList actions() {
        QStringList list;
        for (const Json& item : page_->evaluate(QStringLiteral("() => window.fixtureActions")))
            list.append(from_utf8(item.get<std::string>()));
        return list;
    }
};

}  // namespace vorlenta::testing
