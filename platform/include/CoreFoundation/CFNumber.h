/* CFNumber.h - numbers of every C scalar type, and the two boolean constants.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object, valid as long as the object it came from. */
#ifndef MACPLATFORM_CFNUMBER_H
#define MACPLATFORM_CFNUMBER_H

#include <CoreFoundation/CFBase.h>

MP_EXTERN_C_BEGIN

typedef const struct __CFBoolean* CFBooleanRef;

MP_EXPORT extern const CFBooleanRef kCFBooleanTrue;
MP_EXPORT extern const CFBooleanRef kCFBooleanFalse;

MP_EXPORT CFTypeID CFBooleanGetTypeID(void);
MP_EXPORT Boolean CFBooleanGetValue(CFBooleanRef boolean);

typedef CFIndex CFNumberType;
enum {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
    kCFNumberNSIntegerType = 15,
    kCFNumberCGFloatType = 16,
    kCFNumberMaxType = 16
};

typedef const struct __CFNumber* CFNumberRef;

MP_EXPORT extern const CFNumberRef kCFNumberPositiveInfinity;
MP_EXPORT extern const CFNumberRef kCFNumberNegativeInfinity;
MP_EXPORT extern const CFNumberRef kCFNumberNaN;

MP_EXPORT CFTypeID CFNumberGetTypeID(void);
/* NULL for an unknown type or a NULL value pointer. */
MP_EXPORT CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
/* The type the number was made with. */
MP_EXPORT CFNumberType CFNumberGetType(CFNumberRef number);
MP_EXPORT CFIndex CFNumberGetByteSize(CFNumberRef number);
MP_EXPORT Boolean CFNumberIsFloatType(CFNumberRef number);
/* Stores the value converted to theType; false when that conversion lost something (the converted,
 * possibly truncated or clamped, value is stored anyway). */
MP_EXPORT Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
/* Compares by value across integer and floating types; the context is unused. */
MP_EXPORT CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void* context);

MP_EXTERN_C_END

#endif
