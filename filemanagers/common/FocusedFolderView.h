// FocusedFolderView.h - the folder view a GTK 2 or GTK 3 file manager's window shows: found by walking
// the window's widgets, as neither Thunar nor PCManFM names it to its extensions. Header only, so each
// extension compiles it against its own GTK.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace filemanagers {

using FolderViewTest = bool (*)(GtkWidget*);

namespace detail {

struct FolderViewWalk {
    FolderViewTest isFolderView;
    std::vector<GtkWidget*> found;
};

inline void collectFolderViews(GtkWidget* widget, gpointer data) {
    auto* walk = static_cast<FolderViewWalk*>(data);
    if (walk->isFolderView(widget) && gtk_widget_get_mapped(widget)) {
        walk->found.push_back(widget);
        return;
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collectFolderViews, data);
}

} // namespace detail

// Of the folder views on screen in the window, the one holding the keyboard focus (the current tab, the
// focused pane), else the first; null when the window shows none.
inline GtkWidget* focusedFolderView(GtkWindow* window, FolderViewTest isFolderView) {
    detail::FolderViewWalk walk{isFolderView, {}};
    detail::collectFolderViews(GTK_WIDGET(window), &walk);
    if (walk.found.empty())
        return nullptr;
    GtkWidget* focus = gtk_window_get_focus(window);
    for (GtkWidget* view : walk.found)
        if (focus && (focus == view || gtk_widget_is_ancestor(focus, view)))
            return view;
    return walk.found.front();
}

} // namespace filemanagers
