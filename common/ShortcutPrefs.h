// ShortcutPrefs.h - reading and writing values of a preferences domain (current user, any host).
// None of these functions synchronises the domain: callers do that.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>

// Sets the value for the key in the domain; a null value, key or app ID does nothing.
void SaveShortcutsToPrefs(CFStringRef appID, CFStringRef key, CFPropertyListRef value);

// The stored array, or a new empty immutable array when an argument is null or the value is absent or
// not an array. The caller releases the result.
CFArrayRef LoadShortcutsFromPrefs(CFStringRef appID, CFStringRef key);

// A mutable copy of the stored array, or a new empty mutable array when an argument is null, the value
// is absent or not an array, or the copy fails. The caller releases the result.
CFMutableArrayRef LoadMutableShortcutListFromPrefs(CFStringRef appID, CFStringRef key);
