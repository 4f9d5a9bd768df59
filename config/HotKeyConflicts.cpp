// HotKeyConflicts.cpp - the desktop's hot keys and the Services keys compared with a captured combination.
#include "HotKeyConflicts.h"

#include <Carbon/CarbonEvents.h>
#include <Carbon/Events.h>
#include <Carbon/Menus.h>
#include <Carbon/SymbolicHotKeys.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>

namespace {

// True only for a non-null value of exactly this type, so absent and mistyped fields are treated
// alike.
bool isA(CFTypeRef value, CFTypeID type) {
    return value && CFGetTypeID(value) == type;
}

// A missing or non-numeric value gives the fallback. A number is converted to SInt32 by
// CFNumberGetValue.
SInt32 integerOr(CFDictionaryRef dictionary, CFStringRef key, SInt32 fallback) {
    CFTypeRef value = CFDictionaryGetValue(dictionary, key);
    if (!isA(value, CFNumberGetTypeID()))
        return fallback;
    SInt32 integer = fallback;
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &integer);
    return integer;
}

// The Services menu's form of the modifiers; Caps Lock has none.
SInt32 servicesModifiersFor(SInt32 carbonModifiers) {
    // Example: cmdKey|shiftKey gives kMenuShiftModifier alone, while optionKey alone gives
    // kMenuNoCommandModifier|kMenuOptionModifier, because menu modifiers imply Command unless
    // kMenuNoCommandModifier is set.
    SInt32 modifiers = (carbonModifiers & cmdKey) ? kMenuNoModifiers : kMenuNoCommandModifier;
    if (carbonModifiers & shiftKey)
        modifiers |= kMenuShiftModifier;
    if (carbonModifiers & optionKey)
        modifiers |= kMenuOptionModifier;
    if (carbonModifiers & controlKey)
        modifiers |= kMenuControlModifier;
    return modifiers;
}

} // namespace

Boolean HasSystemHotKeyConflictForHotKey(CFArrayRef symbolicHotKeys, SInt32 carbonModifiers, SInt32 keyCode) {
    if (!symbolicHotKeys)
        return false;
    for (CFIndex i = 0, count = CFArrayGetCount(symbolicHotKeys); i < count; ++i) {
        CFTypeRef element = CFArrayGetValueAtIndex(symbolicHotKeys, i);
        if (!isA(element, CFDictionaryGetTypeID()))
            continue;
        auto hotKey = static_cast<CFDictionaryRef>(element);
        CFTypeRef enabled = CFDictionaryGetValue(hotKey, kHISymbolicHotKeyEnabled);
        if (isA(enabled, CFBooleanGetTypeID()) && !CFBooleanGetValue(static_cast<CFBooleanRef>(enabled)))
            continue;
        // Key code 0 is the A key: an entry without a code names no key at all.
        if (!isA(CFDictionaryGetValue(hotKey, kHISymbolicHotKeyCode), CFNumberGetTypeID()))
            continue;
        // Both values are compared whole, so the modifiers must match bit for bit: Command+A does
        // not conflict with Command+Shift+A.
        if (integerOr(hotKey, kHISymbolicHotKeyCode, 0) == keyCode &&
            integerOr(hotKey, kHISymbolicHotKeyModifiers, 0) == carbonModifiers)
            return true;
    }
    return false;
}

Boolean HasServicesHotKeyConflictForHotKey(CFArrayRef servicesKeys, SInt32 carbonModifiers,
                                           CFStringRef keyName) {
    if (!servicesKeys || !keyName)
        return false;
    // Computed once before the loop, since every entry is compared against the same menu form.
    SInt32 expected = servicesModifiersFor(carbonModifiers);
    for (CFIndex i = 0, count = CFArrayGetCount(servicesKeys); i < count; ++i) {
        CFTypeRef element = CFArrayGetValueAtIndex(servicesKeys, i);
        if (!isA(element, CFDictionaryGetTypeID()))
            continue;
        auto command = static_cast<CFDictionaryRef>(element);
        if (integerOr(command, kHIServicesMenuKeyModifiers, kMenuNoCommandModifier) != expected)
            continue;
        CFTypeRef character = CFDictionaryGetValue(command, kHIServicesMenuCharCode);
        // Example: key name "s" with cmdKey|shiftKey expects kMenuShiftModifier, and it matches an
        // entry with that modifier whose character is "S", because case is ignored.
        if (isA(character, CFStringGetTypeID()) &&
            CFStringCompare(static_cast<CFStringRef>(character), keyName, kCFCompareCaseInsensitive) ==
                kCFCompareEqualTo)
            return true;
    }
    return false;
}

Boolean IsHotKeyHeldByAnotherProgram(SInt32 carbonModifiers, SInt32 keyCode) {
    // The one way to ask the desktop is to try: a hot key it refuses as taken is held elsewhere.
    EventHotKeyRef probe = nullptr;
    // The modifiers go through unchanged, so Caps Lock bits take part in the probe. The probe is
    // unregistered at once, and only when registration succeeded.
    OSStatus status = RegisterEventHotKey(static_cast<UInt32>(keyCode), static_cast<UInt32>(carbonModifiers),
                                          EventHotKeyID{'KvPr', 0}, GetApplicationEventTarget(), 0, &probe);
    if (status == noErr && probe)
        UnregisterEventHotKey(probe);
    // Any other failure gives false: only eventHotKeyExistsErr is read as the combination being
    // held elsewhere.
    return status == eventHotKeyExistsErr;
}
