// DescriptorWatch.h - watching a file descriptor from a run loop in chosen modes (internal C++ API).
//
// For platform code that serves a descriptor of its own (an X connection, a socket) on the same
// loop and under the same modes as CFRunLoop sources, without the one-shot CFFileDescriptor dance.
#pragma once

#include <CoreFoundation/CFRunLoop.h>

#include <functional>
#include <memory>
#include <vector>

namespace runloop {

enum DescriptorEvents : unsigned {
    kDescriptorReadable = 1u << 0, // data, end of file, or an error waits
    kDescriptorWritable = 1u << 1, // a write would not block, or the peer is gone
};

class DescriptorSource;

// While it exists, calls the handler from the loop, in the given modes only, on each loop pass in
// which one of the enabled events holds (level-triggered). The handler receives the events that
// hold; it may change the events or destroy the watch. The descriptor stays the caller's to close.
class DescriptorWatch {
  public:
    using Handler = std::function<void(unsigned events)>;

    // modes may include kCFRunLoopCommonModes.
    DescriptorWatch(CFRunLoopRef loop, int fd, unsigned events, const std::vector<CFStringRef>& modes,
                    Handler handler);
    ~DescriptorWatch();
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    void setEvents(unsigned events);
    unsigned events() const;
    int fd() const;
    // The run-loop source behind the watch (borrowed).
    CFRunLoopSourceRef source() const;

  private:
    DescriptorSource* m_source;
};

// A source (+1) that watches one descriptor for a handler, for code that schedules it itself.
CFRunLoopSourceRef createDescriptorSource(int fd, unsigned events, CFIndex order,
                                          DescriptorWatch::Handler handler);
// Changes the events of a source made by createDescriptorSource.
void setDescriptorSourceEvents(CFRunLoopSourceRef source, unsigned events);
unsigned descriptorSourceEvents(CFRunLoopSourceRef source);

} // namespace runloop
