// ThunarShownItems.cpp - Thunar's views found through their GObject properties: every folder view has
// "selected-files" (a list of file infos), "current-directory" (a file info) and "statusbar-text".
#include "ThunarShownItems.h"

#include "FocusedFolderView.h"
#include "GObjectReading.h"

#include <gtk/gtk.h>
extern "C" {
#include <thunarx/thunarx.h>
}

namespace filemanagers::thunar {

namespace {

// The side pane has the first two as well; only a folder view has a status-bar text.
bool isFolderView(GtkWidget* widget) {
    return hasProperties(widget, {"selected-files", "current-directory", "statusbar-text"});
}

std::string localPath(gpointer object) {
    if (!object || !THUNARX_IS_FILE_INFO(object))
        return {};
    return takeLocalPath(thunarx_file_info_get_location(THUNARX_FILE_INFO(object)));
}

ShownItems itemsOf(GtkWidget* view) {
    ShownItems items;
    PropertyValue selected(G_OBJECT(view), "selected-files");
    for (GList* link = static_cast<GList*>(selected.pointer()); link; link = link->next) {
        std::string path = localPath(link->data);
        if (!path.empty())
            items.selectedPaths.push_back(path);
    }
    PropertyValue folder(G_OBJECT(view), "current-directory");
    items.folderPath = localPath(folder.pointer());
    return items;
}

} // namespace

std::optional<ShownItems> frontWindowItems() {
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return std::nullopt;
    // Most recently focused first.
    for (GList* link = gtk_application_get_windows(GTK_APPLICATION(application)); link; link = link->next)
        if (GtkWidget* view = focusedFolderView(GTK_WINDOW(link->data), isFolderView))
            return itemsOf(view);
    return std::nullopt;
}

} // namespace filemanagers::thunar
