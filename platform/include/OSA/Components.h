/* Components.h - opening and closing component instances (here: the scripting component).
 *
 * Ownership: a ComponentInstance from OpenDefaultComponent belongs to the caller, who closes it with
 * CloseComponent. Create/Copy results elsewhere belong to the caller; Get results are borrowed. */
#ifndef MACPLATFORM_OSA_COMPONENTS_H
#define MACPLATFORM_OSA_COMPONENTS_H

#include <MacTypes.h>

MP_EXTERN_C_BEGIN

typedef struct ComponentInstanceRecord* ComponentInstance;
typedef SInt32 ComponentResult;

enum {
    invalidComponentID = -3000,
    badComponentInstance = (OSErr)0x8001,
    badComponentSelector = (OSErr)0x8002
};

/* A new instance of the first component of that type and subtype (0 matches any subtype); 0 when no
 * such component exists. */
MP_EXPORT ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);

/* Closes the instance and frees everything it still holds (scripts, values, the last error).
 * badComponentInstance for 0 or an instance that is not open. */
MP_EXPORT OSErr CloseComponent(ComponentInstance componentInstance);

MP_EXTERN_C_END

#endif
