#pragma once
// Lists and number fields inside a scrolled panel take the mouse wheel only when they have focus: a
// wheel tick over an unfocused one scrolls the panel, as the user meant, instead of changing its
// value (and whatever that choice starts).

class QWidget;

namespace vorlenta {

// Guards every combo box and spin box below `root` that lies inside a scroll area (a scrolled page,
// a table's cells): it no longer takes focus from the wheel, and ignores the wheel while unfocused,
// so the event goes on to the scroll area. A widget already guarded is left as it is.
void guard_wheel_in_scrolled_panels(QWidget* root);

}  // namespace vorlenta
