/* CFArray.h - ordered collections of values with optional retain/release callbacks.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object, valid as long as the object it came from.
 * Values handed out by Get functions are borrowed. An index outside the array is logged and gives
 * NULL or no change. */
#ifndef MACPLATFORM_CFARRAY_H
#define MACPLATFORM_CFARRAY_H

#include <CoreFoundation/CFBase.h>

MP_EXTERN_C_BEGIN

typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);

/* A NULL callbacks pointer, or NULL members, mean raw pointers compared by identity. */
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
} CFArrayCallBacks;

/* CFRetain, CFRelease, CFCopyDescription and CFEqual. */
MP_EXPORT extern const CFArrayCallBacks kCFTypeArrayCallBacks;

typedef void (*CFArrayApplierFunction)(const void* value, void* context);

MP_EXPORT CFTypeID CFArrayGetTypeID(void);
MP_EXPORT CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                                   const CFArrayCallBacks* callBacks);
MP_EXPORT CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray);
/* capacity 0 means unlimited. */
MP_EXPORT CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFArrayCallBacks* callBacks);
MP_EXPORT CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                     CFArrayRef theArray);

MP_EXPORT CFIndex CFArrayGetCount(CFArrayRef theArray);
MP_EXPORT CFIndex CFArrayGetCountOfValue(CFArrayRef theArray, CFRange range, const void* value);
MP_EXPORT Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value);
MP_EXPORT const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
MP_EXPORT void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values);
MP_EXPORT void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier,
                                    void* context);
/* kCFNotFound (-1) when absent. */
MP_EXPORT CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value);
MP_EXPORT CFIndex CFArrayGetLastIndexOfValue(CFArrayRef theArray, CFRange range, const void* value);
/* The range must be sorted by the comparator; returns where the value is or would be inserted. */
MP_EXPORT CFIndex CFArrayBSearchValues(CFArrayRef theArray, CFRange range, const void* value,
                                       CFComparatorFunction comparator, void* context);

MP_EXPORT void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value);
MP_EXPORT void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
MP_EXPORT void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
MP_EXPORT void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
MP_EXPORT void CFArrayRemoveAllValues(CFMutableArrayRef theArray);
MP_EXPORT void CFArrayReplaceValues(CFMutableArrayRef theArray, CFRange range, const void** newValues,
                                    CFIndex newCount);
MP_EXPORT void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2);
/* Stable sort of the range. */
MP_EXPORT void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator,
                                 void* context);
MP_EXPORT void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange);

MP_EXTERN_C_END

#endif
