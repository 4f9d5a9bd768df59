// ShortcutPrefs.cpp - the shortcut list as stored in a preferences domain.
#include "ShortcutPrefs.h"

#include "ShortcutList.h"

#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>

// Only stages the value for the domain. It reaches the file when a caller synchronises, as
// SaveVersionToSharedDomain does.
void SaveShortcutsToPrefs(CFStringRef appID, CFStringRef key, CFPropertyListRef value) {
    if (!appID || !key || !value)
        return;
    CFPreferencesSetAppValue(key, value, appID);
}

CFArrayRef LoadShortcutsFromPrefs(CFStringRef appID, CFStringRef key) {
    if (appID && key) {
        CFRetainPtr<CFPropertyListRef> value = adoptCF(CFPreferencesCopyAppValue(key, appID));
        // leakRef hands the reference from CFPreferencesCopyAppValue to the caller as the one it
        // must release. On any other path the holder releases it on leaving the block.
        if (value && CFGetTypeID(value.get()) == CFArrayGetTypeID())
            return static_cast<CFArrayRef>(value.leakRef());
    }
    return CFArrayCreate(kCFAllocatorDefault, nullptr, 0, &kCFTypeArrayCallBacks);
}

CFMutableArrayRef LoadMutableShortcutListFromPrefs(CFStringRef appID, CFStringRef key) {
    if (appID && key) {
        CFRetainPtr<CFPropertyListRef> value = adoptCF(CFPreferencesCopyAppValue(key, appID));
        if (value && CFGetTypeID(value.get()) == CFArrayGetTypeID()) {
            CFMutableArrayRef copy =
                CFArrayCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFArrayRef>(value.get()));
            if (copy)
                return copy;
        }
    }
    // Every failure ends here, so the caller always gets a mutable list it can append to and must
    // release.
    return CreateShortcutList();
}
