// ItemMenus.cpp - the three item menus: every plug-in's commands for a simulated context, those with a
// shortcut in red.
#include "KeyvaneController.h"

#include <CMItemKinds.h>
#include <CMItemWalk.h>
#include <PluginLoader.h>
#include <ShortcutList.h>

#include <AE/AEDescOwner.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSFont.h>
#include <CoreFoundation/CFNumber.h>

#include <cstdio>

namespace {

// "PLUGIN_URL", "NAME", "SUBMENU" (when the path could be made), "ID", "PREFERS_TEXT_CONTEXT".
CFRetainPtr<CFDictionaryRef> createItemRecord(CFURLRef pluginURL, CFStringRef name, CFStringRef submenuPath,
                                              SInt32 commandID, Boolean usingTextContext) {
    // A capacity of 5 matches the five keys set. The CFType callbacks retain each value, so the
    // record keeps the URL, name and path after the caller lets them go.
    CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 5, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFRetainPtr<CFNumberRef> identifier =
        adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &commandID));
    // On a failed allocation the result is null, and the menu item then carries no represented
    // object.
    if (!record || !identifier)
        return nullptr;
    CFDictionarySetValue(record.get(), CFSTR("PLUGIN_URL"), pluginURL);
    CFDictionarySetValue(record.get(), CFSTR("NAME"), name);
    // When the path could not be made, the record has no "SUBMENU" key rather than a null value.
    if (submenuPath)
        CFDictionarySetValue(record.get(), CFSTR("SUBMENU"), submenuPath);
    CFDictionarySetValue(record.get(), CFSTR("ID"), identifier.get());
    CFDictionarySetValue(record.get(), CFSTR("PREFERS_TEXT_CONTEXT"),
                         usingTextContext ? kCFBooleanTrue : kCFBooleanFalse);
    return record;
}

} // namespace

void KeyvaneController::menuNeedsUpdate(NSMenu* menu) {
    // The chosen command must survive the keys typed into an open capture sheet.
    if (mActiveHotKeyDialog != kNoHotKeyDialog || !menu)
        return;
    // Items are removed from the end so that the indexes still to be removed never shift.
    for (NSInteger index = menu->numberOfItems() - 1; index >= 0; --index)
        menu->removeItemAtIndex(index);
    // A rebuild forgets any command chosen from the items it has just removed.
    mChosenItemInfo = nullptr;
    if (!mPluginList)
        return;

    // Only the three known menus are filled; any other menu stays empty after the clearing above.
    const AEDesc* context = nullptr;
    if (menu == mTextItemsMenu)
        context = mAETextContext.get();
    else if (menu == mFileItemsMenu)
        context = mAEFileContext.get();
    else if (menu == mFolderItemsMenu)
        context = mAEFolderContext.get();
    else
        return;

    // Elements that are not URLs are skipped, and each plug-in's commands are appended in list
    // order.
    for (CFIndex index = 0; index < CFArrayGetCount(mPluginList.get()); ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(mPluginList.get(), index);
        if (element && CFGetTypeID(element) == CFURLGetTypeID())
            buildMenu(menu, static_cast<CFURLRef>(element), context);
    }
}

void KeyvaneController::buildMenu(NSMenu* menu, CFURLRef pluginURL, const AEDesc* contextDesc) {
    if (!pluginURL)
        return;
    // Plug-ins are loaded once and kept on a chain keyed by URL, so later rebuilds reuse the
    // loaded interface.
    ContextualMenuInterfaceStruct** plugin = FindLoadedPlugin(mLoadedPluginChain, pluginURL);
    if (!plugin) {
        plugin = LoadPlugin(pluginURL);
        if (!plugin) {
            std::printf("ShortcutController->buildMenu:forPlugin:withContext. Could not load the plugin\n");
            std::fflush(stdout);
            return;
        }
        mLoadedPluginChain = AddLoadedPluginToChain(mLoadedPluginChain, pluginURL, plugin);
    }

    AEDescOwner commands;
    // The command list is owned by AEDescOwner and released when the function returns.
    if (AECreateList(nullptr, 0, false, commands.initializeInto()) != noErr)
        return;
    if ((*plugin)->ExamineContext(plugin, contextDesc, commands.get()) == noErr) {
        // The top level is the path "/". Each level appends the submenu's name to its parent's
        // path, e.g. "/" then "Tools" gives "/Tools".
        CFRetainPtr<CFURLRef> root = adoptCF(
            CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/"), kCFURLPOSIXPathStyle, true));
        // A context of Unicode text type marks every record this plug-in produces as preferring
        // the text context.
        Boolean usingTextContext = contextDesc && contextDesc->descriptorType == typeUnicodeText;
        buildMenuLevel(menu, pluginURL, root.get(), commands.get(), usingTextContext);
        // Nothing is run from this menu now: the plug-in may let go of what it kept for the context.
        (*plugin)->PostMenuCleanup(plugin);
    }
}

OSStatus KeyvaneController::buildMenuLevel(NSMenu* menu, CFURLRef pluginURL, CFURLRef submenuPath,
                                           const AEDescList* aeList, Boolean usingTextContext) {
    CMItemWalk walk(aeList);
    // A failure to count the list aborts the whole level, while a failing single step only skips
    // that record.
    OSStatus status = walk.countStatus();
    if (status != noErr)
        return status;

    NSMenuItemTitleAttributes marking;
    marking.hasColor = true;
    marking.color = NSColor::redColor();
    marking.pointSize = NSFont::menuFontOfSize(14.0).pointSize;

    // The plug-in's file name and the level's POSIX path are what shortcut records are matched
    // against.
    CFRetainPtr<CFStringRef> pluginName =
        adoptCF(pluginURL ? CFURLCopyLastPathComponent(pluginURL) : nullptr);
    CFRetainPtr<CFStringRef> levelPath =
        adoptCF(submenuPath ? CFURLCopyFileSystemPath(submenuPath, kCFURLPOSIXPathStyle) : nullptr);

    bool previousItemWasDynamic = false;
    while (walk.next()) {
        status = walk.stepStatus();
        if (status != noErr)
            continue;
        const CMItem& entry = walk.item();
        CFStringRef name = entry.title;
        UInt32 attributes = entry.attributes;

        CMItemKind kind = CMItemKindOf(attributes, name);
        if (kind == CMItemKind::separator) {
            menu->addItem(NSMenuItem::separatorItem().get());
        } else if (kind == CMItemKind::ordinary) {
            NSMenuItem* item = menu->addItemWithTitle(name, {}, CFSTR(""));
            item->setTarget(this, &KeyvaneController::cmMenuItemSelected);
            item->setState(NSOffState);
            item->setEnabled(true);

            // Whether an item is an alternate depends on the previous record, which is why
            // previousItemWasDynamic is carried through the loop.
            if (CMItemIsAlternate(attributes, previousItemWasDynamic)) {
                item->setAlternate(true);
                item->setKeyEquivalentModifierMask(CMItemAlternateModifierMask(entry.modifiers));
            }

            if (entry.submenu) {
                NSRef<NSMenu> childMenu = NSMenu::create(name);
                menu->setSubmenu(childMenu.get(), item);
                CFRetainPtr<CFURLRef> childPath = adoptCF(
                    CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, submenuPath, name, true));
                // The child's status overwrites status, so a failing submenu is reported only if
                // it was the last one processed.
                status = buildMenuLevel(childMenu.get(), pluginURL, childPath.get(), entry.submenu,
                                        usingTextContext);
            } else {
                // Red means the command has a hot key: a record that was given none is not marked.
                CFIndex found = mShortcutList ? FindShortcut(mShortcutList.get(), pluginName.get(),
                                                             levelPath.get(), name, nullptr, nullptr, nullptr)
                                              : -1;
                // The record must exist and also carry a hot key before the title turns red.
                if (found >= 0 && FetchShortcutHotKey(mShortcutList.get(), found, nullptr, nullptr))
                    item->setAttributedTitle(name, marking);
                CFRetainPtr<CFDictionaryRef> record = createItemRecord(
                    pluginURL, name, levelPath.get(), static_cast<SInt32>(entry.commandID), usingTextContext);
                item->setRepresentedObject(record.get());
            }
        }
        // Separators and unnamed records count too.
        previousItemWasDynamic = (attributes & kMenuItemAttrDynamic) != 0;
    }
    return status;
}
