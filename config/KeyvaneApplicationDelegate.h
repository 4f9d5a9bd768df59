// KeyvaneApplicationDelegate.h - the configuration application's delegate: loads the capture sheet and the
// main window, connects their controllers, and shows the panels on demand.
#pragma once

#include "HotKeyListController.h"
#include "HotKeyWindow.h"
#include "KeyvaneController.h"
#include "ProviderPanel.h"
#include "StatusPanel.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSBundle.h>
#include <AppKit/NSNib.h>
#include <AppKit/NSWindow.h>

#include <memory>

// Owns every controller and interface file of the application. Closing the main window quits.
class KeyvaneApplicationDelegate : public NSApplicationDelegate, public NSNibOwner, public NSWindowDelegate {
  public:
    KeyvaneApplicationDelegate();
    ~KeyvaneApplicationDelegate() override;
    KeyvaneApplicationDelegate(const KeyvaneApplicationDelegate&) = delete;
    KeyvaneApplicationDelegate& operator=(const KeyvaneApplicationDelegate&) = delete;

    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    void windowWillClose(NSWindow* window) override;

    // Loads the capture sheet and the main window from the bundle's resources and connects them; false
    // (with the reason on standard error) when an interface file is missing or cannot be built.
    bool loadInterface(NSBundle* bundle);

    void showStatusPanel();
    void showProviderPanel();

    KeyvaneController* controller() const { return mController.get(); }
    HotKeyListController* listController() const { return mListController.get(); }
    HotKeyWindow* hotKeyWindow() const { return mHotKeyWindow.window; }
    NSNib* hotKeyWindowNib() const { return mHotKeyWindow.nib.get(); }
    NSNib* mainWindowNib() const { return mMainWindowNib.get(); }

  private:
    void releaseInterface();

    std::unique_ptr<KeyvaneController> mController;
    std::unique_ptr<HotKeyListController> mListController;
    HotKeyWindowNib mHotKeyWindow;
    NSRef<NSNib> mMainWindowNib;
    StatusPanel mStatusPanel;
    ProviderPanel mProviderPanel;
};
