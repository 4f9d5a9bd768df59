// RegisteredShortcutChain.cpp - adding to and releasing the chain of registered shortcut hot keys.
#include "RegisteredShortcutChain.h"

#include <new>

RegisteredShortcut* AddRegisteredShortcutToChain(RegisteredShortcut* chain, EventHotKeyRef hotKey) {
    auto* record = new (std::nothrow) RegisteredShortcut{hotKey, chain};
    return record ? record : chain;
}

void ReleaseRegisteredShortcutChain(RegisteredShortcut* chain) {
    while (chain) {
        RegisteredShortcut* next = chain->next;
        if (chain->hotKey)
            UnregisterEventHotKey(chain->hotKey);
        delete chain;
        chain = next;
    }
}
