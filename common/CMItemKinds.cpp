// CMItemKinds.cpp - separators, items and alternates from a command record's attributes and title.
#include "CMItemKinds.h"

#include <Carbon/Menus.h>

CMItemKind CMItemKindOf(UInt32 attributes, CFStringRef title) {
    // The separator attribute wins even when the title is null.
    if (attributes & kMenuItemAttrSeparator)
        return CMItemKind::separator;
    // For example, "-Edit" is a separator, but with kMenuItemAttrIgnoreMeta it is an ordinary
    // item.
    if (!(attributes & kMenuItemAttrIgnoreMeta) && title && CFStringGetLength(title) > 0 &&
        CFStringGetCharacterAtIndex(title, 0) == u'-')
        return CMItemKind::separator;
    // A record with no separator attribute and no title shows as nothing.
    return title ? CMItemKind::ordinary : CMItemKind::none;
}

bool CMItemIsAlternate(UInt32 attributes, bool previousItemWasDynamic) {
    // All three conditions must hold.
    return (attributes & kMenuItemAttrDynamic) && !(attributes & kMenuItemAttrNotPreviousAlternate) &&
           previousItemWasDynamic;
}

NSEventModifierFlags CMItemAlternateModifierMask(UInt32 menuModifiers) {
    // The Command key has no mapping here, so it never enters the mask.
    NSEventModifierFlags mask = 0;
    if (menuModifiers & kMenuShiftModifier)
        mask |= NSShiftKeyMask;
    if (menuModifiers & kMenuOptionModifier)
        mask |= NSAlternateKeyMask;
    if (menuModifiers & kMenuControlModifier)
        mask |= NSControlKeyMask;
    return mask;
}
