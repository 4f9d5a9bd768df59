// LayerShell.cpp - gtk-layer-shell for borderless windows above the normal level.
#include "appkit/LayerShell.h"

#include <gtk-layer-shell.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace appkit {

bool makeLayerSurface(GtkWidget* window) {
#ifdef GDK_WINDOWING_WAYLAND
    // Layer shell must be set up before the window is realized, so a realized window is refused
    // and left as it is.
    if (!window || gtk_widget_get_realized(window) ||
        !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window)) || !gtk_layer_is_supported())
        return false;
    // A window that is already a layer surface is reported as one without being set up again.
    if (gtk_layer_is_layer_window(GTK_WINDOW(window)))
        return true;
    gtk_layer_init_for_window(GTK_WINDOW(window));
    gtk_layer_set_namespace(GTK_WINDOW(window), "macplatform");
    gtk_layer_set_layer(GTK_WINDOW(window), GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_keyboard_interactivity(GTK_WINDOW(window), FALSE);
    gtk_layer_set_exclusive_zone(GTK_WINDOW(window), 0);
    // Anchored to the top and left edges only, so the left and top margins set in
    // placeLayerSurface give its position.
    gtk_layer_set_anchor(GTK_WINDOW(window), GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(GTK_WINDOW(window), GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    return true;
#else
    (void)window;
    return false;
#endif
}

bool isLayerSurface(GtkWidget* window) {
    return window && gtk_layer_is_layer_window(GTK_WINDOW(window));
}

void placeLayerSurface(GtkWidget* window, const TopLeftRect& place) {
    GdkDisplay* display = gtk_widget_get_display(window);
    // Example: a 400×300 rectangle at (2000, 100) has its centre at (2200, 250). On a monitor
    // whose area starts at (1920, 0) it gets left margin 80 and top margin 100. With no monitor
    // found, the area stays zero and the margins equal the desktop coordinates.
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_point(display, place.x + place.width / 2, place.y + place.height / 2);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor)
        gdk_monitor_get_geometry(monitor, &area);
    gtk_layer_set_monitor(GTK_WINDOW(window), monitor);
    gtk_layer_set_margin(GTK_WINDOW(window), GTK_LAYER_SHELL_EDGE_LEFT, place.x - area.x);
    gtk_layer_set_margin(GTK_WINDOW(window), GTK_LAYER_SHELL_EDGE_TOP, place.y - area.y);
}

} // namespace appkit
