// ModifierFlags.cpp - GDK modifier state and modifier keys as AppKit modifier flags.
#include "appkit/ModifierFlags.h"

#include <gdk/gdk.h>

namespace appkit {

// Each GDK mask bit is tested on its own, so bits combine: a state with Shift and Mod1 set gives
// NSShiftKeyMask | NSAlternateKeyMask, and bits not listed here are dropped.
NSEventModifierFlags modifierFlagsFromState(unsigned state) {
    NSEventModifierFlags flags = 0;
    if (state & GDK_SHIFT_MASK)
        flags |= NSShiftKeyMask;
    if (state & GDK_CONTROL_MASK)
        flags |= NSControlKeyMask;
    if (state & GDK_MOD1_MASK)
        flags |= NSAlternateKeyMask;
    // Mod4, Super and Meta all fold into the one Command flag, so any one of them alone sets it.
    if (state & (GDK_MOD4_MASK | GDK_SUPER_MASK | GDK_META_MASK))
        flags |= NSCommandKeyMask;
    if (state & GDK_LOCK_MASK)
        flags |= NSAlphaShiftKeyMask;
    return flags;
}

// Left and right keys give the same flag; Caps Lock is not listed, so it gives 0 here even though
// modifierFlagsFromState maps the Lock mask.
NSEventModifierFlags modifierFlagOfKey(unsigned keyval) {
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return NSShiftKeyMask;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return NSControlKeyMask;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
        return NSAlternateKeyMask;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        return NSCommandKeyMask;
    default:
        return 0;
    }
}

} // namespace appkit
