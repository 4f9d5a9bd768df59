// CommandLookup.h - finding a shortcut's plug-in among the installed ones and its command in the plug-in's
// command list.
//
// What FindPlugin returns is borrowed from the list; nothing else here hands out references.
#pragma once

#include <AE/AEDataModel.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

// The first URL of the plug-in list whose last path component (the bundle's file name with its
// extension) equals `pluginName` exactly, letter case included; null when none matches or either
// argument is missing. Elements that are not URLs are skipped.
CFURLRef FindPlugin(CFArrayRef pluginList, CFStringRef pluginName);

// Appends to `items` one dictionary per named command of `commandList`, depth first, a submenu's
// commands taking its place: "NAME" (string), "SUBMENU" (the directory URL of the enclosing submenu
// path, `submenuPath` itself at this level) and "ID" (signed 32-bit number). Attributes are not
// looked at, so separators, disabled and hidden items are listed too. Elements that cannot be read
// are skipped; the result is the status of the last one that failed (or of counting the list),
// noErr when all went well.
OSStatus BuildContextualMenuItemsList(const AEDescList* commandList, CFMutableArrayRef items,
                                      CFURLRef submenuPath);

// The command ID of the first element of `items` whose "NAME" equals `name` exactly and whose
// "SUBMENU" is a URL equal (CFEqual) to `submenuPath`, in `outCommandID`; false, with `outCommandID`
// untouched, when there is none. Elements with a mistyped field never match.
Boolean FindMenuItem(CFArrayRef items, CFURLRef submenuPath, CFStringRef name, SInt32* outCommandID);

// The same answer as BuildContextualMenuItemsList followed by FindMenuItem from `rootPath`, found by
// walking the command list itself: no dictionary per command, one URL per submenu.
Boolean FindCommandInList(const AEDescList* commandList, CFURLRef rootPath, CFURLRef submenuPath,
                          CFStringRef name, SInt32* outCommandID);
