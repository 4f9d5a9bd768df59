// MenuListReader.h - reads a plug-in's command list into plain structures with ExtractCMItemData.
#pragma once

#include <CMItemData.h>

#include <AE/AEDescOwner.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFStringUTF8.h>

#include <string>
#include <vector>

namespace commontest {

// One item of a command list; submenu is filled only when hasSubmenu is set.
struct MenuEntry {
    std::string title;
    UInt32 commandID = 0;
    UInt32 attributes = 0;
    UInt32 modifiers = 0;
    std::vector<MenuEntry> submenu;
    bool hasSubmenu = false;
};

// AE lists count from 1, so i runs from 1 to count. An item that cannot be fetched is skipped, so
// the result may be shorter than count; a failed count gives an empty vector. Submenus are read by
// recursion.
inline std::vector<MenuEntry> readMenu(const AEDescList* list) {
    std::vector<MenuEntry> entries;
    long count = 0;
    if (AECountItems(list, &count) != noErr)
        return entries;
    for (long i = 1; i <= count; ++i) {
        AEDescOwner record;
        if (AEGetNthDesc(list, i, typeWildCard, nullptr, record.initializeInto()) != noErr)
            continue;
        MenuEntry entry;
        CFStringRef title = nullptr;
        Boolean hasSubmenu = false;
        AEDescOwner submenu;
        ExtractCMItemData(record.get(), &title, &entry.commandID, &entry.attributes, &entry.modifiers,
                          &hasSubmenu, submenu.initializeInto());
        // adoptCF takes over the reference ExtractCMItemData returned, releasing it at the end of
        // the iteration; a null title becomes "<null>".
        CFRetainPtr<CFStringRef> ownedTitle = adoptCF(title);
        entry.title = title ? CFStringToUTF8(title) : "<null>";
        entry.hasSubmenu = hasSubmenu;
        if (hasSubmenu)
            entry.submenu = readMenu(submenu.get());
        entries.push_back(entry);
    }
    return entries;
}

inline std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.title);
    return result;
}

} // namespace commontest
