// NautilusShownItems.cpp - Nautilus 43's windows and views found through their GObject properties: a
// window's "active-slot" is the tab shown; inside it, the view has "selection" (a new list of the
// selected files, each with a reference of its own, in the view's order), "location" and "window-slot".
// The slot has a "selection" property too, but it reads as nothing.
#include "NautilusShownItems.h"

#include "GObjectReading.h"

#include <gtk/gtk.h>
// Declared without C linkage of their own.
extern "C" {
#include <nautilus-extension.h>
}

#include <memory>

namespace filemanagers::nautilus {

namespace {

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ObjectRef = std::unique_ptr<GObject, UnrefObject>;

struct FreeFileList {
    void operator()(GList* files) const { g_list_free_full(files, g_object_unref); }
};
using FileList = std::unique_ptr<GList, FreeFileList>;

bool isView(GtkWidget* widget) {
    return hasProperties(widget, {"selection", "location", "window-slot"});
}

GtkWidget* viewIn(GtkWidget* widget) {
    if (isView(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* view = viewIn(child))
            return view;
    return nullptr;
}

// The view of the window's active slot when it is on screen; the slot keeps it alive.
GtkWidget* activeView(GtkWindow* window) {
    if (!hasProperties(window, {"active-slot"}))
        return nullptr; // a dialog of Nautilus's, not one of its windows
    PropertyValue slot(G_OBJECT(window), "active-slot");
    auto* slotWidget = static_cast<GtkWidget*>(slot.pointer());
    GtkWidget* view = slotWidget && GTK_IS_WIDGET(slotWidget) ? viewIn(slotWidget) : nullptr;
    return view && gtk_widget_get_mapped(view) ? view : nullptr;
}

ShownItems itemsOf(GtkWidget* view) {
    ShownItems items;
    FileList selected;
    {
        PropertyValue selection(G_OBJECT(view), "selection");
        selected.reset(static_cast<GList*>(selection.pointer())); // a pointer property: ours to release
    }
    for (GList* link = selected.get(); link; link = link->next)
        if (NAUTILUS_IS_FILE_INFO(link->data))
            if (std::string path =
                    takeLocalPath(nautilus_file_info_get_location(NAUTILUS_FILE_INFO(link->data)));
                !path.empty())
                items.selectedPaths.push_back(std::move(path));
    PropertyValue location(G_OBJECT(view), "location");
    auto* folder = static_cast<GFile*>(location.pointer());
    items.folderPath = folder && G_IS_FILE(folder) ? localPathOf(folder) : "";
    return items;
}

} // namespace

std::optional<ShownItems> frontWindowItems() {
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return std::nullopt;
    // Most recently focused first.
    for (GList* link = gtk_application_get_windows(GTK_APPLICATION(application)); link; link = link->next)
        if (GtkWidget* view = activeView(GTK_WINDOW(link->data)))
            return itemsOf(view);
    return std::nullopt;
}

} // namespace filemanagers::nautilus
