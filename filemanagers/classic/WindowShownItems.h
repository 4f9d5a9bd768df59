// WindowShownItems.h - what each window of a classic-API file manager (Caja) shows, as its
// extension hears of it: the folder when the window goes to it, the selection whenever it changes.
#pragma once

#include "ShownItems.h"

#include <gtk/gtk.h>

namespace filemanagers::classic {

// The window went to a folder (empty when it is not a local one): nothing is selected there yet.
void rememberFolder(GtkWidget* window, std::string folderPath);

// The window's selection changed; the paths in the view's order, those without a local path left out.
void rememberSelection(GtkWidget* window, std::vector<std::string> selectedPaths);

// The items of the application's most recently focused window that was heard of (under a keyboard grab
// GTK calls no window active, so focus order decides). Runs on the file manager's main thread.
std::optional<ShownItems> frontWindowItems();

} // namespace filemanagers::classic
