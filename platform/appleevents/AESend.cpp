// AESend.cpp - sending an Apple event to its receiver and waiting for the reply.
#include "appleevents/AEAddressing.h"
#include "appleevents/AEInterprocess.h"

#include <AE/AEDescOwner.h>
#include <CoreFoundation/CFData.h>

#include <vector>

using namespace ae::ipc;

namespace {

// A reasonable wait for a receiver that is busy but alive.
constexpr double kDefaultTimeoutSeconds = 60.0;
// Long enough to mean "until the receiver answers".
constexpr double kNoTimeOutSeconds = 1.0e9;

double secondsFor(SInt32 timeOutInTicks) {
    if (timeOutInTicks == kNoTimeOut)
        return kNoTimeOutSeconds;
    if (timeOutInTicks < 0)
        return kDefaultTimeoutSeconds;
    return timeOutInTicks / 60.0;
}

// The sent copy says whether the receiver is to answer and how long the sender waits.
OSErr prepareForSending(const AppleEvent* event, bool wantsReply, SInt32 timeOutInTicks, AppleEvent* copy) {
    OSErr status = AEDuplicateDesc(event, copy);
    Boolean replyRequested = wantsReply;
    if (status == noErr)
        status = AEPutAttributePtr(copy, keyReplyRequestedAttr, typeBoolean, &replyRequested,
                                   sizeof replyRequested);
    if (status == noErr)
        status = AEPutAttributePtr(copy, keyTimeoutAttr, typeSInt32, &timeOutInTicks, sizeof timeOutInTicks);
    return status;
}

OSErr sendToSelf(const AppleEvent* event, bool wantsReply, AppleEvent* reply) {
    if (!wantsReply) {
        dispatchEvent(event, nullptr);
        return noErr;
    }
    OSErr status = createReplyFor(event, reply);
    if (status == noErr)
        dispatchEvent(event, reply);
    return status;
}

OSErr statusForPortResult(SInt32 result) {
    switch (result) {
    case kCFMessagePortSuccess:
        return noErr;
    case kCFMessagePortSendTimeout:
    case kCFMessagePortReceiveTimeout:
        return errAETimeout;
    default:
        return connectionInvalid;
    }
}

OSErr sendThroughPort(CFMessagePortRef port, const AppleEvent* event, bool wantsReply, double seconds,
                      AppleEvent* reply) {
    std::vector<char> bytes(static_cast<size_t>(AESizeOfFlattenedDesc(event)));
    Size written = 0;
    OSStatus flattened = AEFlattenDesc(event, bytes.data(), static_cast<Size>(bytes.size()), &written);
    if (flattened != noErr)
        return static_cast<OSErr>(flattened);
    auto request = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), written));
    CFDataRef answer = nullptr;
    SInt32 result = CFMessagePortSendRequest(port, kEventMessageID, request.get(), seconds, seconds,
                                             wantsReply ? kCFRunLoopDefaultMode : nullptr, &answer);
    auto answerHolder = adoptCF(answer);
    if (result != kCFMessagePortSuccess || !wantsReply)
        return statusForPortResult(result);
    if (!answer)
        return errAEReplyNotValid; // the receiver could not read the event, or not encode its reply
    OSStatus decoded = AEUnflattenDescWithLength(CFDataGetBytePtr(answer), CFDataGetLength(answer), reply);
    if (decoded != noErr || reply->descriptorType != typeAppleEvent) {
        logProblem("dropped a reply that is not an Apple event");
        AEDisposeDesc(reply);
        return errAEReplyNotValid;
    }
    return noErr;
}

} // namespace

extern "C" OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode,
                        AESendPriority, SInt32 timeOutInTicks, AEIdleUPP, AEFilterUPP) {
    if (reply)
        *reply = AEDesc{typeNull, nullptr};
    if (!theAppleEvent)
        return paramErr;
    if (theAppleEvent->descriptorType != typeAppleEvent || !theAppleEvent->dataHandle)
        return errAENotAppleEvent;
    AESendMode replyMode = sendMode & 0x3;
    if (replyMode == 0)
        return errAEUnknownSendMode;
    // No reply is ever queued for later: a queued reply counts as none.
    bool wantsReply = replyMode == kAEWaitReply;
    if (wantsReply && !reply)
        return paramErr;
    try {
        // The receiver first: an event for an application that takes none (most of them, when a hot key
        // asks the front one) is not copied.
        Receiver receiver;
        OSErr status = findReceiver(theAppleEvent, receiver);
        if (status != noErr)
            return status;
        AEDescOwner sent;
        status = prepareForSending(theAppleEvent, wantsReply, timeOutInTicks, sent.initializeInto());
        if (status == noErr) {
            status = receiver.isSelf ? sendToSelf(sent.get(), wantsReply, reply)
                                     : sendThroughPort(receiver.port.get(), sent.get(), wantsReply,
                                                       secondsFor(timeOutInTicks), reply);
            keepForNextSend(std::move(receiver));
        }
        return status;
    } catch (...) {
        if (reply)
            AEDisposeDesc(reply);
        return memFullErr;
    }
}
