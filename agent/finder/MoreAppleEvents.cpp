// MoreAppleEvents.cpp - property specifiers, synchronous sends and the reading of replies and handler errors.
#include "MoreAppleEvents.h"

OSErr MoreAEGetHandlerError(const AppleEvent* reply) {
    if (!reply || reply->descriptorType == typeNull)
        return noErr;
    SInt16 handlerError = noErr;
    OSErr status = AEGetParamPtr(reply, keyErrorNumber, typeSInt16, nullptr, &handlerError,
                                 sizeof handlerError, nullptr);
    if (status == errAEDescNotFound)
        return noErr;
    return status == noErr ? handlerError : status;
}

OSErr MoreAEOCreatePropertyObject(DescType propertyCode, AEDesc* container, AEDesc* propertyObject) {
    if (!container || !propertyObject)
        return paramErr;
    AEDesc keyData{typeNull, nullptr};
    OSErr status = AECreateDesc(typeType, &propertyCode, sizeof propertyCode, &keyData);
    if (status == noErr)
        status = CreateObjSpecifier(cProperty, container, formPropertyID, &keyData, false, propertyObject);
    AEDisposeDesc(&keyData);
    return status;
}

OSErr MoreAESendEventReturnAEDesc(const AppleEvent* event, DescType desiredType, AEDesc* result,
                                  SInt32 timeOutInTicks) {
    if (!event || !result)
        return paramErr;
    AppleEvent reply{typeNull, nullptr};
    OSErr status = AESend(event, &reply, kAEWaitReply, kAENormalPriority, timeOutInTicks, nullptr, nullptr);
    if (status != noErr) {
        AEDisposeDesc(&reply);
        return status;
    }
    if (reply.descriptorType == typeNull)
        return noErr;
    status = MoreAEGetHandlerError(&reply);
    if (status == noErr)
        status = AEGetParamDesc(&reply, keyDirectObject, desiredType, result);
    AEDisposeDesc(&reply);
    return status;
}

OSErr MoreAETellAppObjectToGetAEDesc(const AEAddressDesc* target, AEDesc* container, DescType propertyCode,
                                     DescType desiredType, AEDesc* result, SInt32 timeOutInTicks) {
    if (!target || !container || !result)
        return paramErr;
    AppleEvent event{typeNull, nullptr};
    AEDesc propertyObject{typeNull, nullptr};
    OSErr status = AECreateAppleEvent(kAECoreSuite, kAEGetData, target, kAutoGenerateReturnID,
                                      kAnyTransactionID, &event);
    if (status == noErr)
        status = MoreAEOCreatePropertyObject(propertyCode, container, &propertyObject);
    if (status == noErr)
        status = AEPutParamDesc(&event, keyDirectObject, &propertyObject);
    if (status == noErr)
        status = MoreAESendEventReturnAEDesc(&event, desiredType, result, timeOutInTicks);
    AEDisposeDesc(&propertyObject);
    AEDisposeDesc(&event);
    return status;
}
