// ItemMenus.cpp - the three item menus: every plug-in's commands for a simulated context, those with a
// shortcut in red.
#include "KeyvaneController.h"

#include <CMItemWalk.h>
#include <PluginLoader.h>
#include <ShortcutList.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSFont.h>
#include <CoreFoundation/CFNumber.h>

#include <cstdio>

namespace {

enum class ItemKind { none, separator, ordinary };

// A leading "-" is the menu metacharacter for a separator, unless the plug-in asked for the title as
// it stands.
ItemKind kindOfItem(UInt32 attributes, CFStringRef name) {
    if (attributes & kMenuItemAttrSeparator)
        return ItemKind::separator;
    if (!(attributes & kMenuItemAttrIgnoreMeta) && name && CFStringGetLength(name) > 0 &&
        CFStringGetCharacterAtIndex(name, 0) == u'-')
        return ItemKind::separator;
    return name ? ItemKind::ordinary : ItemKind::none;
}

// The Command key never takes part: an alternate is shown while its other modifiers are held.
NSEventModifierFlags alternateModifierMask(UInt32 menuModifiers) {
    NSEventModifierFlags mask = 0;
    if (menuModifiers & kMenuShiftModifier)
        mask |= NSShiftKeyMask;
    if (menuModifiers & kMenuOptionModifier)
        mask |= NSAlternateKeyMask;
    if (menuModifiers & kMenuControlModifier)
        mask |= NSControlKeyMask;
    return mask;
}

// "PLUGIN_URL", "NAME", "SUBMENU" (when the path could be made), "ID", "PREFERS_TEXT_CONTEXT".
CFRetainPtr<CFDictionaryRef> createItemRecord(CFURLRef pluginURL, CFStringRef name, CFStringRef submenuPath,
                                              SInt32 commandID, Boolean usingTextContext) {
    CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 5, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFRetainPtr<CFNumberRef> identifier =
        adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &commandID));
    if (!record || !identifier)
        return nullptr;
    CFDictionarySetValue(record.get(), CFSTR("PLUGIN_URL"), pluginURL);
    CFDictionarySetValue(record.get(), CFSTR("NAME"), name);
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
    for (NSInteger index = menu->numberOfItems() - 1; index >= 0; --index)
        menu->removeItemAtIndex(index);
    mChosenItemInfo = nullptr;
    if (!mPluginList)
        return;

    const AEDesc* context = nullptr;
    if (menu == mTextItemsMenu)
        context = &mAETextContext;
    else if (menu == mFileItemsMenu)
        context = &mAEFileContext;
    else if (menu == mFolderItemsMenu)
        context = &mAEFolderContext;
    else
        return;

    for (CFIndex index = 0; index < CFArrayGetCount(mPluginList.get()); ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(mPluginList.get(), index);
        if (element && CFGetTypeID(element) == CFURLGetTypeID())
            buildMenu(menu, static_cast<CFURLRef>(element), context);
    }
}

void KeyvaneController::buildMenu(NSMenu* menu, CFURLRef pluginURL, const AEDesc* contextDesc) {
    if (!pluginURL)
        return;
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

    AEDescList commands = {typeNull, nullptr};
    if (AECreateList(nullptr, 0, false, &commands) != noErr)
        return;
    if ((*plugin)->ExamineContext(plugin, contextDesc, &commands) == noErr) {
        CFRetainPtr<CFURLRef> root = adoptCF(
            CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/"), kCFURLPOSIXPathStyle, true));
        Boolean usingTextContext = contextDesc && contextDesc->descriptorType == typeUnicodeText;
        buildMenuLevel(menu, pluginURL, root.get(), &commands, usingTextContext);
        // Nothing is run from this menu now: the plug-in may let go of what it kept for the context.
        (*plugin)->PostMenuCleanup(plugin);
    }
    AEDisposeDesc(&commands);
}

OSStatus KeyvaneController::buildMenuLevel(NSMenu* menu, CFURLRef pluginURL, CFURLRef submenuPath,
                                           const AEDescList* aeList, Boolean usingTextContext) {
    CMItemWalk walk(aeList);
    OSStatus status = walk.countStatus();
    if (status != noErr)
        return status;

    NSMenuItemTitleAttributes marking;
    marking.hasColor = true;
    marking.color = NSColor::redColor();
    marking.pointSize = NSFont::menuFontOfSize(14.0).pointSize;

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

        ItemKind kind = kindOfItem(attributes, name);
        if (kind == ItemKind::separator) {
            menu->addItem(NSMenuItem::separatorItem().get());
        } else if (kind == ItemKind::ordinary) {
            NSMenuItem* item = menu->addItemWithTitle(name, {}, CFSTR(""));
            item->setTarget(this, &KeyvaneController::cmMenuItemSelected);
            item->setState(NSOffState);
            item->setEnabled(true);

            if ((attributes & kMenuItemAttrDynamic) && !(attributes & kMenuItemAttrNotPreviousAlternate) &&
                previousItemWasDynamic) {
                item->setAlternate(true);
                item->setKeyEquivalentModifierMask(alternateModifierMask(entry.modifiers));
            }

            if (entry.submenu) {
                NSRef<NSMenu> childMenu = NSMenu::create(name);
                menu->setSubmenu(childMenu.get(), item);
                CFRetainPtr<CFURLRef> childPath = adoptCF(
                    CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, submenuPath, name, true));
                status = buildMenuLevel(childMenu.get(), pluginURL, childPath.get(), entry.submenu,
                                        usingTextContext);
            } else {
                // Red means the command has a hot key: a record that was given none is not marked.
                CFIndex found = mShortcutList ? FindShortcut(mShortcutList.get(), pluginName.get(),
                                                             levelPath.get(), name, nullptr, nullptr, nullptr)
                                              : -1;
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
