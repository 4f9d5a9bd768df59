/* CFUUID.h - 128-bit universally unique identifiers and their text form.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object, valid as long as the object it came from.
 * Two UUIDs are CFEqual when their bytes are. */
#ifndef MACPLATFORM_CFUUID_H
#define MACPLATFORM_CFUUID_H

#include <CoreFoundation/CFBase.h>

MP_EXTERN_C_BEGIN

typedef const struct __CFUUID* CFUUIDRef;

typedef struct {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
} CFUUIDBytes;

MP_EXPORT CFTypeID CFUUIDGetTypeID(void);
/* A new random (version 4) UUID. */
MP_EXPORT CFUUIDRef CFUUIDCreate(CFAllocatorRef alloc);
MP_EXPORT CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                          UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                          UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12,
                                          UInt8 byte13, UInt8 byte14, UInt8 byte15);
/* Parses "2F6522E9-3E66-11D5-80A7-003065B300BC" (either case); NULL for anything else. */
MP_EXPORT CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr);
MP_EXPORT CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
/* Upper-case text form with dashes. */
MP_EXPORT CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);
/* An interned UUID that is never freed: the same object for the same bytes. Not to be released. */
MP_EXPORT CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1,
                                                   UInt8 byte2, UInt8 byte3, UInt8 byte4, UInt8 byte5,
                                                   UInt8 byte6, UInt8 byte7, UInt8 byte8, UInt8 byte9,
                                                   UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13,
                                                   UInt8 byte14, UInt8 byte15);
MP_EXPORT CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);

MP_EXTERN_C_END

#endif
