// RunLoopTestSupport.h - small helpers shared by the run-loop tests.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <functional>
#include <string>

namespace runlooptest {

inline const CFStringRef kTrackingMode = CFSTR("NSEventTrackingRunLoopMode");

// A timer whose callback is a std::function (held by the test; the timer keeps a plain pointer).
struct TimerAction {
    std::function<void(CFRunLoopTimerRef)> action;
    int fired = 0;
};

inline void runTimerAction(CFRunLoopTimerRef timer, void* info) {
    auto* action = static_cast<TimerAction*>(info);
    ++action->fired;
    if (action->action)
        action->action(timer);
}

// A new timer (+1) firing `delay` seconds from now.
inline CFRunLoopTimerRef makeTimer(TimerAction& action, double delay, double interval = 0) {
    CFRunLoopTimerContext context = {0, &action, nullptr, nullptr, nullptr};
    return CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + delay, interval, 0, 0, runTimerAction,
                                &context);
}

inline std::string modeOf(CFRunLoopRef loop) {
    CFStringRef mode = CFRunLoopCopyCurrentMode(loop);
    char buffer[128] = "";
    CFStringGetCString(mode, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(mode);
    return buffer;
}

// Runs `body` from the current thread's loop in its default mode, as a hot key's handler runs: inside
// one of the loop's passes.
inline void runFromTheLoop(const std::function<void()>& body) {
    TimerAction action;
    action.action = [&](CFRunLoopTimerRef) {
        body();
        // A timer that fired does not end a run as a handled source does.
        CFRunLoopStop(CFRunLoopGetCurrent());
    };
    CFRunLoopTimerRef timer = makeTimer(action, 0);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false);
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
}

} // namespace runlooptest
