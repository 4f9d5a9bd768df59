// DescriptorWatch.cpp - run-loop sources that watch one file descriptor for a handler.
#include "runloop/DescriptorWatch.h"

#include "runloop/RunLoopObject.h"
#include "runloop/RunLoopSourceObject.h"

#include <poll.h>

namespace runloop {

// A run-loop source that reports one descriptor to poll and calls a shared handler when its
// enabled events hold; fd never changes, while the event mask can change from any thread through
// atomics.
class DescriptorSource final : public __CFRunLoopSource {
  public:
    DescriptorSource(int fd, unsigned events, CFIndex order, DescriptorWatch::Handler handler)
        : __CFRunLoopSource(order), fd(fd), m_events(events),
          m_handler(std::make_shared<DescriptorWatch::Handler>(std::move(handler))) {}

    std::string describe() const override {
        return "<CFRunLoopSource descriptor " + std::to_string(fd) + ">";
    }

    // Raised by setEvents on each real change of the mask, so the value differs whenever
    // descriptors() may answer differently.
    unsigned descriptorGeneration() const override { return m_generation.load(); }
    std::vector<PollRequest> descriptors() const override {
        unsigned events = m_events.load();
        unsigned short pollEvents =
            ((events & kDescriptorReadable) ? POLLIN : 0) | ((events & kDescriptorWritable) ? POLLOUT : 0);
        // No enabled events, or an invalidated source, means nothing to poll.
        if (!pollEvents || !isValid())
            return {};
        return {{fd, pollEvents}};
    }

    bool fire(CFRunLoopRef, const std::vector<PollResult>& ready) override {
        unsigned events = m_events.load();
        unsigned holding = 0;
        for (const PollResult& result : ready) {
            if (result.fd != fd)
                continue;
            // Hang-up, error and invalid-descriptor results count for both directions, so the
            // handler still runs and its read or write meets the end or the error.
            if ((events & kDescriptorReadable) && (result.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                holding |= kDescriptorReadable;
            if ((events & kDescriptorWritable) && (result.revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)))
                holding |= kDescriptorWritable;
        }
        // The local copy keeps the handler alive while it runs, even if it destroys the watch and
        // didInvalidate drops m_handler.
        std::shared_ptr<DescriptorWatch::Handler> handler = m_handler; // survives the handler's own removal
        if (!holding || !isValid() || !handler || !*handler)
            return false;
        (*handler)(holding);
        return true;
    }

    void setEvents(unsigned events) {
        // exchange returns the old mask; setting the same mask again neither raises the generation
        // nor wakes the loops.
        if (m_events.exchange(events) == events)
            return;
        ++m_generation;
        wakeLoops();
    }
    unsigned events() const { return m_events.load(); }

    void didInvalidate() override { m_handler.reset(); }

    const int fd;

  private:
    std::atomic<unsigned> m_events;
    std::atomic<unsigned> m_generation{1};
    std::shared_ptr<DescriptorWatch::Handler> m_handler;
};

namespace {
DescriptorSource* descriptorSource(CFRunLoopSourceRef source) {
    // The type check comes first, so any source not made here yields null and the functions below
    // do nothing or return 0.
    return cf::isType(source, cf::kRunLoopSourceTypeID) ? dynamic_cast<DescriptorSource*>(source) : nullptr;
}
} // namespace

CFRunLoopSourceRef createDescriptorSource(int fd, unsigned events, CFIndex order,
                                          DescriptorWatch::Handler handler) {
    return new DescriptorSource(fd, events, order, std::move(handler));
}

void setDescriptorSourceEvents(CFRunLoopSourceRef source, unsigned events) {
    if (DescriptorSource* descriptor = descriptorSource(source))
        descriptor->setEvents(events);
}

unsigned descriptorSourceEvents(CFRunLoopSourceRef source) {
    DescriptorSource* descriptor = descriptorSource(source);
    return descriptor ? descriptor->events() : 0;
}

DescriptorWatch::DescriptorWatch(CFRunLoopRef loop, int fd, unsigned events,
                                 const std::vector<CFStringRef>& modes, Handler handler)
    : m_source(new DescriptorSource(fd, events, 0, std::move(handler))) {
    for (CFStringRef mode : modes)
        CFRunLoopAddSource(loop, m_source, mode);
}

// Invalidating first drops the handler, so loops that still hold the source never call it after
// the watch is gone; then the watch's own reference is released.
DescriptorWatch::~DescriptorWatch() {
    m_source->invalidate();
    CFRelease(static_cast<CFRunLoopSourceRef>(m_source));
}

void DescriptorWatch::setEvents(unsigned events) {
    m_source->setEvents(events);
}
unsigned DescriptorWatch::events() const {
    return m_source->events();
}
int DescriptorWatch::fd() const {
    return m_source->fd;
}
CFRunLoopSourceRef DescriptorWatch::source() const {
    return m_source;
}

} // namespace runloop
