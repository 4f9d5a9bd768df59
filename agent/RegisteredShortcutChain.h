// RegisteredShortcutChain.h - the shortcut hot keys the agent holds, as a chain newest first.
#pragma once

#include <Carbon/CarbonEvents.h>

struct RegisteredShortcut {
    EventHotKeyRef hotKey; // may be null
    RegisteredShortcut* next;
};

// A new record holding the hot key in front of `chain`; returns it as the new head. When the record
// cannot be allocated the chain comes back unchanged.
RegisteredShortcut* AddRegisteredShortcutToChain(RegisteredShortcut* chain, EventHotKeyRef hotKey);
// Unregisters every hot key that is not null and frees the records, head first.
void ReleaseRegisteredShortcutChain(RegisteredShortcut* chain);
