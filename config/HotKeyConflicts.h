// HotKeyConflicts.h - whether a key combination is already taken by the desktop or by a Services command.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>

// True when an enabled entry of the desktop's hot keys (as CopySymbolicHotKeys gives them) has this key
// code and exactly these event-modifier bits, Caps Lock included. An entry without the enabled flag
// counts as enabled; an entry without a key code number names no key, and modifiers of the wrong type
// count as 0. A null array gives false.
Boolean HasSystemHotKeyConflictForHotKey(CFArrayRef symbolicHotKeys, SInt32 carbonModifiers, SInt32 keyCode);

// True when a Services command (as CopyServicesMenuCommandKeys gives them) has this key: its character
// equals the key name in any case and its menu modifiers equal those of the event-modifier bits (no
// Command gives kMenuNoCommandModifier; Caps Lock is ignored). An entry without a modifiers number counts
// as one without any modifier key. A null array or key name gives false.
Boolean HasServicesHotKeyConflictForHotKey(CFArrayRef servicesKeys, SInt32 carbonModifiers,
                                           CFStringRef keyName);

// True when the desktop refuses this combination as a hot key because another program (or another
// process of ours) already holds it. Asks by registering it for a moment and giving it back.
Boolean IsHotKeyHeldByAnotherProgram(SInt32 carbonModifiers, SInt32 keyCode);
