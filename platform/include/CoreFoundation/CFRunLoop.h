/* CFRunLoop.h - the per-thread event loop with modes, its sources and its timers.
 *
 * Ownership: a function whose name contains Create or Copy returns an object with a reference that
 * belongs to the caller, who gives it back with CFRelease. A Get function hands back a borrowed
 * object. A run loop retains the sources and timers added to it until they are removed or invalidated.
 *
 * Each thread has one run loop. It is a view of the thread's event loop, so that toolkit events,
 * run-loop sources and timers are all served by one loop; while the toolkit's own loop runs (and no
 * CFRunLoopRun is active) the current mode is kCFRunLoopDefaultMode. */
#ifndef MACPLATFORM_CFRUNLOOP_H
#define MACPLATFORM_CFRUNLOOP_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDate.h>

MP_EXTERN_C_BEGIN

typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;
typedef struct __CFRunLoopTimer* CFRunLoopTimerRef;
typedef CFStringRef CFRunLoopMode;

/* Results of CFRunLoopRunInMode. */
enum {
    kCFRunLoopRunFinished = 1,     /* the mode has no sources or timers */
    kCFRunLoopRunStopped = 2,      /* CFRunLoopStop was called */
    kCFRunLoopRunTimedOut = 3,     /* the time given has passed */
    kCFRunLoopRunHandledSource = 4 /* a source was handled and returnAfterSourceHandled was set */
};

MP_EXPORT extern const CFRunLoopMode kCFRunLoopDefaultMode;
/* Stands for the default mode and every mode added with CFRunLoopAddCommonMode; the event-tracking
 * mode "NSEventTrackingRunLoopMode" is a common mode from the start. */
MP_EXPORT extern const CFRunLoopMode kCFRunLoopCommonModes;

MP_EXPORT CFTypeID CFRunLoopGetTypeID(void);
MP_EXPORT CFRunLoopRef CFRunLoopGetCurrent(void);
MP_EXPORT CFRunLoopRef CFRunLoopGetMain(void);

/* Runs the current thread's loop in the default mode until it is stopped or has nothing left to do. */
MP_EXPORT void CFRunLoopRun(void);
/* Runs the current thread's loop in one mode. seconds <= 0 handles what is ready and returns.
 * The default mode of the main run loop never counts as empty: it also serves the toolkit's events. */
MP_EXPORT SInt32 CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                    Boolean returnAfterSourceHandled);
/* Makes the innermost active CFRunLoopRun(InMode) of rl return kCFRunLoopRunStopped (the next one
 * when none is active); may be called from any thread. */
MP_EXPORT void CFRunLoopStop(CFRunLoopRef rl);
MP_EXPORT void CFRunLoopWakeUp(CFRunLoopRef rl);
/* The mode of the innermost active run, else kCFRunLoopDefaultMode. */
MP_EXPORT CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl);
MP_EXPORT void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode);

MP_EXPORT void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
MP_EXPORT void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
MP_EXPORT Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
/* A timer belongs to at most one run loop (in any number of its modes). */
MP_EXPORT void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
MP_EXPORT void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
MP_EXPORT Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);

/* Version-0 sources: the owner signals them, the run loop then calls perform once. */
typedef struct {
    CFIndex version; /* 0 */
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
    Boolean (*equal)(const void* info1, const void* info2);
    CFHashCode (*hash)(const void* info);
    void (*schedule)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
    void (*cancel)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
    void (*perform)(void* info);
} CFRunLoopSourceContext;

MP_EXPORT CFTypeID CFRunLoopSourceGetTypeID(void);
/* Only version 0 contexts are accepted; NULL otherwise. order is kept for CFRunLoopSourceGetOrder;
 * sources of one loop are served in the order they become ready. */
MP_EXPORT CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef allocator, CFIndex order,
                                                   CFRunLoopSourceContext* context);
MP_EXPORT CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source);
/* Copies the context the source was made with (version-0 sources only). */
MP_EXPORT void CFRunLoopSourceGetContext(CFRunLoopSourceRef source, CFRunLoopSourceContext* context);
/* Marks the source ready; safe from any thread (the loops holding it are woken). */
MP_EXPORT void CFRunLoopSourceSignal(CFRunLoopSourceRef source);
/* Removes the source from every run loop and mode; it never fires again. */
MP_EXPORT void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
MP_EXPORT Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source);

/* Timers. */
typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);
typedef struct {
    CFIndex version; /* 0 */
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
} CFRunLoopTimerContext;

MP_EXPORT CFTypeID CFRunLoopTimerGetTypeID(void);
/* interval 0 makes a one-shot timer, invalidated once it has fired; a repeating timer skips the
 * fire dates it missed. flags and order are kept but not used. */
MP_EXPORT CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                                 CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                                 CFRunLoopTimerCallBack callout,
                                                 CFRunLoopTimerContext* context);
MP_EXPORT CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);
MP_EXPORT void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate);
MP_EXPORT CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer);
MP_EXPORT Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer);
MP_EXPORT CFIndex CFRunLoopTimerGetOrder(CFRunLoopTimerRef timer);
MP_EXPORT void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context);
/* Removes the timer from its run loop; safe from inside its own callback. */
MP_EXPORT void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
MP_EXPORT Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);

MP_EXTERN_C_END

#endif
