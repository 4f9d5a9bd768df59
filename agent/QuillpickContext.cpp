// QuillpickContext.cpp - one request to the helper's port in the front application, its reply made a text
// context.
#include "QuillpickContext.h"

#include <Carbon/Processes.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr SInt32 kSelectedTextRequest = 0;
constexpr CFTimeInterval kSendTimeout = 1.0;
constexpr CFTimeInterval kReceiveTimeout = 1.0;
constexpr UInt16 kByteOrderMark = 0xFEFF;

} // namespace

void CreateQuillpickContext(CFStringRef processName, AEDesc* context) {
    if (!processName || !context)
        return;
    // The helper names its port after its own serial number, which is the front one only if it really
    // is in front. A failed call leaves zeroes, which no helper uses.
    ProcessSerialNumber frontProcess = {0, 0};
    GetFrontProcess(&frontProcess);
    CreateQuillpickContext(processName, frontProcess, context);
}

void CreateQuillpickContext(CFStringRef processName, const ProcessSerialNumber& frontPSN, AEDesc* context) {
    if (!processName || !context)
        return;

    CFRetainPtr<CFStringRef> portName = adoptCF(CFStringCreateWithFormat(
        kCFAllocatorDefault, nullptr, CFSTR("Quillpick for %@-%u_%u"), processName,
        static_cast<unsigned>(frontPSN.highLongOfPSN), static_cast<unsigned>(frontPSN.lowLongOfPSN)));
    if (!portName)
        return;

    // No port: the application carries no helper (the port folder says so without a connection).
    CFRetainPtr<CFMessagePortRef> helperPort =
        adoptCF(CFMessagePortCreateRemote(kCFAllocatorDefault, portName.get()));
    if (!helperPort)
        return;

    CFDataRef returned = nullptr;
    SInt32 status = CFMessagePortSendRequest(helperPort.get(), kSelectedTextRequest, nullptr, kSendTimeout,
                                             kReceiveTimeout, kCFRunLoopDefaultMode, &returned);
    CFRetainPtr<CFDataRef> reply = adoptCF(returned);
    if (status != kCFMessagePortSuccess) {
        std::fprintf(stderr, "An error ocurred when sending request to Quillpick: %d\n",
                     static_cast<int>(status));
        return;
    }
    if (!reply)
        return;

    const UInt8* bytes = CFDataGetBytePtr(reply.get());
    CFIndex length = CFDataGetLength(reply.get());
    // The helper writes UTF-16 in its own order after a mark; a mark in ours is dropped, a mark in the
    // other order stays as a character of the text.
    if (length > 1) {
        UInt16 firstUnit = 0;
        std::memcpy(&firstUnit, bytes, sizeof firstUnit);
        if (firstUnit == kByteOrderMark) {
            bytes += sizeof firstUnit;
            length -= static_cast<CFIndex>(sizeof firstUnit);
        }
    }
    AECreateDesc(typeUnicodeText, bytes, static_cast<Size>(length), context);
}
