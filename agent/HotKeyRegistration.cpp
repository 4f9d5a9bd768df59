// HotKeyRegistration.cpp - registering the menu hot key and one hot key per shortcut, and reloading them from
// the shared domain.
#include "KeyvaneAgentDelegate.h"

#include "AgentEvents.h"

#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>

#include <CoreFoundation/CFPreferences.h>

void KeyvaneAgentDelegate::registerContextMenuShortcut() {
    EventTargetRef target = GetApplicationEventTarget();
    if (mContexMenuShortcutRef) {
        UnregisterEventHotKey(mContexMenuShortcutRef);
        mContexMenuShortcutRef = nullptr;
    }
    // Callers synchronise the domain before.
    CFRetainPtr<CFPropertyListRef> value =
        adoptCF(CFPreferencesCopyAppValue(kShowMenuShortcutKey, kKeyvaneIdentifier));
    if (!value)
        return;
    if (CFGetTypeID(value.get()) != CFDictionaryGetTypeID())
        return;
    SInt32 modifiers = 0;
    SInt32 keyCode = 0;
    // Key code 0 is the A key; only a combination with no key at all is left unregistered.
    if (!CopyShortcutHotKey(static_cast<CFDictionaryRef>(value.get()), &modifiers, &keyCode))
        return;
    EventHotKeyID hotKeyID = {kContextMenuHotKeySignature, kContextMenuHotKeyNumber};
    // A refused registration leaves the field clear.
    RegisterEventHotKey(static_cast<UInt32>(keyCode), static_cast<UInt32>(modifiers), hotKeyID, target, 0,
                        &mContexMenuShortcutRef);
}

void KeyvaneAgentDelegate::registerAllShortcuts() {
    registerContextMenuShortcut();
    if (mRegisteredShortcutChain) {
        ReleaseRegisteredShortcutChain(mRegisteredShortcutChain);
        mRegisteredShortcutChain = nullptr;
    }
    if (!mShortcutList)
        return;
    EventTargetRef target = GetApplicationEventTarget();
    CFIndex count = CFArrayGetCount(mShortcutList.get());
    for (CFIndex index = 0; index < count; ++index) {
        SInt32 modifiers = 0;
        SInt32 keyCode = 0;
        // An entry without a key keeps its index, so the entries after it keep theirs.
        if (!FetchShortcutHotKey(mShortcutList.get(), index, &modifiers, &keyCode))
            continue;
        EventHotKeyID hotKeyID = {kShortcutHotKeySignature, static_cast<UInt32>(index)};
        EventHotKeyRef hotKey = nullptr;
        OSStatus status = RegisterEventHotKey(static_cast<UInt32>(keyCode), static_cast<UInt32>(modifiers),
                                              hotKeyID, target, 0, &hotKey);
        if (status == noErr && hotKey)
            mRegisteredShortcutChain = AddRegisteredShortcutToChain(mRegisteredShortcutChain, hotKey);
    }
}

void KeyvaneAgentDelegate::reloadShortcuts() {
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    mShortcutList.clear();
    mShortcutList = adoptCF(LoadShortcutsFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
    registerAllShortcuts();
}
