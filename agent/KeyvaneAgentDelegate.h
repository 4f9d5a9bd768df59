// KeyvaneAgentDelegate.h - the agent's one application delegate: its state, start-up, hot keys, menu building
// and teardown.
#pragma once

#include "AnsweredSelection.h"
#include "ContextScriptChain.h"
#include "RegisteredShortcutChain.h"

#include <LoadedPluginChain.h>

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSWindow.h>
#include <Carbon/CarbonEvents.h>
#include <Carbon/Files.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFURL.h>
#include <OSA/OSA.h>

class NSPasteboard;

// Exactly one exists per process: the application's delegate, the pop-up menu's delegate and the
// services provider. Construction is `init`, destruction is `dealloc`.
class KeyvaneAgentDelegate : public NSApplicationDelegate, public NSMenuDelegate, public NSServicesProvider {
  public:
    KeyvaneAgentDelegate();
    ~KeyvaneAgentDelegate() override;
    KeyvaneAgentDelegate(const KeyvaneAgentDelegate&) = delete;
    KeyvaneAgentDelegate& operator=(const KeyvaneAgentDelegate&) = delete;

    void applicationDidFinishLaunching() override;

    // Re-reads the shortcut list from the shared domain and registers every hot key again.
    void reloadShortcuts();
    // Renews the menu hot key, then registers one hot key per shortcut with a non-zero key code.
    void registerAllShortcuts();
    // Replaces the menu hot key ("QwCx", 13) by the one stored under "SHOW_MENU_SHORTCUT", if any.
    void registerContextMenuShortcut();

    // The actions the platform and the menus dispatch to are virtual, as message sends are.
    // Runs the shortcut at this index of the list.
    virtual void handleShortcutEvent(UInt32 hotKeyNumber);
    // Pops up the menu of every plug-in's commands for the context (the Services entry point too).
    virtual void showContextualMenu(NSPasteboard* pasteboard, CFStringRef userData, CFStringRef* error);
    // The action of every command item of the pop-up.
    virtual void cmMenuItemSelected(NSMenuItem* sender);
    // The Services entry: "showContextualMenu" goes to showContextualMenu; other messages are refused.
    bool performServiceMessage(CFStringRef message, NSPasteboard* pasteboard, CFStringRef userData,
                               CFStringRef* error) override;

    // Running a shortcut: loads the plug-in if needed, builds the front application's context, finds
    // the bound command among those the plug-in offers and runs it, with a bezel or an error picture.
    void executeCMPlugin(CFURLRef pluginURL, CFURLRef submenuPath, CFStringRef itemName, Boolean prefersText);

    // The pop-up: every plug-in's commands for the context, one after the other in the same menu.
    void populateContextualMenu(NSMenu* menu, const AEDesc* context);
    void menuDidClose(NSMenu* menu) override;
    // Ends a pop-up: the menu goes, every loaded plug-in gets PostMenuCleanup; a new pop-up can start.
    void postMenuCleanup();
    // Fills mContextDesc (the null descriptor) from a Services pasteboard: its string as Unicode text or
    // its file names as a list of aliases, the string first when text is preferred, the names first
    // otherwise.
    void createContextFromPasteboard(NSPasteboard* pasteboard, Boolean prefersText);

    // Context creation. Fills `context` (set to the null descriptor first) with the front application's
    // context, preferring text or files as asked; paramErr when `context` or `frontAppName` is missing,
    // else noErr whether or not a context was found.
    OSStatus createContext(AEDesc* context, CFStringRef frontAppName, const ProcessSerialNumber* frontAppPSN,
                           Boolean prefersText);
    // Replaces mContextDesc by a list of aliases of the existing paths, in order; an empty array changes
    // nothing.
    void createAEListForFiles(CFArrayRef paths);
    // True when the POSIX path names an existing file or folder.
    Boolean getFSRefFromPath(CFStringRef path, FSRef* ref);
    OSErr createAliasDesc(const FSRef* ref, AEDesc* alias);

    // Adds the plug-in's commands for the context to the menu.
    void buildMenu(NSMenu* menu, CFURLRef pluginURL, const AEDesc* contextDesc);
    // Adds the items of one level of a plug-in's command list to the menu; returns the status of the
    // last item processed (or of counting the list).
    OSStatus buildMenuLevel(NSMenu* menu, CFURLRef pluginURL, CFURLRef submenuPath, const AEDescList* aeList,
                            Boolean usingTextContext);

    // Compiles the provider script file (opening the scripting component first if it is missing); its
    // script ID, or 0 when loading failed, which is reported on standard output.
    OSAID loadAppleScript(const FSRef* scriptFile);
    // Runs a loaded provider script and leaves the context in `resultDesc`, which the caller has set to
    // the null descriptor: the result's display text when `getTextResult`, else the result as a list.
    // Failures are reported on standard output and leave the null descriptor.
    void executeAppleScript(OSAID scriptID, AEDesc* resultDesc, Boolean getTextResult);

  protected:
    KeyvaneAgentDelegate* init();
    void dealloc();
    // Brings a pop-up that an exception interrupted back to idle, so later requests are served.
    void resetPopUpAfterException();

    CFRetainPtr<CFArrayRef> mShortcutList;
    CFRetainPtr<CFArrayRef> mPluginList;
    // The bundles of the plug-in folders that this process cannot load: a shortcut into one of them
    // gets "CannotLoad", not "CannotFind".
    CFRetainPtr<CFArrayRef> mUnloadablePluginList;
    LoadedPlugin* mLoadedPluginChain = nullptr;
    EventHotKeyRef mContexMenuShortcutRef = nullptr;
    RegisteredShortcut* mRegisteredShortcutChain = nullptr;
    ComponentInstance mOSAComponent = nullptr;
    CFRetainPtr<CFBundleRef> mMainBundle;
    ContextScriptInfo* mTextContexProviders = nullptr;
    ContextScriptInfo* mAliasContexProviders = nullptr;
    // How long a press waits for a file manager's first reply before going on without its files.
    std::chrono::milliseconds mFileManagerFirstReply = kAnsweredSelectionFirstReply;
    AEDescOwner mContextDesc;
    NSRef<NSWindow> mFakeWindow;
    NSRef<NSMenu> mCMItemsMenu;
    CFRetainPtr<CFRunLoopTimerRef> mPostMenuCleanupTimer;
};

// Set by init, cleared by dealloc; the plain callbacks reach the delegate only through it.
extern KeyvaneAgentDelegate* sKeyvaneAgentDelegate;
// The running system's version as major * 10000 + minor * 100 + patch level; 100400 until init.
extern SInt32 sSysVersion;
