// MenuOverlay.h - the invisible surface a menu shown at a screen location pops up from on a Wayland
// display (internal).
//
// A Wayland client may neither place a window on the screen nor ask where the pointer is, and a menu
// without a parent window is mapped as an ordinary window, which the compositor tiles or floats and
// which gets no keys. On a compositor with layer shell the menu gets a parent instead: a transparent
// layer surface on the overlay layer over the whole focused output, taking the keyboard while it is
// there. The pointer entering it tells where the pointer is; the menu is a popup of it at that place,
// or centred when no pointer enters.
#pragma once

#include <gdk/gdk.h>

#include <optional>

typedef struct _GtkWidget GtkWidget;

namespace appkit {

class MenuOverlay {
  public:
    // Whether menus at a screen location need an overlay: the display is Wayland and its compositor
    // offers layer shell.
    static bool wanted();

    // Creates the overlay and asks the compositor to show it; it goes with the object.
    MenuOverlay();
    ~MenuOverlay();
    MenuOverlay(const MenuOverlay&) = delete;
    MenuOverlay& operator=(const MenuOverlay&) = delete;

    // The compositor showed the overlay and gave it the output's size.
    bool ready() const;
    // Whether, once ready, waiting longer may still tell where the pointer is: the seat has a pointer
    // and it has not entered yet.
    bool awaitingPointer() const;
    GdkWindow* window() const;
    // Where the menu goes, in the overlay's coordinates: a point at the pointer when it entered, else
    // the centre of the output. centred tells which.
    GdkRectangle anchor(bool* centred) const;

  private:
    static gboolean drawn(GtkWidget* widget, cairo_t* cairo, gpointer data);
    static gboolean mapped(GtkWidget* widget, GdkEvent* event, gpointer data);
    static gboolean entered(GtkWidget* widget, GdkEventCrossing* event, gpointer data);
    static gboolean moved(GtkWidget* widget, GdkEventMotion* event, gpointer data);

    GtkWidget* m_window = nullptr;
    bool m_mapped = false;
    std::optional<GdkPoint> m_pointer;
};

} // namespace appkit
