// X11Modifiers.cpp - the one table of Carbon modifier bits, and the lock-key variants of a grab.
#include "carbon/X11Modifiers.h"

#include <Carbon/Events.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace carbon::x11 {

namespace {

// Shift, Lock and Control have fixed X masks. Alt and Super have no fixed mask and are looked up
// in ModifierMasks.
enum class XModifier { shift, lock, control, alt, super };

// `bits` may hold both the left and right Carbon bits, and either one maps to the same X modifier.
struct CarbonModifier {
    uint32_t bits;
    XModifier modifier;
    const char* name;
    const char* xKeyName;
};

// In the order a menu shows them.
constexpr CarbonModifier kCarbonModifiers[] = {
    {controlKey | rightControlKey, XModifier::control, "Control", "Control"},
    {optionKey | rightOptionKey, XModifier::alt, "Option", "Alt"},
    {alphaLock, XModifier::lock, "Caps Lock", "Caps Lock"},
    {shiftKey | rightShiftKey, XModifier::shift, "Shift", "Shift"},
    {cmdKey, XModifier::super, "Command", "Super"},
};

// A zero result means the server has no modifier for this key. unmappedCarbonModifiers depends on
// that.
unsigned maskOf(XModifier modifier, const ModifierMasks& masks) {
    switch (modifier) {
    case XModifier::shift:
        return ShiftMask;
    case XModifier::lock:
        return LockMask;
    case XModifier::control:
        return ControlMask;
    case XModifier::alt:
        return masks.alt;
    case XModifier::super:
        return masks.super;
    }
    // Reached only for a value outside the enum.
    return 0;
}

} // namespace

// When the mapping cannot be read, masks are returned as ModifierMasks starts them. The first Mod
// row with a Super key and the first with an Alt key win. For Num Lock and Scroll Lock, the last
// one found wins.
ModifierMasks readModifierMasks(Display* display) {
    ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return masks;
    bool foundSuper = false;
    bool foundAlt = false;
    // Mod1..Mod5 only: Shift, Lock and Control have fixed masks.
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        // Mod1MapIndex is 3, so this gives Mod1Mask = 8 up to Mod5Mask = 128.
        unsigned mask = 1u << modifier;
        for (int k = 0; k < map->max_keypermod; ++k) {
            // The map holds eight rows of max_keypermod key codes each. Code 0 fills unused slots.
            KeyCode keyCode = map->modifiermap[modifier * map->max_keypermod + k];
            if (keyCode == 0)
                continue;
            // Only the unshifted symbol of the first group is compared.
            KeySym sym = XkbKeycodeToKeysym(display, keyCode, 0, 0);
            if ((sym == XK_Super_L || sym == XK_Super_R) && !foundSuper) {
                masks.super = mask;
                foundSuper = true;
            } else if ((sym == XK_Alt_L || sym == XK_Alt_R) && !foundAlt) {
                masks.alt = mask;
                foundAlt = true;
            } else if (sym == XK_Num_Lock) {
                masks.numLock = mask;
            } else if (sym == XK_Scroll_Lock) {
                masks.scrollLock = mask;
            }
        }
    }
    XFreeModifiermap(map);
    return masks;
}

// ORs together the X mask of each table entry whose Carbon bits are set. For example, controlKey
// plus shiftKey gives ControlMask|ShiftMask, which is 4|1 = 5. An Alt or Super with a zero mask
// adds nothing here and is reported by unmappedCarbonModifiers.
unsigned xModifiersForCarbonModifiers(uint32_t carbonModifiers, const ModifierMasks& masks) {
    unsigned xModifiers = 0;
    for (const auto& entry : kCarbonModifiers) {
        if (carbonModifiers & entry.bits)
            xModifiers |= maskOf(entry.modifier, masks);
    }
    return xModifiers;
}

// Returns the requested Carbon bits whose modifier has no X mask, so a grab can warn about them.
uint32_t unmappedCarbonModifiers(uint32_t carbonModifiers, const ModifierMasks& masks) {
    uint32_t unmapped = 0;
    for (const auto& entry : kCarbonModifiers) {
        if ((carbonModifiers & entry.bits) && maskOf(entry.modifier, masks) == 0)
            unmapped |= carbonModifiers & entry.bits;
    }
    return unmapped;
}

// Entries come in table order, for example "Option (Alt) and Command (Super)".
std::string describeUnmappedModifiers(uint32_t unmappedModifiers) {
    std::string text;
    for (const auto& entry : kCarbonModifiers) {
        if (!(unmappedModifiers & entry.bits))
            continue;
        if (!text.empty())
            text.append(" and ");
        text.append(entry.name).append(" (").append(entry.xKeyName).append(")");
    }
    return text;
}

// Every name is followed by "+", for example "Control+Shift+".
std::string describeCarbonModifiers(uint32_t carbonModifiers) {
    std::string text;
    for (const auto& entry : kCarbonModifiers) {
        if (carbonModifiers & entry.bits)
            text.append(entry.name).append("+");
    }
    return text;
}

unsigned ignoredLockMask(unsigned xModifiers, const ModifierMasks& masks) {
    return (masks.numLock | masks.scrollLock | LockMask) & ~xModifiers;
}

// A grab must match whatever lock keys are on. Each distinct nonzero lock mask not already in
// xModifiers is collected, and every subset of them is returned, giving 2^n states. For example,
// with numLock 16, scrollLock 0 and xModifiers 4, the locks are {16, 2} and the result is 4, 20,
// 6, 22.
std::vector<unsigned> lockVariants(unsigned xModifiers, const ModifierMasks& masks) {
    std::vector<unsigned> locks;
    for (unsigned lock : {masks.numLock, masks.scrollLock, static_cast<unsigned>(LockMask)}) {
        bool distinct = lock != 0 && !(lock & xModifiers);
        for (unsigned seen : locks)
            distinct = distinct && seen != lock;
        if (distinct)
            locks.push_back(lock);
    }
    std::vector<unsigned> variants;
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        unsigned state = xModifiers;
        for (size_t i = 0; i < locks.size(); ++i) {
            if (subset & (1u << i))
                state |= locks[i];
        }
        variants.push_back(state);
    }
    return variants;
}

} // namespace carbon::x11
