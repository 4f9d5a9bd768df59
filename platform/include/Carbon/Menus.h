/* Menus.h - menu-item bits and the key equivalents of the Services menu's commands.
 *
 * Ownership: CopyServicesMenuCommandKeys hands back an array with one reference that belongs to the
 * caller, who releases it with CFRelease. The key constants are borrowed and live as long as the process. */
#ifndef MACPLATFORM_CARBON_MENUS_H
#define MACPLATFORM_CARBON_MENUS_H

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

/* The same block as the plug-in interface's header, so that both may be included together. */
#ifndef MACPLATFORM_MENU_ITEM_BITS_DEFINED
#define MACPLATFORM_MENU_ITEM_BITS_DEFINED
typedef OptionBits MenuItemAttributes;

/* Menu-item attribute bits. */
enum {
    kMenuItemAttrDisabled = 1u << 0,
    kMenuItemAttrIconDisabled = 1u << 1,
    kMenuItemAttrSubmenuParentChoosable = 1u << 2,
    kMenuItemAttrDynamic = 1u << 3,
    kMenuItemAttrNotPreviousAlternate = 1u << 4,
    kMenuItemAttrHidden = 1u << 5,
    kMenuItemAttrSeparator = 1u << 6,
    kMenuItemAttrSectionHeader = 1u << 7,
    kMenuItemAttrIgnoreMeta = 1u << 8,
    kMenuItemAttrAutoRepeat = 1u << 9,
    kMenuItemAttrUseVirtualKey = 1u << 10,
    kMenuItemAttrCustomDraw = 1u << 11,
    kMenuItemAttrIncludeInCmdKeyMatching = 1u << 12,
    kMenuItemAttrAutoDisable = 1u << 13,
    kMenuItemAttrUpdateSingleItem = 1u << 14
};

/* Modifier bits of a menu item's key equivalent; the Command key is implied unless kMenuNoCommandModifier. */
enum {
    kMenuNoModifiers = 0,
    kMenuShiftModifier = 1u << 0,
    kMenuOptionModifier = 1u << 1,
    kMenuControlModifier = 1u << 2,
    kMenuNoCommandModifier = 1u << 3
};
#endif

/* Keys of one Services command dictionary. */
MP_EXPORT extern const CFStringRef kHIServicesMenuProviderName; /* CFString: the providing application */
MP_EXPORT extern const CFStringRef kHIServicesMenuItemName;     /* CFString: the command's menu title */
MP_EXPORT extern const CFStringRef kHIServicesMenuCharCode;     /* CFString: the key equivalent's character */
MP_EXPORT extern const CFStringRef kHIServicesMenuKeyModifiers; /* CFNumber: kMenu...Modifier bits */

/* A new immutable array of dictionaries, one per Services command that has a key equivalent, read afresh
 * on each call from the services the applications registered (their NSServices entries with an
 * NSKeyEquivalent). The character is handed back as declared; the modifiers are kMenuShiftModifier for
 * an upper-case character, else kMenuNoModifiers (Command is always part of a Services key). Registry
 * files that cannot be read are passed over; an empty array is a valid answer. paramErr when
 * outCommandKeyArray is NULL, memFullErr when no array can be made (then *outCommandKeyArray is NULL). */
MP_EXPORT OSStatus CopyServicesMenuCommandKeys(CFArrayRef* outCommandKeyArray);

MP_EXTERN_C_END

#endif
