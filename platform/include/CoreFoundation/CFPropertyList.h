/* CFPropertyList.h - property lists: reading and writing XML and binary forms, deep copies, validity.
 *
 * A property list is a tree of CFString, CFNumber, CFBoolean, CFDate, CFData, CFArray and
 * CFDictionary (whose keys are strings).
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. An error handed back through a CFErrorRef*
 * belongs to the caller too; NULL may be passed for it. */
#ifndef MACPLATFORM_CFPROPERTYLIST_H
#define MACPLATFORM_CFPROPERTYLIST_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFError.h>

MP_EXTERN_C_BEGIN

typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    /* Containers and strings and data are mutable. */
    kCFPropertyListMutableContainersAndLeaves = 2
};

typedef CFIndex CFPropertyListFormat;
enum {
    /* Not supported: neither read nor written. */
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200
};

/* Cocoa-domain error codes handed back by these calls. */
enum {
    kCFPropertyListReadCorruptError = 3840,
    kCFPropertyListReadUnknownVersionError = 3841,
    kCFPropertyListReadStreamError = 3842,
    kCFPropertyListWriteStreamError = 3851
};

/* Parses XML or binary data. Anything that is not a complete, valid property list (including an
 * object of another type such as a keyed-archive UID, or a dictionary with a non-string key) gives
 * NULL and, when error is not NULL, a kCFPropertyListReadCorruptError. format, when not NULL,
 * receives the form that was read. */
MP_EXPORT CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                                         CFOptionFlags options, CFPropertyListFormat* format,
                                                         CFErrorRef* error);
/* Serialises in the XML or binary form; options is reserved (0). NULL with an error when the object
 * is not a valid property list or the format is not supported. */
MP_EXPORT CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                             CFPropertyListFormat format, CFOptionFlags options,
                                             CFErrorRef* error);
/* A copy of the whole tree with the given mutability; NULL when the object is not a property list. */
MP_EXPORT CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef allocator,
                                                         CFPropertyListRef propertyList,
                                                         CFOptionFlags mutabilityOption);
/* True when the object is a property list that can be written in the format. */
MP_EXPORT Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format);

MP_EXTERN_C_END

#endif
