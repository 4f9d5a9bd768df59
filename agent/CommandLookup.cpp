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
    CMItemWalk walk(commandList);
    OSStatus status = walk.countStatus();
    while (walk.next()) {
        const CMItem& entry = walk.item();
        if (walk.stepStatus() != noErr) {
            status = walk.stepStatus();
        } else if (entry.title && entry.submenu) {
            CFRetainPtr<CFURLRef> childPath = adoptCF(
                CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, submenuPath, entry.title, true));
            status = BuildContextualMenuItemsList(entry.submenu, items, childPath.get());
        } else if (entry.title) {
            appendCommand(items, entry.title, submenuPath, static_cast<SInt32>(entry.commandID));
        }
    }
    return status;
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
    // The commands of this level can match only when the level is the one asked for.
    const bool atThisLevel = CFEqual(rootPath, submenuPath);
    CMItemWalk walk(commandList);
    while (walk.next()) {
        const CMItem& entry = walk.item();
        if (walk.stepStatus() != noErr || !entry.title)
            continue;
        if (entry.submenu) {
            CFRetainPtr<CFURLRef> childPath = adoptCF(
                CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, rootPath, entry.title, true));
            if (childPath &&
                FindCommandInList(entry.submenu, childPath.get(), submenuPath, name, outCommandID))
                return true;
        } else if (atThisLevel && CFStringCompare(entry.title, name, 0) == kCFCompareEqualTo) {
            *outCommandID = static_cast<SInt32>(entry.commandID);
            return true;
        }
    }
    return false;
}
