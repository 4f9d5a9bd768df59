/* CFData.h - immutable and mutable byte buffers.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object, valid as long as the object it came from.
 * Byte pointers handed out are valid until the data is changed or released. */
#ifndef MACPLATFORM_CFDATA_H
#define MACPLATFORM_CFDATA_H

#include <CoreFoundation/CFBase.h>

MP_EXTERN_C_BEGIN

MP_EXPORT CFTypeID CFDataGetTypeID(void);
MP_EXPORT CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
/* The bytes are copied; unless bytesDeallocator is kCFAllocatorNull they are then freed with free(). */
MP_EXPORT CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length,
                                                CFAllocatorRef bytesDeallocator);
MP_EXPORT CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef theData);
/* capacity 0 means unlimited. */
MP_EXPORT CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
MP_EXPORT CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                   CFDataRef theData);

MP_EXPORT CFIndex CFDataGetLength(CFDataRef theData);
MP_EXPORT const UInt8* CFDataGetBytePtr(CFDataRef theData);
/* NULL for an immutable data. */
MP_EXPORT UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData);
/* A range outside the data is logged and copies nothing. */
MP_EXPORT void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer);

/* New bytes from SetLength and IncreaseLength are zero. */
MP_EXPORT void CFDataSetLength(CFMutableDataRef theData, CFIndex length);
MP_EXPORT void CFDataIncreaseLength(CFMutableDataRef theData, CFIndex extraLength);
MP_EXPORT void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length);
MP_EXPORT void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8* newBytes,
                                  CFIndex newLength);
MP_EXPORT void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range);

MP_EXTERN_C_END

#endif
