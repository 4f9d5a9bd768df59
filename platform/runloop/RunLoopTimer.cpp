// RunLoopTimer.cpp - one-shot and repeating run-loop timers on the monotonic clock.
#include "runloop/RunLoopTimerObject.h"

#include "runloop/RunLoopObject.h"

#include <CoreFoundation/CFDate.h>

#include <glib.h>

#include <cmath>
#include <cstdio>

namespace {

// Fire dates are wall-clock dates; the loop waits on the monotonic clock so that a change of the
// system time neither fires timers early nor holds them back.
int64_t monotonicFor(CFAbsoluteTime fireDate) {
    // `delta` is the wait in microseconds. A past date is clamped so the result is never below
    // monotonic time 0. For example, with `now` at 5,000,000 and a date 10 s back,
    // `max(-10,000,000, -5,000,000)` gives 0. A NaN date fires now. A future wait is capped at
    // `G_MAXINT64 / 4` so the addition cannot overflow.
    double delta = (fireDate - CFAbsoluteTimeGetCurrent()) * 1e6;
    int64_t now = g_get_monotonic_time();
    if (std::isnan(delta) || delta <= 0)
        return now + (std::isnan(delta) ? 0 : std::max<int64_t>(int64_t(delta), -now));
    return now + int64_t(std::min(delta, double(G_MAXINT64 / 4)));
}

} // namespace

// An interval that is zero, negative or NaN is stored as 0, which marks a one-shot timer. The
// context is copied and its `info` retained, as for sources.
__CFRunLoopTimer::__CFRunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval, CFIndex order,
                                   CFRunLoopTimerCallBack callout, const CFRunLoopTimerContext* context)
    : interval(interval > 0 && !std::isnan(interval) ? interval : 0), order(order), callout(callout),
      m_fireDate(fireDate) {
    if (context) {
        this->context = *context;
        if (context->retain && context->info)
            this->context.info = const_cast<void*>(context->retain(context->info));
    }
    // Computed at creation, so the time until the timer is added already counts toward the wait.
    m_fireMonotonic = monotonicFor(fireDate);
}

__CFRunLoopTimer::~__CFRunLoopTimer() {
    if (context.release && context.info)
        context.release(context.info);
}

std::string __CFRunLoopTimer::describe() const {
    char text[96];
    std::snprintf(text, sizeof text, "<CFRunLoopTimer next %.3f interval %.3f%s>", nextFireDate(), interval,
                  isValid() ? "" : " invalid");
    return text;
}

int64_t __CFRunLoopTimer::readyTime() const {
    return isValid() ? m_fireMonotonic.load() : -1;
}

// The caller must hold `m_mutex`; both the wall-clock and monotonic forms change together.
void __CFRunLoopTimer::setFireDateLocked(CFAbsoluteTime fireDate) {
    m_fireDate = fireDate;
    m_fireMonotonic = monotonicFor(fireDate);
}

// The next date is set before the callout runs, so a callout that calls `setNextFireDate`
// overrides it. For example, with date 100, interval 10 and now 135: next is 110, and `ceil(2.5 +
// 1e-9)` is 3, giving 140. With now 130 the epsilon turns an exact 2 into 3, giving 140 rather
// than 130.
bool __CFRunLoopTimer::fire(CFRunLoopRef, const std::vector<runloop::PollResult>&) {
    if (!isValid())
        return false;
    if (interval > 0) {
        // The next date is a whole number of intervals after the last one, skipping those missed.
        std::lock_guard lock(m_mutex);
        CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
        CFAbsoluteTime next = m_fireDate + interval;
        if (next <= now)
            next += std::ceil((now - next) / interval + 1e-9) * interval;
        // Guards against rounding that still leaves the date in the past.
        if (next <= now)
            next = now + interval;
        setFireDateLocked(next);
    } else {
        m_fireMonotonic = -1; // no second firing before the invalidation below
    }
    if (callout)
        callout(this, context.info);
    if (interval <= 0)
        invalidate();
    // Timers never count as a handled source.
    return false;
}

// Counts the modes of the bound loop the timer is in. When `cancelled` brings the count to zero,
// the binding is cleared so the timer can be added to another loop.
void __CFRunLoopTimer::scheduled(CFRunLoopRef, CFStringRef) {
    std::lock_guard lock(m_mutex);
    ++m_modeCount;
}

void __CFRunLoopTimer::cancelled(CFRunLoopRef, CFStringRef) {
    std::lock_guard lock(m_mutex);
    // Clamping at zero absorbs cancels without a matching schedule.
    if (--m_modeCount <= 0) {
        m_modeCount = 0;
        m_loop = nullptr;
    }
}

// Binding again to the same loop succeeds, which lets a timer enter more modes of that loop.
bool __CFRunLoopTimer::attachTo(CFRunLoopRef loop) {
    std::lock_guard lock(m_mutex);
    if (m_loop && m_loop != loop)
        return false;
    m_loop = loop;
    return true;
}

// Reads the loop under the lock but calls `removeEverywhere` outside it, because `cancelled` takes
// the same mutex.
void __CFRunLoopTimer::invalidate() {
    if (!m_valid.exchange(false))
        return;
    CFRunLoopRef loop;
    {
        std::lock_guard lock(m_mutex);
        loop = m_loop;
    }
    if (loop)
        loop->removeEverywhere(this);
}

CFAbsoluteTime __CFRunLoopTimer::nextFireDate() const {
    std::lock_guard lock(m_mutex);
    return m_fireDate;
}

// A loop holding the timer is woken so that a wait already under way takes the new date into
// account.
void __CFRunLoopTimer::setNextFireDate(CFAbsoluteTime fireDate) {
    CFRunLoopRef loop;
    {
        std::lock_guard lock(m_mutex);
        setFireDateLocked(fireDate);
        loop = m_loop;
    }
    if (loop)
        loop->wakeUp();
}

namespace {

__CFRunLoopTimer* checkedTimer(CFRunLoopTimerRef timer, const char* function) {
    if (cf::isType(timer, cf::kRunLoopTimerTypeID))
        return timer;
    std::fprintf(stderr, "%s: argument is not a run-loop timer\n", function);
    return nullptr;
}

} // namespace

extern "C" {

CFTypeID CFRunLoopTimerGetTypeID(void) {
    return cf::kRunLoopTimerTypeID;
}

// Flags and allocator are ignored. Unlike sources, a null context is accepted.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                       CFOptionFlags, CFIndex order, CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context) {
    if (context && context->version != 0) {
        std::fprintf(stderr, "CFRunLoopTimerCreate: only version 0 contexts are supported\n");
        return nullptr;
    }
    return new __CFRunLoopTimer(fireDate, interval, order, callout, context);
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerGetNextFireDate");
    return checked ? checked->nextFireDate() : 0;
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
    if (__CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerSetNextFireDate"))
        checked->setNextFireDate(fireDate);
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerGetInterval");
    return checked ? checked->interval : 0;
}

Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerDoesRepeat");
    return checked && checked->interval > 0;
}

CFIndex CFRunLoopTimerGetOrder(CFRunLoopTimerRef timer) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerGetOrder");
    return checked ? checked->order : 0;
}

void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerGetContext");
    if (checked && context)
        *context = checked->context;
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
    if (__CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerInvalidate"))
        checked->invalidate();
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopTimerIsValid");
    return checked && checked->isValid();
}

} // extern "C"
