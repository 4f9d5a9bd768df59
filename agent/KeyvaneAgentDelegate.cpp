// KeyvaneAgentDelegate.cpp - the delegate's life: init, the launch sequence and the teardown in its fixed
// order.
#include "KeyvaneAgentDelegate.h"

#include "AgentEvents.h"
#include "KeyvaneLibrary.h"
#include "QuitEvent.h"

#include <KeyvaneIdentifiers.h>
#include <PluginList.h>
#include <ShortcutKeys.h>
#include <ShortcutPrefs.h>

#include <Carbon/Gestalt.h>
#include <CoreFoundation/CFPreferences.h>

// Runs the delegate's life in three steps. The constructor calls init, which keeps the main
// bundle, works out the system version and publishes this instance in the global pointer.
// applicationDidFinishLaunching reads the shortcuts and plug-in lists, registers the hot keys,
// opens the scripting component, gathers the provider scripts, and installs the quit and message
// handlers. The destructor calls dealloc, which takes the instance off the global pointer first,
// then tears everything down in an order where each resource outlives the ones that use it.
KeyvaneAgentDelegate* sKeyvaneAgentDelegate = nullptr;
SInt32 sSysVersion = 100400;

KeyvaneAgentDelegate::KeyvaneAgentDelegate() {
    init();
}

KeyvaneAgentDelegate::~KeyvaneAgentDelegate() {
    dealloc();
}

KeyvaneAgentDelegate* KeyvaneAgentDelegate::init() {
    // The fields start cleared and the context as the empty descriptor (see their initialisers).
    SetKeyvaneIdentifiers();
    if (CFBundleRef mainBundle = CFBundleGetMainBundle())
        mMainBundle = retainPtr(mainBundle);

    SInt32 major = 10;
    SInt32 minor = 4;
    SInt32 patchLevel = 0;
    Gestalt(gestaltSystemVersionMajor, &major);
    Gestalt(gestaltSystemVersionMinor, &minor);
    Gestalt(gestaltSystemVersionBugFix, &patchLevel);
    // For example, 10.6.8 gives 10 * 10000 + 6 * 100 + 8 = 100608. That is above 100599, so the
    // pop-up menu opens directly. The defaults 10, 4, 0 give 100400, the same value the global
    // starts with.
    sSysVersion = major * 10000 + minor * 100 + patchLevel;

    sKeyvaneAgentDelegate = this;
    return this;
}

void KeyvaneAgentDelegate::applicationDidFinishLaunching() {
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    mShortcutList = adoptCF(LoadShortcutsFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
    CFRetainPtr<CFMutableArrayRef> unloadable =
        adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    // BuildCMPluginList fills `unloadable` as it goes, and the field then shares that same array.
    mPluginList = adoptCF(static_cast<CFArrayRef>(BuildCMPluginList(unloadable.get())));
    mUnloadablePluginList = unloadable;
    SetupShortcutEventHandler();
    // The domain was synchronised at the top of this method, which registerContextMenuShortcut
    // relies on when it reads the menu shortcut.
    registerAllShortcuts();
    // This may leave the component null; loadAppleScript tries to open it again on the next
    // provider request.
    mOSAComponent = scripting::openProviderScriptingComponent();
    mTextContexProviders = FindContextProviders(mMainBundle.get(), CFSTR("Text Context Providers"));
    mAliasContexProviders = FindContextProviders(mMainBundle.get(), CFSTR("Alias Context Providers"));
    // The user's own scripts win over the bundle's of the same name.
    mTextContexProviders = AddUserContextProviders(mTextContexProviders, CFSTR("Text Context Providers"));
    mAliasContexProviders = AddUserContextProviders(mAliasContexProviders, CFSTR("Alias Context Providers"));
    NSApplication* application = NSApplication::sharedApplication();
    application->unhideWithoutActivation();
    application->setServicesProvider(this);
    InstallQuitEventHandler("Keyvane Agent->");
    InstallMessageListenerPort();
}

void KeyvaneAgentDelegate::dealloc() {
    // The global is cleared before anything else, so plain callbacks stop reaching an instance
    // that is being torn down.
    sKeyvaneAgentDelegate = nullptr;

    if (mFakeWindow) {
        mFakeWindow->orderOut();
        mFakeWindow.clear();
    }
    // The timer's info pointer is this instance, so it must be invalidated before the instance
    // goes.
    if (mPostMenuCleanupTimer) {
        CFRunLoopTimerInvalidate(mPostMenuCleanupTimer.get());
        mPostMenuCleanupTimer.clear();
    }
    mCMItemsMenu.clear();
    mContextDesc.reset();

    mPluginList.clear();
    mUnloadablePluginList.clear();
    ReleaseLoadedPluginChain(mLoadedPluginChain);
    mLoadedPluginChain = nullptr;

    mShortcutList.clear();
    if (mContexMenuShortcutRef) {
        UnregisterEventHotKey(mContexMenuShortcutRef);
        mContexMenuShortcutRef = nullptr;
    }
    ReleaseRegisteredShortcutChain(mRegisteredShortcutChain);
    mRegisteredShortcutChain = nullptr;
    // The compiled scripts go back to the component while it is still open.
    ReleaseScriptChain(mOSAComponent, mTextContexProviders);
    mTextContexProviders = nullptr;
    ReleaseScriptChain(mOSAComponent, mAliasContexProviders);
    mAliasContexProviders = nullptr;

    if (mOSAComponent) {
        CloseComponent(mOSAComponent);
        mOSAComponent = nullptr;
    }
    mMainBundle.clear();
}
