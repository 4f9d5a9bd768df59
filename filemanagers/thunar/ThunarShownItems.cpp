// ThunarShownItems.cpp - Thunar's views found through their GObject properties: every folder view has
// "selected-files" (a list of file infos), "current-directory" (a file info) and "statusbar-text".
#include "ThunarShownItems.h"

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

void collectViews(GtkWidget* widget, std::vector<GtkWidget*>& views) {
    if (isFolderView(widget) && gtk_widget_get_mapped(widget)) {
        views.push_back(widget);
        return;
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer found) {
                collectViews(child, *static_cast<std::vector<GtkWidget*>*>(found));
            },
            &views);
}

GtkWidget* frontView(GtkWindow* window) {
    std::vector<GtkWidget*> views;
    collectViews(GTK_WIDGET(window), views);
    if (views.empty())
        return nullptr;
    GtkWidget* focus = gtk_window_get_focus(window);
    for (GtkWidget* view : views)
        if (focus && (focus == view || gtk_widget_is_ancestor(focus, view)))
            return view;
    return views.front();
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
        if (GtkWidget* view = frontView(GTK_WINDOW(link->data)))
            return itemsOf(view);
    return std::nullopt;
}

} // namespace filemanagers::thunar
