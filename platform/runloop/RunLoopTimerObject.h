// RunLoopTimerObject.h - the run-loop timer object (internal).
#pragma once

#include "corefoundation/CFRuntime.h"
#include "runloop/Schedulable.h"

#include <CoreFoundation/CFRunLoop.h>

#include <atomic>
#include <mutex>

struct __CFRunLoopTimer final : cf::Object, runloop::Schedulable {
    __CFRunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval, CFIndex order,
                     CFRunLoopTimerCallBack callout, const CFRunLoopTimerContext* context);
    ~__CFRunLoopTimer() override;

    CFTypeID typeID() const override { return cf::kRunLoopTimerTypeID; }
    std::string describe() const override;
    CFTypeRef cfObject() const override { return this; }
    int64_t readyTime() const override;
    bool fire(CFRunLoopRef loop, const std::vector<runloop::PollResult>& ready) override;
    void scheduled(CFRunLoopRef loop, CFStringRef mode) override;
    void cancelled(CFRunLoopRef loop, CFStringRef mode) override;

    // Binds the timer to the loop; false when it is already in another loop.
    bool attachTo(CFRunLoopRef loop);
    void invalidate();
    bool isValid() const { return m_valid.load(); }
    CFAbsoluteTime nextFireDate() const;
    void setNextFireDate(CFAbsoluteTime fireDate);

    const CFTimeInterval interval;
    const CFIndex order;
    const CFRunLoopTimerCallBack callout;
    CFRunLoopTimerContext context{};

  private:
    void setFireDateLocked(CFAbsoluteTime fireDate);

    mutable std::mutex m_mutex;
    CFAbsoluteTime m_fireDate;
    std::atomic<int64_t> m_fireMonotonic{-1}; // the same instant on the monotonic clock
    std::atomic<bool> m_valid{true};
    CFRunLoopRef m_loop = nullptr; // the loop the timer is in, if any
    int m_modeCount = 0;           // modes of m_loop the timer is in
};
