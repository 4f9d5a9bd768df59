/* Gestalt.h - facts about the running system, asked for by selector.
 *
 * Ownership: nothing is created; the answer is written to the caller's variable.
 *
 * The system version is the string under the key "SystemVersion" of the preferences domain
 * "org.macplatform.system" (for example "10.6.8"), read again on every call; "10.6.8" when it is absent
 * or not of the form major[.minor[.bugfix]] with numbers. */
#ifndef MACPLATFORM_CARBON_GESTALT_H
#define MACPLATFORM_CARBON_GESTALT_H

#include <MacTypes.h>

MP_EXTERN_C_BEGIN

enum {
    gestaltSystemVersion = 'sysv', /* binary-coded decimal 0xMMmb: 10.6.8 gives 0x1068 */
    gestaltSystemVersionMajor = 'sys1',
    gestaltSystemVersionMinor = 'sys2',
    gestaltSystemVersionBugFix = 'sys3'
};

/* noErr and the answer in *response; gestaltUndefSelectorErr for a selector this system does not
 * know, and *response untouched; paramErr when response is NULL. */
MP_EXPORT OSErr Gestalt(OSType selector, SInt32* response);

MP_EXTERN_C_END

#endif
