// PluginList.h - finding the installed contextual-menu plug-ins this process can load.
#pragma once

#include <Carbon/Files.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

// Item kinds for CreateItemURLArrayForDirectory.
enum { kItemKindNotFolders = 1, kItemKindFolders = 2, kItemKindAll = 0 };

// The loadable plug-in bundles of the user's, then the local, then the system Contextual Menu Items
// folder, each folder in file-system order; duplicates are kept, but a folder that two domains share
// (the same folder reached twice) is listed once. Each bundle left out is named on standard output with
// the reason, and appended to `unloadable` when one is given. The caller releases the array; null only
// when it cannot be created.
CFMutableArrayRef BuildCMPluginList(CFMutableArrayRef unloadable = nullptr);

// URLs of the folder's items of the kind (kItemKindNotFolders, kItemKindFolders, anything else for all)
// whose path extension equals `extension` ignoring case (any item for a null extension). The caller
// releases the array; null when the folder cannot be opened or the array cannot be created.
CFMutableArrayRef CreateItemURLArrayForDirectory(const FSRef* folder, UInt32 itemKind, CFStringRef extension);

// True when the bundle's executable holds code for the architecture this process runs as.
Boolean IsPluginLoadable(CFURLRef bundleURL);

// Why this process cannot load the bundle, as words that follow its name in a log line ("its
// executable is missing"); null when IsPluginLoadable is true. The caller releases the string.
CFStringRef CopyPluginUnloadableReason(CFURLRef bundleURL);
