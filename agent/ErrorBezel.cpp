// ErrorBezel.cpp - the "BEZEL_IMAGE" switch and the error pictures of a shortcut that could not run.
#include "ErrorBezel.h"

#include <BezelWindow.h>
#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>

#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <CoreFoundation/CFRunLoop.h>

namespace {

// A bezel asked for while a hot key is being handled, put up once the handling has returned.
struct PendingBezel {
    CFRetainPtr<CFStringRef> text;
    CFRetainPtr<CFStringRef> auxiliaryAppName;
    CFRetainPtr<CFStringRef> imageName;
    CFRetainPtr<CFStringRef> subfolder;
};

void showPendingBezel(CFRunLoopTimerRef, void* info) {
    auto* bezel = static_cast<PendingBezel*>(info);
    ShowBezelWindow(bezel->text.get(), bezel->auxiliaryAppName.get(), bezel->imageName.get(),
                    bezel->subfolder.get());
}

void releasePendingBezel(const void* info) {
    delete static_cast<const PendingBezel*>(info);
}

} // namespace

void ShowBezelWindowAfterHandling(CFStringRef text, CFStringRef auxiliaryAppName, CFStringRef imageName,
                                  CFStringRef subfolder) {
    auto* bezel = new PendingBezel{retainPtr(text), retainPtr(auxiliaryAppName), retainPtr(imageName),
                                   retainPtr(subfolder)};
    CFRunLoopTimerContext context = {0, bezel, nullptr, releasePendingBezel, nullptr};
    // Due at once; the run loop fires it as soon as the hot key's handler has returned (in every mode,
    // as the bezel's own fade). The loop holds the one-shot timer until it has fired.
    CFRetainPtr<CFRunLoopTimerRef> timer = adoptCF(CFRunLoopTimerCreate(
        kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), 0, 0, 0, showPendingBezel, &context));
    if (!timer) {
        ShowBezelWindow(text, auxiliaryAppName, imageName, subfolder);
        return;
    }
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer.get(), kCFRunLoopCommonModes);
}

AgentBezelPresenter sAgentBezelPresenter = ShowBezelWindowAfterHandling;

CFStringRef CopyBezelImageName(void) {
    // The configuration application may have changed the picture since the last shortcut ran.
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    CFRetainPtr<CFPropertyListRef> value =
        adoptCF(CFPreferencesCopyAppValue(kBezelImageKey, kKeyvaneIdentifier));
    if (!value || CFGetTypeID(value.get()) != CFStringGetTypeID())
        return nullptr;
    return static_cast<CFStringRef>(value.leakRef());
}

void ShowErrorWindow(CFStringRef name, CFStringRef imageName) {
    if (!imageName)
        return;
    CFRetainPtr<CFStringRef> bezelImage = adoptCF(CopyBezelImageName());
    if (!bezelImage)
        return;
    // Only the switch matters here; the error picture is the one asked for.
    sAgentBezelPresenter(name, nullptr, imageName, CFSTR("Error Bezels"));
}
