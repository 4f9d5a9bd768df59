// MenuBuilding.cpp - turning a plug-in's command list into menu items: separators, alternates, submenus and
// the item record.
#include "KeyvaneAgentDelegate.h"

#include <CMItemKinds.h>
#include <CMItemWalk.h>
#include <PluginLoader.h>

#include <AE/AEDescOwner.h>
#include <AppKit/NSEvent.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>

#include <cstdio>

namespace {

// What choosing the item needs to run the command later: "PLUGIN_URL", "NAME", "SUBMENU", "ID",
// "PREFERS_TEXT_CONTEXT".
CFRetainPtr<CFDictionaryRef> createItemRecord(CFURLRef pluginURL, CFStringRef name, CFURLRef submenuPath,
                                              SInt32 commandID, Boolean usingTextContext) {
    // The submenu goes into the record as a POSIX path string, so a top-level item carries "/" and
    // an item two levels down carries the path buildMenuLevel built from the titles of its
    // enclosing items.
    CFRetainPtr<CFStringRef> submenu = adoptCF(CFURLCopyFileSystemPath(submenuPath, kCFURLPOSIXPathStyle));
    CFRetainPtr<CFNumberRef> identifier =
        adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &commandID));
    // The capacity of 5 matches the five keys set below, and the CFType callbacks retain each key
    // and value, so the record keeps pluginURL and name alive after the menu pass ends.
    CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 5, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // If any of the three creations fails, the result is null, and buildMenuLevel then sets a null
    // represented object on the item.
    if (!record || !submenu || !identifier)
        return nullptr;
    CFDictionarySetValue(record.get(), CFSTR("PLUGIN_URL"), pluginURL);
    CFDictionarySetValue(record.get(), CFSTR("NAME"), name);
    CFDictionarySetValue(record.get(), CFSTR("SUBMENU"), submenu.get());
    CFDictionarySetValue(record.get(), CFSTR("ID"), identifier.get());
    CFDictionarySetValue(record.get(), CFSTR("PREFERS_TEXT_CONTEXT"),
                         usingTextContext ? kCFBooleanTrue : kCFBooleanFalse);
    return record;
}

} // namespace

void KeyvaneAgentDelegate::buildMenu(NSMenu* menu, CFURLRef pluginURL, const AEDesc* contextDesc) {
    if (!pluginURL)
        return;
    // A plug-in is loaded at most once: later menus for the same URL find it in
    // mLoadedPluginChain.
    ContextualMenuInterfaceStruct** plugin = FindLoadedPlugin(mLoadedPluginChain, pluginURL);
    if (!plugin) {
        plugin = LoadPlugin(pluginURL);
        if (!plugin) {
            std::printf("ShortcutController->buildMenu:forPlugin:withContext. Could not load the plugin\n");
            std::fflush(stdout);
            return;
        }
        // The chain's head is replaced by the returned value, so this assignment must stay.
        mLoadedPluginChain = AddLoadedPluginToChain(mLoadedPluginChain, pluginURL, plugin);
    }

    AEDescOwner commands;
    if (AECreateList(nullptr, 0, false, commands.initializeInto()) != noErr)
        return;
    // The plug-in fills commands from the context, and the menu is built only when that succeeds;
    // on failure the menu is left as it was.
    if ((*plugin)->ExamineContext(plugin, contextDesc, commands.get()) == noErr) {
        CFRetainPtr<CFURLRef> rootPath = adoptCF(
            CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/"), kCFURLPOSIXPathStyle, true));
        // This is true only for a descriptor of type typeUnicodeText; a null contextDesc gives
        // false.
        Boolean usingTextContext = contextDesc && contextDesc->descriptorType == typeUnicodeText;
        buildMenuLevel(menu, pluginURL, rootPath.get(), commands.get(), usingTextContext);
    }
}

// This runs recursively, once per submenu level, appending to menu; it returns the status of the
// last step, or of the last submenu's build if that came last.
OSStatus KeyvaneAgentDelegate::buildMenuLevel(NSMenu* menu, CFURLRef pluginURL, CFURLRef submenuPath,
                                              const AEDescList* aeList, Boolean usingTextContext) {
    CMItemWalk walk(aeList);
    // An empty list never enters the loop, so the count's status is what comes back.
    OSStatus status = walk.countStatus();
    bool previousItemWasDynamic = false;
    while (walk.next()) {
        // A failed step is skipped, but its status stays only until the next step overwrites it:
        // fail, fail, ok returns noErr.
        status = walk.stepStatus();
        if (status != noErr)
            continue;
        const CMItem& entry = walk.item();
        CFStringRef name = entry.title;
        UInt32 attributes = entry.attributes;

        // Kinds other than separator and ordinary add no item, but they still set
        // previousItemWasDynamic below.
        CMItemKind kind = CMItemKindOf(attributes, name);
        if (kind == CMItemKind::separator) {
            menu->addItem(NSMenuItem::separatorItem().get());
        } else if (kind == CMItemKind::ordinary) {
            NSMenuItem* item = menu->addItemWithTitle(name, {}, CFSTR(""));
            item->setTarget(this, &KeyvaneAgentDelegate::cmMenuItemSelected);
            item->setState(NSOffState);
            item->setEnabled(true);

            // Whether an item is an alternate depends on whether the item before it was dynamic;
            // its modifier mask then comes from the entry's own modifiers.
            if (CMItemIsAlternate(attributes, previousItemWasDynamic)) {
                item->setAlternate(true);
                item->setKeyEquivalentModifierMask(CMItemAlternateModifierMask(entry.modifiers));
            }

            // An item with a submenu gets a child menu and no record; only leaf items carry a
            // record.
            if (entry.submenu) {
                NSRef<NSMenu> childMenu = NSMenu::create(name);
                menu->setSubmenu(childMenu.get(), item);
                // The title is appended as a directory component, so "/" plus "Tools" gives the
                // path of /Tools, which the child level passes on to its own items.
                CFRetainPtr<CFURLRef> childPath = adoptCF(
                    CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, submenuPath, name, true));
                // This overwrites status, so a failure inside a submenu is returned unless a later
                // step replaces it.
                status = buildMenuLevel(childMenu.get(), pluginURL, childPath.get(), entry.submenu,
                                        usingTextContext);
            } else {
                CFRetainPtr<CFDictionaryRef> record = createItemRecord(
                    pluginURL, name, submenuPath, static_cast<SInt32>(entry.commandID), usingTextContext);
                // The record is everything the item's action needs later to run the command
                // without walking the menu again.
                item->setRepresentedObject(record.get());
            }
        }
        // Counted for separators and unnamed records too.
        previousItemWasDynamic = (attributes & kMenuItemAttrDynamic) != 0;
    }
    return status;
}
