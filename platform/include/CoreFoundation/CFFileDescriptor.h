/* CFFileDescriptor.h - a file descriptor watched by the run loop for reading or writing.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object or a plain value.
 *
 * Callbacks are one-shot: each enabled kind is disabled before the callback runs, which enables it
 * again when it wants the next event. */
#ifndef MACPLATFORM_CFFILEDESCRIPTOR_H
#define MACPLATFORM_CFFILEDESCRIPTOR_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRunLoop.h>

MP_EXTERN_C_BEGIN

typedef int CFFileDescriptorNativeDescriptor;
typedef struct __CFFileDescriptor* CFFileDescriptorRef;

enum { kCFFileDescriptorReadCallBack = 1UL << 0, kCFFileDescriptorWriteCallBack = 1UL << 1 };

typedef void (*CFFileDescriptorCallBack)(CFFileDescriptorRef f, CFOptionFlags callBackTypes, void* info);

typedef struct {
    CFIndex version; /* 0 */
    void* info;
    void* (*retain)(void* info);
    void (*release)(void* info);
    CFStringRef (*copyDescription)(void* info);
} CFFileDescriptorContext;

MP_EXPORT CFTypeID CFFileDescriptorGetTypeID(void);
/* NULL for a negative descriptor. With closeOnInvalidate the descriptor is closed by
 * CFFileDescriptorInvalidate (and by the last release). */
MP_EXPORT CFFileDescriptorRef CFFileDescriptorCreate(CFAllocatorRef allocator,
                                                     CFFileDescriptorNativeDescriptor fd,
                                                     Boolean closeOnInvalidate,
                                                     CFFileDescriptorCallBack callout,
                                                     const CFFileDescriptorContext* context);
/* -1 once invalidated. */
MP_EXPORT CFFileDescriptorNativeDescriptor CFFileDescriptorGetNativeDescriptor(CFFileDescriptorRef f);
MP_EXPORT void CFFileDescriptorGetContext(CFFileDescriptorRef f, CFFileDescriptorContext* context);
MP_EXPORT void CFFileDescriptorEnableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes);
MP_EXPORT void CFFileDescriptorDisableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes);
MP_EXPORT void CFFileDescriptorInvalidate(CFFileDescriptorRef f);
MP_EXPORT Boolean CFFileDescriptorIsValid(CFFileDescriptorRef f);
/* The source through which the run loop serves the descriptor (one per descriptor, shared). It does
 * not keep the descriptor object alive: releasing the object's last reference invalidates it. */
MP_EXPORT CFRunLoopSourceRef CFFileDescriptorCreateRunLoopSource(CFAllocatorRef allocator,
                                                                 CFFileDescriptorRef f, CFIndex order);

MP_EXTERN_C_END

#endif
