// X11RunLoopHook.cpp - hands the readiness of the layer's X connection to the main run loop.
#include "carbon/X11Connection.h"

#include "runloop/DescriptorWatch.h"

#include <CoreFoundation/CFRunLoop.h>

#include <memory>

namespace carbon::x11 {

namespace {

struct LoopHook {
    // Readable descriptor: the server sent something.
    std::unique_ptr<runloop::DescriptorWatch> watch;
    // Signalled when a reply read by one of the layer's own requests left events in Xlib's queue,
    // where no readable descriptor would announce them.
    CFRunLoopSourceRef queuedEvents = nullptr;
};

LoopHook* sHook = nullptr;

void drainFromLoop(void*) {
    drainConnectionEvents();
}

} // namespace

// Common modes: a hot key fires also while a menu is tracking, as it does on the Mac.
void attachToRunLoop(Connection& connection) {
    detachFromRunLoop();
    CFRunLoopRef loop = CFRunLoopGetMain();
    if (!loop)
        return;
    sHook = new LoopHook;
    sHook->watch = std::make_unique<runloop::DescriptorWatch>(
        loop, connection.fileDescriptor(), runloop::kDescriptorReadable,
        std::vector<CFStringRef>{kCFRunLoopCommonModes}, [](unsigned) { drainConnectionEvents(); });
    CFRunLoopSourceContext context{};
    context.perform = drainFromLoop;
    sHook->queuedEvents = CFRunLoopSourceCreate(nullptr, 0, &context);
    if (sHook->queuedEvents)
        CFRunLoopAddSource(loop, sHook->queuedEvents, kCFRunLoopCommonModes);
}

void detachFromRunLoop() {
    if (!sHook)
        return;
    if (sHook->queuedEvents) {
        CFRunLoopSourceInvalidate(sHook->queuedEvents);
        CFRelease(sHook->queuedEvents);
    }
    delete sHook;
    sHook = nullptr;
}

void wakeLoopIfEventsQueued(Display* display) {
    if (!sHook || !sHook->queuedEvents || XEventsQueued(display, QueuedAlready) == 0)
        return;
    CFRunLoopSourceSignal(sHook->queuedEvents);
    CFRunLoopWakeUp(CFRunLoopGetMain());
}

} // namespace carbon::x11
