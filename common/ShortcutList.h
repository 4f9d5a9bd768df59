// ShortcutList.h - the shortcut record: creating, reading, searching and appending records of a list.
//
// A list is a CFArray of shortcut records (dictionaries). Functions named Create, Copy or Load hand
// back objects the caller releases; Fetch functions hand back borrowed strings that live as long as the
// list. A record field of the wrong type counts as absent. All string comparisons are exact.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

// A new empty mutable list with the standard retain/release callbacks.
CFMutableArrayRef CreateShortcutList(void);

// Reads "PLUGIN", "SUBMENU", "NAME" (borrowed) and "PREFERS_TEXT_CONTEXT" of the record at the index.
// An out-argument whose field is missing or mistyped (or that is null) is left untouched, so preset
// them. The index must lie within the list.
void FetchShortcutMenuItemData(CFArrayRef list, CFIndex index, CFStringRef* outPluginName,
                               CFStringRef* outSubmenuPath, CFStringRef* outItemName, Boolean* outPrefersText);

// A new mutable key-combination record ("KEYCHAR", "MODIFIERS", "KEYCODE"), or null. A null key name
// leaves "KEYCHAR" out.
CFMutableDictionaryRef CreateShortcutKeyAndModifiersDictionary(CFStringRef keyName, SInt32 modifiers,
                                                               SInt32 keyCode);

// Clears every non-null out-argument, then fills it from the record: the key name with a reference
// the caller releases, modifiers and key code as signed 32-bit integers.
void CopyShortcutKeyAndModifiers(CFDictionaryRef record, CFStringRef* outKeyName, SInt32* outModifiers,
                                 SInt32* outKeyCode);

// CopyShortcutKeyAndModifiers on the element at the index (so the key name is owned by the caller);
// clears the out-arguments when that element is not a dictionary. The index must lie within the list.
void FetchShortcutKeyAndModifiers(CFArrayRef list, CFIndex index, CFStringRef* outKeyName,
                                  SInt32* outModifiers, SInt32* outKeyCode);

// True when a record of another command than (pluginName, submenuPath, itemName) uses this key
// combination. A matching record missing one of the three names counts as another command.
Boolean HasConflictForHotKey(CFArrayRef list, SInt32 modifiers, SInt32 keyCode, CFStringRef pluginName,
                             CFStringRef submenuPath, CFStringRef itemName);

// The index of the first record of this command, or -1. On a hit the out-arguments are filled as by
// CopyShortcutKeyAndModifiers; on a miss they are left untouched.
CFIndex FindShortcut(CFArrayRef list, CFStringRef pluginName, CFStringRef submenuPath, CFStringRef itemName,
                     CFStringRef* outKeyName, SInt32* outModifiers, SInt32* outKeyCode);

// Appends a new record with all seven fields; never replaces an existing one.
void AddShortcut(CFMutableArrayRef list, CFStringRef pluginName, CFStringRef submenuPath, CFStringRef itemName,
                 CFStringRef keyName, SInt32 modifiers, SInt32 keyCode, Boolean prefersText);
