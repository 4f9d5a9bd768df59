// FinderQueries.cpp - asking Finder for its selection or insertion location and each item as an alias.
#include "FinderQueries.h"

#include "MoreAppleEvents.h"

namespace {

// A get-data event to the target whose direct object is the given specifier.
OSErr createGetDataEvent(const AEAddressDesc* target, const AEDesc* directObject, AppleEvent* event) {
    OSErr status =
        AECreateAppleEvent(kAECoreSuite, kAEGetData, target, kAutoGenerateReturnID, kAnyTransactionID, event);
    if (status == noErr)
        status = AEPutParamDesc(event, keyDirectObject, directObject);
    return status;
}

// Sends and waits for the time the deadline leaves; *reply stays null when the send fails.
OSErr sendAndWait(const AppleEvent* event, AppleEvent* reply, const ReplyDeadline& deadline) {
    SInt32 timeOut = deadline.nextTimeOut();
    if (timeOut == 0)
        return errAETimeout;
    return AESend(event, reply, kAEWaitReply, kAENormalPriority, timeOut, nullptr, nullptr);
}

// Appends an alias of each selected item; the status is that of the last item's last step.
OSErr appendItemAliases(const AEAddressDesc* target, const AEDescList* selection, long count,
                        AEDescList* context, const ReplyDeadline& deadline) {
    OSErr status = noErr;
    for (long index = 1; index <= count; ++index) {
        AEDesc item{typeNull, nullptr};
        status = AEGetNthDesc(selection, index, typeWildCard, nullptr, &item);
        if (status == noErr) {
            AEDesc alias{typeNull, nullptr};
            status = GetFinderObjectAsAlias(target, &item, &alias, deadline);
            if (status == noErr && alias.descriptorType != typeNull)
                status = AEPutDesc(context, 0, &alias);
            AEDisposeDesc(&alias);
        }
        AEDisposeDesc(&item);
    }
    return status;
}

// The context for an empty selection: a one-item list with the insertion location's alias.
OSErr createInsertionLocationContext(const AEAddressDesc* target, AEDescList* context,
                                     const ReplyDeadline& deadline) {
    AEDesc alias{typeNull, nullptr};
    OSErr status = GetFinderInsertionLocationAsAliasDesc(target, &alias, deadline);
    if (status != noErr)
        return status;
    status = AECreateList(nullptr, 0, false, context);
    if (status == noErr)
        status = AEPutDesc(context, 0, &alias);
    AEDisposeDesc(&alias);
    return status;
}

// Builds the context from the reply to the selection request.
OSErr contextFromSelectionReply(const AEAddressDesc* target, const AppleEvent* reply, AEDescList* context,
                                const ReplyDeadline& deadline) {
    OSErr status = MoreAEGetHandlerError(reply);
    if (status != noErr)
        return status;
    AEDescList selection{typeNull, nullptr};
    status = AEGetParamDesc(reply, keyDirectObject, typeAEList, &selection);
    if (status != noErr || selection.descriptorType != typeAEList) {
        AEDisposeDesc(&selection);
        return status;
    }
    long count = 0;
    if (AECountItems(&selection, &count) == noErr && count > 0) {
        status = AECreateList(nullptr, 0, false, context);
        if (status == noErr)
            status = appendItemAliases(target, &selection, count, context, deadline);
    } else {
        status = createInsertionLocationContext(target, context, deadline);
    }
    AEDisposeDesc(&selection);
    return status;
}

} // namespace

OSErr GetFinderObjectAsAlias(const AEAddressDesc* target, const AEDesc* objectSpecifier, AEDesc* alias,
                             const ReplyDeadline& deadline) {
    if (!target || !objectSpecifier || !alias || objectSpecifier->descriptorType != typeObjectSpecifier)
        return paramErr;
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    DescType requestedType = typeAlias;
    OSErr status = createGetDataEvent(target, objectSpecifier, &event);
    if (status == noErr)
        status = AEPutParamPtr(&event, keyAERequestedType, typeType, &requestedType, sizeof requestedType);
    if (status == noErr)
        status = sendAndWait(&event, &reply, deadline);
    if (status == noErr && reply.descriptorType != typeNull) {
        status = MoreAEGetHandlerError(&reply);
        if (status == noErr)
            status = AEGetParamDesc(&reply, keyDirectObject, typeAlias, alias);
    }
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    return status;
}

OSErr GetFinderInsertionLocationAsAliasDesc(const AEAddressDesc* target, AEDesc* alias,
                                            const ReplyDeadline& deadline) {
    if (!target || !alias)
        return paramErr;
    SInt32 timeOut = deadline.nextTimeOut();
    if (timeOut == 0)
        return errAETimeout;
    AEDesc application{typeNull, nullptr};
    AEDesc location{typeNull, nullptr};
    // Uncoerced, so that Finder's own specifier comes back as it is.
    OSErr status =
        MoreAETellAppObjectToGetAEDesc(target, &application, pInsertionLoc, typeWildCard, &location, timeOut);
    if (status == noErr)
        status = GetFinderObjectAsAlias(target, &location, alias, deadline);
    AEDisposeDesc(&location);
    return status;
}

OSErr CreateFinderContext(const ProcessSerialNumber* finderPSN, AEDesc* context) {
    return CreateFinderContext(finderPSN, context, ReplyDeadline());
}

OSErr CreateFinderContext(const ProcessSerialNumber* finderPSN, AEDesc* context,
                          const ReplyDeadline& deadline) {
    if (!finderPSN || !context)
        return paramErr;
    AEAddressDesc target{typeNull, nullptr};
    OSErr status = AECreateDesc(typeProcessSerialNumber, finderPSN, sizeof *finderPSN, &target);
    if (status != noErr)
        return status;
    AEDesc application{typeNull, nullptr};
    AEDesc selectionSpecifier{typeNull, nullptr};
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    status = AECreateAppleEvent(kAECoreSuite, kAEGetData, &target, kAutoGenerateReturnID, kAnyTransactionID,
                                &event);
    if (status == noErr)
        status = MoreAEOCreatePropertyObject(pSelection, &application, &selectionSpecifier);
    if (status == noErr)
        status = AEPutParamDesc(&event, keyDirectObject, &selectionSpecifier);
    if (status == noErr)
        status = sendAndWait(&event, &reply, deadline);
    if (status == noErr && reply.descriptorType != typeNull)
        status = contextFromSelectionReply(&target, &reply, context, deadline);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    AEDisposeDesc(&selectionSpecifier);
    AEDisposeDesc(&target);
    return status;
}
