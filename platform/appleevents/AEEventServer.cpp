// AEEventServer.cpp - serving this process's Apple-event port: decoding events, dispatching, replying.
#include "appleevents/AEInterprocess.h"

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include <unistd.h>

#include <mutex>
#include <vector>

namespace ae::ipc {

std::string portNameForProcess(pid_t pid) {
    return "macplatform.AppleEvents." + std::to_string(pid);
}

namespace {

CFDataRef flattenReply(const AppleEvent* reply) {
    std::vector<char> bytes(static_cast<size_t>(AESizeOfFlattenedDesc(reply)));
    Size written = 0;
    OSStatus status = AEFlattenDesc(reply, bytes.data(), static_cast<Size>(bytes.size()), &written);
    if (status != noErr) {
        logProblem("cannot encode a reply (error " + std::to_string(status) + "); it is sent empty");
        return nullptr;
    }
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), written);
}

// Ends each line about a dropped message, so that a log of several processes tells whose port it was.
std::string onThisPort() {
    return " on port \"" + portNameForProcess(getpid()) + "\"";
}

bool replyRequested(const AppleEvent* event) {
    Boolean wanted = true; // an event that does not say is answered
    AEGetAttributePtr(event, keyReplyRequestedAttr, typeBoolean, nullptr, &wanted, sizeof wanted, nullptr);
    return wanted;
}

// The port's callout: one request is one flattened Apple event; the reply is the flattened reply event.
// Bytes from elsewhere that do not decode to an Apple event are dropped, and the sender gets no data.
CFDataRef serveRequest(CFMessagePortRef, SInt32 msgid, CFDataRef data, void*) {
    if (msgid != kEventMessageID) {
        logProblem("dropped a message with ID " + std::to_string(msgid) + onThisPort());
        return nullptr;
    }
    if (!data) {
        logProblem("dropped a message without an event" + onThisPort());
        return nullptr;
    }
    AEDesc event{typeNull, nullptr};
    OSStatus status = AEUnflattenDescWithLength(CFDataGetBytePtr(data), CFDataGetLength(data), &event);
    if (status != noErr || event.descriptorType != typeAppleEvent) {
        logProblem("dropped " + std::to_string(CFDataGetLength(data)) + " bytes that are not an Apple event" +
                   onThisPort());
        AEDisposeDesc(&event);
        return nullptr;
    }
    AppleEvent reply{typeNull, nullptr};
    bool wantsReply = replyRequested(&event);
    if (wantsReply && createReplyFor(&event, &reply) != noErr) {
        logProblem("cannot make a reply; the event is dropped");
        AEDisposeDesc(&event);
        return nullptr;
    }
    dispatchEvent(&event, wantsReply ? &reply : nullptr);
    CFDataRef answer = wantsReply ? flattenReply(&reply) : nullptr;
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    return answer;
}

} // namespace

void startEventServer() {
    static std::once_flag started;
    std::call_once(started, [] {
        auto name = adoptCF(
            CFStringCreateWithCString(nullptr, portNameForProcess(getpid()).c_str(), kCFStringEncodingUTF8));
        // The port and its source live as long as the process: handlers stay reachable until it ends.
        CFMessagePortRef port = CFMessagePortCreateLocal(nullptr, name.get(), serveRequest, nullptr, nullptr);
        if (!port) {
            logProblem("cannot serve the port " + portNameForProcess(getpid()) +
                       "; other processes cannot reach this one");
            return;
        }
        auto source = adoptCF(CFMessagePortCreateRunLoopSource(nullptr, port, 0));
        if (!source) {
            logProblem("cannot make the run-loop source of the Apple-event port");
            return;
        }
        // The default mode only: an event waits while the run loop tracks a menu, as on the Mac.
        CFRunLoopAddSource(CFRunLoopGetMain(), source.get(), kCFRunLoopDefaultMode);
    });
}

} // namespace ae::ipc
