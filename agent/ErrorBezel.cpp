// ErrorBezel.cpp - the "BEZEL_IMAGE" switch and the error pictures of a shortcut that could not run.
#include "ErrorBezel.h"

#include <BezelWindow.h>
#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>

#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>

AgentBezelPresenter sAgentBezelPresenter = ShowBezelWindow;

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
