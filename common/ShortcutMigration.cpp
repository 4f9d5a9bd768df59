// ShortcutMigration.cpp - saving the shortcut list with its version; taking over the older domain's list
// once.
#include "ShortcutMigration.h"

#include "KeyvaneIdentifiers.h"
#include "ShortcutKeys.h"
#include "ShortcutPrefs.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace {

// A "VERSION" that is not a number counts as absent, like every mistyped value of the domain.
bool hasNumericVersion(CFStringRef appID) {
    CFRetainPtr<CFPropertyListRef> version = adoptCF(CFPreferencesCopyAppValue(kVersionKey, appID));
    return version && CFGetTypeID(version.get()) == CFNumberGetTypeID();
}

bool hasShortcutArray(CFStringRef appID) {
    CFRetainPtr<CFPropertyListRef> list = adoptCF(CFPreferencesCopyAppValue(kShortcutListKey, appID));
    return list && CFGetTypeID(list.get()) == CFArrayGetTypeID();
}

} // namespace

Boolean SaveShortcutListToSharedDomain(CFArrayRef list) {
    if (!kKeyvaneIdentifier)
        return false;
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, list);
    return SaveVersionToSharedDomain();
}

Boolean SaveVersionToSharedDomain(void) {
    if (!kKeyvaneIdentifier)
        return false;
    SInt32 version = kKeyvaneVersion;
    CFRetainPtr<CFNumberRef> versionNumber =
        adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &version));
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kVersionKey, versionNumber.get());
    return CFPreferencesAppSynchronize(kKeyvaneIdentifier);
}

CFMutableArrayRef MigrateShortcutsFromOldDomain(const ShortcutMigrationHooks* hooks) {
    if (!kKeyvaneIdentifier || !kKeyvaneOld32Identifier || hasNumericVersion(kKeyvaneIdentifier))
        return nullptr;
    if (hooks && hooks->updateDynamicServices)
        hooks->updateDynamicServices(hooks->context);
    // A "VERSION" lost or mistyped by hand must not cost the user the shortcuts made since.
    if (hasNumericVersion(kKeyvaneOld32Identifier) || hasShortcutArray(kKeyvaneIdentifier))
        return nullptr;
    return LoadMutableShortcutListFromPrefs(kKeyvaneOld32Identifier, kShortcutListKey);
}
