// AEDispatch.cpp - handing an Apple event to its handler in this process and filling in the reply.
#include "appleevents/AEInterprocess.h"

#include <cstdio>
#include <exception>

namespace ae::ipc {

void logProblem(const std::string& what) {
    std::fprintf(stderr, "AppleEvents: %s\n", what.c_str());
}

OSErr createReplyFor(const AppleEvent* event, AppleEvent* reply) {
    SInt32 returnID = 0;
    SInt32 transactionID = kAnyTransactionID;
    AEGetAttributePtr(event, keyReturnIDAttr, typeSInt32, nullptr, &returnID, sizeof returnID, nullptr);
    AEGetAttributePtr(event, keyTransactionIDAttr, typeSInt32, nullptr, &transactionID, sizeof transactionID,
                      nullptr);
    // A return ID of kAutoGenerateReturnID would make a new one; the reply must carry the event's own.
    OSErr status = AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, 0, transactionID, reply);
    if (status == noErr)
        status = AEPutAttributePtr(reply, keyReturnIDAttr, typeSInt32, &returnID, sizeof returnID);
    if (status != noErr)
        AEDisposeDesc(reply);
    return status;
}

void dispatchEvent(const AppleEvent* event, AppleEvent* reply) {
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    OSErr result = AEGetAttributePtr(event, keyEventClassAttr, typeType, nullptr, &eventClass,
                                     sizeof eventClass, nullptr);
    if (result == noErr)
        result =
            AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr);
    AEEventHandlerUPP handler = nullptr;
    SRefCon refcon = nullptr;
    if (result != noErr || !findHandler(eventClass, eventID, handler, refcon)) {
        result = errAEEventNotHandled;
    } else {
        // A handler written in C++ must not unwind through the run loop.
        try {
            result = handler(event, reply, refcon);
        } catch (const std::exception& exception) {
            logProblem(std::string("a handler threw an exception: ") + exception.what());
            result = errAEEventNotHandled;
        } catch (...) {
            logProblem("a handler threw an exception");
            result = errAEEventNotHandled;
        }
    }
    if (result == noErr || !reply || reply->descriptorType != typeAppleEvent)
        return;
    DescType type = typeNull;
    Size size = 0;
    if (AESizeOfParam(reply, keyErrorNumber, &type, &size) == errAEDescNotFound) {
        SInt32 number = result;
        AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
    }
}

} // namespace ae::ipc
