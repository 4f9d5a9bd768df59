// NemoShownItems.cpp - Nemo's views found by their GTypes, which Nemo registers by name: the icon and
// compact views draw on a NemoIconContainer, whose accessible implements AtkSelection with one child per
// item named by its label, in the view's order, and whose "get-container-uri" signal names its folder;
// the list view is a GtkTreeView inside a NemoView, whose model holds each row's file (a NemoFileInfo)
// in a column of its own. Each view names its own folder, so a tab or pane that the window did not
// last go to answers with its own.
#include "NemoShownItems.h"

#include "FocusedFolderView.h"
#include "GObjectReading.h"
#include "ShownNames.h"

extern "C" {
#include <libnemo-extension/nemo-file-info.h>
}

#include <memory>

namespace filemanagers::nemo {

namespace {

constexpr const char* kFolderKey = "keyvane-folder";

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectRef = std::unique_ptr<T, UnrefObject>;

struct FreePathList {
    void operator()(GList* paths) const { g_list_free_full(paths, GDestroyNotify(gtk_tree_path_free)); }
};
using PathList = std::unique_ptr<GList, FreePathList>;

bool isA(GtkWidget* widget, const char* typeName) {
    GType type = g_type_from_name(typeName);
    return type && g_type_is_a(G_OBJECT_TYPE(widget), type);
}

bool isIconContainer(GtkWidget* widget) {
    return isA(widget, "NemoIconContainer");
}

bool isListView(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    return GTK_IS_TREE_VIEW(widget) && parent && isA(parent, "NemoView");
}

bool isFolderView(GtkWidget* widget) {
    return isIconContainer(widget) || isListView(widget);
}

// The names of the selected items, as the container's accessible gives them; nullopt when it has no
// selection to give (GTK built no accessible for it).
std::optional<std::vector<std::string>> selectedNames(GtkWidget* container) {
    AtkObject* accessible = gtk_widget_get_accessible(container); // the widget's own: no reference
    if (!accessible || !ATK_IS_SELECTION(accessible))
        return std::nullopt;
    AtkSelection* selection = ATK_SELECTION(accessible);
    std::vector<std::string> names;
    for (int index = 0, count = atk_selection_get_selection_count(selection); index < count; ++index) {
        ObjectRef<AtkObject> item(atk_selection_ref_selection(selection, index));
        const char* name = item ? atk_object_get_name(item.get()) : nullptr;
        if (!name || !*name)
            return std::nullopt;
        names.emplace_back(name);
    }
    return names;
}

// The first column of the model that holds a file.
std::optional<int> fileColumn(GtkTreeModel* model) {
    for (int column = 0, count = gtk_tree_model_get_n_columns(model); column < count; ++column)
        if (g_type_is_a(gtk_tree_model_get_column_type(model, column), NEMO_TYPE_FILE_INFO))
            return column;
    return std::nullopt;
}

std::optional<std::vector<std::string>> selectedRowFiles(GtkTreeView* view) {
    GtkTreeModel* model = nullptr;
    PathList rows(gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(view), &model));
    std::vector<std::string> paths;
    if (!rows)
        return paths;
    std::optional<int> column = model ? fileColumn(model) : std::nullopt;
    if (!column)
        return std::nullopt;
    for (GList* link = rows.get(); link; link = link->next) {
        GtkTreeIter row;
        if (!gtk_tree_model_get_iter(model, &row, static_cast<GtkTreePath*>(link->data)))
            return std::nullopt;
        gpointer file = nullptr; // an object column: a reference of our own
        gtk_tree_model_get(model, &row, *column, &file, -1);
        ObjectRef<GObject> held(static_cast<GObject*>(file));
        if (!held)
            continue; // a placeholder row ("Loading…", "Empty") stands for no file
        if (std::string path = takeLocalPath(nemo_file_info_get_location(NEMO_FILE_INFO(file)));
            !path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

std::optional<ShownItems> itemsOf(GtkWidget* view, const std::string& folder) {
    ShownItems items{{}, folder};
    if (GTK_IS_TREE_VIEW(view)) {
        std::optional<std::vector<std::string>> files = selectedRowFiles(GTK_TREE_VIEW(view));
        if (!files)
            return std::nullopt;
        items.selectedPaths = std::move(*files);
        return items;
    }
    std::optional<std::vector<std::string>> names = selectedNames(view);
    std::optional<std::vector<std::string>> files = names ? filesByDisplayName(folder, *names) : std::nullopt;
    if (!files)
        return std::nullopt;
    items.selectedPaths = std::move(*files);
    return items;
}

// The folder an icon container shows, as it names it for drops onto its background; nullopt when it
// names none (a container of another make).
std::optional<std::string> containerFolder(GtkWidget* container) {
    if (!g_signal_lookup("get-container-uri", G_OBJECT_TYPE(container)))
        return std::nullopt;
    g_autofree char* uri = nullptr; // a copy of the view's own
    g_signal_emit_by_name(container, "get-container-uri", &uri);
    if (!uri)
        return std::nullopt;
    return takeLocalPath(g_file_new_for_uri(uri));
}

// The folder a list view shows: the parent of the files of its top level; nullopt when it shows none,
// or files of more than one folder (search results).
std::optional<std::string> listFolder(GtkTreeView* view) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    std::optional<int> column = model ? fileColumn(model) : std::nullopt;
    if (!column)
        return std::nullopt;
    std::optional<std::string> folder;
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model, &row); more;
         more = gtk_tree_model_iter_next(model, &row)) {
        gpointer file = nullptr; // an object column: a reference of our own
        gtk_tree_model_get(model, &row, *column, &file, -1);
        ObjectRef<GObject> held(static_cast<GObject*>(file));
        if (!held)
            continue;
        std::string parent = takeLocalPath(nemo_file_info_get_parent_location(NEMO_FILE_INFO(file)));
        if (folder && *folder != parent)
            return std::nullopt;
        folder = std::move(parent);
    }
    return folder;
}

void countSlots(GtkWidget* widget, gpointer count) {
    if (isA(widget, "NemoWindowSlot"))
        ++*static_cast<int*>(count);
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), countSlots, count);
}

// The folder the view shows. A list view without files (an empty folder) or with search results names
// none: then the folder the window last went to, which is the one shown only while the window has a
// single tab and pane (a search's location is no local folder: no folder).
std::optional<std::string> folderShown(GtkWidget* window, GtkWidget* view) {
    std::optional<std::string> folder =
        GTK_IS_TREE_VIEW(view) ? listFolder(GTK_TREE_VIEW(view)) : containerFolder(view);
    if (folder)
        return folder;
    int slots = 0;
    countSlots(window, &slots);
    auto* heard = static_cast<const std::string*>(g_object_get_data(G_OBJECT(window), kFolderKey));
    if (slots != 1 || !heard)
        return std::nullopt;
    return *heard;
}

std::optional<ShownItems> itemsOfWindow(GtkWidget* window) {
    GtkWidget* view =
        gtk_widget_get_mapped(window) ? focusedFolderView(GTK_WINDOW(window), isFolderView) : nullptr;
    std::optional<std::string> folder = view ? folderShown(window, view) : std::nullopt;
    if (!folder)
        return std::nullopt;
    return itemsOf(view, *folder);
}

// The toplevel the window manager calls active, when it is one of the windows.
GtkWidget* activeWindow(GList* windows) {
    GdkScreen* screen = gdk_screen_get_default();
    // Deprecated for want of a Wayland equivalent; Nemo's windows are X11 ones.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    ObjectRef<GdkWindow> active(screen ? gdk_screen_get_active_window(screen) : nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!active)
        return nullptr;
    for (GList* link = windows; link; link = link->next)
        if (gtk_widget_get_window(GTK_WIDGET(link->data)) == active.get())
            return GTK_WIDGET(link->data);
    return nullptr;
}

} // namespace

void rememberFolder(GtkWidget* window, std::string folderPath) {
    if (GtkWidget* toplevel = window ? gtk_widget_get_toplevel(window) : nullptr)
        g_object_set_data_full(G_OBJECT(toplevel), kFolderKey, new std::string(std::move(folderPath)),
                               [](gpointer data) { delete static_cast<std::string*>(data); });
}

std::optional<ShownItems> frontWindowItems() {
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return std::nullopt;
    // Most recently focused first; the list stays the application's.
    GList* windows = gtk_application_get_windows(GTK_APPLICATION(application));
    if (GtkWidget* active = activeWindow(windows);
        active && focusedFolderView(GTK_WINDOW(active), isFolderView))
        return itemsOfWindow(active);
    for (GList* link = windows; link; link = link->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(link->data)) &&
            focusedFolderView(GTK_WINDOW(link->data), isFolderView))
            return itemsOfWindow(GTK_WIDGET(link->data));
    return std::nullopt;
}

} // namespace filemanagers::nemo
