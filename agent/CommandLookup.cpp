// CommandLookup.cpp - the plug-in by file name, the command list flattened, and the command by submenu path
// and name.
#include "CommandLookup.h"

#include <CMItemWalk.h>

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace {

template <typename T> T valueOfType(CFDictionaryRef dictionary, CFStringRef key, CFTypeID typeID) {
    CFTypeRef value = CFDictionaryGetValue(dictionary, key);
    return value && CFGetTypeID(value) == typeID ? static_cast<T>(value) : nullptr;
}

// One command of the flat list: "NAME", "SUBMENU" (the URL itself) and "ID".
void appendCommand(CFMutableArrayRef items, CFStringRef name, CFURLRef submenuPath, SInt32 commandID) {
    CFRetainPtr<CFNumberRef> identifier =
        adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &commandID));
    CFRetainPtr<CFMutableDictionaryRef> command = adoptCF(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!identifier || !command || !submenuPath)
        return;
    CFDictionarySetValue(command.get(), CFSTR("NAME"), name);
    CFDictionarySetValue(command.get(), CFSTR("SUBMENU"), submenuPath);
    CFDictionarySetValue(command.get(), CFSTR("ID"), identifier.get());
    CFArrayAppendValue(items, command.get());
}

// Walks the command list depth first, a titled submenu's URL being its parent's with the title appended.
// `visitLevel(path)` tells whether the commands of a level are of interest (submenus are always entered);
// `visitCommand(entry, path)` sees each titled command of such a level and ends the walk by returning
// true; `stopped` then tells the callers above. The result is the status last set, in order: counting the
// list, then each element that could not be read and each submenu's own walk.
template <typename VisitLevel, typename VisitCommand>
OSStatus walkCommands(const AEDescList* list, CFURLRef path, VisitLevel& visitLevel,
                      VisitCommand& visitCommand, bool& stopped) {
    const bool commandsWanted = visitLevel(path);
    CMItemWalk walk(list);
    OSStatus status = walk.countStatus();
    while (walk.next()) {
        const CMItem& entry = walk.item();
        if (walk.stepStatus() != noErr) {
            status = walk.stepStatus();
        } else if (entry.title && entry.submenu) {
            CFRetainPtr<CFURLRef> childPath =
                adoptCF(CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, path, entry.title, true));
            status = walkCommands(entry.submenu, childPath.get(), visitLevel, visitCommand, stopped);
            if (stopped)
                return status;
        } else if (entry.title && commandsWanted && visitCommand(entry, path)) {
            stopped = true;
            return status;
        }
    }
    return status;
}

} // namespace

CFURLRef FindPlugin(CFArrayRef pluginList, CFStringRef pluginName) {
    if (!pluginList || !pluginName)
        return nullptr;
    CFIndex count = CFArrayGetCount(pluginList);
    for (CFIndex index = 0; index < count; ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(pluginList, index);
        if (!element || CFGetTypeID(element) != CFURLGetTypeID())
            continue;
        auto url = static_cast<CFURLRef>(element);
        CFRetainPtr<CFStringRef> fileName = adoptCF(CFURLCopyLastPathComponent(url));
        // No comparison options: exact and case-sensitive, as the bundle's name is stored.
        if (fileName && CFStringCompare(fileName.get(), pluginName, 0) == kCFCompareEqualTo)
            return url;
    }
    return nullptr;
}

OSStatus BuildContextualMenuItemsList(const AEDescList* commandList, CFMutableArrayRef items,
                                      CFURLRef submenuPath) {
    auto everyLevel = [](CFURLRef) { return true; };
    auto append = [items](const CMItem& entry, CFURLRef path) {
        appendCommand(items, entry.title, path, static_cast<SInt32>(entry.commandID));
        return false;
    };
    bool stopped = false;
    return walkCommands(commandList, submenuPath, everyLevel, append, stopped);
}

Boolean FindMenuItem(CFArrayRef items, CFURLRef submenuPath, CFStringRef name, SInt32* outCommandID) {
    if (!items || !submenuPath || !name || !outCommandID)
        return false;
    CFIndex count = CFArrayGetCount(items);
    for (CFIndex index = 0; index < count; ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(items, index);
        if (!element || CFGetTypeID(element) != CFDictionaryGetTypeID())
            continue;
        auto command = static_cast<CFDictionaryRef>(element);
        auto commandName = valueOfType<CFStringRef>(command, CFSTR("NAME"), CFStringGetTypeID());
        auto commandPath = valueOfType<CFURLRef>(command, CFSTR("SUBMENU"), CFURLGetTypeID());
        auto identifier = valueOfType<CFNumberRef>(command, CFSTR("ID"), CFNumberGetTypeID());
        if (!commandName || !commandPath || !identifier)
            continue;
        if (CFStringCompare(commandName, name, 0) != kCFCompareEqualTo || !CFEqual(commandPath, submenuPath))
            continue;
        SInt32 value = 0;
        if (!CFNumberGetValue(identifier, kCFNumberSInt32Type, &value))
            continue;
        *outCommandID = value;
        return true;
    }
    return false;
}

Boolean FindCommandInList(const AEDescList* commandList, CFURLRef rootPath, CFURLRef submenuPath,
                          CFStringRef name, SInt32* outCommandID) {
    if (!commandList || !rootPath || !submenuPath || !name || !outCommandID)
        return false;
    // The commands of a level can match only when the level is the one asked for: one comparison of
    // URLs a level, none a command.
    auto levelAskedFor = [submenuPath](CFURLRef path) { return path && CFEqual(path, submenuPath); };
    auto matches = [name, outCommandID](const CMItem& entry, CFURLRef) {
        if (CFStringCompare(entry.title, name, 0) != kCFCompareEqualTo)
            return false;
        *outCommandID = static_cast<SInt32>(entry.commandID);
        return true;
    };
    bool found = false;
    walkCommands(commandList, rootPath, levelAskedFor, matches, found);
    return found;
}
