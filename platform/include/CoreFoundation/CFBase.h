/* CFBase.h - Core Foundation's base types and the reference-counting calls.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object, valid as long as the object it came from. */
#ifndef MACPLATFORM_CFBASE_H
#define MACPLATFORM_CFBASE_H

#include <MacTypes.h>
#include <stdbool.h>

MP_EXTERN_C_BEGIN

typedef const void* CFTypeRef;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef signed long CFIndex;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    CFRange range = {location, length};
    return range;
}

typedef enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 } CFComparisonResult;
typedef CFComparisonResult (*CFComparatorFunction)(const void* a, const void* b, void* context);

enum { kCFNotFound = -1 };

typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef CFTypeRef CFPropertyListRef;
typedef const struct __CFNull* CFNullRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFData* CFDataRef;
typedef struct __CFData* CFMutableDataRef;
typedef const struct __CFURL* CFURLRef;

/* The allocators exist for the signatures' sake; every object comes from the C++ heap. */
#define kCFAllocatorDefault ((CFAllocatorRef)0)
#define kCFAllocatorSystemDefault ((CFAllocatorRef)0)
#define kCFAllocatorMalloc ((CFAllocatorRef)0)
#define kCFAllocatorNull ((CFAllocatorRef)1)

MP_EXPORT extern const CFNullRef kCFNull;
MP_EXPORT CFTypeID CFNullGetTypeID(void);

/* CFRetain and CFRelease with NULL log the caller's mistake and do nothing. Constants (kCFNull,
 * kCFBooleanTrue, CFSTR literals) are never freed. */
MP_EXPORT CFTypeRef CFRetain(CFTypeRef cf);
MP_EXPORT void CFRelease(CFTypeRef cf);
MP_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);
MP_EXPORT CFTypeID CFGetTypeID(CFTypeRef cf);
MP_EXPORT Boolean CFEqual(CFTypeRef a, CFTypeRef b);
MP_EXPORT CFHashCode CFHash(CFTypeRef cf);
/* A readable description of the object, for diagnostics. */
MP_EXPORT CFStringRef CFCopyDescription(CFTypeRef cf);
MP_EXPORT CFStringRef CFCopyTypeIDDescription(CFTypeID typeID);
MP_EXPORT void CFShow(CFTypeRef cf);

MP_EXTERN_C_END

#endif
