// KeyvaneApplicationDelegate.cpp - start-up and teardown of the configuration application's windows and
// controllers.
#include "KeyvaneApplicationDelegate.h"

#include "QuitEvent.h"

#include <cstdio>

KeyvaneApplicationDelegate::KeyvaneApplicationDelegate() {
    action("showStatusPanel:", [this](NSObject*) { showStatusPanel(); });
    action("showProviderPanel:", [this](NSObject*) { showProviderPanel(); });
}

KeyvaneApplicationDelegate::~KeyvaneApplicationDelegate() {
    releaseInterface();
}

bool KeyvaneApplicationDelegate::loadInterface(NSBundle* bundle) {
    if (!bundle) {
        std::fprintf(stderr, "Keyvane: the application's bundle cannot be found\n");
        return false;
    }
    mController = std::make_unique<KeyvaneController>();
    KeyvaneController* controller = mController.get();
    mHotKeyWindow = LoadHotKeyWindow(bundle, [controller](NSObject* sender) {
        controller->closeHotKeyDialog(sender ? sender->tag() : 0);
    });
    if (!mHotKeyWindow.window) {
        std::fprintf(stderr, "Keyvane: HotKeyWindow.ui cannot be loaded\n");
        return false;
    }
    controller->mHotKeyDialog = mHotKeyWindow.window;

    mListController = std::make_unique<HotKeyListController>();
    mListController->mKeyvaneController = controller;
    mMainWindowNib = NSNib::createWithNibNamed(CFSTR("MainWindow"), bundle);
    // The main controller wakes first: the table's controller reads the list it has read.
    if (!mMainWindowNib ||
        !mMainWindowNib->instantiateWithOwners({controller, mListController.get(), this})) {
        std::fprintf(stderr, "Keyvane: MainWindow.ui cannot be loaded\n");
        mMainWindowNib = nullptr;
        return false;
    }
    if (!controller->mMainShortcutWindow) {
        std::fprintf(stderr, "Keyvane: MainWindow.ui has no main window\n");
        return false;
    }
    controller->mMainShortcutWindow->setDelegate(this);
    return true;
}

void KeyvaneApplicationDelegate::applicationDidFinishLaunching() {
    if (!loadInterface(NSBundle::mainBundle())) {
        NSApp->terminate();
        return;
    }
    mController->mMainShortcutWindow->makeKeyAndOrderFront();
    // As every application does, it quits when asked to by the quit Apple event (the uninstaller asks).
    InstallQuitEventHandler("Keyvane->");
}

// The windows stay until the delegate goes (after the main loop): terminate may be asked from inside
// a window's own close.
void KeyvaneApplicationDelegate::applicationWillTerminate() {
    if (mController && mController->mMainShortcutWindow)
        mController->mMainShortcutWindow->setDelegate(nullptr);
    if (mController && mController->mHotKeyDialog)
        mController->mHotKeyDialog->setDelegate(nullptr);
}

void KeyvaneApplicationDelegate::windowWillClose(NSWindow* window) {
    if (mController && window == mController->mMainShortcutWindow && NSApp)
        NSApp->terminate();
}

void KeyvaneApplicationDelegate::showStatusPanel() {
    if (!mStatusPanel.nib)
        mStatusPanel = LoadStatusPanel();
    if (NSWindow* window = mStatusPanel.window())
        window->makeKeyAndOrderFront();
}

void KeyvaneApplicationDelegate::showProviderPanel() {
    if (!mProviderPanel.nib)
        mProviderPanel = LoadProviderPanel();
    if (mProviderPanel.window)
        mProviderPanel.window->makeKeyAndOrderFront();
}

// The windows go before the controllers that are their delegates and data sources.
void KeyvaneApplicationDelegate::releaseInterface() {
    if (mController && mController->mMainShortcutWindow)
        mController->mMainShortcutWindow->setDelegate(nullptr);
    if (mController && mController->mHotKeyDialog)
        mController->mHotKeyDialog->setDelegate(nullptr);
    mStatusPanel = StatusPanel();
    mProviderPanel = ProviderPanel();
    mMainWindowNib = nullptr;
    mHotKeyWindow = HotKeyWindowNib();
    mListController.reset();
    mController.reset();
}
