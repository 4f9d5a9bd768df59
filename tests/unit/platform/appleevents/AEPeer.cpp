// AEPeer.cpp - the other process of the Apple-event tests: answers test events from its run loop.
//
// Events of class 'test': 'echo' copies every parameter into the reply; 'errr' fails with the direct
// object as its error; 'note' writes "note <direct object as text>" to standard output; 'wait' reads
// one line from standard input before it answers (so the sender can time out); 'send' sends 'test'/'ping'
// without waiting for a reply to the serial number in the direct object and answers with the send's
// status. 'aevt'/'quit' ends the program. "ready" goes to standard output once the handlers are in.
#include <AE/AE.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFRunLoop.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr AEEventClass kTestClass = 'test';

OSErr handleEcho(const AppleEvent* event, AppleEvent* reply, SRefCon) {
    long count = 0;
    OSErr status = AECountItems(event, &count);
    for (long index = 1; status == noErr && index <= count; ++index) {
        AEKeyword key = 0;
        AEDesc parameter{typeNull, nullptr};
        status = AEGetNthDesc(event, index, typeWildCard, &key, &parameter);
        if (status == noErr)
            status = AEPutParamDesc(reply, key, &parameter);
        AEDisposeDesc(&parameter);
    }
    return status;
}

OSErr handleError(const AppleEvent* event, AppleEvent*, SRefCon) {
    SInt16 error = noErr;
    AEGetParamPtr(event, keyDirectObject, typeSInt16, nullptr, &error, sizeof error, nullptr);
    return error;
}

std::string directText(const AppleEvent* event) {
    Size size = 0;
    if (AEGetParamPtr(event, keyDirectObject, typeUTF8Text, nullptr, nullptr, 0, &size) != noErr)
        return "";
    std::string text(static_cast<size_t>(size), '\0');
    AEGetParamPtr(event, keyDirectObject, typeUTF8Text, nullptr, text.data(), size, nullptr);
    return text;
}

OSErr handleNote(const AppleEvent* event, AppleEvent*, SRefCon) {
    std::printf("note %s\n", directText(event).c_str());
    std::fflush(stdout);
    return noErr;
}

OSErr handleWait(const AppleEvent*, AppleEvent* reply, SRefCon) {
    std::string line;
    std::getline(std::cin, line);
    return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, line.data(), static_cast<Size>(line.size()));
}

OSErr handleSend(const AppleEvent* event, AppleEvent* reply, SRefCon) {
    AEDesc target{typeNull, nullptr};
    AppleEvent ping{typeNull, nullptr};
    AppleEvent none{typeNull, nullptr};
    OSErr status = AEGetParamDesc(event, keyDirectObject, typeProcessSerialNumber, &target);
    if (status == noErr)
        status =
            AECreateAppleEvent(kTestClass, 'ping', &target, kAutoGenerateReturnID, kAnyTransactionID, &ping);
    if (status == noErr)
        status = AESend(&ping, &none, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
    SInt32 sent = status;
    AEDisposeDesc(&target);
    AEDisposeDesc(&ping);
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &sent, sizeof sent);
}

OSErr handleQuit(const AppleEvent*, AppleEvent*, SRefCon) {
    CFRunLoopStop(CFRunLoopGetMain());
    return noErr;
}

} // namespace

int main() {
    AEInstallEventHandler(kTestClass, 'echo', handleEcho, nullptr, false);
    AEInstallEventHandler(kTestClass, 'errr', handleError, nullptr, false);
    AEInstallEventHandler(kTestClass, 'note', handleNote, nullptr, false);
    AEInstallEventHandler(kTestClass, 'wait', handleWait, nullptr, false);
    AEInstallEventHandler(kTestClass, 'send', handleSend, nullptr, false);
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, handleQuit, nullptr, false);
    std::printf("ready\n");
    std::fflush(stdout);
    CFRunLoopRun();
    return 0;
}
