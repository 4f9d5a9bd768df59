// ModifierFlags.h - GDK modifier state and modifier keys as AppKit modifier flags (internal).
#pragma once

#include <AppKit/NSEvent.h>

namespace appkit {

// Shift, Control, Alt (Mod1) as Option, Super/Mod4 as Command, Lock as Caps Lock.
NSEventModifierFlags modifierFlagsFromState(unsigned state);
// The flag a modifier key itself stands for (Shift_L gives Shift), 0 for other keys.
NSEventModifierFlags modifierFlagOfKey(unsigned keyval);

// The four flags that choose between a menu item and its alternates.
constexpr NSEventModifierFlags kAlternateChoosingFlags =
    NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;

} // namespace appkit
