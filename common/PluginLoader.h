// PluginLoader.h - loading one contextual-menu plug-in and asking it for its interface.
#pragma once

#include <ContextualMenuPlugins.h>
#include <CoreFoundation/CFURL.h>

// Instantiates the first factory of the bundle for kContextualMenuTypeID and returns the interface
// that its QueryInterface hands out for kContextualMenuInterfaceID, or null. Each failure writes a
// line starting with "\nLoadPlugin: " to standard output. The plug-in stays loaded for the life of the
// process, and the returned reference is never released.
ContextualMenuInterfaceStruct** LoadPlugin(CFURLRef pluginURL);
