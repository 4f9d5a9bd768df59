// ContextualMenuPopup.cpp - the pop-up menu of every plug-in's commands, from its hot key or the Services
// entry.
#include "KeyvaneAgentDelegate.h"

#include "NSException.h"

#include <PluginLoader.h>

#include <AppKit/NSEvent.h>
#include <AppKit/NSLog.h>
#include <AppKit/NSPopUpButton.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>

#include <cstdio>

namespace {

const CFStringRef kMenuTitle = CFSTR("Classic Contextual Menu");
// Systems after 10.5 pop the menu up directly; earlier ones through an invisible pop-up button.
constexpr SInt32 kLastVersionWithoutDirectPopUp = 100599;
constexpr CFTimeInterval kCleanupDelay = 1.0;

void logException(const NSException& exception) {
    CFRetainPtr<CFStringRef> description = adoptCF(exception.copyDescription());
    NSLog(CFSTR("KeyvaneAgentDelegate received exception: %@"), description.get());
}

// The timer is a plain callback; it reaches the delegate through its info pointer.
void cleanupTimerFired(CFRunLoopTimerRef, void* info) {
    auto* delegate = static_cast<KeyvaneAgentDelegate*>(info);
    try {
        delegate->postMenuCleanup();
    } catch (const NSException& exception) {
        logException(exception);
    }
}

void cancelTimer(CFRetainPtr<CFRunLoopTimerRef>& timer) {
    if (!timer)
        return;
    CFRunLoopTimerInvalidate(timer.get());
    timer.clear();
}

} // namespace

void KeyvaneAgentDelegate::showContextualMenu(NSPasteboard* pasteboard, CFStringRef userData,
                                              CFStringRef* error) {
    (void)userData; // the Services entry carries none that matters, and never reports an error
    (void)error;
    if (mCMItemsMenu)
        return;
    std::printf("Keyvane Agent->showContextualMenu\n");
    std::fflush(stdout);

    try {
        mCMItemsMenu = NSMenu::create(kMenuTitle);
        mCMItemsMenu->setDelegate(this);
        mContextDesc.reset();

        ProcessSerialNumber currentProcess = {0, kCurrentProcess};
        ShowHideProcess(&currentProcess, false);

        // Finder in front makes files the preferred context; anything else, or not knowing, text.
        ProcessSerialNumber frontProcess = {0, kNoProcess};
        CFStringRef frontName = nullptr;
        Boolean prefersText = true;
        if (GetFrontProcess(&frontProcess) == noErr && CopyProcessName(&frontProcess, &frontName) == noErr &&
            frontName)
            prefersText = CFStringCompare(frontName, CFSTR("Finder"), 0) != kCFCompareEqualTo;
        CFRetainPtr<CFStringRef> frontNameHolder = adoptCF(frontName);

        if (pasteboard) {
            createContextFromPasteboard(pasteboard, prefersText);
        } else {
            createContext(mContextDesc.initializeInto(), frontName, &frontProcess, prefersText);
            if (mContextDesc.type() == typeNull || !mContextDesc.hasData()) {
                mContextDesc.reset();
                createContext(mContextDesc.initializeInto(), frontName, &frontProcess, !prefersText);
            }
        }
        frontNameHolder.clear();

        populateContextualMenu(mCMItemsMenu.get(), mContextDesc.get());
        if (mCMItemsMenu->numberOfItems() == 0) {
            mCMItemsMenu.clear();
            mContextDesc.reset();
            return;
        }

        NSPoint location = NSEvent::mouseLocation();
        // The choice's clean-up lets go of the field while the menu is still being tracked.
        NSRef<NSMenu> menu = mCMItemsMenu;
        if (sSysVersion > kLastVersionWithoutDirectPopUp) {
            menu->setAllowsContextMenuPlugIns(false);
            menu->popUpMenuPositioningItem(nullptr, location, nullptr);
        } else {
            mFakeWindow = NSWindow::create(NSMakeRect(location.x, location.y, 4, 4), NSBorderlessWindowMask,
                                           NSBackingStoreBuffered, true);
            // menuDidClose lets go of the field; the window itself goes when this request ends.
            NSRef<NSWindow> window = mFakeWindow;
            window->setLevel(CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey));
            window->setAlphaValue(0.0);
            NSRef<NSPopUpButton> button = NSPopUpButton::create(NSMakeRect(0, 0, 4, 4), false);
            window->contentView()->addSubview(button.get());
            button->setMenu(menu.get());
            button->selectItemAtIndex(-1);
            button->performClick();
            if (mFakeWindow)
                mFakeWindow->orderFrontRegardless();
        }

        // A menu the desktop could not show (another menu was tracking, the keyboard stayed taken, no
        // display) never opened nor closed. The pop-up ends at once with the clean-up that the plug-ins
        // which examined the context expect, and the next press is served: no second of waiting for a
        // menu nobody saw.
        if (mCMItemsMenu == menu && !mPostMenuCleanupTimer) {
            std::printf("Keyvane Agent->showContextualMenu: the menu could not be shown\n");
            std::fflush(stdout);
            if (mFakeWindow) {
                mFakeWindow->orderOut();
                mFakeWindow.clear();
            }
            postMenuCleanup();
        }
    } catch (const NSException& exception) {
        logException(exception);
        resetPopUpAfterException();
    }
}

void KeyvaneAgentDelegate::populateContextualMenu(NSMenu* menu, const AEDesc* context) {
    if (!mPluginList || !context)
        return;
    CFArrayRef plugins = mPluginList.get();
    for (CFIndex index = 0; index < CFArrayGetCount(plugins); ++index) {
        CFTypeRef plugin = CFArrayGetValueAtIndex(plugins, index);
        if (plugin && CFGetTypeID(plugin) == CFURLGetTypeID())
            buildMenu(menu, static_cast<CFURLRef>(plugin), context);
    }
}

void KeyvaneAgentDelegate::menuDidClose(NSMenu*) {
    if (mFakeWindow) {
        mFakeWindow->orderOut();
        mFakeWindow.clear();
    }
    cancelTimer(mPostMenuCleanupTimer);
    CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
    mPostMenuCleanupTimer =
        adoptCF(CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + kCleanupDelay, 0, 0, 0,
                                     cleanupTimerFired, &context));
    if (mPostMenuCleanupTimer)
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), mPostMenuCleanupTimer.get(), kCFRunLoopDefaultMode);
}

void KeyvaneAgentDelegate::cmMenuItemSelected(NSMenuItem* sender) {
    cancelTimer(mPostMenuCleanupTimer);

    CFTypeRef record = sender ? sender->representedObject() : nullptr;
    if (record && CFGetTypeID(record) == CFDictionaryGetTypeID()) {
        auto item = static_cast<CFDictionaryRef>(record);
        CFTypeRef pluginURL = CFDictionaryGetValue(item, CFSTR("PLUGIN_URL"));
        ContextualMenuInterfaceStruct** plugin = nullptr;
        if (pluginURL && CFGetTypeID(pluginURL) == CFURLGetTypeID())
            plugin = FindLoadedPlugin(mLoadedPluginChain, static_cast<CFURLRef>(pluginURL));
        if (plugin) {
            SInt32 commandID = 0;
            CFTypeRef number = CFDictionaryGetValue(item, CFSTR("ID"));
            if (number && CFGetTypeID(number) == CFNumberGetTypeID())
                CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &commandID);
            (*plugin)->HandleSelection(plugin, mContextDesc.get(), commandID);
        }
    }
    mContextDesc.reset();
    postMenuCleanup();
}

void KeyvaneAgentDelegate::postMenuCleanup() {
    cancelTimer(mPostMenuCleanupTimer);
    mCMItemsMenu.clear();
    for (LoadedPlugin* loaded = mLoadedPluginChain; loaded; loaded = loaded->next) {
        if (loaded->interface)
            (*loaded->interface)->PostMenuCleanup(loaded->interface);
    }
}

// After an exception the pop-up ends as a close without a choice would, only at once: the window
// goes, a pending clean-up is cancelled, the context is disposed of, and postMenuCleanup returns to
// idle, giving every loaded plug-in its PostMenuCleanup (those that examined the context expect
// one). A pop-up already cleaned up (the exception came after the choice ran) is left as it is.
void KeyvaneAgentDelegate::resetPopUpAfterException() {
    if (mFakeWindow) {
        mFakeWindow->orderOut();
        mFakeWindow.clear();
    }
    if (!mCMItemsMenu)
        return;
    mContextDesc.reset();
    try {
        postMenuCleanup();
    } catch (const NSException& exception) {
        logException(exception);
        cancelTimer(mPostMenuCleanupTimer);
        mCMItemsMenu.clear();
    }
}
