// PortServer.h - the run-loop source that serves a local message port's socket (internal).
#pragma once

#include "runloop/RunLoopSourceObject.h"

#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <memory>
#include <vector>

namespace runloop::ports {

// How long the rest of a begun message may take before its sender is dropped as too slow.
constexpr int64_t kSlowMessageMicroseconds = 5 * 1000 * 1000;
// Peers served at once; further connections are closed at once.
constexpr size_t kMaxConnections = 64;

struct PeerConnection;

// Accepts peers of the same user, reads their requests without ever blocking (each peer has its own
// buffer), calls the port's callout for each complete request and queues the replies. A peer that
// sends a malformed, oversized or truncated message, or does not finish one in time, is dropped
// with a line on standard error; the others are served on.
class PortServerSource final : public __CFRunLoopSource {
  public:
    PortServerSource(CFMessagePortRef port, CFIndex order);
    ~PortServerSource() override;

    std::string describe() const override;
    int64_t readyTime() const override;
    unsigned descriptorGeneration() const override { return m_generation; }
    std::vector<PollRequest> descriptors() const override;
    bool fire(CFRunLoopRef loop, const std::vector<PollResult>& ready) override;

    // Closes every peer; called when the port is invalidated.
    void dropAll();

  private:
    void acceptPeers();
    enum class ReadResult { Open, Closed, Malformed };
    ReadResult readFrom(PeerConnection& peer);
    bool flush(PeerConnection& peer);
    // Runs the callout for each complete request of the peer; false when the peer is to be dropped.
    bool serveRequests(PeerConnection& peer, bool& handled);
    void drop(size_t index, const std::string& why);

    CFMessagePortRef m_port; // retained
    std::vector<std::unique_ptr<PeerConnection>> m_peers;
    unsigned m_generation = 1;
};

} // namespace runloop::ports
