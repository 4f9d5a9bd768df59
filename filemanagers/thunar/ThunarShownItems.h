// ThunarShownItems.h - the selection and folder of Thunar's front window, read from its views.
#pragma once

#include "ShownItems.h"

namespace filemanagers::thunar {

// The front window is the application's most recently focused window that holds a folder view (under a
// keyboard grab GTK calls no window active, so focus order decides); of its views, the one holding the
// keyboard focus, else the first one on screen (the visible tab). Items without a local path are left
// out. Runs on Thunar's main thread.
std::optional<ShownItems> frontWindowItems();

} // namespace filemanagers::thunar
