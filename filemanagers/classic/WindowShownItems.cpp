// WindowShownItems.cpp - the items are kept on the window itself, so they go when the window goes.
#include "WindowShownItems.h"

namespace filemanagers::classic {

namespace {

// The key under which each toplevel window carries its ShownItems as GObject data.
constexpr const char* kItemsKey = "keyvane-shown-items";

// Returns the window's ShownItems, creating an empty one on first use. g_object_set_data_full
// registers the deleter, so the object is freed when the window is finalized or the key is set
// again.
ShownItems& itemsOf(GtkWidget* window) {
    auto* items = static_cast<ShownItems*>(g_object_get_data(G_OBJECT(window), kItemsKey));
    if (!items) {
        items = new ShownItems;
        g_object_set_data_full(G_OBJECT(window), kItemsKey, items,
                               [](gpointer data) { delete static_cast<ShownItems*>(data); });
    }
    return *items;
}

// Extensions are handed some widget of the window; using its toplevel makes every call for one
// window reach the same ShownItems.
GtkWidget* toplevelOf(GtkWidget* widget) {
    return widget ? gtk_widget_get_toplevel(widget) : nullptr;
}

} // namespace

void rememberFolder(GtkWidget* window, std::string folderPath) {
    if (GtkWidget* toplevel = toplevelOf(window)) {
        ShownItems& items = itemsOf(toplevel);
        // Going to a different folder drops the old selection; the same folder reported again
        // keeps it.
        if (items.folderPath != folderPath)
            items.selectedPaths.clear();
        items.folderPath = std::move(folderPath);
    }
}

void rememberSelection(GtkWidget* window, std::vector<std::string> selectedPaths) {
    if (GtkWidget* toplevel = toplevelOf(window))
        itemsOf(toplevel).selectedPaths = std::move(selectedPaths);
}

// Returns a copy of the items of the first window in GTK's list that is mapped and has a non-empty
// folder path. Windows never heard of, unmapped windows and windows showing a non-local folder are
// skipped. It returns nullopt when none qualifies or there is no GtkApplication. GTK owns the
// list, so it is not freed here.
std::optional<ShownItems> frontWindowItems() {
    GApplication* application = g_application_get_default();
    GList* windows = application && GTK_IS_APPLICATION(application)
                         ? gtk_application_get_windows(GTK_APPLICATION(application))
                         : nullptr;
    // Most recently focused first.
    for (GList* link = windows; link; link = link->next)
        if (auto* items = static_cast<ShownItems*>(g_object_get_data(G_OBJECT(link->data), kItemsKey)))
            if (gtk_widget_get_mapped(GTK_WIDGET(link->data)) && !items->folderPath.empty())
                return *items;
    return std::nullopt;
}

} // namespace filemanagers::classic
