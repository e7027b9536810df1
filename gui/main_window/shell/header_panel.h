#pragma once
// The window frame: title and sizes, the theme, the scrolling page above the sticky footer, the
// header card with the product name, the language chooser and the version badge, the four-step bar,
// the guide card and the main splitter.

#include <QString>


namespace vorlenta {


// "Только браузер  •  v" and the version, with "  •  STAGING" for the case-folded channel "staging".
QString version_badge_text(const QString& build_channel);
// Where the header's logo lies under a runtime root.
QString product_logo_path(const QString& runtime_root);

}  // namespace vorlenta
