// MenuOverlay.cpp - a transparent overlay layer surface over the focused output, parent of a menu.
#include "appkit/MenuOverlay.h"

#include <gtk-layer-shell.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace appkit {

namespace {

bool seatHasPointer(GtkWidget* widget) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    return seat && (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_POINTER);
}

} // namespace

bool MenuOverlay::wanted() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_WAYLAND_DISPLAY(display) && gtk_layer_is_supported();
#else
    return false;
#endif
}

MenuOverlay::MenuOverlay() {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    // No output named: the compositor puts it on the one with the focus.
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, "macplatform-menu");
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    for (GtkLayerShellEdge edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                                   GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM})
        gtk_layer_set_anchor(window, edge, TRUE);
    // Over panels too, and moving nothing aside.
    gtk_layer_set_exclusive_zone(window, -1);
    // The keyboard comes here while the menu is open, and goes back to the window that had it when the
    // overlay goes.
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);

    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(m_window));
    if (visual)
        gtk_widget_set_visual(m_window, visual);
    gtk_widget_set_app_paintable(m_window, TRUE);
    gtk_widget_add_events(m_window, GDK_ENTER_NOTIFY_MASK | GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_window, "draw", G_CALLBACK(drawn), this);
    g_signal_connect(m_window, "map-event", G_CALLBACK(mapped), this);
    g_signal_connect(m_window, "enter-notify-event", G_CALLBACK(entered), this);
    g_signal_connect(m_window, "motion-notify-event", G_CALLBACK(moved), this);
    gtk_widget_show(m_window);
}

MenuOverlay::~MenuOverlay() {
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(m_window);
    // The compositor hears of the surface's end now, not at the next time the loop waits.
    gdk_display_flush(gdk_display_get_default());
}

bool MenuOverlay::ready() const {
    return m_mapped && gtk_widget_get_allocated_width(m_window) > 1 &&
           gtk_widget_get_allocated_height(m_window) > 1;
}

bool MenuOverlay::awaitingPointer() const {
    return !m_pointer && seatHasPointer(m_window);
}

GdkWindow* MenuOverlay::window() const {
    return gtk_widget_get_window(m_window);
}

GdkRectangle MenuOverlay::anchor(bool* centred) const {
    if (centred)
        *centred = !m_pointer;
    if (m_pointer)
        return GdkRectangle{m_pointer->x, m_pointer->y, 1, 1};
    return GdkRectangle{gtk_widget_get_allocated_width(m_window) / 2,
                        gtk_widget_get_allocated_height(m_window) / 2, 1, 1};
}

gboolean MenuOverlay::drawn(GtkWidget*, cairo_t* cairo, gpointer) {
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
    cairo_paint(cairo);
    return TRUE;
}

gboolean MenuOverlay::mapped(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<MenuOverlay*>(data)->m_mapped = true;
    return FALSE;
}

gboolean MenuOverlay::entered(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<MenuOverlay*>(data);
    if (!self->m_pointer)
        self->m_pointer = GdkPoint{int(event->x), int(event->y)};
    return FALSE;
}

gboolean MenuOverlay::moved(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<MenuOverlay*>(data);
    if (!self->m_pointer)
        self->m_pointer = GdkPoint{int(event->x), int(event->y)};
    return FALSE;
}

} // namespace appkit
