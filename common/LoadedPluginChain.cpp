// LoadedPluginChain.cpp - adding to, searching and freeing the chain of loaded plug-ins.
#include "LoadedPluginChain.h"

#include <cstdlib>

LoadedPlugin* AddLoadedPluginToChain(LoadedPlugin* head, CFURLRef pluginURL,
                                     ContextualMenuInterfaceStruct** interface) {
    // If allocation fails, the old head comes back unchanged, so the interface is not cached and a
    // later FindLoadedPlugin for this URL returns null.
    auto* record = static_cast<LoadedPlugin*>(std::malloc(sizeof(LoadedPlugin)));
    if (!record)
        return head;
    // The record holds its own retain on the URL, which ReleaseLoadedPluginChain balances.
    record->pluginURL = pluginURL ? static_cast<CFURLRef>(CFRetain(pluginURL)) : nullptr;
    record->interface = interface;
    record->next = head;
    return record;
}

ContextualMenuInterfaceStruct** FindLoadedPlugin(const LoadedPlugin* head, CFURLRef pluginURL) {
    if (!pluginURL)
        return nullptr;
    // The search runs from the newest record, so when a URL was added twice, the interface added
    // last is returned.
    for (const LoadedPlugin* record = head; record; record = record->next) {
        if (record->pluginURL && record->interface && CFEqual(record->pluginURL, pluginURL))
            return record->interface;
    }
    return nullptr;
}

void ReleaseLoadedPluginChain(LoadedPlugin* head) {
    while (head) {
        // The next pointer is read before the record is freed, because it cannot be read
        // afterwards.
        LoadedPlugin* next = head->next;
        if (head->pluginURL)
            CFRelease(head->pluginURL);
        std::free(head);
        head = next;
    }
}
