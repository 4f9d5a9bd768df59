/* AppleEvents.h - the event classes and IDs of the required suite, send modes, priorities and
 * time-outs of Apple events.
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
    keyAEErrorString = keyErrorString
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

/* Time-outs are in ticks (1/60 s). */
enum { kAEDefaultTimeout = -1, kNoTimeOut = -2 };

/* Values of keyInteractLevelAttr. */
enum { kAEInteractWithSelf = 0, kAEInteractWithLocal = 1, kAEInteractWithAll = 2 };

MP_EXTERN_C_END

#endif
