/* CFDate.h - points in time as seconds relative to 1 January 2001 00:00:00 GMT.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object or a plain value. */
#ifndef MACPLATFORM_CFDATE_H
#define MACPLATFORM_CFDATE_H

#include <CoreFoundation/CFBase.h>

MP_EXTERN_C_BEGIN

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;
typedef const struct __CFDate* CFDateRef;

/* Seconds from the Unix epoch (1970) and from 1904 to the reference date (2001). */
MP_EXPORT extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1970;
MP_EXPORT extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1904;

/* The current time from the system's real-time clock. */
MP_EXPORT CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

MP_EXPORT CFTypeID CFDateGetTypeID(void);
MP_EXPORT CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at);
/* 0 for NULL. */
MP_EXPORT CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate);
/* theDate minus otherDate, in seconds. */
MP_EXPORT CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef theDate, CFDateRef otherDate);
MP_EXPORT CFComparisonResult CFDateCompare(CFDateRef theDate, CFDateRef otherDate, void* context);

MP_EXTERN_C_END

#endif
