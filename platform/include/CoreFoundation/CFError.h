/* CFError.h - error objects: a domain, a code and a dictionary of details.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object or a plain value. A function that reports an error through a CFErrorRef* out-argument
 * stores a created error there (the caller releases it) and accepts NULL for that argument. */
#ifndef MACPLATFORM_CFERROR_H
#define MACPLATFORM_CFERROR_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>

MP_EXTERN_C_BEGIN

typedef CFStringRef CFErrorDomain;
typedef struct __CFError* CFErrorRef;

/* Codes are errno values, OSStatus values and Cocoa codes (3840: data not in a readable format). */
MP_EXPORT extern const CFErrorDomain kCFErrorDomainPOSIX;
MP_EXPORT extern const CFErrorDomain kCFErrorDomainOSStatus;
MP_EXPORT extern const CFErrorDomain kCFErrorDomainCocoa;

/* Keys of the details dictionary. */
MP_EXPORT extern const CFStringRef kCFErrorDescriptionKey;
MP_EXPORT extern const CFStringRef kCFErrorLocalizedDescriptionKey;
MP_EXPORT extern const CFStringRef kCFErrorUnderlyingErrorKey;

MP_EXPORT CFTypeID CFErrorGetTypeID(void);
/* NULL when domain is NULL. userInfo may be NULL; it is copied. */
MP_EXPORT CFErrorRef CFErrorCreate(CFAllocatorRef allocator, CFErrorDomain domain, CFIndex code,
                                   CFDictionaryRef userInfo);
MP_EXPORT CFErrorDomain CFErrorGetDomain(CFErrorRef err);
MP_EXPORT CFIndex CFErrorGetCode(CFErrorRef err);
/* Never NULL for a valid error: an empty dictionary when none was given. */
MP_EXPORT CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err);
/* The localized description, else the description, else a generic sentence naming domain and code. */
MP_EXPORT CFStringRef CFErrorCopyDescription(CFErrorRef err);

MP_EXTERN_C_END

#endif
