// RunLoopModeTests.cpp - modes: what waits during a nested event-tracking run, common modes, current mode.
#include "RunLoopTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace runlooptest;

namespace {

// The menu timer fires in the outer default-mode run and starts a nested tracking-mode run inside
// its callback. That nested run does not serve the default-mode timer, even though it is due at
// once. It serves the common-modes timer 0.01 s later, which stops the nested run. Back in the
// outer run, the waiting default timer fires and stops that run too, which gives the three events
// in this order.
TEST(RunLoopModes, DefaultModeTimerWaitsWhileNestedTrackingRunServesCommonModesTimer) {
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::vector<std::string> events;
    TimerAction defaultTimer; // as the pop-up's clean-up timer
    TimerAction commonTimer;  // as the bezel's fade timer
    TimerAction menuTimer;    // opens the "menu": a nested run in the event-tracking mode
    // The TimerAction objects get their action only after the timers exist. That works because the
    // timer holds a pointer to the TimerAction, not a copy, so later assignments are seen when it
    // fires.
    CFRetainPtr<CFRunLoopTimerRef> defaultRef = adoptCF(makeTimer(defaultTimer, 0));
    CFRetainPtr<CFRunLoopTimerRef> commonRef = adoptCF(makeTimer(commonTimer, 0.01));

    defaultTimer.action = [&](CFRunLoopTimerRef) {
        events.push_back("default in " + modeOf(loop));
        CFRunLoopStop(loop);
    };
    commonTimer.action = [&](CFRunLoopTimerRef) {
        events.push_back("common in " + modeOf(loop));
        CFRunLoopStop(loop); // ends the tracking run
    };
    menuTimer.action = [&](CFRunLoopTimerRef) {
        CFRunLoopAddTimer(loop, defaultRef.get(), kCFRunLoopDefaultMode);
        CFRunLoopAddTimer(loop, commonRef.get(), kCFRunLoopCommonModes);
        // Records the nested run's result: Stopped, because CFRunLoopStop from the common timer
        // ends only this innermost run and leaves the outer default-mode run going.
        events.push_back("tracking " + std::to_string(CFRunLoopRunInMode(kTrackingMode, 30, false)));
    };
    CFRetainPtr<CFRunLoopTimerRef> menuRef = adoptCF(makeTimer(menuTimer, 0));
    CFRunLoopAddTimer(loop, menuRef.get(), kCFRunLoopDefaultMode);

    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false), kCFRunLoopRunStopped);
    std::vector<std::string> expected = {"common in NSEventTrackingRunLoopMode",
                                         "tracking " + std::to_string(kCFRunLoopRunStopped),
                                         "default in kCFRunLoopDefaultMode"};
    EXPECT_EQ(events, expected);
}

TEST(RunLoopModes, ModeAddedAsCommonServesCommonModesItems) {
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    // A mode stays common for the life of its loop: each run of the test takes a mode of its own.
    static int runs = 0;
    // A fresh mode name per run of the test, e.g. "ModalPanelTestMode 1" then "ModalPanelTestMode
    // 2" when the test is repeated in one process, because an earlier run's mode would already be
    // common.
    CFRetainPtr<CFStringRef> modeName =
        adoptCF(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("ModalPanelTestMode %d"), ++runs));
    const CFStringRef modal = modeName.get();
    TimerAction common;
    CFRetainPtr<CFRunLoopTimerRef> timer = adoptCF(makeTimer(common, 0));
    CFRunLoopAddTimer(loop, timer.get(), kCFRunLoopCommonModes);
    EXPECT_TRUE(CFRunLoopContainsTimer(loop, timer.get(), kCFRunLoopCommonModes));
    EXPECT_TRUE(CFRunLoopContainsTimer(loop, timer.get(), kTrackingMode));
    EXPECT_FALSE(CFRunLoopContainsTimer(loop, timer.get(), modal));
    // An empty mode makes even a zero-timeout run return Finished rather than TimedOut.
    EXPECT_EQ(CFRunLoopRunInMode(modal, 0, false), kCFRunLoopRunFinished); // nothing in that mode yet

    // Making the mode common puts every item already scheduled in the common modes, here the
    // timer, into it as well.
    CFRunLoopAddCommonMode(loop, modal);
    EXPECT_TRUE(CFRunLoopContainsTimer(loop, timer.get(), modal));
    // The one-shot timer fires and is invalidated, which leaves the mode empty, so the run
    // finishes well before its 30 s.
    EXPECT_EQ(CFRunLoopRunInMode(modal, 30, false), kCFRunLoopRunFinished);
    EXPECT_EQ(common.fired, 1);
}

TEST(RunLoopModes, CurrentModeIsTheInnermostRunsModeAndDefaultOutside) {
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    EXPECT_EQ(modeOf(loop), "kCFRunLoopDefaultMode");
    std::string inside;
    TimerAction probe;
    probe.action = [&](CFRunLoopTimerRef) { inside = modeOf(loop); };
    CFRetainPtr<CFRunLoopTimerRef> timer = adoptCF(makeTimer(probe, 0));
    CFRunLoopAddTimer(loop, timer.get(), CFSTR("Probe Mode"));
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("Probe Mode"), 30, false), kCFRunLoopRunFinished);
    EXPECT_EQ(inside, "Probe Mode");
    EXPECT_EQ(modeOf(loop), "kCFRunLoopDefaultMode");
}

// Walks one mode through each result code: Finished when the mode holds nothing, TimedOut when it
// holds an unsignalled source, Stopped after a pending stop, and HandledSource when a signalled
// source runs with returnAfterSourceHandled set.
TEST(RunLoopModes, RunResultCodes) {
    const CFStringRef mode = CFSTR("ResultTestMode");
    CFRunLoopSourceContext context = {};
    CFRetainPtr<CFRunLoopSourceRef> idle = adoptCF(CFRunLoopSourceCreate(nullptr, 0, &context));
    CFRunLoopRef loop = CFRunLoopGetCurrent();

    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunFinished);
    CFRunLoopAddSource(loop, idle.get(), mode);
    // The source is never signalled, so the mode is not empty yet nothing happens and the run only
    // times out.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunTimedOut);
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0.01, true), kCFRunLoopRunTimedOut);
    CFRunLoopStop(loop); // no run is active: the next one stops at once
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, false), kCFRunLoopRunStopped);
    CFRunLoopSourceSignal(idle.get());
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    CFRunLoopSourceSignal(idle.get());
    // A signalled source is served even with a zero timeout, so the result is HandledSource rather
    // than TimedOut.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunHandledSource);
    CFRunLoopSourceInvalidate(idle.get());
    // Invalidation takes the source out of the mode, so the mode is empty again and the run
    // finishes at once.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunFinished);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopCommonModes, 0, true), kCFRunLoopRunFinished);
}

} // namespace
