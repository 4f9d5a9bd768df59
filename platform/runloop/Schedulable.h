// Schedulable.h - what the run loop asks of each source and timer it serves (internal).
#pragma once

#include <CoreFoundation/CFRunLoop.h>

#include <cstdint>
#include <vector>

namespace runloop {

// Poll events, in the bits poll(2) uses.
struct PollRequest {
    int fd;
    unsigned short events;
};
struct PollResult {
    int fd;
    unsigned short revents;
};

// A source or timer as the loop sees it. Everything but wake-ups happens on the loop's thread.
class Schedulable {
  public:
    virtual ~Schedulable() = default;

    // The CF object behind the item; retained while it fires, so it may be released from its callback.
    virtual CFTypeRef cfObject() const = 0;
    // Monotonic time in microseconds (g_get_monotonic_time) at which the item wants to fire; -1 for none.
    virtual int64_t readyTime() const { return -1; }
    // True when the item has work without waiting (a signalled source).
    virtual bool pending() const { return false; }
    // Descriptors to poll; the generation changes whenever their list or events change.
    virtual unsigned descriptorGeneration() const { return 0; }
    virtual std::vector<PollRequest> descriptors() const { return {}; }
    // Does the work; `ready` holds the descriptors that have events. Returns true when this counts
    // as a handled source for CFRunLoopRunInMode (timers return false).
    virtual bool fire(CFRunLoopRef loop, const std::vector<PollResult>& ready) = 0;
    // Told when the item enters or leaves a mode of a loop (mode may be kCFRunLoopCommonModes).
    virtual void scheduled(CFRunLoopRef, CFStringRef) {}
    virtual void cancelled(CFRunLoopRef, CFStringRef) {}
};

} // namespace runloop
