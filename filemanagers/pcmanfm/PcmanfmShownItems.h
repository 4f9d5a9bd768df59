// PcmanfmShownItems.h - the selection and folder of PCManFM's front window, read from its folder views.
#pragma once

#include "ShownItems.h"

namespace filemanagers::pcmanfm {

// The front window is the one the window manager calls active (its _NET_ACTIVE_WINDOW, which stays put
// while the agent grabs the keyboard, when GTK calls no window active), else the first window of
// PCManFM's on screen that shows a folder. In it, the folder view on screen (the current tab's; of two
// panes, the one holding the keyboard focus): its selection in the view's order and its folder. Items
// without a local path are left out. Runs on PCManFM's main thread.
std::optional<ShownItems> frontWindowItems();

} // namespace filemanagers::pcmanfm
