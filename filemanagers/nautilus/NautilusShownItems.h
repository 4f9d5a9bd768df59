// NautilusShownItems.h - the selection and folder of Nautilus's front window, read from its views.
#pragma once

#include "ShownItems.h"

namespace filemanagers::nautilus {

// The front window is the application's most recently focused window that has an active slot (a tab)
// holding a view on screen (under a keyboard grab GTK calls no window active, so focus order decides);
// the view's selection in its order and its location. Items without a local path are left out. Runs
// on Nautilus's main thread.
std::optional<ShownItems> frontWindowItems();

} // namespace filemanagers::nautilus
