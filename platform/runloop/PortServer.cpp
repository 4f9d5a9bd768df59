// PortServer.cpp - serving a local message port: accepting peers, reading frames, calling the callout,
// replying.
#include "runloop/PortServer.h"

#include "runloop/MessagePortObject.h"
#include "runloop/PortFrame.h"

#include <Posix/System.h>

#include <CoreFoundation/CFData.h>

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace runloop::ports {

// Per-peer state owned by PortServerSource: bytes come into `input`, and complete requests are
// consumed from its front by serveRequests.
struct PeerConnection {
    posix::UniqueFd fd;
    // Bytes received but not yet consumed as whole frames; a trailing partial frame waits here for
    // the rest.
    std::vector<uint8_t> input;
    // Encoded replies queued for the peer; `outputSent` counts how many of them have already gone
    // out, and both reset once all are sent.
    std::vector<uint8_t> output;
    size_t outputSent = 0;
    int64_t messageStarted = -1; // when the unfinished message in `input` began; -1 when none
    bool justAccepted = true;    // not yet read: its request has usually arrived with the connection
};

namespace {
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kReadPerPass = 256 * 1024; // per peer and pass, so one peer cannot starve the rest
// Room for two maximum-size reply frames; a peer whose unread replies would exceed this is
// dropped.
constexpr size_t kMaxPendingOutput = 2 * (kMaxPayload + kHeaderSize);
} // namespace

// The source retains its port for its whole life, and the destructor balances that retain.
PortServerSource::PortServerSource(CFMessagePortRef port, CFIndex order)
    : __CFRunLoopSource(order), m_port(port) {
    CFRetain(m_port);
}

PortServerSource::~PortServerSource() {
    // Clears the port's back-pointer so the port no longer refers to this destroyed source.
    m_port->source = nullptr;
    CFRelease(m_port);
}

std::string PortServerSource::describe() const {
    return "<CFRunLoopSource message port \"" + m_port->name + "\">";
}

// Earliest time at which some peer's unfinished message becomes too slow, or -1 when none is
// pending. This lets the loop wake to drop a stalled peer even with no I/O; a message begun at
// 1,000,000 µs makes this 6,000,000.
int64_t PortServerSource::readyTime() const {
    int64_t earliest = -1;
    for (const auto& peer : m_peers) {
        if (peer->messageStarted < 0)
            continue;
        int64_t deadline = peer->messageStarted + kSlowMessageMicroseconds;
        if (earliest < 0 || deadline < earliest)
            earliest = deadline;
    }
    return earliest;
}

// The listening socket comes first, then one entry per peer. POLLOUT is asked only while replies
// wait, and nothing is polled once the source or port is invalid.
std::vector<PollRequest> PortServerSource::descriptors() const {
    std::vector<PollRequest> requests;
    if (!isValid() || !m_port->isValid())
        return requests;
    requests.push_back({m_port->listenFd.get(), POLLIN});
    for (const auto& peer : m_peers) {
        unsigned short events = POLLIN;
        if (peer->outputSent < peer->output.size())
            events |= POLLOUT;
        requests.push_back({peer->fd.get(), events});
    }
    return requests;
}

// Erasing the unique_ptr destroys the peer's connection state. The generation bump makes the loop
// fetch descriptors() again; fire keeps its index unchanged after a drop, because the next peer
// has moved into that slot.
void PortServerSource::drop(size_t index, const std::string& why) {
    if (!why.empty())
        logPort(m_port->name, "dropped a peer: " + why);
    m_peers.erase(m_peers.begin() + long(index));
    ++m_generation;
}

void PortServerSource::dropAll() {
    m_peers.clear();
    ++m_generation;
}

// Accepts at most 16 connections per call, stopping at the first failed accept (normally when none
// are queued). Refused connections are not added to m_peers.
void PortServerSource::acceptPeers() {
    for (int round = 0; round < 16; ++round) {
        auto accepted = posix::accept4(m_port->listenFd.get(), SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (!accepted)
            return;
        auto peerUser = posix::peerUserID(accepted.value().get());
        if (!peerUser || peerUser.value() != geteuid()) {
            logPort(m_port->name, "refused a peer of another user (uid " +
                                      std::to_string(peerUser ? peerUser.value() : 0u) + ")");
            continue;
        }
        if (m_peers.size() >= kMaxConnections) {
            logPort(m_port->name, "refused a peer: too many connections");
            continue;
        }
        auto peer = std::make_unique<PeerConnection>();
        peer->fd = accepted.releaseValue();
        m_peers.push_back(std::move(peer));
        ++m_generation;
    }
}

// Reads in 64 KiB chunks until the socket would block or 256 KiB have come in this pass. After
// four full chunks it returns Open with data possibly left, and the next poll reports that data
// again.
PortServerSource::ReadResult PortServerSource::readFrom(PeerConnection& peer) {
    uint8_t chunk[kReadChunk];
    for (size_t total = 0; total < kReadPerPass;) {
        auto got = posix::recv(peer.fd.get(), chunk, sizeof chunk, 0);
        if (got && got.value() > 0) {
            // An empty buffer means this byte starts a new message, so its slow-message clock
            // starts now.
            if (peer.input.empty())
                peer.messageStarted = g_get_monotonic_time();
            peer.input.insert(peer.input.end(), chunk, chunk + got.value());
            total += got.value();
            // Refuse an oversized message as soon as its header is in, before buffering it.
            if (peer.input.size() >= kHeaderSize) {
                std::string problem = headerProblem(decodeHeader(peer.input.data()), false);
                if (!problem.empty()) {
                    logPort(m_port->name, "dropped a peer: malformed message (" + problem + ")");
                    return ReadResult::Malformed;
                }
            }
            continue;
        }
        // A successful receive of 0 bytes is end of file.
        if (got)
            return ReadResult::Closed; // the peer closed its end
        return (got.code() == EAGAIN || got.code() == EWOULDBLOCK) ? ReadResult::Open : ReadResult::Closed;
    }
    return ReadResult::Open;
}

// Sends until the queue is empty or the socket would block. True keeps the peer; false means a
// send failed.
bool PortServerSource::flush(PeerConnection& peer) {
    while (peer.outputSent < peer.output.size()) {
        auto sent = posix::send(peer.fd.get(), peer.output.data() + peer.outputSent,
                                peer.output.size() - peer.outputSent, MSG_NOSIGNAL);
        if (sent && sent.value() > 0) {
            peer.outputSent += sent.value();
            continue;
        }
        if (sent.code() == EAGAIN || sent.code() == EWOULDBLOCK)
            return true;
        return false; // the peer is gone: it no longer waits for its reply
    }
    peer.output.clear();
    peer.outputSent = 0;
    return true;
}

// Walks the complete frames from `offset` and erases the consumed bytes only once at the end, so
// `payload` pointers stay valid while each callout runs. `handled` becomes true once any callout
// has run.
bool PortServerSource::serveRequests(PeerConnection& peer, bool& handled) {
    size_t offset = 0;
    bool keep = true;
    while (peer.input.size() - offset >= kHeaderSize) {
        FrameHeader header = decodeHeader(peer.input.data() + offset);
        std::string problem = headerProblem(header, false);
        if (!problem.empty()) {
            logPort(m_port->name, "dropped a peer: malformed message (" + problem + ")");
            keep = false;
            break;
        }
        // The frame's data has not all arrived yet: stop and wait for more.
        if (peer.input.size() - offset < kHeaderSize + header.length)
            break;
        const uint8_t* payload = peer.input.data() + offset + kHeaderSize;
        offset += kHeaderSize + header.length;

        CFRetainPtr<CFDataRef> request;
        if (header.flags & kHasData)
            request = adoptCF(CFDataCreate(nullptr, payload, CFIndex(header.length)));
        CFDataRef reply = nullptr;
        if (m_port->callout)
            reply = m_port->callout(m_port, header.msgid, request.get(), m_port->context.info);
        // The callout's reply is owned here and released when this iteration ends.
        CFRetainPtr<CFDataRef> replyHolder = adoptCF(reply); // the receiver releases the callout's reply
        handled = true;
        // Returns before touching `peer`, whose storage may already be gone.
        if (!m_port->isValid() || !isValid())
            return false; // the callout invalidated the port; the peers are already gone
        // A request that wants no reply is only handed to the callout.
        if (!(header.flags & kWantsReply))
            continue;
        FrameHeader answer;
        answer.flags = kReply;
        answer.msgid = header.msgid;
        answer.sequence = header.sequence;
        const uint8_t* bytes = nullptr;
        if (reply) {
            CFIndex length = CFDataGetLength(reply);
            // An oversized or negative-length reply still answers the request, as a reply frame
            // carrying no data.
            if (length < 0 || uint64_t(length) > kMaxPayload) {
                logPort(m_port->name, "reply too large, sent without data");
            } else {
                answer.flags |= kHasData;
                answer.length = uint32_t(length);
                bytes = CFDataGetBytePtr(reply);
            }
        }
        std::vector<uint8_t> frame = encodeFrame(answer, bytes);
        if (peer.output.size() + frame.size() > kMaxPendingOutput) {
            logPort(m_port->name, "dropped a peer: it does not read its replies");
            keep = false;
            break;
        }
        bool wasIdle = peer.outputSent >= peer.output.size();
        peer.output.insert(peer.output.end(), frame.begin(), frame.end());
        if (!flush(peer)) {
            keep = false;
            break;
        }
        // The peer has just started waiting for write space, so the bump makes descriptors() add
        // POLLOUT for it.
        if (wasIdle && peer.outputSent < peer.output.size())
            ++m_generation; // now also wait until the peer can take the rest
    }
    if (!keep)
        return false;
    peer.input.erase(peer.input.begin(), peer.input.begin() + long(offset));
    // With whole frames consumed and a partial one left, that leftover's clock restarts now rather
    // than from the first frame's start.
    if (peer.input.empty())
        peer.messageStarted = -1;
    else if (offset > 0)
        peer.messageStarted = g_get_monotonic_time();
    return true;
}

// Accepts new peers first, then for each peer in turn flushes, reads, serves and decides whether
// to keep it. Returns whether any callout ran.
bool PortServerSource::fire(CFRunLoopRef, const std::vector<PollResult>& ready) {
    CFRetainPtr<CFMessagePortRef> keep(m_port); // the callout may invalidate and release the port
    if (!m_port->isValid() || !isValid())
        return false;
    bool handled = false;
    for (const PollResult& result : ready) {
        if (result.fd == m_port->listenFd.get())
            acceptPeers();
    }
    // One timestamp for the whole pass, taken before the reads, judges each peer's slow-message
    // deadline.
    int64_t now = g_get_monotonic_time();
    for (size_t i = 0; i < m_peers.size();) {
        PeerConnection& peer = *m_peers[i];
        auto found = std::find_if(ready.begin(), ready.end(),
                                  [&](const PollResult& r) { return r.fd == peer.fd.get(); });
        // A peer the poll did not report has no events this pass, unless it was just accepted.
        unsigned short revents = found == ready.end() ? 0 : found->revents;
        // A peer accepted in this pass is read at once rather than after the next poll: in a busy
        // application that next main-loop pass may come only after a redraw, milliseconds later.
        if (std::exchange(peer.justAccepted, false))
            revents |= POLLIN;
        bool keepPeer = true;
        // Pending replies go out before new input is read.
        if (revents & POLLOUT) {
            bool hadOutput = peer.outputSent < peer.output.size();
            keepPeer = flush(peer);
            // The queue has drained, so the bump makes descriptors() stop asking for POLLOUT.
            if (hadOutput && peer.outputSent >= peer.output.size())
                ++m_generation;
        }
        ReadResult state = ReadResult::Open;
        if (keepPeer && (revents & (POLLIN | POLLHUP | POLLERR)))
            state = readFrom(peer);
        if (state == ReadResult::Malformed)
            keepPeer = false;
        // A peer that sent a request and hung up at once (no reply wanted) still gets it served.
        if (keepPeer && !peer.input.empty()) {
            keepPeer = serveRequests(peer, handled);
            // The callout invalidated the port: dropAll may have emptied m_peers, so the loop must
            // not go on.
            if (!m_port->isValid() || !isValid())
                return handled;
        }
        if (keepPeer && state == ReadResult::Closed) {
            // A peer that closed with part of a message still buffered is logged as truncated; a
            // clean close is dropped silently.
            drop(i, peer.input.empty() ? "" : "truncated message");
            continue;
        }
        if (keepPeer && peer.messageStarted >= 0 && now - peer.messageStarted >= kSlowMessageMicroseconds) {
            drop(i, "message not completed in time");
            continue;
        }
        if (!keepPeer) {
            drop(i, "");
            continue;
        }
        ++i;
    }
    return handled;
}

} // namespace runloop::ports
