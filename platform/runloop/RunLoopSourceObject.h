// RunLoopSourceObject.h - the run-loop source object and the kinds of source built on it (internal).
#pragma once

#include "corefoundation/CFRuntime.h"
#include "runloop/Schedulable.h"

#include <CoreFoundation/CFRunLoop.h>

#include <atomic>
#include <mutex>
#include <vector>

struct __CFRunLoopSource : cf::Object, runloop::Schedulable {
    explicit __CFRunLoopSource(CFIndex order) : order(order) {}

    CFTypeID typeID() const override { return cf::kRunLoopSourceTypeID; }
    CFTypeRef cfObject() const override { return this; }
    void scheduled(CFRunLoopRef loop, CFStringRef mode) final;
    void cancelled(CFRunLoopRef loop, CFStringRef mode) final;

    // Removes the source from every loop; it never fires again.
    void invalidate();
    bool isValid() const { return valid.load(); }
    // Wakes every loop that holds the source (after a signal or a change of descriptors).
    void wakeLoops();

    const CFIndex order;

  protected:
    virtual void didSchedule(CFRunLoopRef, CFStringRef) {}
    virtual void didCancel(CFRunLoopRef, CFStringRef) {}
    virtual void didInvalidate() {}

    std::atomic<bool> valid{true};

  private:
    std::mutex m_loopsMutex;
    std::vector<CFRunLoopRef> m_loops; // one entry per mode the source is in
};
