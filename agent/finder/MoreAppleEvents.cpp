// MoreAppleEvents.cpp - property specifiers, synchronous sends and the reading of replies and handler errors.
#include "MoreAppleEvents.h"

#include <AE/AEDescOwner.h>

// A missing reply, or one holding nothing, means no handler reported an error.
OSErr MoreAEGetHandlerError(const AppleEvent* reply) {
    if (!reply || reply->descriptorType == typeNull)
        return noErr;
    SInt16 handlerError = noErr;
    OSErr status = AEGetParamPtr(reply, keyErrorNumber, typeSInt16, nullptr, &handlerError,
                                 sizeof handlerError, nullptr);
    // errAEDescNotFound only says the reply has no keyErrorNumber, which is how a handler signals
    // success, so it is not passed on.
    if (status == errAEDescNotFound)
        return noErr;
    // The handler's 16-bit number becomes the OSErr result as it stands. A failure to read it, for
    // instance a value not coercible to typeSInt16, is returned in its place.
    return status == noErr ? handlerError : status;
}

OSErr MoreAEOCreatePropertyObject(DescType propertyCode, AEDesc* container, AEDesc* propertyObject) {
    if (!container || !propertyObject)
        return paramErr;
    AEDescOwner keyData;
    // The property code is wrapped as a typeType descriptor, which is the key data formPropertyID
    // expects. keyData disposes of it on every return.
    OSErr status = AECreateDesc(typeType, &propertyCode, sizeof propertyCode, keyData.initializeInto());
    if (status == noErr)
        status =
            CreateObjSpecifier(cProperty, container, formPropertyID, keyData.get(), false, propertyObject);
    return status;
}

OSErr MoreAESendEventReturnAEDesc(const AppleEvent* event, DescType desiredType, AEDesc* result,
                                  SInt32 timeOutInTicks) {
    if (!event || !result)
        return paramErr;
    AEDescOwner reply;
    OSErr status = AESend(event, reply.initializeInto(), kAEWaitReply, kAENormalPriority, timeOutInTicks,
                          nullptr, nullptr);
    if (status != noErr)
        return status;
    // A reply with no content carries neither an error nor a direct object, so *result stays the
    // null descriptor the caller set.
    if (reply.type() == typeNull)
        return noErr;
    // The handler error is read first, so a reported failure wins over the missing direct object
    // that such a reply usually has.
    status = MoreAEGetHandlerError(reply.get());
    if (status == noErr)
        status = AEGetParamDesc(reply.get(), keyDirectObject, desiredType, result);
    return status;
}

OSErr MoreAETellAppObjectToGetAEDesc(const AEAddressDesc* target, AEDesc* container, DescType propertyCode,
                                     DescType desiredType, AEDesc* result, SInt32 timeOutInTicks) {
    if (!target || !container || !result)
        return paramErr;
    AEDescOwner event;
    AEDescOwner propertyObject;
    OSErr status = AECreateAppleEvent(kAECoreSuite, kAEGetData, target, kAutoGenerateReturnID,
                                      kAnyTransactionID, event.initializeInto());
    // Each step runs only after the previous one succeeded. The event and specifier owners dispose
    // of both descriptors on every return path, including early failures.
    if (status == noErr)
        status = MoreAEOCreatePropertyObject(propertyCode, container, propertyObject.initializeInto());
    if (status == noErr)
        status = AEPutParamDesc(event.get(), keyDirectObject, propertyObject.get());
    if (status == noErr)
        status = MoreAESendEventReturnAEDesc(event.get(), desiredType, result, timeOutInTicks);
    return status;
}
