// MessagePortRemote.cpp - remote message ports: connecting to a port's server and sending requests with
// time-outs.
#include "runloop/MessagePortObject.h"

#include "runloop/FolderWatch.h"
#include "runloop/PortFolder.h"
#include "runloop/PortFrame.h"

#include <Posix/System.h>

#include <CoreFoundation/CFData.h>

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

using namespace runloop::ports;

namespace {

enum class ConnectResult { Connected, NoServer, Busy, Failed };

// Port names whose socket file was found missing on the main thread, while the folder's change count
// stood at `changes`.
struct KnownMissing {
    std::string folder;
    uint64_t changes = 0;
    std::set<std::string, std::less<>> names;
};

// Whether no socket file serves the name. On the main loop's thread the answer of an earlier look stands
// while the folder has not changed since: a hot key asks for the front application's ports on every
// press, and they are missing for most applications. Names are remembered rather than paths, so that a
// known answer costs no digest of the name.
bool socketMissing(const std::string& folder, const std::string& portName) {
    runloop::FolderWatch* watch = runloop::FolderWatch::forFolder(folder);
    static auto* known = new KnownMissing; // main thread only, as the watch
    if (watch && watch->current() && known->folder == folder && known->changes == watch->changes() &&
        known->names.count(portName))
        return true;
    // Counted before looking: a change that comes after the look makes the answer stale.
    uint64_t changes = watch ? watch->changes() : 0;
    std::string socketPath = folder + "/" + fileStem(portName) + ".sock";
    auto found = posix::access(socketPath.c_str(), F_OK);
    bool missing = !found && found.code() == ENOENT;
    if (!missing || !watch)
        return missing;
    // A name per application and process: the list starts again after any change, and when long.
    constexpr size_t kMostRemembered = 64;
    if (known->folder != folder || known->changes != changes || known->names.size() >= kMostRemembered) {
        known->folder = folder;
        known->changes = changes;
        known->names.clear();
    }
    known->names.insert(portName);
    return true;
}

ConnectResult connectTo(const std::string& portName, posix::UniqueFd& fdOut) {
    // A name nobody serves has no socket file: known from the folder, without a socket of our own and
    // without making or examining the folder (a missing folder serves nobody either).
    std::string folder = portsFolderPath();
    if (socketMissing(folder, portName))
        return ConnectResult::NoServer;
    // A socket is there: only one in a private folder of ours is tried.
    std::optional<PortPaths> paths = pathsFor(portName);
    if (!paths)
        return ConnectResult::Failed;
    SocketAddress address;
    if (!makeAddress(paths->socket, address))
        return ConnectResult::Failed;
    auto socket = posix::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (!socket)
        return ConnectResult::Failed;
    int fd = socket.value().get();
    if (auto connected =
            posix::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length);
        !connected) {
        int error = connected.code();
        if (error == ENOENT || error == ECONNREFUSED)
            return ConnectResult::NoServer;
        if (error == EAGAIN)
            return ConnectResult::Busy; // the server's backlog is full
        return ConnectResult::Failed;
    }
    // The folder is private, but say so twice: only a server of our own user gets our requests.
    auto peer = posix::peerUserID(fd);
    if (!peer || peer.value() != geteuid()) {
        logPort(portName, "refusing a server of another user");
        return ConnectResult::Failed;
    }
    fdOut = socket.releaseValue();
    return ConnectResult::Connected;
}

int64_t deadlineAfter(double seconds) {
    int64_t now = g_get_monotonic_time();
    if (std::isnan(seconds) || seconds <= 0)
        return now;
    return now + int64_t(std::min(seconds, 1.0e9) * 1e6);
}

// Waits for the event until the deadline; false on time-out.
bool waitFor(int fd, short events, int64_t deadline) {
    for (;;) {
        int64_t left = deadline - g_get_monotonic_time();
        if (left <= 0)
            return false;
        pollfd entry = {fd, events, 0};
        int ready = poll(&entry, 1, int(std::min<int64_t>((left + 999) / 1000, 1 << 30)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let the following read or write report the error
    }
}

} // namespace

bool __CFMessagePort::connectRemote() {
    switch (connectTo(name, connectionFd)) {
    case ConnectResult::Connected:
        return true;
    case ConnectResult::Busy:
        return true; // someone serves the name; connect again when sending
    case ConnectResult::NoServer:
    case ConnectResult::Failed:
        return false;
    }
    return false;
}

SInt32 __CFMessagePort::sendRequest(SInt32 msgid, CFDataRef data, double sendTimeout, double receiveTimeout,
                                    bool wantsReply, CFDataRef* returnData) {
    if (!isValid()) {
        logPort(name, "cannot send: the port is invalid");
        return kCFMessagePortIsInvalid;
    }
    CFRetainPtr<CFTypeRef> keep(static_cast<CFTypeRef>(this)); // the invalidation callback may release us
    FrameHeader header;
    header.flags = kRequest | (wantsReply ? uint32_t(kWantsReply) : 0u);
    header.msgid = msgid;
    header.sequence = nextSequence++;
    const uint8_t* bytes = nullptr;
    if (data) {
        CFIndex length = CFDataGetLength(data);
        if (uint64_t(length) > kMaxPayload) {
            logPort(name, "cannot send " + std::to_string(length) + " bytes: more than the limit");
            return kCFMessagePortTransportError;
        }
        header.flags |= kHasData;
        header.length = uint32_t(length);
        bytes = CFDataGetBytePtr(data);
    }
    std::vector<uint8_t> frame = encodeFrame(header, bytes);
    int64_t sendDeadline = deadlineAfter(sendTimeout);

    // Send; a connection the server closed (it restarted, or dropped idle peers) is made again once.
    size_t sent = 0;
    for (int connectAttempts = 0; sent < frame.size();) {
        if (!connectionFd) {
            ConnectResult result = connectTo(name, connectionFd);
            ++connectAttempts;
            if (result == ConnectResult::NoServer) {
                logPort(name, "cannot send: nobody serves the port any more");
                invalidate();
                return kCFMessagePortIsInvalid;
            }
            if (result == ConnectResult::Busy) {
                if (g_get_monotonic_time() >= sendDeadline) {
                    logPort(name, "send timed out: the server accepts no connection");
                    return kCFMessagePortSendTimeout;
                }
                g_usleep(2000);
                continue;
            }
            if (result == ConnectResult::Failed) {
                logPort(name, "cannot send: cannot connect");
                return kCFMessagePortTransportError;
            }
        }
        auto written =
            posix::send(connectionFd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (written && written.value() > 0) {
            sent += written.value();
            continue;
        }
        int error = written.code();
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (waitFor(connectionFd.get(), POLLOUT, sendDeadline))
                continue;
            logPort(name, "send timed out");
            if (sent > 0)
                closeConnection(); // half a frame went out: the stream cannot be used again
            return kCFMessagePortSendTimeout;
        }
        closeConnection();
        if (sent == 0 && connectAttempts < 2 && (error == EPIPE || error == ECONNRESET)) {
            ++connectAttempts;
            continue;
        }
        logPort(name, std::string("send failed: ") + std::strerror(error));
        return kCFMessagePortTransportError;
    }
    if (!wantsReply)
        return kCFMessagePortSuccess;

    // Wait for the reply with our sequence number; replies to requests that timed out earlier are skipped.
    int64_t receiveDeadline = deadlineAfter(receiveTimeout);
    for (;;) {
        while (replyBuffer.size() >= kHeaderSize) {
            FrameHeader reply = decodeHeader(replyBuffer.data());
            std::string problem = headerProblem(reply, true);
            if (!problem.empty()) {
                logPort(name, "malformed reply (" + problem + ")");
                closeConnection();
                return kCFMessagePortTransportError;
            }
            if (replyBuffer.size() < kHeaderSize + reply.length)
                break;
            if (reply.sequence == header.sequence) {
                if (returnData) {
                    *returnData =
                        (reply.flags & kHasData)
                            ? CFDataCreate(nullptr, replyBuffer.data() + kHeaderSize, CFIndex(reply.length))
                            : nullptr;
                }
                replyBuffer.erase(replyBuffer.begin(),
                                  replyBuffer.begin() + long(kHeaderSize + reply.length));
                return kCFMessagePortSuccess;
            }
            replyBuffer.erase(replyBuffer.begin(), replyBuffer.begin() + long(kHeaderSize + reply.length));
        }
        uint8_t chunk[64 * 1024];
        auto got = posix::recv(connectionFd.get(), chunk, sizeof chunk, 0);
        if (got && got.value() > 0) {
            replyBuffer.insert(replyBuffer.end(), chunk, chunk + got.value());
            continue;
        }
        if (got.code() == EAGAIN || got.code() == EWOULDBLOCK) {
            if (waitFor(connectionFd.get(), POLLIN, receiveDeadline))
                continue;
            logPort(name, "no reply in time");
            if (!replyBuffer.empty())
                closeConnection(); // part of a reply is in: the stream cannot be used again
            return kCFMessagePortReceiveTimeout;
        }
        // The server went away (or dropped us) before it answered.
        logPort(name, got ? "the server closed the connection before replying"
                          : std::string("receive failed: ") + std::strerror(got.code()));
        invalidate();
        return kCFMessagePortBecameInvalidError;
    }
}
