// Event.cpp - the pointer position and the modifier keys held, read from GDK.
#include <AppKit/NSEvent.h>

#include "appkit/ModifierFlags.h"
#include "appkit/Toolkit.h"

#include <gtk/gtk.h>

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
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    return appkit::modifierFlagsFromState(gdk_keymap_get_modifier_state(keymap));
}
