// PcmanfmShownItems.cpp - PCManFM's windows and the folder views in them (libfm-gtk's FmFolderView: a
// tab of a window holds one, or two in the dual-pane mode; only the current tab's are on screen).
#include "PcmanfmShownItems.h"

#include "FocusedFolderView.h"
#include "GObjectReading.h"

#include <gtk/gtk.h>
#include <libfm/fm-gtk.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace filemanagers::pcmanfm {

namespace {

struct UnrefFileInfoList {
    void operator()(FmFileInfoList* list) const { fm_file_info_list_unref(list); }
};
using FileInfoList = std::unique_ptr<FmFileInfoList, UnrefFileInfoList>;

struct FreeWidgetList {
    void operator()(GList* list) const { g_list_free(list); }
};
using WidgetList = std::unique_ptr<GList, FreeWidgetList>;

bool isFolderView(GtkWidget* widget) {
    return FM_IS_FOLDER_VIEW(widget);
}

std::string localPath(FmPath* path) {
    return path ? takeLocalPath(fm_path_to_gfile(path)) : "";
}

// The selected files in the order the view shows them: libfm gives them in the folder's own order
// whatever the view's sorting, and the view shows its model's rows in order. A file the model no longer
// holds keeps its place after the others.
std::vector<FmFileInfo*> inViewOrder(FmFolderView* view, FmFileInfoList* selected) {
    std::vector<FmFileInfo*> given;
    for (GList* link = fm_file_info_list_peek_head_link(selected); link; link = link->next)
        given.push_back(static_cast<FmFileInfo*>(link->data));
    auto* model = GTK_TREE_MODEL(fm_folder_view_get_model(view));
    if (given.size() < 2 || !model)
        return given;
    std::unordered_set<FmFileInfo*> left(given.begin(), given.end());
    std::vector<FmFileInfo*> ordered;
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model, &row); more && !left.empty();
         more = gtk_tree_model_iter_next(model, &row)) {
        FmFileInfo* shown = nullptr; // a pointer column: no reference taken
        gtk_tree_model_get(model, &row, FM_FOLDER_MODEL_COL_INFO, &shown, -1);
        if (left.erase(shown))
            ordered.push_back(shown);
    }
    for (FmFileInfo* info : given)
        if (left.count(info))
            ordered.push_back(info);
    return ordered;
}

ShownItems itemsOf(FmFolderView* view) {
    ShownItems items;
    FileInfoList selected(fm_folder_view_dup_selected_files(view)); // null when nothing is selected
    if (selected)
        for (FmFileInfo* info : inViewOrder(view, selected.get()))
            if (std::string path = localPath(fm_file_info_get_path(info)); !path.empty())
                items.selectedPaths.push_back(std::move(path));
    items.folderPath = localPath(fm_folder_view_get_cwd(view));
    return items;
}

// The toplevel the window manager calls active, when it is one of PCManFM's.
GtkWindow* activeWindow(GList* windows) {
    GdkWindow* active = gdk_screen_get_active_window(gdk_screen_get_default());
    if (!active)
        return nullptr;
    GtkWindow* found = nullptr;
    for (GList* link = windows; link && !found; link = link->next)
        if (gtk_widget_get_window(GTK_WIDGET(link->data)) == active)
            found = GTK_WINDOW(link->data);
    g_object_unref(active);
    return found;
}

} // namespace

std::optional<ShownItems> frontWindowItems() {
    WidgetList windows(gtk_window_list_toplevels());
    if (GtkWindow* window = activeWindow(windows.get()))
        if (GtkWidget* view = focusedFolderView(window, isFolderView))
            return itemsOf(FM_FOLDER_VIEW(view));
    for (GList* link = windows.get(); link; link = link->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(link->data)))
            if (GtkWidget* view = focusedFolderView(GTK_WINDOW(link->data), isFolderView))
                return itemsOf(FM_FOLDER_VIEW(view));
    return std::nullopt;
}

} // namespace filemanagers::pcmanfm
