// StatusLoginItems.cpp - the login-item row: the agent's entry in the "loginwindow" login items.
#include "AgentApplication.h"
#include "StatusController.h"

#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFPropertyList.h>
#include <LaunchServices/LoginItems.h>

// Turns a file URL into the flat bytes of an alias record, the form stored under "AliasData" of a
// login item. It returns null when the URL is null, when it has no FSRef (for example when the
// file does not exist) or when the alias cannot be made. The handle's bytes are copied into the
// CFData, so the handle can be disposed before returning.
CFRetainPtr<CFDataRef> CreateAliasDataFromCFURL(CFURLRef url) {
    FSRef ref{};
    if (!url || !CFURLGetFSRef(url, &ref))
        return nullptr;
    AliasHandle alias = nullptr;
    if (FSNewAlias(nullptr, &ref, &alias) != noErr || !alias)
        return nullptr;
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(*alias),
                                                       GetHandleSize(reinterpret_cast<Handle>(alias))));
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return data;
}

namespace {

// CFURLCopyFileSystemPath returns a string the caller owns, so adoptCF takes it over without an
// extra retain.
CFRetainPtr<CFStringRef> posixPathOf(CFURLRef url) {
    return adoptCF(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
}

} // namespace

// Returns the index of the first loginwindow login item whose "Path" string equals the agent's
// POSIX path. It returns -1 when the agent URL or path is missing, when the preference is absent
// or is not an array, or when no entry matches. Entries that are not dictionaries or have no
// string Path are skipped. The comparison uses flags 0, so it is exact and case-sensitive. The
// index found is the one removeFromLoginItemsAtIndex takes.
SInt32 StatusController::getAddedToLoginItemsIndex() {
    CFRetainPtr<CFURLRef> agent = CopyKeyvaneAgentURL();
    if (!agent)
        return -1;
    CFRetainPtr<CFStringRef> agentPath = posixPathOf(agent.get());
    if (!agentPath)
        return -1;
    // Synchronizing first rereads the stored values, so changes other processes made to
    // loginwindow's preferences since the last read are seen.
    CFPreferencesAppSynchronize(kLoginWindowIdentifier);
    CFRetainPtr<CFPropertyListRef> items =
        adoptCF(CFPreferencesCopyAppValue(kStartItemsArrayID, kLoginWindowIdentifier));
    if (!items || CFGetTypeID(items.get()) != CFArrayGetTypeID())
        return -1;
    auto list = static_cast<CFArrayRef>(items.get());
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        auto item = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
        if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID())
            continue;
        auto path = static_cast<CFStringRef>(CFDictionaryGetValue(item, CFSTR("Path")));
        if (path && CFGetTypeID(path) == CFStringGetTypeID() &&
            CFStringCompare(path, agentPath.get(), 0) == kCFCompareEqualTo)
            return static_cast<SInt32>(i);
    }
    return -1;
}

// Appends a new dictionary with Path, AliasData and Hide=false to the login items array and writes
// the array back. Nothing here looks for an existing entry, so each call appends one more. Any
// failure on the way returns before the preferences or mIsAddedToLoginItems are touched.
void StatusController::addToLoginItems() {
    CFRetainPtr<CFURLRef> agent = CopyKeyvaneAgentURL();
    if (!agent)
        return;
    CFRetainPtr<CFDataRef> aliasData = CreateAliasDataFromCFURL(agent.get());
    if (!aliasData)
        return;
    CFRetainPtr<CFStringRef> agentPath = posixPathOf(agent.get());
    if (!agentPath)
        return;

    CFPreferencesAppSynchronize(kLoginWindowIdentifier);
    CFRetainPtr<CFPropertyListRef> items =
        adoptCF(CFPreferencesCopyAppValue(kStartItemsArrayID, kLoginWindowIdentifier));
    // list stays null only when a value exists but is not an array.
    CFRetainPtr<CFMutableArrayRef> list;
    if (!items)
        list = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    else if (CFGetTypeID(items.get()) == CFArrayGetTypeID())
        list = adoptCF(static_cast<CFMutableArrayRef>(const_cast<void*>(
            CFPropertyListCreateDeepCopy(nullptr, items.get(), kCFPropertyListMutableContainersAndLeaves))));
    if (!list)
        return; // something else is stored there: neither changed nor extended

    CFRetainPtr<CFMutableDictionaryRef> entry = adoptCF(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(entry.get(), CFSTR("Path"), agentPath.get());
    CFDictionarySetValue(entry.get(), CFSTR("AliasData"), aliasData.get());
    CFDictionarySetValue(entry.get(), CFSTR("Hide"), kCFBooleanFalse);
    CFArrayAppendValue(list.get(), entry.get());
    // Setting the value and then synchronizing writes the new list out at once, where loginwindow
    // reads it.
    CFPreferencesSetAppValue(kStartItemsArrayID, list.get(), kLoginWindowIdentifier);
    CFPreferencesAppSynchronize(kLoginWindowIdentifier);
    mIsAddedToLoginItems = true;
    // The session honours the login items through the platform's launcher; make sure it runs at login.
    MPLoginItemsEnsureLauncher();
}

// Removes the entry at index and writes the list back. The index refers to the array as read here,
// so it should come from a fresh getAddedToLoginItemsIndex. An out-of-range index (such as -1 when
// the agent is not listed) or a missing or non-array value leaves the preferences and
// mIsAddedToLoginItems unchanged.
void StatusController::removeFromLoginItemsAtIndex(SInt32 index) {
    CFRetainPtr<CFPropertyListRef> items =
        adoptCF(CFPreferencesCopyAppValue(kStartItemsArrayID, kLoginWindowIdentifier));
    if (!items || CFGetTypeID(items.get()) != CFArrayGetTypeID())
        return;
    CFRetainPtr<CFMutableArrayRef> list = adoptCF(static_cast<CFMutableArrayRef>(const_cast<void*>(
        CFPropertyListCreateDeepCopy(nullptr, items.get(), kCFPropertyListMutableContainersAndLeaves))));
    if (!list || index < 0 || index >= CFArrayGetCount(list.get()))
        return;
    CFArrayRemoveValueAtIndex(list.get(), index);
    CFPreferencesSetAppValue(kStartItemsArrayID, list.get(), kLoginWindowIdentifier);
    CFPreferencesAppSynchronize(kLoginWindowIdentifier);
    mIsAddedToLoginItems = false;
    // With the last item gone the session has nothing to open at login: its entry goes too.
    MPLoginItemsRemoveUnusedLauncher();
}
