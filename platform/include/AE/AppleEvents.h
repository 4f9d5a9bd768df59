/* AppleEvents.h - the event classes and IDs of the required suite, send modes, priorities and
 * time-outs of Apple events; sending them to other processes and handling the ones that arrive.
 *
 * Ownership: as in AEDataModel.h, every descriptor a call fills in belongs to the caller, who disposes
 * of it with AEDisposeDesc. */
#ifndef MACPLATFORM_AE_APPLEEVENTS_H
#define MACPLATFORM_AE_APPLEEVENTS_H

#include <AE/AEDataModel.h>

MP_EXTERN_C_BEGIN

/* Event classes and IDs. */
enum {
    kCoreEventClass = 'aevt',
    kAEOpenApplication = 'oapp',
    kAEOpenDocuments = 'odoc',
    kAEPrintDocuments = 'pdoc',
    kAEOpenContents = 'ocon',
    kAEQuitApplication = 'quit',
    kAEReopenApplication = 'rapp',
    kAEShowPreferences = 'pref',
    kAEAnswer = 'ansr',
    kAEApplicationDied = 'obit'
};

enum {
    kAECoreSuite = 'core',
    kAEGetData = 'getd',
    kAESetData = 'setd',
    kAECountElements = 'cnte',
    kAEDoObjectsExist = 'doex',
    kAECreateElement = 'crel',
    kAEDelete = 'delo',
    kAEClone = 'clon',
    kAEMove = 'move',
    kAEOpen = 'odoc',
    kAEClose = 'clos',
    kAESelect = 'slct',
    kAEMiscStandards = 'misc',
    kAEActivate = 'actv'
};

/* Keywords that events of the required suite carry. */
enum {
    keyAEResult = '----',
    keyAEPropData = 'prdt',
    keyAEInsertHere = 'insh',
    keyAEQuitReason = 'why?',
    keyAEErrorNumber = keyErrorNumber,
    keyAEErrorString = keyErrorString,
    keyAERequestedType = 'rtyp'
};

/* Send modes: one reply mode, one interaction level, and flags. */
enum {
    kAENoReply = 0x00000001,
    kAEQueueReply = 0x00000002,
    kAEWaitReply = 0x00000003,
    kAEDontReconnect = 0x00000080,
    kAEWantReceipt = 0x00000200,
    kAENeverInteract = 0x00000010,
    kAECanInteract = 0x00000020,
    kAEAlwaysInteract = 0x00000030,
    kAECanSwitchLayer = 0x00000040,
    kAEDontRecord = 0x00001000,
    kAEDontExecute = 0x00002000,
    kAEProcessNonReplyEvents = 0x00008000,
    kAEDoNotAutomaticallyAddAnnotationsToEvent = 0x00010000
};

enum { kAENormalPriority = 0x00000000, kAEHighPriority = 0x00000001 };

/* Time-outs are in ticks (1/60 s). kAEDefaultTimeout waits 3600 ticks (one minute); kNoTimeOut waits
 * for as long as the receiver takes. */
enum { kAEDefaultTimeout = -1, kNoTimeOut = -2 };

/* Values of keyInteractLevelAttr. */
enum { kAEInteractWithSelf = 0, kAEInteractWithLocal = 1, kAEInteractWithAll = 2 };

/* ---- Handling Apple events ----
 * A handler is found by event class and event ID; typeWildCard in an installed entry matches any
 * class or ID. The exact entry wins over (class, '****'), which wins over ('****', ID), then
 * ('****', '****'); application handlers are tried before system handlers. Events from other processes
 * are handled on the main thread, from the main run loop in kCFRunLoopDefaultMode only, so they wait
 * while the run loop runs in another mode (a menu that tracks, say). Once a process has installed a
 * handler, other processes of the same user can reach it.
 *
 * The handler gets the event and the reply: an Apple event (kCoreEventClass, kAEAnswer) when the
 * sender waits for one, the null descriptor otherwise. A non-zero result is put into the reply as
 * keyErrorNumber unless the handler put one there itself. An event without a handler is answered with
 * keyErrorNumber errAEEventNotHandled. */

typedef void* SRefCon;
typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* theAppleEvent, AppleEvent* reply,
                                       SRefCon handlerRefcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;

MP_EXPORT AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr userRoutine);
MP_EXPORT void DisposeAEEventHandlerUPP(AEEventHandlerUPP userUPP);
MP_EXPORT OSErr InvokeAEEventHandlerUPP(const AppleEvent* theAppleEvent, AppleEvent* reply,
                                        SRefCon handlerRefcon, AEEventHandlerUPP userUPP);

/* Replaces an entry of the same class and ID. paramErr for a NULL handler. */
MP_EXPORT OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                                      AEEventHandlerUPP handler, SRefCon handlerRefcon, Boolean isSysHandler);
/* Removes the entry of exactly this class and ID (wildcards are not expanded) when its handler is the
 * given one, or whatever its handler when NULL is given. errAEHandlerNotFound when there is none. */
MP_EXPORT OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                                     AEEventHandlerUPP handler, Boolean isSysHandler);
/* The entry of exactly this class and ID. errAEHandlerNotFound when there is none; either output
 * may be NULL. */
MP_EXPORT OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                                  AEEventHandlerUPP* handler, SRefCon* handlerRefcon, Boolean isSysHandler);

/* ---- Sending Apple events ----
 * The event's target address (its keyAddressAttr) names the receiver by typeProcessSerialNumber
 * (8 bytes, the serial number as the Process Manager gives it), typeKernelProcessID (4 bytes, a
 * pid_t) or typeApplSignature (4 bytes, the creator code of a running application: the first such
 * process, in the Process Manager's order, that handles Apple events). An event addressed to the
 * sending process itself ({0, kCurrentProcess}, its own process ID or signature) is handed to its
 * handler at once, on the calling thread.
 *
 * Send modes: kAEWaitReply waits for the reply, which is put into *reply (an Apple event of class
 * kCoreEventClass, ID kAEAnswer, carrying the handler's parameters and any keyErrorNumber); the
 * calling thread blocks without running its run loop meanwhile. kAENoReply and kAEQueueReply return
 * once the event has been handed over, with *reply the null descriptor (no reply is ever queued). The
 * other flags, the priority, the idle and the filter functions are accepted and not used.
 *
 * Results: procNotFound when no process has the address; connectionInvalid when it runs but handles
 * no Apple events, or goes away before it answers; errAETimeout when the event cannot be handed over
 * or answered in time; errAEUnknownAddressType for an address of another type, a malformed one, or
 * none; errAEUnknownSendMode without a reply mode; errAEReplyNotValid for a reply that cannot be read.
 * A handler's error is not a send error: it arrives in the reply. */

struct EventRecord;
typedef struct EventRecord EventRecord;
typedef struct OpaqueRgnHandle* RgnHandle;
typedef Boolean (*AEIdleProcPtr)(EventRecord* theEvent, SInt32* sleepTime, RgnHandle* mouseRgn);
typedef AEIdleProcPtr AEIdleUPP;
typedef Boolean (*AEFilterProcPtr)(EventRecord* theEvent, SInt32 returnID, AETransactionID transactionID,
                                   const AEAddressDesc* sender);
typedef AEFilterProcPtr AEFilterUPP;

MP_EXPORT OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode,
                       AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
                       AEFilterUPP filterProc);

MP_EXTERN_C_END

#endif
