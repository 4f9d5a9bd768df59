// RunLoopTimerTests.cpp - one-shot and repeating timers, invalidation from the callback, fire dates.
#include "RunLoopTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace runlooptest;

namespace {

// A mode of this file's own, so the runs below see only the timers each test adds.
const CFStringRef kTestMode = CFSTR("TimerTestMode");

TEST(RunLoopTimer, OneShotFiresOnceThenIsInvalidatedAndLeavesTheMode) {
    TimerAction action;
    CFRetainPtr<CFRunLoopTimerRef> timer = adoptCF(makeTimer(action, 0.01));
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    CFRunLoopAddTimer(loop, timer.get(), kTestMode);
    EXPECT_TRUE(CFRunLoopContainsTimer(loop, timer.get(), kTestMode));
    EXPECT_FALSE(CFRunLoopTimerDoesRepeat(timer.get()));

    // Once the only timer is gone the mode is empty, so the run finishes by itself.
    EXPECT_EQ(CFRunLoopRunInMode(kTestMode, 30, false), kCFRunLoopRunFinished);
    // The run returns Finished only once the fired timer is invalidated and leaves the mode empty.
    EXPECT_EQ(action.fired, 1);
    EXPECT_FALSE(CFRunLoopTimerIsValid(timer.get()));
    EXPECT_FALSE(CFRunLoopContainsTimer(loop, timer.get(), kTestMode));
    // A retain count of 1 means the loop released the timer as it removed it.
    EXPECT_EQ(CFGetRetainCount(timer.get()), 1);
}

TEST(RunLoopTimer, RepeatingTimerInvalidatedFromItsOwnCallback) {
    TimerAction action;
    // fired is incremented before the action runs, so the action sees 1, 2, then 3, and
    // invalidates on the third call.
    action.action = [&](CFRunLoopTimerRef timer) {
        if (action.fired == 3)
            CFRunLoopTimerInvalidate(timer);
    };
    CFRunLoopTimerRef timer = makeTimer(action, 0, 0.005);
    EXPECT_TRUE(CFRunLoopTimerDoesRepeat(timer));
    EXPECT_DOUBLE_EQ(CFRunLoopTimerGetInterval(timer), 0.005);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kTestMode);
    CFRelease(
        timer); // the run loop's reference is the last one, dropped by the invalidation inside the callback

    // The run finishes because the invalidated timer was the mode's only item.
    EXPECT_EQ(CFRunLoopRunInMode(kTestMode, 30, false), kCFRunLoopRunFinished);
    EXPECT_EQ(action.fired, 3);
}

TEST(RunLoopTimer, RepeatingTimerAdvancesItsFireDateByWholeIntervals) {
    TimerAction action;
    CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
    action.action = [&](CFRunLoopTimerRef timer) {
        CFAbsoluteTime next = CFRunLoopTimerGetNextFireDate(timer);
        EXPECT_GT(next, CFAbsoluteTimeGetCurrent());
        // Counts intervals from the first fire date, start − 10. A next date of start + 0.25 gives
        // (10.25)/0.25 = 41 steps, while a date reset from the moment of firing, e.g. start + 0.1
        // + 0.25, gives 41.4 steps and fails.
        double steps = (next - (start - 10)) / 0.25;
        EXPECT_NEAR(steps, std::round(steps), 1e-6); // still on the grid of the first fire date
        // Invalidating ends the repeating timer, so the run can finish with a single firing.
        CFRunLoopTimerInvalidate(timer);
    };
    // The first fire date lies 10 seconds in the past: it fires at once, and the missed dates are skipped.
    CFRunLoopTimerContext context = {0, &action, nullptr, nullptr, nullptr};
    CFRetainPtr<CFRunLoopTimerRef> timer =
        adoptCF(CFRunLoopTimerCreate(nullptr, start - 10, 0.25, 0, 0, runTimerAction, &context));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.get(), kTestMode);
    EXPECT_EQ(CFRunLoopRunInMode(kTestMode, 30, false), kCFRunLoopRunFinished);
    EXPECT_EQ(action.fired, 1);
}

// The late timer is due in an hour. The early timer's callback moves it to now, so it fires in the
// same run, and the run finishes once both one-shots are gone.
TEST(RunLoopTimer, SetNextFireDateMovesAPendingTimer) {
    TimerAction late;
    TimerAction early;
    CFRetainPtr<CFRunLoopTimerRef> lateTimer = adoptCF(makeTimer(late, 3600));
    CFRetainPtr<CFRunLoopTimerRef> earlyTimer = adoptCF(makeTimer(early, 0));
    early.action = [&](CFRunLoopTimerRef) {
        EXPECT_EQ(late.fired, 0);
        CFRunLoopTimerSetNextFireDate(lateTimer.get(), CFAbsoluteTimeGetCurrent());
    };
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), lateTimer.get(), kTestMode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), earlyTimer.get(), kTestMode);
    EXPECT_EQ(CFRunLoopRunInMode(kTestMode, 30, false), kCFRunLoopRunFinished);
    EXPECT_EQ(early.fired, 1);
    EXPECT_EQ(late.fired, 1);
    // The late timer's fire date is now around the moment it was moved, not an hour ahead.
    EXPECT_LT(CFRunLoopTimerGetNextFireDate(lateTimer.get()), CFAbsoluteTimeGetCurrent() + 1);
}

TEST(RunLoopTimer, InvalidatedOrRemovedTimerNeverFires) {
    TimerAction removed;
    TimerAction invalidated;
    TimerAction witness;
    CFRetainPtr<CFRunLoopTimerRef> removedTimer = adoptCF(makeTimer(removed, 0));
    CFRetainPtr<CFRunLoopTimerRef> invalidatedTimer = adoptCF(makeTimer(invalidated, 0));
    CFRetainPtr<CFRunLoopTimerRef> witnessTimer = adoptCF(makeTimer(witness, 0.02));
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    for (CFRunLoopTimerRef timer : {removedTimer.get(), invalidatedTimer.get(), witnessTimer.get()})
        CFRunLoopAddTimer(loop, timer, kTestMode);
    CFRunLoopRemoveTimer(loop, removedTimer.get(), kTestMode);
    CFRunLoopTimerInvalidate(invalidatedTimer.get());
    CFRunLoopAddTimer(loop, invalidatedTimer.get(), kTestMode); // an invalid timer is not added again

    EXPECT_EQ(CFRunLoopRunInMode(kTestMode, 30, false), kCFRunLoopRunFinished);
    // The witness timer, due 20 ms later, proves the run lasted past the moment the other two were
    // due.
    EXPECT_EQ(witness.fired, 1);
    EXPECT_EQ(removed.fired, 0);
    EXPECT_EQ(invalidated.fired, 0);
    // Removing a timer from a mode does not invalidate it, unlike the one-shot firing in the tests
    // above.
    EXPECT_TRUE(CFRunLoopTimerIsValid(removedTimer.get()));
}

struct CountedInfo {
    int retains = 0;
    int releases = 0;
};

TEST(RunLoopTimer, ContextInfoIsRetainedForTheTimersLifetime) {
    static CountedInfo counted;
    // The counters are reset so a repeated run of the test starts from zero.
    counted = {};
    CFRunLoopTimerContext context = {
        0, &counted,
        [](const void* info) -> const void* {
            ++static_cast<CountedInfo*>(const_cast<void*>(info))->retains;
            return info;
        },
        [](const void* info) { ++static_cast<CountedInfo*>(const_cast<void*>(info))->releases; }, nullptr};
    // The timer is created with no callout and is never added to a loop; it only exercises the
    // context's retain and release.
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, 0, 0, 0, 0, nullptr, &context);
    CFRunLoopTimerContext copy{};
    CFRunLoopTimerGetContext(timer, &copy);
    EXPECT_EQ(copy.info, &counted);
    // Creation retained info once, and CFRunLoopTimerGetContext retained nothing more.
    EXPECT_EQ(counted.retains, 1);
    EXPECT_EQ(counted.releases, 0);
    CFRelease(timer);
    // Destroying the timer releases info exactly once.
    EXPECT_EQ(counted.releases, 1);
}

} // namespace
