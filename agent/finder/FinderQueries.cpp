// FinderQueries.cpp - asking Finder for its selection or insertion location and each item as an alias.
#include "FinderQueries.h"

#include "MoreAppleEvents.h"

#include <AE/AEDescOwner.h>

namespace {

// A get-data event to the target whose direct object is the given specifier.
OSErr createGetDataEvent(const AEAddressDesc* target, const AEDesc* directObject, AppleEvent* event) {
    // On a failed put, the half-built event stays in *event for the caller's owner to dispose.
    OSErr status =
        AECreateAppleEvent(kAECoreSuite, kAEGetData, target, kAutoGenerateReturnID, kAnyTransactionID, event);
    if (status == noErr)
        status = AEPutParamDesc(event, keyDirectObject, directObject);
    return status;
}

// Sends and waits for the time the deadline leaves; *reply stays null when the send fails.
OSErr sendAndWait(const AppleEvent* event, AppleEvent* reply, const ReplyDeadline& deadline) {
    // Zero means the deadline is already spent, so nothing is sent and the result is a time-out.
    SInt32 timeOut = deadline.nextTimeOut();
    if (timeOut == 0)
        return errAETimeout;
    return AESend(event, reply, kAEWaitReply, kAENormalPriority, timeOut, nullptr, nullptr);
}

// Appends an alias of each selected item; the status is that of the last item's last step.
OSErr appendItemAliases(const AEAddressDesc* target, const AEDescList* selection, long count,
                        AEDescList* context, const ReplyDeadline& deadline) {
    OSErr status = noErr;
    // Apple Event lists are 1-based, so a count of 3 visits indexes 1, 2 and 3; a failed item does
    // not stop the loop.
    for (long index = 1; index <= count; ++index) {
        AEDescOwner item;
        status = AEGetNthDesc(selection, index, typeWildCard, nullptr, item.initializeInto());
        if (status == noErr) {
            AEDescOwner alias;
            status = GetFinderObjectAsAlias(target, item.get(), alias.initializeInto(), deadline);
            // A reply of null type gives no alias, and the item is skipped without changing the
            // list.
            if (status == noErr && alias.type() != typeNull)
                status = AEPutDesc(context, 0, alias.get());
        }
    }
    return status;
}

// The context for an empty selection: a one-item list with the insertion location's alias.
OSErr createInsertionLocationContext(const AEAddressDesc* target, AEDescList* context,
                                     const ReplyDeadline& deadline) {
    // The alias is fetched first, so on failure no list is created in *context.
    AEDescOwner alias;
    OSErr status = GetFinderInsertionLocationAsAliasDesc(target, alias.initializeInto(), deadline);
    if (status != noErr)
        return status;
    status = AECreateList(nullptr, 0, false, context);
    if (status == noErr)
        status = AEPutDesc(context, 0, alias.get());
    return status;
}

// Builds the context from the reply to the selection request.
OSErr contextFromSelectionReply(const AEAddressDesc* target, const AppleEvent* reply, AEDescList* context,
                                const ReplyDeadline& deadline) {
    // An error the Finder's handler put in the reply takes precedence over the reply's contents.
    OSErr status = MoreAEGetHandlerError(reply);
    if (status != noErr)
        return status;
    AEDescOwner selection;
    status = AEGetParamDesc(reply, keyDirectObject, typeAEList, selection.initializeInto());
    // A direct object that is not a list returns the get's status, which may be noErr, with
    // *context untouched.
    if (status != noErr || selection.type() != typeAEList)
        return status;
    long count = 0;
    // A failed count and an empty selection both fall back to the insertion location.
    if (AECountItems(selection.get(), &count) == noErr && count > 0) {
        status = AECreateList(nullptr, 0, false, context);
        if (status == noErr)
            status = appendItemAliases(target, selection.get(), count, context, deadline);
    } else {
        status = createInsertionLocationContext(target, context, deadline);
    }
    return status;
}

} // namespace

OSErr GetFinderObjectAsAlias(const AEAddressDesc* target, const AEDesc* objectSpecifier, AEDesc* alias,
                             const ReplyDeadline& deadline) {
    // Only object specifiers are accepted; anything else gives paramErr before any event is built.
    if (!target || !objectSpecifier || !alias || objectSpecifier->descriptorType != typeObjectSpecifier)
        return paramErr;
    AEDescOwner event;
    AEDescOwner reply;
    // Asking for typeAlias makes Finder do the coercion, so the reply holds an alias rather than a
    // specifier.
    DescType requestedType = typeAlias;
    OSErr status = createGetDataEvent(target, objectSpecifier, event.initializeInto());
    if (status == noErr)
        status =
            AEPutParamPtr(event.get(), keyAERequestedType, typeType, &requestedType, sizeof requestedType);
    if (status == noErr)
        status = sendAndWait(event.get(), reply.initializeInto(), deadline);
    // A reply of null type means no reply came back, so noErr returns with *alias unchanged.
    if (status == noErr && reply.type() != typeNull) {
        status = MoreAEGetHandlerError(reply.get());
        if (status == noErr)
            status = AEGetParamDesc(reply.get(), keyDirectObject, typeAlias, alias);
    }
    return status;
}

OSErr GetFinderInsertionLocationAsAliasDesc(const AEAddressDesc* target, AEDesc* alias,
                                            const ReplyDeadline& deadline) {
    if (!target || !alias)
        return paramErr;
    // The deadline is checked here because this call takes a raw time-out; GetFinderObjectAsAlias
    // asks the same deadline again for whatever time is left.
    SInt32 timeOut = deadline.nextTimeOut();
    if (timeOut == 0)
        return errAETimeout;
    AEDescOwner application;
    // application is left as constructed and never filled in, so the property is asked of the
    // application itself.
    AEDescOwner location;
    // Uncoerced, so that Finder's own specifier comes back as it is.
    OSErr status = MoreAETellAppObjectToGetAEDesc(target, application.get(), pInsertionLoc, typeWildCard,
                                                  location.initializeInto(), timeOut);
    if (status == noErr)
        status = GetFinderObjectAsAlias(target, location.get(), alias, deadline);
    return status;
}

OSErr CreateFinderContext(const ProcessSerialNumber* finderPSN, AEDesc* context) {
    // This is the same query with a default-constructed ReplyDeadline.
    return CreateFinderContext(finderPSN, context, ReplyDeadline());
}

OSErr CreateFinderContext(const ProcessSerialNumber* finderPSN, AEDesc* context,
                          const ReplyDeadline& deadline) {
    if (!finderPSN || !context)
        return paramErr;
    AEDescOwner target;
    // Every event of this query, including those for each item's alias, is addressed to Finder by
    // this process serial number.
    OSErr status =
        AECreateDesc(typeProcessSerialNumber, finderPSN, sizeof *finderPSN, target.initializeInto());
    if (status != noErr)
        return status;
    AEDescOwner application;
    AEDescOwner selectionSpecifier;
    AEDescOwner event;
    AEDescOwner reply;
    status = AECreateAppleEvent(kAECoreSuite, kAEGetData, target.get(), kAutoGenerateReturnID,
                                kAnyTransactionID, event.initializeInto());
    if (status == noErr)
        status =
            MoreAEOCreatePropertyObject(pSelection, application.get(), selectionSpecifier.initializeInto());
    if (status == noErr)
        status = AEPutParamDesc(event.get(), keyDirectObject, selectionSpecifier.get());
    if (status == noErr)
        status = sendAndWait(event.get(), reply.initializeInto(), deadline);
    // Without a reply of non-null type, the send's status comes back and *context is untouched.
    if (status == noErr && reply.type() != typeNull)
        status = contextFromSelectionReply(target.get(), reply.get(), context, deadline);
    return status;
}
