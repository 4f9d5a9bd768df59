// MessagePortObject.h - the message-port object: a local port serving a socket, or a remote port that sends
// (internal).
#pragma once

#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <Posix/UniqueFd.h>

#include <atomic>
#include <string>
#include <vector>

namespace runloop::ports {
class PortServerSource;
}

struct __CFMessagePort final : cf::Object {
    __CFMessagePort(std::string name, bool isRemote);
    ~__CFMessagePort() override;

    CFTypeID typeID() const override { return cf::kMessagePortTypeID; }
    std::string describe() const override;

    void invalidate();
    bool isValid() const { return valid.load(); }

    // Local port: takes the name and starts listening; false when the name is held or the folder unusable.
    bool listen();
    // Local port: the source that serves requests, made on first use; NULL once invalid.
    CFRunLoopSourceRef copySource(CFIndex order);
    // Remote port: connects to the server of the name; false when nobody serves it.
    bool connectRemote();
    SInt32 sendRequest(SInt32 msgid, CFDataRef data, double sendTimeout, double receiveTimeout,
                       bool wantsReply, CFDataRef* returnData);

    const std::string name;
    const bool isRemote;
    CFRetainPtr<CFStringRef> cfName;
    CFMessagePortCallBack callout = nullptr;
    CFMessagePortContext context{};
    bool ownsInfo = false; // the context's info was retained (or adopted) by the port
    CFMessagePortInvalidationCallBack invalidationCallout = nullptr;
    std::atomic<bool> valid{true};

    // Local port.
    posix::UniqueFd listenFd;
    posix::UniqueFd lockFd; // holds the name: closing it releases the lock
    std::string socketPath;
    std::string lockPath;
    runloop::ports::PortServerSource* source = nullptr; // holds a reference to the port, not the other way

    // Remote port.
    posix::UniqueFd connectionFd;
    uint32_t nextSequence = 1;
    std::vector<uint8_t> replyBuffer;

  private:
    void closeConnection();
};

namespace runloop::ports {

// The process's local ports by name, so a second local port of a name finds the first.
__CFMessagePort* findLocalPort(const std::string& name);
void registerLocalPort(__CFMessagePort* port);
void unregisterLocalPort(__CFMessagePort* port);

// Writes "CFMessagePort <name>: <what>" to standard error.
void logPort(const std::string& name, const std::string& what);

} // namespace runloop::ports
