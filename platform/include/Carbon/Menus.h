/* Menus.h - menu-item bits and the key equivalents of the Services menu's commands.
 *
 * Ownership: CopyServicesMenuCommandKeys hands back an array with one reference that belongs to the
 * caller, who releases it with CFRelease. The key constants are borrowed and live as long as the process. */
#ifndef MACPLATFORM_CARBON_MENUS_H
#define MACPLATFORM_CARBON_MENUS_H

#include <Carbon/MenuItemBits.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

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
