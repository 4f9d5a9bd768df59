// RunLoopSourceTests.cpp - version-0 sources, GLib sources in the same loop, other threads' loops,
// descriptors.
#include "RunLoopTestSupport.h"

#include "runloop/DescriptorWatch.h"

#include <CoreFoundation/CFFileDescriptor.h>

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace runlooptest;

namespace {

struct SourceLog {
    std::vector<std::string> calls;
};

// Builds a version-0 context whose info is the log, so the log must outlive every source made from
// it. The callbacks are captureless lambdas, so they convert to the plain function pointers the C
// struct needs. Each one appends its own name, plus the mode name for schedule and cancel.
CFRunLoopSourceContext loggingContext(SourceLog& log) {
    CFRunLoopSourceContext context = {};
    context.info = &log;
    context.schedule = [](void* info, CFRunLoopRef, CFRunLoopMode mode) {
        char name[64] = "";
        CFStringGetCString(mode, name, sizeof name, kCFStringEncodingUTF8);
        static_cast<SourceLog*>(info)->calls.push_back(std::string("schedule ") + name);
    };
    context.cancel = [](void* info, CFRunLoopRef, CFRunLoopMode mode) {
        char name[64] = "";
        CFStringGetCString(mode, name, sizeof name, kCFStringEncodingUTF8);
        static_cast<SourceLog*>(info)->calls.push_back(std::string("cancel ") + name);
    };
    context.perform = [](void* info) { static_cast<SourceLog*>(info)->calls.push_back("perform"); };
    return context;
}

TEST(RunLoopSource, SignalledSourcePerformsOnceAndIsCancelledOnInvalidation) {
    SourceLog log;
    CFRunLoopSourceContext context = loggingContext(log);
    CFRetainPtr<CFRunLoopSourceRef> source = adoptCF(CFRunLoopSourceCreate(nullptr, 7, &context));
    // The order given at creation is returned unchanged.
    EXPECT_EQ(CFRunLoopSourceGetOrder(source.get()), 7);
    const CFStringRef mode = CFSTR("SourceTestMode");
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    CFRunLoopAddSource(loop, source.get(), mode);
    CFRunLoopAddSource(loop, source.get(), mode); // twice in one mode counts once
    EXPECT_TRUE(CFRunLoopContainsSource(loop, source.get(), mode));
    EXPECT_FALSE(CFRunLoopContainsSource(loop, source.get(), kCFRunLoopDefaultMode));

    CFRunLoopSourceSignal(source.get());
    CFRunLoopSourceSignal(source.get()); // signals do not queue up
    // Two signals give a single perform, and the run returns right after it because
    // returnAfterSourceHandled is true.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    // The signal was consumed by that perform, so nothing is left to do and the zero-timeout run
    // times out.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunTimedOut);

    // Invalidation calls cancel once for the mode the source was in and removes it from that mode.
    CFRunLoopSourceInvalidate(source.get());
    EXPECT_FALSE(CFRunLoopSourceIsValid(source.get()));
    EXPECT_FALSE(CFRunLoopContainsSource(loop, source.get(), mode));
    CFRunLoopSourceSignal(source.get());
    // A signal to an invalid source is ignored, and the mode is now empty, so the run returns
    // Finished.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunFinished);
    std::vector<std::string> expected = {"schedule SourceTestMode", "perform", "cancel SourceTestMode"};
    EXPECT_EQ(log.calls, expected);
    // A retain count of 1 means only this test's reference is left: the loop released its own on
    // invalidation.
    EXPECT_EQ(CFGetRetainCount(source.get()), 1);
}

// The worker signals about 20 ms later, while the main loop is already waiting with a 30 s
// timeout. The test calls no CFRunLoopWakeUp, so the signal alone must end the wait.
TEST(RunLoopSource, SignalFromAnotherThreadWakesTheLoop) {
    SourceLog log;
    CFRunLoopSourceContext context = loggingContext(log);
    CFRetainPtr<CFRunLoopSourceRef> source = adoptCF(CFRunLoopSourceCreate(nullptr, 0, &context));
    const CFStringRef mode = CFSTR("WakeTestMode");
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), mode);
    std::thread signaller([&] {
        g_usleep(20000);
        CFRunLoopSourceSignal(source.get());
    });
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    // The thread is joined before invalidation so it never touches the source afterwards.
    signaller.join();
    CFRunLoopSourceInvalidate(source.get());
}

TEST(RunLoopSource, GLibSourcesRunInsideCFRunLoopRun) {
    // Sources added straight to GLib, as GTK adds its own, are served by the same loop. The loop stops
    // once both have run: on a loaded machine the timeout may be due before the idle source's first
    // turn, and GLib then serves the timeout first (it has the higher priority).
    struct Seen {
        bool idle = false;
        bool timeout = false;
        // Stops the loop only when both sources have run, whichever order GLib chose.
        void stopWhenBothRan() const {
            if (idle && timeout)
                CFRunLoopStop(CFRunLoopGetMain());
        }
    } seen;
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* seen = static_cast<Seen*>(data);
            seen->idle = true;
            seen->stopWhenBothRan();
            // G_SOURCE_REMOVE detaches each GLib source after its first call, so neither one runs
            // twice.
            return G_SOURCE_REMOVE;
        },
        &seen);
    g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto* seen = static_cast<Seen*>(data);
            seen->timeout = true;
            seen->stopWhenBothRan();
            return G_SOURCE_REMOVE;
        },
        &seen);
    EXPECT_EQ(CFRunLoopGetCurrent(), CFRunLoopGetMain());
    // The run can only end Stopped through stopWhenBothRan, since nothing else is scheduled and
    // the timeout is 30 s.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false), kCFRunLoopRunStopped);
    EXPECT_TRUE(seen.idle);
    EXPECT_TRUE(seen.timeout);
}

TEST(RunLoopSource, EachThreadHasItsOwnLoop) {
    CFRunLoopRef mainLoop = CFRunLoopGetCurrent();
    CFRunLoopRef threadLoop = nullptr;
    int fired = 0;
    // The worker asks for its own current loop and runs a zero-delay one-shot timer there.
    std::thread worker([&] {
        threadLoop = CFRunLoopGetCurrent();
        TimerAction action;
        action.action = [&](CFRunLoopTimerRef) { ++fired; };
        CFRunLoopTimerRef timer = makeTimer(action, 0);
        CFRunLoopAddTimer(threadLoop, timer, kCFRunLoopDefaultMode);
        CFRelease(timer);
        CFRunLoopRun(); // returns once the one-shot timer is gone: the thread's default mode is empty
    });
    // Joining orders the worker's writes to threadLoop and fired before the checks below read
    // them.
    worker.join();
    EXPECT_NE(threadLoop, mainLoop);
    EXPECT_EQ(CFRunLoopGetMain(), mainLoop);
    EXPECT_EQ(fired, 1);
}

// The worker schedules the source on its own loop and ends without ever running that loop. The log
// then shows the loop cancelling the source as the thread goes away, and the retain count of 1
// shows the loop's reference was dropped.
TEST(RunLoopSource, ThreadsLoopLetsGoOfItsSourcesWhenTheThreadEnds) {
    SourceLog log;
    CFRunLoopSourceContext context = loggingContext(log);
    CFRetainPtr<CFRunLoopSourceRef> source = adoptCF(CFRunLoopSourceCreate(nullptr, 0, &context));
    std::thread worker(
        [&] { CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), CFSTR("Left Behind")); });
    worker.join();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"schedule Left Behind", "cancel Left Behind"}));
    EXPECT_EQ(CFGetRetainCount(source.get()), 1);
    CFRunLoopSourceInvalidate(source.get());
    EXPECT_FALSE(CFRunLoopSourceIsValid(source.get()));
}

// Owns a pipe: fds[0] is the read end and fds[1] the write end, and both are closed on
// destruction. put writes one byte. Its ASSERT leaves only put, not the test, when the write
// fails.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void put() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
};

TEST(RunLoopFileDescriptor, ReadCallBackIsOneShotUntilEnabledAgain) {
    Pipe pipe;
    struct Calls {
        std::vector<CFOptionFlags> types;
    } calls;
    // Version 0, info pointing at calls, and no retain, release or description callbacks, so calls
    // must outlive the descriptor.
    CFFileDescriptorContext context = {0, &calls, nullptr, nullptr, nullptr};
    // closeOnInvalidate is false, so invalidating leaves the read end open for the Pipe to close.
    CFRetainPtr<CFFileDescriptorRef> descriptor = adoptCF(CFFileDescriptorCreate(
        nullptr, pipe.fds[0], false,
        [](CFFileDescriptorRef, CFOptionFlags types, void* info) {
            static_cast<Calls*>(info)->types.push_back(types);
        },
        &context));
    EXPECT_EQ(CFFileDescriptorGetNativeDescriptor(descriptor.get()), pipe.fds[0]);
    CFRetainPtr<CFRunLoopSourceRef> source =
        adoptCF(CFFileDescriptorCreateRunLoopSource(nullptr, descriptor.get(), 0));
    const CFStringRef mode = CFSTR("DescriptorTestMode");
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), mode);

    pipe.put();
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunTimedOut); // not enabled yet
    CFFileDescriptorEnableCallBacks(descriptor.get(), kCFFileDescriptorReadCallBack);
    // Once enabled, the byte already in the pipe makes the descriptor readable and the callback
    // runs once.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunTimedOut); // still readable, but one-shot
    // Re-enabling arms one more callback, and the unread byte makes it fire at once.
    CFFileDescriptorEnableCallBacks(descriptor.get(), kCFFileDescriptorReadCallBack);
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(calls.types,
              (std::vector<CFOptionFlags>{kCFFileDescriptorReadCallBack, kCFFileDescriptorReadCallBack}));

    CFFileDescriptorInvalidate(descriptor.get());
    EXPECT_FALSE(CFFileDescriptorIsValid(descriptor.get()));
    EXPECT_EQ(CFFileDescriptorGetNativeDescriptor(descriptor.get()), -1);
    EXPECT_FALSE(CFRunLoopSourceIsValid(source.get()));
    // F_GETFD returns the descriptor flags (0 here), not -1, which shows the descriptor is still
    // open.
    EXPECT_EQ(fcntl(pipe.fds[0], F_GETFD), 0) << "not closed without closeOnInvalidate";
}

TEST(RunLoopFileDescriptor, WriteCallBackAndCloseOnInvalidate) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CFOptionFlags seen = 0;
    CFFileDescriptorContext context = {0, &seen, nullptr, nullptr, nullptr};
    // closeOnInvalidate is true on the write end. The callback ORs every type it is given into
    // seen.
    CFFileDescriptorRef descriptor = CFFileDescriptorCreate(
        nullptr, fds[1], true,
        [](CFFileDescriptorRef, CFOptionFlags types, void* info) {
            *static_cast<CFOptionFlags*>(info) |= types;
        },
        &context);
    CFRunLoopSourceRef source = CFFileDescriptorCreateRunLoopSource(nullptr, descriptor, 0);
    // The source is added to the common modes, so the tracking-mode run below serves it.
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
    CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorWriteCallBack);
    // An empty pipe's write end is writable at once, so the write callback runs and ends the run.
    EXPECT_EQ(CFRunLoopRunInMode(kTrackingMode, 30, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(seen, CFOptionFlags(kCFFileDescriptorWriteCallBack));
    CFRelease(source);
    CFRelease(descriptor); // the last reference invalidates, which closes the write end
    char byte;
    // read returns 0, end of file, because the only write end was closed by the descriptor's
    // invalidation.
    EXPECT_EQ(read(fds[0], &byte, 1), 0);
    close(fds[0]);
}

// The callback resets the unique_ptr that owns the watch, so the watch is destroyed inside its own
// callback. The later runs show this leaves nothing scheduled.
TEST(RunLoopDescriptorWatch, ServesOnlyInItsModesAndMayDestroyItself) {
    Pipe pipe;
    const CFStringRef mode = CFSTR("WatchTestMode");
    int calls = 0;
    std::unique_ptr<runloop::DescriptorWatch> watch;
    watch = std::make_unique<runloop::DescriptorWatch>(CFRunLoopGetCurrent(), pipe.fds[0],
                                                       runloop::kDescriptorReadable,
                                                       std::vector<CFStringRef>{mode}, [&](unsigned events) {
                                                           EXPECT_EQ(events, runloop::kDescriptorReadable);
                                                           ++calls;
                                                           watch.reset();
                                                       });
    pipe.put();
    // A mode the watch is not in has nothing scheduled and finishes at once, and the pending byte
    // is not served.
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("OtherWatchMode"), 0, true), kCFRunLoopRunFinished);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(watch, nullptr);
    // With the watch destroyed, its mode holds nothing, so the run finishes at once.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 0, true), kCFRunLoopRunFinished);
}

// Counts the loop's polls and the descriptors each found ready, in place of GLib's own poll while it
// lives.
class PollCounter {
  public:
    // Installs countingPoll as the default GLib context's poll function and publishes this counter
    // through sCurrent. Only one counter can be live at a time. The destructor puts g_poll back.
    PollCounter() {
        sCurrent = this;
        g_main_context_set_poll_func(g_main_context_default(), countingPoll);
    }
    ~PollCounter() {
        g_main_context_set_poll_func(g_main_context_default(), g_poll);
        sCurrent = nullptr;
    }
    int polls = 0;
    int readyFound = 0;

  private:
    // Calls the real g_poll and then counts one poll and adds any ready descriptors found, e.g. a
    // poll that finds 2 ready adds 1 to polls and 2 to readyFound.
    static gint countingPoll(GPollFD* fds, guint count, gint timeout) {
        gint ready = g_poll(fds, count, timeout);
        ++sCurrent->polls;
        if (ready > 0)
            sCurrent->readyFound += ready;
        return ready;
    }
    static inline PollCounter* sCurrent = nullptr;
};

TEST(RunLoopDescriptorWatch, ARunLeavesNoWakeUpBehindAndALoopRunInsideItDoesNotRunItAgain) {
    Pipe pipe;
    // The default mode, in which a bare GLib iteration runs too: no change of mode adds or removes
    // descriptors between the runs.
    const CFStringRef mode = kCFRunLoopDefaultMode;
    int calls = 0;
    bool runInside = false;
    int pollsInside = 0;
    runloop::DescriptorWatch watch(CFRunLoopGetCurrent(), pipe.fds[0], runloop::kDescriptorReadable,
                                   std::vector<CFStringRef>{mode}, [&](unsigned) {
                                       ++calls;
                                       if (runInside) {
                                           // The byte is still there: the watch must neither run again nor
                                           // keep the loop spinning on its readable descriptor until the
                                           // run's end.
                                           PollCounter counter;
                                           // The byte is unread, so the descriptor is still
                                           // readable during this 0.2 s inner run. The run must
                                           // time out without calling the watch again. The inner
                                           // counter's poll count shows whether it spun, since 1
                                           // to 5 polls is allowed, not one per spin.
                                           EXPECT_EQ(CFRunLoopRunInMode(mode, 0.2, false),
                                                     kCFRunLoopRunTimedOut);
                                           pollsInside = counter.polls;
                                       }
                                       char byte;
                                       // Reading the byte only after the inner run keeps the
                                       // descriptor readable for the whole nested run.
                                       EXPECT_EQ(read(pipe.fds[0], &byte, 1), 1);
                                   });

    pipe.put();
    // The callback reads the byte, so nothing stays readable after this run.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(calls, 1);
    {
        // Nothing is ready after the run: no wake-up of the loop's own was left for a pass in vain.
        PollCounter counter;
        // One non-blocking iteration: exactly one poll with nothing ready means no wake-up was
        // left pending.
        g_main_context_iteration(g_main_context_default(), FALSE);
        EXPECT_EQ(counter.polls, 1);
        EXPECT_EQ(counter.readyFound, 0);
    }

    runInside = true;
    pipe.put();
    // The second run nests the inner run inside the callback, which still counts as one call.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(calls, 2);
    EXPECT_GE(pollsInside, 1);
    EXPECT_LE(pollsInside, 5);

    // Served again once the run is over.
    runInside = false;
    pipe.put();
    // After the nested case the watch is served normally again, giving a third call.
    EXPECT_EQ(CFRunLoopRunInMode(mode, 30, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(calls, 3);
}

} // namespace
