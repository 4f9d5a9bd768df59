// Event.cpp - the pointer position and the modifier keys held, read from GDK.
#include <AppKit/NSEvent.h>

#include "appkit/ModifierFlags.h"
#include "appkit/Toolkit.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/XKBlib.h>

NSPoint NSEvent::mouseLocation() {
    if (!appkit::toolkitReady())
        return NSZeroPoint;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return NSZeroPoint;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return appkit::desktopPointToScreen(x, y);
}

NSEventModifierFlags NSEvent::currentModifierFlags() {
    if (!appkit::toolkitReady())
        return 0;
    GdkDisplay* display = gdk_display_get_default();
    // On X11 GDK is not told of modifier changes (see toolkitReady): the server says what is held now.
    XkbStateRec state{};
    if (GDK_IS_X11_DISPLAY(display) &&
        XkbGetState(GDK_DISPLAY_XDISPLAY(display), XkbUseCoreKbd, &state) == Success)
        return appkit::modifierFlagsFromState(state.mods);
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    return appkit::modifierFlagsFromState(gdk_keymap_get_modifier_state(keymap));
}
