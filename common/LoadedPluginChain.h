// LoadedPluginChain.h - the cache of loaded plug-ins: a singly linked chain, newest first.
//
// Callers use it in one pattern: FindLoadedPlugin; on null, LoadPlugin; on success,
// AddLoadedPluginToChain, keeping the returned head. A loaded plug-in is never unloaded.
#pragma once

#include <ContextualMenuPlugins.h>
#include <CoreFoundation/CFURL.h>

struct LoadedPlugin {
    CFURLRef pluginURL;                        // retained by the record
    ContextualMenuInterfaceStruct** interface; // as QueryInterface returned it; never released
    LoadedPlugin* next;                        // the next (older) record, or null
};

// A new record (C heap) in front of `head`; returns it as the new head. When the record cannot be
// allocated the chain is returned unchanged.
LoadedPlugin* AddLoadedPluginToChain(LoadedPlugin* head, CFURLRef pluginURL,
                                     ContextualMenuInterfaceStruct** interface);

// The interface of the first record whose URL is equal (CFEqual) to `pluginURL`, skipping records
// with a null URL or interface; null when none, or for a null head or URL.
ContextualMenuInterfaceStruct** FindLoadedPlugin(const LoadedPlugin* head, CFURLRef pluginURL);

// Releases every record's URL and frees the records, head first. The interfaces stay as they are.
void ReleaseLoadedPluginChain(LoadedPlugin* head);
