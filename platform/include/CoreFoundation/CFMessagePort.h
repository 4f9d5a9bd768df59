/* CFMessagePort.h - named ports that carry request and reply messages between processes of one user.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object. The data a callout returns is handed over with one reference, which the port releases
 * after sending the reply.
 *
 * Only processes of the same user reach each other's ports. A local port serves requests from the
 * run loop, in the modes of its run-loop source. */
#ifndef MACPLATFORM_CFMESSAGEPORT_H
#define MACPLATFORM_CFMESSAGEPORT_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFRunLoop.h>

MP_EXTERN_C_BEGIN

typedef struct __CFMessagePort* CFMessagePortRef;

enum {
    kCFMessagePortSuccess = 0,
    kCFMessagePortSendTimeout = -1,
    kCFMessagePortReceiveTimeout = -2,
    kCFMessagePortIsInvalid = -3,
    kCFMessagePortTransportError = -4,
    kCFMessagePortBecameInvalidError = -5
};

typedef struct {
    CFIndex version; /* 0 */
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
} CFMessagePortContext;

/* Called for each request; returns the reply data (+1, may be NULL), which the port releases. The
 * request data is borrowed for the call's duration and is NULL when the sender sent none. */
typedef CFDataRef (*CFMessagePortCallBack)(CFMessagePortRef local, SInt32 msgid, CFDataRef data, void* info);
typedef void (*CFMessagePortInvalidationCallBack)(CFMessagePortRef ms, void* info);

MP_EXPORT CFTypeID CFMessagePortGetTypeID(void);

/* Makes a port that serves the name. NULL when the name is empty, when another port (of this or
 * another live process) holds it, or when the ports folder is unusable. *shouldFreeInfo, when given,
 * is false when the port took the context's info and true otherwise. */
MP_EXPORT CFMessagePortRef CFMessagePortCreateLocal(CFAllocatorRef allocator, CFStringRef name,
                                                    CFMessagePortCallBack callout,
                                                    CFMessagePortContext* context, Boolean* shouldFreeInfo);
/* A port through which requests reach the local port of that name; NULL when nobody serves it. */
MP_EXPORT CFMessagePortRef CFMessagePortCreateRemote(CFAllocatorRef allocator, CFStringRef name);

MP_EXPORT Boolean CFMessagePortIsRemote(CFMessagePortRef ms);
MP_EXPORT CFStringRef CFMessagePortGetName(CFMessagePortRef ms);
MP_EXPORT void CFMessagePortGetContext(CFMessagePortRef ms, CFMessagePortContext* context);
/* Closes the port; for a local port its name is free again. The invalidation callback runs once. */
MP_EXPORT void CFMessagePortInvalidate(CFMessagePortRef ms);
MP_EXPORT Boolean CFMessagePortIsValid(CFMessagePortRef ms);
MP_EXPORT CFMessagePortInvalidationCallBack CFMessagePortGetInvalidationCallBack(CFMessagePortRef ms);
/* Called at once when the port is already invalid. */
MP_EXPORT void CFMessagePortSetInvalidationCallBack(CFMessagePortRef ms,
                                                    CFMessagePortInvalidationCallBack callout);

/* Sends one request through a remote port. With replyMode NULL no reply is awaited and returnData is
 * left alone; otherwise the call waits up to rcvTimeout seconds for the reply and stores its data
 * (+1, NULL when the receiver answered with none) in *returnData. The calling thread waits without
 * running its run loop. Failures are written to standard error. */
MP_EXPORT SInt32 CFMessagePortSendRequest(CFMessagePortRef remote, SInt32 msgid, CFDataRef data,
                                          CFTimeInterval sendTimeout, CFTimeInterval rcvTimeout,
                                          CFRunLoopMode replyMode, CFDataRef* returnData);

/* The source that serves a local port's requests; NULL for a remote or invalid port. */
MP_EXPORT CFRunLoopSourceRef CFMessagePortCreateRunLoopSource(CFAllocatorRef allocator,
                                                              CFMessagePortRef local, CFIndex order);

MP_EXTERN_C_END

#endif
