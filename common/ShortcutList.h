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
                               CFStringRef* outSubmenuPath, CFStringRef* outItemName,
                               Boolean* outPrefersText);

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

// Whether a key combination names a key. Key code 0 is a key like any other (A on the ANSI layout), so a
// combination counts as unbound only when it has neither a key name nor a key code other than 0: the
// state of a capture sheet in which nothing was typed, and of records that stored code 0 as "no key".
Boolean IsBoundKeyCombination(CFStringRef keyName, SInt32 modifiers, SInt32 keyCode);

// Reads the record's modifiers and key code (0 when missing) and tells whether it has a hot key: it needs
// a key code number, and a key name or a key code other than 0. A null record has none.
Boolean CopyShortcutHotKey(CFDictionaryRef record, SInt32* outModifiers, SInt32* outKeyCode);

// CopyShortcutHotKey on the element at the index; false when it is not a dictionary. The index must lie
// within the list.
Boolean FetchShortcutHotKey(CFArrayRef list, CFIndex index, SInt32* outModifiers, SInt32* outKeyCode);

// True when a record of another command than (pluginName, submenuPath, itemName) uses this key
// combination. A matching record missing one of the three names counts as another command; a record
// without a hot key (CopyShortcutHotKey) holds no combination.
Boolean HasConflictForHotKey(CFArrayRef list, SInt32 modifiers, SInt32 keyCode, CFStringRef pluginName,
                             CFStringRef submenuPath, CFStringRef itemName);

// The index of the first record with a hot key of this combination that belongs to another command than
// (pluginName, submenuPath, itemName), or -1. Null names exclude no command: every record counts.
CFIndex FindShortcutForHotKey(CFArrayRef list, SInt32 modifiers, SInt32 keyCode, CFStringRef pluginName,
                              CFStringRef submenuPath, CFStringRef itemName);

// The index of the first record of this command, or -1. On a hit the out-arguments are filled as by
// CopyShortcutKeyAndModifiers; on a miss they are left untouched.
CFIndex FindShortcut(CFArrayRef list, CFStringRef pluginName, CFStringRef submenuPath, CFStringRef itemName,
                     CFStringRef* outKeyName, SInt32* outModifiers, SInt32* outKeyCode);

// Appends a new record with all seven fields; never replaces an existing one.
void AddShortcut(CFMutableArrayRef list, CFStringRef pluginName, CFStringRef submenuPath,
                 CFStringRef itemName, CFStringRef keyName, SInt32 modifiers, SInt32 keyCode,
                 Boolean prefersText);
