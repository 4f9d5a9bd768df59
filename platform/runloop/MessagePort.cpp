// MessagePort.cpp - message-port objects: local ports that hold a name and serve it, and the C API.
#include "runloop/MessagePortObject.h"

#include "corefoundation/CFInternal.h"
#include "runloop/PortFolder.h"
#include "runloop/PortServer.h"

#include <Posix/System.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace runloop::ports {

namespace {
// Guards the name map, which findLocalPort, registerLocalPort and unregisterLocalPort may reach
// from any thread.
std::mutex localPortsMutex;
std::map<std::string, __CFMessagePort*>& localPorts() {
    // Never destroyed, so a port invalidated during static destruction still finds a live map to
    // unregister from.
    static auto* ports = new std::map<std::string, __CFMessagePort*>; // lives as long as the process
    return *ports;
}
} // namespace

__CFMessagePort* findLocalPort(const std::string& name) {
    std::lock_guard lock(localPortsMutex);
    auto found = localPorts().find(name);
    // The pointer is returned unretained; CFMessagePortCreateLocal retains it itself.
    return found == localPorts().end() ? nullptr : found->second;
}

void registerLocalPort(__CFMessagePort* port) {
    std::lock_guard lock(localPortsMutex);
    // A later port of the same name replaces the entry.
    localPorts()[port->name] = port;
}

void unregisterLocalPort(__CFMessagePort* port) {
    std::lock_guard lock(localPortsMutex);
    auto found = localPorts().find(port->name);
    // Erases only when the entry is this port, so a port invalidated late cannot remove a newer
    // port that has registered the same name since.
    if (found != localPorts().end() && found->second == port)
        localPorts().erase(found);
}

void logPort(const std::string& name, const std::string& what) {
    std::fprintf(stderr, "CFMessagePort \"%s\": %s\n", name.c_str(), what.c_str());
}

} // namespace runloop::ports

using namespace runloop::ports;

// cfName is built from this->name, the member, because the parameter has already been moved from
// by then.
__CFMessagePort::__CFMessagePort(std::string name, bool isRemote)
    : name(std::move(name)), isRemote(isRemote), cfName(adoptCF(cf::createString(this->name))) {}

__CFMessagePort::~__CFMessagePort() {
    // Invalidating first removes the socket and lock files and runs the invalidation callout while
    // context.info is still held.
    invalidate();
    // info is released only when the port took it over in CFMessagePortCreateLocal; ownsInfo stays
    // false on its failure paths, so the caller keeps its info there.
    if (ownsInfo && context.release && context.info)
        context.release(context.info);
}

std::string __CFMessagePort::describe() const {
    // For example, an invalidated local port named x describes itself as <CFMessagePort local "x"
    // invalid>.
    return std::string("<CFMessagePort ") + (isRemote ? "remote" : "local") + " \"" + name + "\"" +
           (isValid() ? "" : " invalid") + ">";
}

bool __CFMessagePort::listen() {
    std::optional<PortPaths> paths = pathsFor(name);
    // No paths means no usable folder; nothing is created then.
    if (!paths)
        return false;
    // The lock file says who holds the name: it is released when its holder dies, however it dies.
    int error = 0;
    lockFd = lockName(*paths, error);
    // Only a failure with a system error is logged; a null descriptor with error still 0 fails
    // quietly.
    if (!lockFd && error != 0)
        logPort(name, "cannot open " + paths->lock + ": " + std::strerror(error));
    if (!lockFd)
        return false;
    lockPath = paths->lock;
    socketPath = paths->socket;

    (void)posix::unlink(socketPath.c_str()); // left by a holder that died
    SocketAddress address;
    auto socket = posix::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int failure = socket.code();
    if (!failure && !makeAddress(socketPath, address))
        failure = errno ? errno : ENAMETOOLONG;
    if (!failure)
        failure = posix::bind(socket.value().get(), reinterpret_cast<const sockaddr*>(&address.address),
                              address.length)
                      .code();
    if (!failure)
        failure = posix::listen(socket.value().get(), SOMAXCONN).code();
    if (failure) {
        logPort(name, "cannot listen on " + socketPath + ": " + std::strerror(failure));
        (void)posix::unlink(lockPath.c_str());
        lockFd.reset();
        return false;
    }
    // The port keeps the listening descriptor only once bind and listen have both succeeded.
    listenFd = socket.releaseValue();
    // Processes that end without letting go of their ports (most programs that load the helper) leave
    // their files behind; each new port clears those, so the folder does not grow run after run.
    sweepDeadPorts(paths->socket.substr(0, paths->socket.rfind('/')));
    return true;
}

CFRunLoopSourceRef __CFMessagePort::copySource(CFIndex order) {
    if (isRemote || !isValid())
        return nullptr;
    // The caller owns the one reference returned: a new source starts with it, and each later call
    // adds one.
    if (!source)
        source = new PortServerSource(this, order); // the port's reference to it is weak
    else
        CFRetain(static_cast<CFRunLoopSourceRef>(source));
    return source;
}

void __CFMessagePort::invalidate() {
    // exchange lets the cleanup below run once, even when invalidate is called again or from two
    // threads at once.
    if (!valid.exchange(false))
        return;
    CFRetainPtr<CFTypeRef> keep;
    // Retained for the rest of this call only when references remain, since the invalidation
    // callout may release the port; from the destructor the count is 0 and retaining would revive
    // a dying object.
    if (refCount() > 0)
        keep = CFRetainPtr<CFTypeRef>(static_cast<CFTypeRef>(this));
    if (!isRemote) {
        unregisterLocalPort(this);
        if (source) {
            source->dropAll();
            source->invalidate();
        }
        if (listenFd) {
            (void)posix::unlink(socketPath.c_str());
            listenFd.reset();
        }
        if (lockFd) {
            (void)posix::unlink(
                lockPath.c_str()); // before the lock is released, so no one locks a removed file
            lockFd.reset();
        }
    }
    closeConnection();
    if (invalidationCallout)
        invalidationCallout(this, context.info);
}

void __CFMessagePort::closeConnection() {
    connectionFd.reset();
    replyBuffer.clear();
}

namespace {

__CFMessagePort* checkedPort(CFMessagePortRef port, const char* function) {
    // A null or foreign object is reported under the function's name and yields null, which each
    // caller turns into false, null or an error code.
    if (cf::isType(port, cf::kMessagePortTypeID))
        return port;
    std::fprintf(stderr, "%s: argument is not a message port\n", function);
    return nullptr;
}

} // namespace

extern "C" {

CFTypeID CFMessagePortGetTypeID(void) {
    return cf::kMessagePortTypeID;
}

CFMessagePortRef CFMessagePortCreateLocal(CFAllocatorRef, CFStringRef name, CFMessagePortCallBack callout,
                                          CFMessagePortContext* context, Boolean* shouldFreeInfo) {
    // Set up front so every early return tells the caller to free its info; only a new port that
    // took the context clears it.
    if (shouldFreeInfo)
        *shouldFreeInfo = true;
    std::string portName = cf::utf8(name);
    if (portName.empty()) {
        std::fprintf(stderr, "CFMessagePortCreateLocal: no name\n");
        return nullptr;
    }
    if (context && context->version != 0) {
        std::fprintf(stderr, "CFMessagePortCreateLocal: only version 0 contexts are supported\n");
        return nullptr;
    }
    // The existing port keeps its own callout and context; the ones passed here are ignored.
    if (__CFMessagePort* existing = findLocalPort(portName)) {
        CFRetain(existing); // as on the Mac: the process's own port of that name
        return existing;
    }
    auto* port = new __CFMessagePort(portName, false);
    port->callout = callout;
    if (!port->listen()) {
        // Marked invalid first so the release's invalidate does no cleanup or callout for a port
        // that never listened, and ownsInfo is still false so no info is released.
        port->valid = false;
        CFRelease(port);
        return nullptr;
    }
    if (context) {
        port->context = *context;
        if (context->retain && context->info)
            port->context.info = const_cast<void*>(context->retain(context->info));
        port->ownsInfo = true;
    }
    // Registered only after listening succeeded, so findLocalPort finds only ports that serve
    // their name.
    registerLocalPort(port);
    if (shouldFreeInfo)
        *shouldFreeInfo = false;
    return port;
}

CFMessagePortRef CFMessagePortCreateRemote(CFAllocatorRef, CFStringRef name) {
    std::string portName = cf::utf8(name);
    if (portName.empty()) {
        std::fprintf(stderr, "CFMessagePortCreateRemote: no name\n");
        return nullptr;
    }
    auto* port = new __CFMessagePort(portName, true);
    // connectRemote also succeeds when the server's backlog is full; the connection is then made
    // when sending.
    if (!port->connectRemote()) {
        port->valid = false;
        CFRelease(port);
        return nullptr;
    }
    return port;
}

Boolean CFMessagePortIsRemote(CFMessagePortRef ms) {
    __CFMessagePort* port = checkedPort(ms, "CFMessagePortIsRemote");
    return port && port->isRemote;
}

CFStringRef CFMessagePortGetName(CFMessagePortRef ms) {
    __CFMessagePort* port = checkedPort(ms, "CFMessagePortGetName");
    return port ? port->cfName.get() : nullptr;
}

void CFMessagePortGetContext(CFMessagePortRef ms, CFMessagePortContext* context) {
    __CFMessagePort* port = checkedPort(ms, "CFMessagePortGetContext");
    if (port && context)
        *context = port->context;
}

void CFMessagePortInvalidate(CFMessagePortRef ms) {
    if (__CFMessagePort* port = checkedPort(ms, "CFMessagePortInvalidate"))
        port->invalidate();
}

Boolean CFMessagePortIsValid(CFMessagePortRef ms) {
    __CFMessagePort* port = checkedPort(ms, "CFMessagePortIsValid");
    return port && port->isValid();
}

CFMessagePortInvalidationCallBack CFMessagePortGetInvalidationCallBack(CFMessagePortRef ms) {
    __CFMessagePort* port = checkedPort(ms, "CFMessagePortGetInvalidationCallBack");
    return port ? port->invalidationCallout : nullptr;
}

void CFMessagePortSetInvalidationCallBack(CFMessagePortRef ms, CFMessagePortInvalidationCallBack callout) {
    __CFMessagePort* port = checkedPort(ms, "CFMessagePortSetInvalidationCallBack");
    if (!port)
        return;
    port->invalidationCallout = callout;
    // A callout set on a port already invalid is called at once, since the invalidation it waits
    // for has happened.
    if (callout && !port->isValid())
        callout(port, port->context.info);
}

SInt32 CFMessagePortSendRequest(CFMessagePortRef remote, SInt32 msgid, CFDataRef data,
                                CFTimeInterval sendTimeout, CFTimeInterval rcvTimeout,
                                CFRunLoopMode replyMode, CFDataRef* returnData) {
    __CFMessagePort* port = checkedPort(remote, "CFMessagePortSendRequest");
    if (!port)
        return kCFMessagePortIsInvalid;
    if (!port->isRemote) {
        logPort(port->name, "requests are sent through a remote port");
        return kCFMessagePortIsInvalid;
    }
    if (data && !cf::isType(data, CFDataGetTypeID())) {
        logPort(port->name, "request data is not a data object");
        return kCFMessagePortTransportError;
    }
    // Any non-null reply mode means a reply is awaited; the mode itself is not used.
    return port->sendRequest(msgid, data, sendTimeout, rcvTimeout, replyMode != nullptr, returnData);
}

CFRunLoopSourceRef CFMessagePortCreateRunLoopSource(CFAllocatorRef, CFMessagePortRef local, CFIndex order) {
    __CFMessagePort* port = checkedPort(local, "CFMessagePortCreateRunLoopSource");
    // copySource gives null for a remote or invalid port.
    return port ? port->copySource(order) : nullptr;
}

} // extern "C"
