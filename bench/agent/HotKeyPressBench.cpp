// HotKeyPressBench.cpp - from a key press faked through XTest to the delegate's hot-key handler, in one
// process.
#include "AgentBenchSupport.h"

#include "AgentEvents.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>

namespace {

using namespace agentbench;

// X key codes (evdev code + 8) of the pressed combination, Control-F5.
constexpr unsigned kXControl = 37;
constexpr unsigned kXF5 = 71;

// Counts the shortcuts it is asked to run instead of running them.
class CountingDelegate : public BenchDelegate {
  public:
    void handleShortcutEvent(UInt32 hotKeyNumber) override {
        if (hotKeyNumber == 0)
            ++presses;
    }
    long presses = 0;
};

void BM_HotKeyPressToHandler(benchmark::State& state) {
    std::string failure = startDisplay();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    testsupport::TempHome home;
    CountingDelegate delegate;
    static bool handlerInstalled = false;
    if (!handlerInstalled && SetupShortcutEventHandler() == noErr)
        handlerInstalled = true;
    saveShortcuts({{kVK_F5, controlKey}});
    delegate.reloadShortcuts();
    Display* display = XOpenDisplay(nullptr);
    if (!handlerInstalled || !display || chainLength(delegate.mRegisteredShortcutChain) != 1) {
        if (display)
            XCloseDisplay(display);
        state.SkipWithError("the hot key could not be set up");
        return;
    }
    bool lost = false;
    for (auto _ : state) {
        long before = delegate.presses;
        XTestFakeKeyEvent(display, kXControl, True, CurrentTime);
        XTestFakeKeyEvent(display, kXF5, True, CurrentTime);
        XTestFakeKeyEvent(display, kXF5, False, CurrentTime);
        XTestFakeKeyEvent(display, kXControl, False, CurrentTime);
        XSync(display, False);
        // The main run loop delivers the press; a lost one ends the run rather than hanging it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (delegate.presses == before && std::chrono::steady_clock::now() < deadline)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
        if (delegate.presses == before) {
            lost = true;
            break;
        }
    }
    XCloseDisplay(display);
    if (lost)
        state.SkipWithError("a key press did not reach the handler");
}
BENCHMARK(BM_HotKeyPressToHandler)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
