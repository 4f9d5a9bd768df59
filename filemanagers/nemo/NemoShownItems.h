// NemoShownItems.h - the selection and folder of Nemo's front window. Nemo tells its extensions a
// window's folder on each change of location, but its selection only for a context menu: the selection
// is read from the view on screen instead, through the accessible GTK builds for it inside Nemo.
#pragma once

#include "ShownItems.h"

#include <gtk/gtk.h>

namespace filemanagers::nemo {

// The window went to a folder (empty when it is not a local one): the folder of a list view that shows
// no files, while the window has one tab and pane.
void rememberFolder(GtkWidget* window, std::string folderPath);

// The front window is the one the window manager calls active (its _NET_ACTIVE_WINDOW, which stays put
// while the agent grabs the keyboard), else Nemo's most recently focused window on screen with a folder
// view. In it, the folder view on screen holding the keyboard focus (else the first), and its folder:
//   - the icon and compact views: the names of the selected items as its accessible gives them, in the
//     view's order, each mapped back to the one file of the folder shown under that name;
//   - the list view: the files of its selected rows, in the rows' order.
// Nothing (nullopt) when a shown name is not exactly one file's, the view's selection cannot be read,
// or its folder is unknown: never the folder alone while files are selected. Runs on Nemo's main thread.
std::optional<ShownItems> frontWindowItems();

} // namespace filemanagers::nemo
