// AEAddressing.cpp - finding the receiving process of an Apple event by serial number, process ID or creator
// code.
#include "appleevents/AEAddressing.h"

#include "appleevents/AEInterprocess.h"

#include <Carbon/Processes.h>
#include <CoreFoundation/CFString.h>

#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

namespace ae::ipc {

namespace {

// The port of the process last sent to, kept between sends: a query sends its receiver several events
// in a row (a selection, then each item), and each one would otherwise make a connection of its own,
// which the receiver accepts only on a pass of its main loop. One port is kept, and only while no send
// uses it: a send takes it out, so two threads never share its connection. A receiver that has
// restarted, or that dropped the connection, is connected to again by the port when it sends.
std::mutex keptPortMutex;
CFRetainPtr<CFMessagePortRef>& keptPort() {
    static auto* port = new CFRetainPtr<CFMessagePortRef>; // lives as long as the process
    return *port;
}

CFRetainPtr<CFMessagePortRef> takeKeptPort(CFStringRef name) {
    std::lock_guard lock(keptPortMutex);
    CFRetainPtr<CFMessagePortRef>& kept = keptPort();
    if (!kept || CFStringCompare(CFMessagePortGetName(kept.get()), name, 0) != kCFCompareEqualTo)
        return nullptr;
    return std::move(kept);
}

enum class Existence { Unknown, JustFound };

// The receiver's port; connectionInvalid when the process runs without serving one. The process table
// is asked whether it runs only when the caller did not just find it there.
OSErr connectTo(pid_t pid, Receiver& receiver, Existence existence = Existence::Unknown) {
    if (pid == getpid()) {
        receiver.isSelf = true;
        return noErr;
    }
    auto name =
        adoptCF(CFStringCreateWithCString(nullptr, portNameForProcess(pid).c_str(), kCFStringEncodingUTF8));
    receiver.port = takeKeptPort(name.get());
    if (receiver.port && CFMessagePortIsValid(receiver.port.get()))
        return noErr;
    receiver.port = adoptCF(CFMessagePortCreateRemote(nullptr, name.get()));
    if (receiver.port)
        return noErr;
    if (existence == Existence::JustFound)
        return connectionInvalid;
    ProcessSerialNumber psn{};
    return GetProcessForPID(pid, &psn) == noErr ? OSErr(connectionInvalid) : OSErr(procNotFound);
}

OSErr findBySerialNumber(const ProcessSerialNumber& psn, Receiver& receiver) {
    pid_t pid = 0;
    OSStatus status = GetProcessPID(&psn, &pid);
    if (status == paramErr)
        return errAEUnknownAddressType;
    if (status != noErr)
        return procNotFound;
    return connectTo(pid, receiver, Existence::JustFound);
}

// The first listed process with the signature that handles Apple events.
OSErr findBySignature(OSType signature, Receiver& receiver) {
    std::vector<pid_t> candidates;
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        ProcessInfoRec info{};
        info.processInfoLength = sizeof info;
        pid_t pid = 0;
        if (GetProcessInformation(&psn, &info) == noErr && info.processSignature == signature &&
            GetProcessPID(&psn, &pid) == noErr)
            candidates.push_back(pid);
    }
    OSErr status = procNotFound;
    for (pid_t pid : candidates) {
        status = connectTo(pid, receiver);
        if (status == noErr)
            return noErr;
    }
    return status;
}

} // namespace

void keepForNextSend(Receiver&& receiver) {
    if (!receiver.port || !CFMessagePortIsValid(receiver.port.get()))
        return;
    CFRetainPtr<CFMessagePortRef> previous;
    {
        std::lock_guard lock(keptPortMutex);
        previous = std::exchange(keptPort(), std::move(receiver.port));
    }
    // The port let go is released outside the lock: its connection closes there.
}

OSErr findReceiver(const AppleEvent* event, Receiver& receiver) {
    DescType type = typeNull;
    Size size = 0;
    if (AESizeOfAttribute(event, keyAddressAttr, &type, &size) != noErr)
        return errAEUnknownAddressType;
    switch (type) {
    case typeProcessSerialNumber: {
        ProcessSerialNumber psn{};
        if (size != sizeof psn)
            return errAEUnknownAddressType;
        AEGetAttributePtr(event, keyAddressAttr, type, nullptr, &psn, sizeof psn, nullptr);
        return findBySerialNumber(psn, receiver);
    }
    case typeKernelProcessID: {
        pid_t pid = 0;
        if (size != sizeof pid)
            return errAEUnknownAddressType;
        AEGetAttributePtr(event, keyAddressAttr, type, nullptr, &pid, sizeof pid, nullptr);
        if (pid <= 0)
            return procNotFound;
        ProcessSerialNumber psn{};
        if (GetProcessForPID(pid, &psn) != noErr)
            return procNotFound;
        return connectTo(pid, receiver, Existence::JustFound);
    }
    case typeApplSignature: {
        OSType signature = 0;
        if (size != sizeof signature)
            return errAEUnknownAddressType;
        AEGetAttributePtr(event, keyAddressAttr, type, nullptr, &signature, sizeof signature, nullptr);
        return findBySignature(signature, receiver);
    }
    default:
        return errAEUnknownAddressType;
    }
}

} // namespace ae::ipc
