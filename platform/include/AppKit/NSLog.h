/* NSLog.h - diagnostics to standard error and the system log.
 *
 * Ownership: nothing is handed over; the format and the arguments stay the caller's. */
#ifndef MACPLATFORM_NSLOG_H
#define MACPLATFORM_NSLOG_H

#include <CoreFoundation/CFBase.h>
#include <stdarg.h>

MP_EXTERN_C_BEGIN

/* Formats like CFStringCreateWithFormat (%@ prints CFCopyDescription of a Core Foundation object) and
 * writes one line "date time program[pid:tid] message" to standard error, and the message to syslog.
 * A missing format writes nothing. */
MP_EXPORT void NSLog(CFStringRef format, ...);
MP_EXPORT void NSLogv(CFStringRef format, va_list arguments);

MP_EXTERN_C_END

#endif
