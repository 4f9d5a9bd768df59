// TerminationRequest.cpp - a signal writes one byte to a pipe; the run loop reads it and terminates the
// application.
#include "TerminationRequest.h"

#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFFileDescriptor.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// These hold the read end and the write end; -1 means the handler is not installed, which keeps a
// second install from running.
int sWakePipe[2] = {-1, -1};
// Live as long as the process.
CFFileDescriptorRef sWakeDescriptor = nullptr;
CFRunLoopSourceRef sWakeSource = nullptr;

// Only write is called here, since it is async-signal-safe; on the non-blocking pipe a full buffer
// drops the byte, while the bytes already waiting still wake the run loop.
void noteTerminationSignal(int) {
    char byte = 't';
    [[maybe_unused]] ssize_t written = write(sWakePipe[1], &byte, 1);
}

// The pipe is drained until empty, so several signals end in one terminate; callbacks are
// re-enabled because a CFFileDescriptor callback fires once per enable.
void terminationRequested(CFFileDescriptorRef descriptor, CFOptionFlags, void*) {
    char bytes[16];
    while (read(CFFileDescriptorGetNativeDescriptor(descriptor), bytes, sizeof bytes) > 0) {
    }
    if (NSApp)
        NSApp->terminate();
    CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
}

} // namespace

void InstallTerminationRequestHandler() {
    // O_NONBLOCK lets the drain loop stop at an empty pipe instead of blocking the main thread.
    if (sWakePipe[0] >= 0 || pipe2(sWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    sWakeDescriptor =
        CFFileDescriptorCreate(kCFAllocatorDefault, sWakePipe[0], false, terminationRequested, nullptr);
    if (!sWakeDescriptor)
        return;
    sWakeSource = CFFileDescriptorCreateRunLoopSource(kCFAllocatorDefault, sWakeDescriptor, 0);
    if (!sWakeSource)
        return;
    // Common modes let the request fire during tracking modes too, not only the default one.
    CFRunLoopAddSource(CFRunLoopGetMain(), sWakeSource, kCFRunLoopCommonModes);
    CFFileDescriptorEnableCallBacks(sWakeDescriptor, kCFFileDescriptorReadCallBack);

    // Signals are routed here only after the reader is on the run loop, so no byte is written
    // before anything can read it.
    struct sigaction action = {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
