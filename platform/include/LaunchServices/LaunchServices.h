/* LaunchServices.h - opening applications and documents by URL.
 *
 * Ownership: LSOpenCFURLRef's outLaunchedURL, when asked for, gets a URL with one reference that
 * belongs to the caller, who gives it back with CFRelease.
 *
 * An application is a folder X.app (or any folder whose Contents/Info.plist has the package type
 * 'APPL') with its program at Contents/MacOS/<CFBundleExecutable>. Opening it starts that program
 * without arguments, detached from the caller: in a session of its own, standard input from
 * /dev/null, standard output and error as the caller's. An application whose program already runs for
 * this user is not started twice; opening it succeeds.
 *
 * Installer packages (folders ending in .pkg or .mpkg) open in the system's installer. Any other file
 * or folder opens in the application the desktop assigns to its content type (the shared MIME database
 * and the user's mimeapps.list). */
#ifndef MACPLATFORM_LAUNCHSERVICES_LAUNCHSERVICES_H
#define MACPLATFORM_LAUNCHSERVICES_LAUNCHSERVICES_H

#include <CoreFoundation/CFURL.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

enum {
    kLSUnknownErr = -10810,
    kLSApplicationNotFoundErr = -10814,
    kLSDataErr = -10817,
    kLSLaunchInProgressErr = -10818,
    kLSNoExecutableErr = -10827,
    kLSNoLaunchPermissionErr = -10826
};

/* Opens the application or document at a file URL. paramErr for NULL or a URL that is not a file
 * URL; fnfErr when nothing is at its path; kLSNoExecutableErr for an application whose program is
 * missing or not executable; kLSApplicationNotFoundErr when no application is assigned to the
 * document; kLSLaunchInProgressErr when the program could not be started (the system refused a
 * process). outLaunchedURL may be NULL; on success it gets the application's URL for an application
 * and the document's URL otherwise. */
MP_EXPORT OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL);

MP_EXTERN_C_END

#endif
