#pragma once
// The widgets of the main window that other code reaches, by the names the build gives them. Each is
// null until the build makes it, so "does the window have it yet" is a null test; each also carries
// its name in the dynamic property ATTRIBUTE_PROPERTY (window_services.h), where tests find it.

#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

class CollapsibleSection;

struct MainWindowWidgets {
    // ----- Translation tab: activity and language table -----
    QScrollArea* translation_controls_scroll = nullptr;
};

}  // namespace vorlenta
