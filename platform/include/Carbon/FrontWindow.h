/* FrontWindow.h - the title of the window the window manager names active.
 *
 * Ownership: CopyFrontWindowTitle returns a string with one reference that belongs to the caller, who
 * gives it back with CFRelease. */
#ifndef MACPLATFORM_CARBON_FRONTWINDOW_H
#define MACPLATFORM_CARBON_FRONTWINDOW_H

#include <CoreFoundation/CFString.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

/* Copies the active window's title (_NET_WM_NAME in UTF-8, else WM_NAME in Latin-1) into *title (noErr).
 * Otherwise *title is NULL and the result is paramErr for a NULL argument, or procNotFound when no
 * display can be reached, the window manager names no active window or that window has no title. */
MP_EXPORT OSStatus CopyFrontWindowTitle(CFStringRef* title);

MP_EXTERN_C_END

#endif
