/* CFPreferences.h - per-application preference values of the current user, kept in property-list files.
 *
 * A domain is an application ID (normally a reverse-DNS identifier). Values are read lazily and
 * cached; a change is kept in the process until the domain is synchronised, which merges this
 * process's changes into what is on disk (another process's changes to other keys survive) and
 * rereads it. An application ID that could name another file (empty, containing "/", or starting
 * with ".") is refused: reads give NULL, writes are ignored, synchronising gives false.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A value passed to a Set function is
 * copied; the caller keeps its own reference. */
#ifndef MACPLATFORM_CFPREFERENCES_H
#define MACPLATFORM_CFPREFERENCES_H

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

MP_EXTERN_C_BEGIN

/* The running program's own domain (named after its executable), and the domain shared by all. */
MP_EXPORT extern const CFStringRef kCFPreferencesAnyApplication;
MP_EXPORT extern const CFStringRef kCFPreferencesCurrentApplication;
MP_EXPORT extern const CFStringRef kCFPreferencesAnyHost;
MP_EXPORT extern const CFStringRef kCFPreferencesCurrentHost;
MP_EXPORT extern const CFStringRef kCFPreferencesAnyUser;
MP_EXPORT extern const CFStringRef kCFPreferencesCurrentUser;

/* Values of the current user, any host. NULL when the key is absent. */
MP_EXPORT CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
/* keyExistsAndHasValidFormat (may be NULL) tells whether the value was present and of the type. */
MP_EXPORT Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                                  Boolean* keyExistsAndHasValidFormat);
MP_EXPORT CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                                  Boolean* keyExistsAndHasValidFormat);
/* A NULL value removes the key. A value that is not a property list is ignored. */
MP_EXPORT void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID);
/* Writes this process's pending changes (if any) and rereads the domain; false when it cannot. */
MP_EXPORT Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);

/* The same for an explicit user and host. The current user with any host is the domain used above;
 * the current user with the current host is a separate per-host domain. Another user's domains (any
 * user, or a user name) are not available: reads give NULL, writes are ignored, synchronising gives
 * false. */
MP_EXPORT CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID,
                                                   CFStringRef userName, CFStringRef hostName);
MP_EXPORT void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                                     CFStringRef userName, CFStringRef hostName);
MP_EXPORT Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName,
                                           CFStringRef hostName);
/* The keys present in the domain, or NULL when it has none. */
MP_EXPORT CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef userName,
                                              CFStringRef hostName);

/* Not in the Mac interface: damaged domain files. A domain file that is not a valid preferences file
 * reads as empty and is kept for the user: before anything replaces it, it is moved aside to the first
 * free "<file>.corrupt" (then ".corrupt.1", ...). The call-back, when set, is told by the
 * synchronising call (after it has released its locks, on its thread) with the application ID, the
 * damaged file's path and the path it was kept under. A damaged file that is left in place (nothing
 * was written) is told once per version of it, with a NULL kept path. With setAsideWhenRead the
 * process moves such a file aside as soon as a synchronisation reads it (meant for the program that
 * owns the domain and can tell the user); otherwise only before it writes. A NULL call-back tells
 * nothing. */
typedef void (*CFPreferencesDamagedFileCallBack)(CFStringRef applicationID, CFStringRef damagedPath,
                                                 CFStringRef keptPath, void* info);
MP_EXPORT void CFPreferencesSetDamagedFileCallBack(CFPreferencesDamagedFileCallBack callBack, void* info,
                                                   Boolean setAsideWhenRead);

MP_EXTERN_C_END

#endif
