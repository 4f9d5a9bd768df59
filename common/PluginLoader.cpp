// PluginLoader.cpp - instantiating a plug-in's first factory and querying its menu interface.
#include "PluginLoader.h"

#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <cstdio>

namespace {

void report(const char* message) {
    // The output is flushed at once so each failure line shows up in order with other output, even
    // when stdout is not line-buffered.
    std::fputs(message, stdout);
    std::fflush(stdout);
}

} // namespace

ContextualMenuInterfaceStruct** LoadPlugin(CFURLRef pluginURL) {
    // Deliberately never released: the factory's code must stay mapped while the interface lives.
    CFPlugInRef plugin = pluginURL ? CFPlugInCreate(kCFAllocatorDefault, pluginURL) : nullptr;
    if (!plugin) {
        report("\nLoadPlugin: Failed to CFPlugInCreate.");
        return nullptr;
    }

    CFRetainPtr<CFArrayRef> factories =
        adoptCF(CFPlugInFindFactoriesForPlugInTypeInPlugIn(kContextualMenuTypeID, plugin));
    if (!factories) {
        report("\nLoadPlugin: Failed to CFPlugInFindFactoriesForPlugInTypeInPlugIn.\n");
        return nullptr;
    }
    if (CFArrayGetCount(factories.get()) == 0) {
        report("\nLoadPlugin: CFPlugInFindFactoriesForPlugInTypeInPlugIn found 0 factories\n");
        return nullptr;
    }
    // Only the first factory is used; any other factories the bundle declares for this type are
    // ignored.
    auto factory = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories.get(), 0));
    if (!factory) {
        report("\nLoadPlugin: Failed. First factory is null\n");
        return nullptr;
    }

    auto** instance = static_cast<IUnknownVTbl**>(
        CFPlugInInstanceCreate(kCFAllocatorDefault, factory, kContextualMenuTypeID));
    // The array is released only now because the factory UUID is borrowed from it and must stay
    // alive until CFPlugInInstanceCreate has used it.
    factories = nullptr;
    if (!instance) {
        report("\nLoadPlugin: Failed to CFPlugInInstanceCreate.\n");
        return nullptr;
    }

    // interface starts as null, so a QueryInterface that does not set it leads to the failure
    // report below.
    ContextualMenuInterfaceStruct** interface = nullptr;
    (*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(kContextualMenuInterfaceID),
                                reinterpret_cast<LPVOID*>(&interface));
    (*instance)->Release(instance);

    // Under the COM rule QueryInterface adds its own reference to what it returns, so releasing
    // the instance above leaves the returned interface with that reference.
    if (!interface)
        report("\nLoadPlugin: Failed to find CM plugin interface.\n");
    return interface;
}
