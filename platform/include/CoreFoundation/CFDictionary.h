/* CFDictionary.h - key-value collections (hashed, kept in insertion order) with optional callbacks.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object, valid as long as the object it came from.
 * Keys and values handed out by Get functions are borrowed. Enumeration follows insertion order. */
#ifndef MACPLATFORM_CFDICTIONARY_H
#define MACPLATFORM_CFDICTIONARY_H

#include <CoreFoundation/CFBase.h>

MP_EXTERN_C_BEGIN

typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);

/* A NULL callbacks pointer, or NULL members, mean raw pointers compared and hashed by identity. */
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;

typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;

/* CFRetain, CFRelease, CFCopyDescription, CFEqual and CFHash. */
MP_EXPORT extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
/* Like kCFTypeDictionaryKeyCallBacks, but a string key is copied (so a later change to a mutable
 * string does not change the key). */
MP_EXPORT extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
MP_EXPORT extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

typedef void (*CFDictionaryApplierFunction)(const void* key, const void* value, void* context);

MP_EXPORT CFTypeID CFDictionaryGetTypeID(void);
MP_EXPORT CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                             CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                             const CFDictionaryValueCallBacks* valueCallBacks);
MP_EXPORT CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef theDict);
/* capacity 0 means unlimited. */
MP_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                           const CFDictionaryKeyCallBacks* keyCallBacks,
                                                           const CFDictionaryValueCallBacks* valueCallBacks);
MP_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                               CFDictionaryRef theDict);

MP_EXPORT CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
MP_EXPORT CFIndex CFDictionaryGetCountOfKey(CFDictionaryRef theDict, const void* key);
MP_EXPORT CFIndex CFDictionaryGetCountOfValue(CFDictionaryRef theDict, const void* value);
MP_EXPORT Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key);
MP_EXPORT Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value);
/* NULL when absent (use GetValueIfPresent when NULL can be a value). */
MP_EXPORT const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);
MP_EXPORT Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value);
/* Either array may be NULL; each must hold GetCount entries. */
MP_EXPORT void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values);
MP_EXPORT void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier,
                                         void* context);

/* Add only adds a missing key; Replace only replaces a present one; Set does either. */
MP_EXPORT void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
MP_EXPORT void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
MP_EXPORT void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
MP_EXPORT void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key);
MP_EXPORT void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict);

MP_EXTERN_C_END

#endif
