// ShortcutMigration.cpp - copying the shortcut list of the older domain once, on the normal save path.
#include "ShortcutMigration.h"

#include "KeyvaneIdentifiers.h"
#include "ShortcutKeys.h"
#include "ShortcutPrefs.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace {

// A "VERSION" that is not a number counts as absent, like every mistyped value of the domain.
bool hasNumericVersion(CFStringRef appID)
{
    CFRetainPtr<CFPropertyListRef> version = adoptCF(CFPreferencesCopyAppValue(kVersionKey, appID));
    return version && CFGetTypeID(version.get()) == CFNumberGetTypeID();
}

} // namespace

Boolean SaveShortcutListToSharedDomain(CFArrayRef list)
{
    if (!list || !kKeyvaneIdentifier)
        return false;
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, list);
    SInt32 version = kKeyvaneVersion;
    CFRetainPtr<CFNumberRef> versionNumber = adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &version));
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kVersionKey, versionNumber.get());
    return CFPreferencesAppSynchronize(kKeyvaneIdentifier);
}

CFMutableArrayRef MigrateShortcutsFromOldDomain(const ShortcutMigrationHooks* hooks)
{
    if (!kKeyvaneIdentifier || !kKeyvaneOld32Identifier || hasNumericVersion(kKeyvaneIdentifier))
        return nullptr;
    if (hooks && hooks->updateDynamicServices)
        hooks->updateDynamicServices(hooks->context);
    if (hasNumericVersion(kKeyvaneOld32Identifier))
        return nullptr;

    CFMutableArrayRef list = LoadMutableShortcutListFromPrefs(kKeyvaneOld32Identifier, kShortcutListKey);
    SaveShortcutListToSharedDomain(list);
    if (hooks && hooks->shortcutsSaved)
        hooks->shortcutsSaved(hooks->context);
    return list;
}
