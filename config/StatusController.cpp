// StatusController.cpp - the panel's start-up, its checks when the window becomes key, actions and rows.
#include "StatusController.h"

#include <KeyvaneIdentifiers.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTextField.h>
#include <CoreFoundation/CFPreferences.h>

#include <chrono>
#include <thread>

// Stores the keys used for the login items and the creator code to look for. The default pause
// blocks for one second between checks of a start or quit. The outlets and actions are bound by
// their names in the panel file to these members and methods.
StatusController::StatusController(OSType observerCreatorCode)
    : kStartItemsArrayID(CFSTR("AutoLaunchedApplicationDictionary")),
      kLoginWindowIdentifier(CFSTR("loginwindow")), mObserverCreatorCode(observerCreatorCode),
      mPauseBetweenChecks([] { std::this_thread::sleep_for(std::chrono::seconds(1)); }) {
    SetKeyvaneIdentifiers();
    outlet("statusWindow", &mWindow);
    outlet("helperButton", &mHelperButton);
    outlet("helperText", &mHelperText);
    outlet("loginButton", &mLoginButton);
    outlet("loginText", &mLoginText);
    outlet("observerButton", &mObserverButton);
    outlet("observerText", &mObserverText);
    outlet("observerImage", &mObserverImage);
    outlet("bezelPopup", &mBezelPopup);
    outlet("fileManagersText", &mFileManagersText);
    action("installOrRemoveHelper:", &StatusController::installOrRemoveHelper);
    action("addOrRemoveLoginItem:", &StatusController::addOrRemoveLoginItem);
    action("startOrStopObserver:", &StatusController::startOrStopObserver);
}

// Uses the same bundle lookup as the bezel menu, so a key with no translation comes back
// unchanged.
CFRetainPtr<CFStringRef> StatusController::localized(CFStringRef key) const {
    if (NSBundle* bundle = NSBundle::mainBundle())
        return bundle->localizedStringForKey(key, CFSTR(""), nullptr);
    return retainPtr(key);
}

// Fills the three flags from live checks before any row is drawn, so every row starts out matching
// the system. Becoming the window's delegate is what later triggers windowDidBecomeKey.
void StatusController::awakeFromNib() {
    mIsObserverRunning = isObserverRunning();
    mIsAddedToLoginItems = getAddedToLoginItemsIndex() >= 0;
    mIsHelperInstalled = isSelectionHelperInstalled();
    observerStatusChanged();
    loginItemsStatusChanged();
    helperStatusChanged();
    fileManagersStatusChanged();
    if (mWindow)
        mWindow->setDelegate(this);
    // Without a bezel pop-up, the rest of the start-up, which is all about the bezel picture, is
    // skipped.
    if (!mBezelPopup)
        return;

    NSMenu* menu = mBezelPopup->menu();
    menu->setDelegate(this);
    menu->setAutoenablesItems(true);
    populateBezelImageMenu(menu);
    // The menu is filled before the stored choice is selected, so the titles exist to be matched.
    mBezelPopup->synchronizeTitleAndSelectedItem();

    CFRetainPtr<CFPropertyListRef> image =
        adoptCF(CFPreferencesCopyAppValue(CFSTR("BEZEL_IMAGE"), kKeyvaneIdentifier));
    // A stored string selects the item with that title, and no stored value selects "None". A
    // value of any other type leaves nothing selected (index -1).
    if (image && CFGetTypeID(image.get()) == CFStringGetTypeID())
        mBezelPopup->selectItemWithTitle(static_cast<CFStringRef>(image.get()));
    else if (!image)
        mBezelPopup->selectItemWithTitle(localized(CFSTR("None")).get());
    else
        mBezelPopup->selectItemAtIndex(-1);
}

// Each row is redrawn only when a fresh check differs from its cached flag. The file managers' row
// is always asked, because it compares its own text before it sets it.
void StatusController::windowDidBecomeKey(NSWindow*) {
    Boolean running = isObserverRunning();
    if (running != mIsObserverRunning) {
        mIsObserverRunning = running;
        observerStatusChanged();
    }
    Boolean added = getAddedToLoginItemsIndex() >= 0;
    if (added != mIsAddedToLoginItems) {
        mIsAddedToLoginItems = added;
        loginItemsStatusChanged();
    }
    Boolean installed = isSelectionHelperInstalled();
    if (installed != mIsHelperInstalled) {
        mIsHelperInstalled = installed;
        helperStatusChanged();
    }
    fileManagersStatusChanged();
}

// The installer runs without anything waiting for it, so the flag does not change here. The row
// changes only when a later check, on the window becoming key, sees a different result.
void StatusController::installOrRemoveHelper(NSObject*) {
    if (mIsHelperInstalled)
        removeSelectionHelper();
    else
        installSelectionHelper();
    helperStatusChanged();
}

// The index is read again rather than taken from the flag, so a login item moved elsewhere is
// removed at its current position.
void StatusController::addOrRemoveLoginItem(NSObject*) {
    SInt32 index = getAddedToLoginItemsIndex();
    mIsAddedToLoginItems = index >= 0;
    if (index < 0)
        addToLoginItems();
    else
        removeFromLoginItemsAtIndex(index);
    loginItemsStatusChanged();
}

// Chooses between start and quit from the cached flag. Both calls wait through up to 10 checks,
// each one pause apart.
void StatusController::startOrStopObserver(NSObject*) {
    if (mIsObserverRunning)
        quitKeyvaneAgent();
    else
        startKeyvaneAgent();
    observerStatusChanged();
}

// Each string is picked by the flag and then localized; a null button or text field is skipped.
// For example, the helper row with its flag set gets "Remove" and "Remove_Quillpick".
void StatusController::showRow(NSButton* button, NSTextField* text, bool flag, CFStringRef setTitle,
                               CFStringRef clearTitle, CFStringRef setText, CFStringRef clearText) {
    if (button)
        button->setTitle(localized(flag ? setTitle : clearTitle).get());
    if (text)
        text->setStringValue(localized(flag ? setText : clearText).get());
}

void StatusController::helperStatusChanged() {
    showRow(mHelperButton, mHelperText, mIsHelperInstalled, CFSTR("Remove"), CFSTR("Install"),
            CFSTR("Remove_Quillpick"), CFSTR("Install_Quillpick"));
}

void StatusController::loginItemsStatusChanged() {
    showRow(mLoginButton, mLoginText, mIsAddedToLoginItems, CFSTR("Remove"), CFSTR("Add"),
            CFSTR("Remove_LoginItem"), CFSTR("Add_LoginItem"));
}

// The icon is "faster.tiff" while the agent runs and the application's own icon otherwise. If the
// image cannot be found, both the application icon and the image view keep what they showed
// before.
void StatusController::observerStatusChanged() {
    showRow(mObserverButton, mObserverText, mIsObserverRunning, CFSTR("Stop"), CFSTR("Start"),
            CFSTR("Stop_KeyvaneAgent"), CFSTR("Start_KeyvaneAgent"));
    // The icon tells at a glance, in the task bar too, whether the hot keys work.
    NSImage* icon =
        NSImage::imageNamed(mIsObserverRunning ? CFSTR("faster.tiff") : CFSTR("NSApplicationIcon"));
    if (!icon)
        return;
    if (NSApp)
        NSApp->setApplicationIconImage(icon);
    if (mObserverImage)
        mObserverImage->setImage(icon);
}
