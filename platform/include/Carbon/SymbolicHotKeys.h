/* SymbolicHotKeys.h - the desktop's own global shortcuts, which a new hot key could collide with.
 *
 * Ownership: CopySymbolicHotKeys hands back an array with one reference that belongs to the caller,
 * who releases it with CFRelease. The key constants are borrowed and live as long as the process. */
#ifndef MACPLATFORM_CARBON_SYMBOLICHOTKEYS_H
#define MACPLATFORM_CARBON_SYMBOLICHOTKEYS_H

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

/* Keys of one hot-key dictionary of the array. */
MP_EXPORT extern const CFStringRef kHISymbolicHotKeyCode;      /* CFNumber: the virtual key code (kVK_...) */
MP_EXPORT extern const CFStringRef kHISymbolicHotKeyModifiers; /* CFNumber: cmdKey, shiftKey, optionKey ... */
MP_EXPORT extern const CFStringRef kHISymbolicHotKeyEnabled;   /* CFBoolean */

/* A new immutable array of dictionaries, one per global shortcut of the desktop, read afresh on each
 * call: the window manager's and desktop's key bindings where they can be read, followed by those listed
 * in the platform's own preferences domain "org.macplatform.system" under "SymbolicHotKeys" (an array of
 * dictionaries of the same form). A binding whose key has no virtual key code is left out; an empty
 * array is a valid answer. paramErr when outHotKeyArray is NULL, memFullErr when no array can be made
 * (then *outHotKeyArray is NULL). */
MP_EXPORT OSStatus CopySymbolicHotKeys(CFArrayRef* outHotKeyArray);

/* ---- Taking every key combination for a while (a shortcut recorder) ----
 *
 * While a mode that disables hot keys is in force and one of the application's windows is the active
 * window, the application holds the keyboard, so that combinations bound by the window manager, the
 * desktop or another program's hot keys reach its windows as ordinary key events. The keyboard is given
 * back as soon as another program's window becomes the active one, taken again when one of the
 * application's windows does, and given back for good when the mode is popped. Main thread only. */
enum {
    kHIHotKeyModeAllEnabled = 0,
    kHIHotKeyModeAllDisabled = (1 << 0),
    kHIHotKeyModeAllDisabledExceptUniversalAccess = (1 << 1)
};
/* Puts the mode in force on top of the earlier ones and returns the token that PopSymbolicHotKeyMode
 * takes (never NULL). */
MP_EXPORT void* PushSymbolicHotKeyMode(OptionBits inOptions);
/* Ends the mode of that token, whether or not it is the latest one; an unknown token does nothing. */
MP_EXPORT void PopSymbolicHotKeyMode(void* inToken);
/* The latest mode in force, kHIHotKeyModeAllEnabled when none is. */
MP_EXPORT OptionBits GetSymbolicHotKeyMode(void);

MP_EXTERN_C_END

#endif
