// ShortcutExecution.cpp - running the command bound to a shortcut's hot key, with a confirmation bezel or an
// error picture.
#include "KeyvaneAgentDelegate.h"

#include "CommandLookup.h"
#include "ErrorBezel.h"
#include "QuillpickContext.h"

#include <PluginList.h>
#include <PluginLoader.h>
#include <ShortcutList.h>

#include <AE/AEDescOwner.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <cstdio>

namespace {

void logCannotLoad(CFURLRef bundleURL) {
    CFRetainPtr<CFStringRef> reason = adoptCF(CopyPluginUnloadableReason(bundleURL));
    CFRetainPtr<CFStringRef> path = adoptCF(CFURLCopyFileSystemPath(bundleURL, kCFURLPOSIXPathStyle));
    CFRetainPtr<CFStringRef> line = adoptCF(CFStringCreateWithFormat(
        kCFAllocatorDefault, nullptr, CFSTR("Keyvane Agent->HandleShortcutEvent. %@: %@\n"), path.get(),
        reason ? reason.get() : CFSTR("it cannot be loaded")));
    char buffer[2048];
    if (line && CFStringGetCString(line.get(), buffer, sizeof buffer, kCFStringEncodingUTF8))
        std::fputs(buffer, stdout);
    std::printf("Keyvane Agent->ExecuteCMPlugin. Could not load the plugin\n");
    std::fflush(stdout);
}

} // namespace

void KeyvaneAgentDelegate::handleShortcutEvent(UInt32 hotKeyNumber) {
    if (!mShortcutList || static_cast<CFIndex>(hotKeyNumber) >= CFArrayGetCount(mShortcutList.get()))
        return;

    CFStringRef borrowedPlugin = nullptr;
    CFStringRef borrowedSubmenu = nullptr;
    CFStringRef borrowedName = nullptr;
    Boolean prefersText = false;
    FetchShortcutMenuItemData(mShortcutList.get(), static_cast<CFIndex>(hotKeyNumber), &borrowedPlugin,
                              &borrowedSubmenu, &borrowedName, &prefersText);
    // Held for the whole run: a plug-in that runs the run loop lets a reload replace the list, and
    // with it the record these came from.
    CFRetainPtr<CFStringRef> pluginName(borrowedPlugin);
    CFRetainPtr<CFStringRef> submenu(borrowedSubmenu);
    CFRetainPtr<CFStringRef> itemName(borrowedName);

    CFURLRef pluginURL = FindPlugin(mPluginList.get(), pluginName.get());
    if (pluginURL && submenu && itemName) {
        CFRetainPtr<CFURLRef> submenuPath = adoptCF(
            CFURLCreateWithFileSystemPath(kCFAllocatorDefault, submenu.get(), kCFURLPOSIXPathStyle, true));
        if (submenuPath) {
            executeCMPlugin(pluginURL, submenuPath.get(), itemName.get(), prefersText);
            return;
        }
    }
    // Installed, but left out of the list because it cannot be loaded here.
    if (!pluginURL && submenu && itemName) {
        if (CFURLRef unloadable = FindPlugin(mUnloadablePluginList.get(), pluginName.get())) {
            logCannotLoad(unloadable);
            ShowErrorWindow(itemName.get(), CFSTR("CannotLoad"));
            return;
        }
    }
    ShowErrorWindow(itemName.get(), CFSTR("CannotFind"));
}

void KeyvaneAgentDelegate::executeCMPlugin(CFURLRef pluginURL, CFURLRef submenuPath, CFStringRef itemName,
                                           Boolean prefersText) {
    if (!pluginURL)
        return;

    ContextualMenuInterfaceStruct** plugin = FindLoadedPlugin(mLoadedPluginChain, pluginURL);
    if (!plugin) {
        plugin = LoadPlugin(pluginURL);
        if (!plugin) {
            std::printf("Keyvane Agent->ExecuteCMPlugin. Could not load the plugin\n");
            std::fflush(stdout);
            ShowErrorWindow(itemName, CFSTR("CannotLoad"));
            return;
        }
        // Kept for the agent's life: the next press of any of its shortcuts finds it here.
        mLoadedPluginChain = AddLoadedPluginToChain(mLoadedPluginChain, pluginURL, plugin);
    }

    AEDescOwner context;
    AEDescOwner commands;
    if (AECreateList(nullptr, 0, false, commands.initializeInto()) != noErr)
        return;

    ProcessSerialNumber frontProcess = {0, 0};
    CFRetainPtr<CFStringRef> frontAppName;
    // Asked once per press: every source of context takes this answer.
    if (GetFrontProcess(&frontProcess) == noErr) {
        CopyProcessName(&frontProcess, &frontAppName.outPtr());
    } else {
        frontProcess = {0, 0};
    }

    // The preferred kind only; the other kind is asked for when the first yields nothing at all.
    createContext(context.initializeInto(), frontAppName.get(), &frontProcess, prefersText);
    if (context.type() == typeNull || !context.hasData()) {
        context.reset();
        createContext(context.initializeInto(), frontAppName.get(), &frontProcess, !prefersText);
    }
    frontAppName.clear();

    CFStringRef errorImage = nullptr;
    if ((*plugin)->ExamineContext(plugin, context.get(), commands.get()) != noErr) {
        errorImage = CFSTR("PluginError");
    } else {
        CFRetainPtr<CFURLRef> rootPath = adoptCF(
            CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/"), kCFURLPOSIXPathStyle, true));
        SInt32 commandID = 0;
        Boolean found = FindCommandInList(commands.get(), rootPath.get(), submenuPath, itemName, &commandID);
        rootPath.clear();
        commands.reset();

        if (!found) {
            errorImage = CFSTR("NotActive");
        } else {
            // Asked for before the command runs; the default presenter puts it up from the run loop
            // once the command has returned, so the command does not wait for the window.
            CFRetainPtr<CFStringRef> bezelImage = adoptCF(CopyBezelImageName());
            if (bezelImage)
                sAgentBezelPresenter(itemName, nullptr, bezelImage.get(), CFSTR("Bezel Images"));
            bezelImage.clear();
            // A command that fails says so by its status (a text script that exits non-zero, say).
            if ((*plugin)->HandleSelection(plugin, context.get(), commandID) != noErr)
                errorImage = CFSTR("PluginError");
        }
        // Every successful ExamineContext is paired with one clean-up, found or not.
        (*plugin)->PostMenuCleanup(plugin);
    }

    context.reset();
    commands.reset();

    if (errorImage)
        ShowErrorWindow(itemName, errorImage);
}
