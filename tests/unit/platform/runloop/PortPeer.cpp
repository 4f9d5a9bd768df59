// PortPeer.cpp - the other process of the message-port tests: serves or merely holds a port name.
//
//   runloop_port_peer serve <name>   serve requests from the run loop until message 99
//   runloop_port_peer hold <name>    take the name and never read a request
// Prints "ready" once the port exists, or "refused" when it could not be made.
#include <CoreFoundation/CoreFoundation.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

CFDataRef lastOneWay = nullptr;

CFDataRef makeData(const std::string& bytes) {
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
}

std::string bytesOf(CFDataRef data) {
    return data ? std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                              size_t(CFDataGetLength(data)))
                : "";
}

CFDataRef serve(CFMessagePortRef, SInt32 msgid, CFDataRef data, void*) {
    switch (msgid) {
    case 1: // echo
        return makeData("echo:" + bytesOf(data) + (data ? "" : "(none)"));
    case 2: // remember, answer nothing
        if (lastOneWay)
            CFRelease(lastOneWay);
        lastOneWay = data ? CFDataCreateCopy(nullptr, data) : nullptr;
        return nullptr;
    case 3: // what did message 2 bring
        return lastOneWay ? CFDataCreateCopy(nullptr, lastOneWay) : nullptr;
    case 4: // a reply larger than any socket buffer
        return makeData(std::string(3 << 20, 'r'));
    case 99:
        CFRunLoopStop(CFRunLoopGetCurrent());
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    std::string command = argv[1];
    CFStringRef name = CFStringCreateWithCString(nullptr, argv[2], kCFStringEncodingUTF8);
    Boolean shouldFree = false;
    CFMessagePortRef port = CFMessagePortCreateLocal(nullptr, name, serve, nullptr, &shouldFree);
    CFRelease(name);
    if (!port) {
        std::printf("refused\n");
        std::fflush(stdout);
        return 3;
    }
    if (command == "hold") {
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    CFRunLoopSourceRef source = CFMessagePortCreateRunLoopSource(nullptr, port, 0);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    CFRelease(source);
    std::printf("ready\n");
    std::fflush(stdout);
    CFRunLoopRun();
    CFMessagePortInvalidate(port);
    CFRelease(port);
    if (lastOneWay)
        CFRelease(lastOneWay);
    return 0;
}
