// NSEvent.h - the keyboard modifier masks, and the pointer location and modifier state of the moment.
#pragma once

#include <AppKit/NSGeometry.h>

typedef NSUInteger NSEventModifierFlags;

enum : NSEventModifierFlags {
    NSAlphaShiftKeyMask = 1UL << 16,
    NSShiftKeyMask = 1UL << 17,
    NSControlKeyMask = 1UL << 18,
    NSAlternateKeyMask = 1UL << 19,
    NSCommandKeyMask = 1UL << 20,
    NSNumericPadKeyMask = 1UL << 21,
    NSHelpKeyMask = 1UL << 22,
    NSFunctionKeyMask = 1UL << 23,
    NSDeviceIndependentModifierFlagsMask = 0xffff0000UL,

    NSEventModifierFlagCapsLock = NSAlphaShiftKeyMask,
    NSEventModifierFlagShift = NSShiftKeyMask,
    NSEventModifierFlagControl = NSControlKeyMask,
    NSEventModifierFlagOption = NSAlternateKeyMask,
    NSEventModifierFlagCommand = NSCommandKeyMask,
};

class NSEvent {
public:
    // The pointer's position in screen coordinates (origin at the lower left of the main screen);
    // (0, 0) when there is no display.
    static NSPoint mouseLocation();
    // The modifier keys held now: Shift, Control, Alt as Option, Super as Command, Caps Lock.
    static NSEventModifierFlags modifierFlags();
};
