/* LoginItems.h - making the session honour the login items of the "loginwindow" preferences.
 *
 * The login items are the dictionaries of the array "AutoLaunchedApplicationDictionary" in the
 * preferences of the application ID "loginwindow" (current user): "Path" (an absolute POSIX path),
 * "AliasData" (alias record bytes, tried when nothing is at "Path") and "Hide". At login the platform's
 * launcher opens each of them with LSOpenCFURLRef, in the array's order. The launcher runs from an
 * XDG autostart entry: installing the platform puts one in the system's autostart folder; from a build
 * tree, MPLoginItemsEnsureLauncher writes the user's own. */
#ifndef MACPLATFORM_LAUNCHSERVICES_LOGINITEMS_H
#define MACPLATFORM_LAUNCHSERVICES_LOGINITEMS_H

#include <MacTypes.h>

MP_EXTERN_C_BEGIN

/* Makes sure the user's session runs this platform's login-items launcher at login: writes
 * ${XDG_CONFIG_HOME:-~/.config}/autostart/org.macplatform.login-items.desktop naming it, unless the
 * file already names it. Call after changing the login items. ioErr when the entry cannot be written,
 * fnfErr when the launcher program is not there. */
MP_EXPORT OSStatus MPLoginItemsEnsureLauncher(void);

/* Takes the user's autostart entry for the launcher away again once no login item is left, so that
 * nothing runs at login on the platform's behalf (nor names a launcher that has since been
 * uninstalled). Call after removing a login item; an entry naming another program is left alone.
 * ioErr when the entry cannot be removed. */
MP_EXPORT OSStatus MPLoginItemsRemoveUnusedLauncher(void);

/* Opens every login item now, as the launcher does at login; the number opened. */
MP_EXPORT UInt32 MPLoginItemsOpenAll(void);

MP_EXTERN_C_END

#endif
