// X11Modifiers.h - Carbon modifier bits to X masks; lock masks read from the server (internal).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace carbon::x11 {

// Where the server's modifier mapping puts the keys whose mask is not fixed by the protocol; 0 for a
// key that is on no modifier.
struct ModifierMasks {
    unsigned super = 0;
    unsigned alt = 0;
    unsigned numLock = 0;
    unsigned scrollLock = 0;
};

// Reads the masks from the modifier mapping.
ModifierMasks readModifierMasks(Display* display);

// The X modifiers for Carbon modifier bits (cmdKey, shiftKey, alphaLock, optionKey, controlKey and the
// right-hand variants); other bits are ignored.
unsigned xModifiersForCarbonModifiers(uint32_t carbonModifiers, const ModifierMasks& masks);

// "Control+Option+Shift+Command+" style prefix naming the Carbon modifier bits that count.
std::string describeCarbonModifiers(uint32_t carbonModifiers);

// The Carbon modifier bits among carbonModifiers whose key is on no X modifier (Command without Super
// in the modifier mapping, Option without Alt): a grab without them would take the bare key.
uint32_t unmappedCarbonModifiers(uint32_t carbonModifiers, const ModifierMasks& masks);

// What the missing modifiers are, for a diagnostic: "Command (Super)", "Option (Alt)", joined by " and ".
std::string describeUnmappedModifiers(uint32_t unmappedModifiers);

// Every X modifier state under which a combination must be grabbed to fire whatever the lock keys:
// xModifiers with each subset of the lock masks (Num Lock, Scroll Lock, and Caps Lock unless it is
// part of the combination) that are not already part of it. The first entry is xModifiers itself.
std::vector<unsigned> lockVariants(unsigned xModifiers, const ModifierMasks& masks);

// The lock masks that lockVariants adds to xModifiers (so a key event's state can be compared).
unsigned ignoredLockMask(unsigned xModifiers, const ModifierMasks& masks);

} // namespace carbon::x11
