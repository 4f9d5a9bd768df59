/* CarbonEvents.h - events, event targets and handlers, and global hot keys.
 *
 * Ownership: CreateEvent returns an event with one reference that belongs to the caller, who gives it
 * back with ReleaseEvent; RetainEvent adds one. GetApplicationEventTarget returns a target that lives
 * as long as the process (borrowed). A handler reference from InstallEventHandler stays valid until
 * RemoveEventHandler; a hot-key reference from RegisterEventHotKey until UnregisterEventHotKey.
 *
 * Threads: events, targets, handlers and hot keys belong to the main thread; call them there only.
 * Handlers run on the main thread, from SendEventToEventTarget or from the run loop (hot keys). */
#ifndef MACPLATFORM_CARBON_CARBONEVENTS_H
#define MACPLATFORM_CARBON_CARBONEVENTS_H

#include <Carbon/Events.h>
#include <CoreFoundation/CFBase.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

typedef unsigned long ItemCount;
typedef unsigned long ByteCount;

typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueEventHotKeyRef* EventHotKeyRef;

typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef UInt32 EventAttributes;
/* Seconds since system start-up (a monotonic clock). */
typedef double EventTime;

enum { kEventAttributeNone = 0, kEventAttributeUserEvent = 1 << 0 };

/* Status codes of the Event Manager. */
enum {
    eventAlreadyPostedErr = -9860,
    eventTargetBusyErr = -9861,
    eventClassInvalidErr = -9862,
    eventClassIncorrectErr = -9864,
    eventHandlerAlreadyInstalledErr = -9866,
    eventInternalErr = -9868,
    eventKindIncorrectErr = -9869,
    eventLoopTimedOutErr = -9875,
    eventLoopQuitErr = -9876,
    eventNotInQueueErr = -9877,
    eventHotKeyExistsErr = -9878,
    eventHotKeyInvalidErr = -9879
};

/* Event classes, kinds and parameters used with hot keys. */
enum { kEventClassKeyboard = 'keyb', kEventClassApplication = 'appl' };
enum {
    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventRawKeyUp = 3,
    kEventRawKeyModifiersChanged = 4,
    kEventHotKeyPressed = 5,
    kEventHotKeyReleased = 6
};
enum { kEventParamDirectObject = '----', kEventParamKeyCode = 'kcod', kEventParamKeyModifiers = 'kmod' };
enum { typeEventHotKeyID = 'hkid', typeEventRef = 'evrf', typeEventTargetRef = 'etrg' };
/* The desired type that returns a parameter as it was stored, whatever its type. */
enum { kEventParamTypeAny = '****' };

typedef struct EventTypeSpec {
    OSType eventClass;
    UInt32 eventKind;
} EventTypeSpec;

/* The identity a hot key was registered with; a press carries it as the 'hkid' direct object. */
typedef struct EventHotKeyID {
    OSType signature;
    UInt32 id;
} EventHotKeyID;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent,
                                        void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;

MP_EXPORT EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine);
MP_EXPORT void DisposeEventHandlerUPP(EventHandlerUPP userUPP);
MP_EXPORT OSStatus InvokeEventHandlerUPP(EventHandlerCallRef inHandlerCallRef, EventRef inEvent,
                                         void* inUserData, EventHandlerUPP userUPP);

/* ---- Events ---- */

/* A new event with no parameters; the allocator is ignored. paramErr when outEvent is NULL. */
MP_EXPORT OSStatus CreateEvent(CFAllocatorRef inAllocator, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                               EventAttributes inAttributes, EventRef* outEvent);
MP_EXPORT EventRef RetainEvent(EventRef inEvent);
MP_EXPORT void ReleaseEvent(EventRef inEvent);
MP_EXPORT UInt32 GetEventRetainCount(EventRef inEvent);
/* 0 for a NULL event. */
MP_EXPORT UInt32 GetEventClass(EventRef inEvent);
MP_EXPORT UInt32 GetEventKind(EventRef inEvent);
MP_EXPORT EventTime GetEventTime(EventRef inEvent);
MP_EXPORT EventTime GetCurrentEventTime(void);

/* Stores a copy of the bytes under the name, replacing an earlier value. paramErr for a NULL event,
 * or NULL data with a non-zero size. */
MP_EXPORT OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType,
                                     ByteCount inSize, const void* inDataPtr);
/* Copies the parameter into outData (at most inBufferSize bytes; the rest is cut off) and tells its
 * stored type and full size through the optional outs. inDesiredType must be the stored type or
 * kEventParamTypeAny ('****'). eventParameterNotFoundErr when the event has no such parameter,
 * errAECoercionFail (-1700) when it has another type, paramErr for a NULL event. outData may be NULL to
 * ask for the size only. */
MP_EXPORT OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                                     EventParamType* outActualType, ByteCount inBufferSize,
                                     ByteCount* outActualSize, void* outData);

/* ---- Targets and handlers ---- */

MP_EXPORT EventTargetRef GetApplicationEventTarget(void);

/* Installs a handler for the listed event types. The newest handler of a target is called first; a
 * handler that returns eventNotHandledErr passes the event on to the next one. paramErr for a NULL
 * target or handler, or a NULL list with a non-zero count. */
MP_EXPORT OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler,
                                       ItemCount inNumTypes, const EventTypeSpec* inList, void* inUserData,
                                       EventHandlerRef* outRef);
#define InstallApplicationEventHandler(handler, numTypes, list, userData, outHandlerRef)                     \
    InstallEventHandler(GetApplicationEventTarget(), (handler), (numTypes), (list), (userData),              \
                        (outHandlerRef))
/* paramErr for NULL or for a reference that is not installed (any more). May be called from inside a
 * handler, also for the handler that is running. */
MP_EXPORT OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);

/* Calls the handlers of the target that take the event's class and kind, newest first, until one
 * returns something other than eventNotHandledErr, and returns that; eventNotHandledErr when none
 * handled it. A C++ exception thrown by a handler stops the dispatch: it is written to the standard
 * error and the call returns eventInternalErr. */
MP_EXPORT OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);
/* From inside a handler: runs the handlers after the current one and returns their result. */
MP_EXPORT OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);

/* ---- Global hot keys ----
 *
 * A hot key is a physical key position (a virtual key code, kVK_...) with the modifier bits cmdKey,
 * shiftKey, alphaLock, optionKey and controlKey (the right-hand variants count as the left; other bits
 * are ignored). It fires whatever the state of Num Lock, Scroll Lock and (unless alphaLock is part of
 * it) Caps Lock. Each press sends kEventClassKeyboard/kEventHotKeyPressed with the 'hkid' direct object
 * to the target, once per press (a held key's auto-repeat does not fire again), and its release
 * kEventHotKeyReleased. Presses are delivered from the main run loop.
 *
 * RegisterEventHotKey fails with eventHotKeyExistsErr, and leaves nothing registered, when this
 * process or another program already holds the combination (a line on the standard error names it);
 * eventHotKeyInvalidErr when the key code names no key of the keyboard; eventInternalErr when no
 * display can be reached; paramErr for a NULL target or out reference. */
MP_EXPORT OSStatus RegisterEventHotKey(UInt32 inHotKeyCode, UInt32 inHotKeyModifiers,
                                       EventHotKeyID inHotKeyID, EventTargetRef inTarget,
                                       OptionBits inOptions, EventHotKeyRef* outRef);
/* paramErr for NULL, eventHotKeyInvalidErr for a reference that is not registered (any more). */
MP_EXPORT OSStatus UnregisterEventHotKey(EventHotKeyRef inHotKey);

MP_EXTERN_C_END

#endif
