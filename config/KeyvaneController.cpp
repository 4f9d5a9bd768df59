// KeyvaneController.cpp - the main controller's life: creation, start-up, reading and saving the shortcut
// list.
#include "KeyvaneController.h"

#include <Carbon/SymbolicHotKeys.h>

#include <KeyvaneIdentifiers.h>
#include <PluginList.h>
#include <RecordFields.h>
#include <ShortcutKeys.h>
#include <ShortcutMigration.h>
#include <ShortcutPrefs.h>

#include <AppKit/NSAlert.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextField.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>

namespace {
// The controller the damaged-file reports go to: the newest one.
KeyvaneController* sDamageReportsOwner = nullptr;
} // namespace

// Outlets and actions are registered under the names the main window's interface file uses, so the
// loader can connect them only if this runs before that file is loaded with the controller as
// owner. The agent port name is filled in only while it is still null, so a value set earlier is
// kept.
KeyvaneController::KeyvaneController() {
    SetKeyvaneIdentifiers();
    if (!kKeyvaneAgentPortName)
        kKeyvaneAgentPortName = CFSTR("QuenwickKeyvaneAgent32Port");

    // The names of MainWindow.ui.
    outlet("mTextItemsPopup", &mTextItemsPopup);
    outlet("mFileItemsPopup", &mFileItemsPopup);
    outlet("mFolderItemsPopup", &mFolderItemsPopup);
    outlet("mTextContextField", &mTextContextField);
    outlet("mFileContextField", &mFileContextField);
    outlet("mFolderContextField", &mFolderContextField);
    outlet("mMainShortcutWindow", &mMainShortcutWindow);
    outlet("mShortcutTableView", &mShortcutTableView);
    outlet("mFileMultipleSelection", &mFileMultipleSelection);
    outlet("mFolderMultipleSelection", &mFolderMultipleSelection);
    outlet("mContextMenuLongHotKey", &mContextMenuLongHotKey);
    outlet("mContextMenuShortHotKey", &mContextMenuShortHotKey);
    // A null sender gives tag 0, which is none of the three context kinds (1 to 3).
    action("setContextInfo:", [this](NSObject* sender) { setContextInfo(sender ? sender->tag() : 0); });
    action("chooseFile:", [this](NSObject* sender) { chooseFile(sender); });
    action("chooseFolder:", [this](NSObject* sender) { chooseFolder(sender); });
    action("showHotKeyDialogForContextualMenu:", [this](NSObject*) { showHotKeyDialogForContextualMenu(); });
    // A null sender gives tag 0, which is neither remove (2) nor cancel (3), so closeHotKeyDialog
    // treats it as an assignment.
    action("closeHotKeyDialog:", [this](NSObject* sender) { closeHotKeyDialog(sender ? sender->tag() : 0); });

    // This application owns the domain: a damaged file is kept aside as soon as it is read, and the
    // user learns where, before any save could hide it.
    CFPreferencesSetDamagedFileCallBack(
        [](CFStringRef, CFStringRef damagedPath, CFStringRef keptPath, void* info) {
            // The info pointer is the controller passed just below, so the callback may run only
            // while that controller lives; the destructor unregisters it.
            static_cast<KeyvaneController*>(info)->damagedPreferencesFileFound(damagedPath, keptPath);
        },
        this, true);
    // Every new controller replaces both the registration and this owner, so only the newest one
    // clears the callback when it is destroyed.
    sDamageReportsOwner = this;
}

// Clearing only while still the owner keeps a newer controller's registration in place when an
// older controller goes away.
KeyvaneController::~KeyvaneController() {
    if (sDamageReportsOwner == this) {
        CFPreferencesSetDamagedFileCallBack(nullptr, nullptr, false);
        sDamageReportsOwner = nullptr;
    }
    // If a capture sheet is still open here, the pushed symbolic hot-key mode would otherwise
    // never be popped.
    if (mHotKeyModeToken)
        PopSymbolicHotKeyMode(mHotKeyModeToken);
    // Plug-ins loaded while menus were built stay loaded until this point; the pointer is nulled
    // once they are released.
    ReleaseLoadedPluginChain(mLoadedPluginChain);
    mLoadedPluginChain = nullptr;
}

// The list is read first and the older domain is migrated later, so a successful migration
// replaces what was read and saves it at once.
void KeyvaneController::awakeFromNib() {
    readPreferences();
    mPluginList = adoptCF(static_cast<CFArrayRef>(BuildCMPluginList()));

    struct PopupMenu {
        NSPopUpButton* popup;
        NSMenu** menu;
    };
    // Each pop-up's menu is borrowed, because it belongs to the pop-up, and gets this controller
    // as its delegate. A missing pop-up leaves its menu pointer null.
    for (PopupMenu entry :
         {PopupMenu{mTextItemsPopup, &mTextItemsMenu}, PopupMenu{mFileItemsPopup, &mFileItemsMenu},
          PopupMenu{mFolderItemsPopup, &mFolderItemsMenu}}) {
        if (!entry.popup)
            continue;
        *entry.menu = entry.popup->menu();
        (*entry.menu)->setDelegate(this);
        (*entry.menu)->setAutoenablesItems(true);
    }

    // contextChanged runs for the text context even when the field is missing. File and folder
    // contexts are built only when their example resource exists; otherwise their earlier contexts
    // stay.
    if (mTextContextField) {
        CFRetainPtr<CFStringRef> example = NSLocalizedString(CFSTR("Example_Text"), nullptr);
        mTextContextField->setStringValue(example.get());
    }
    contextChanged(kTextContextKind);

    if (NSBundle* bundle = NSBundle::mainBundle()) {
        CFRetainPtr<CFStringRef> file = bundle->pathForResource(CFSTR("Example file"), CFSTR("png"));
        if (file) {
            if (mFileContextField)
                mFileContextField->setStringValue(file.get());
            contextChanged(kFileContextKind);
        }
        CFRetainPtr<CFStringRef> folder = bundle->pathForResource(CFSTR("Example folder"), nullptr);
        if (folder) {
            if (mFolderContextField)
                mFolderContextField->setStringValue(folder.get());
            contextChanged(kFolderContextKind);
        }
    }

    // The first start after an update takes over the list of the older agent, once, and saves it at
    // once by the normal save path.
    ShortcutMigrationHooks hooks = {this, [](void*) { NSUpdateDynamicServices(); }};
    // A list is returned only when migration took place. It is owned by the caller, hence adoptCF,
    // and it replaces the list read above.
    if (CFMutableArrayRef migrated = MigrateShortcutsFromOldDomain(&hooks)) {
        mShortcutList = adoptCF(migrated);
        // Saving at once writes the migrated list to the shared domain. The agent is then told to
        // reload, or the user is told the write failed.
        savePreferences();
    }

    // Any stored value that is not a dictionary counts as no combination.
    CFRetainPtr<CFPropertyListRef> menuShortcut =
        adoptCF(CFPreferencesCopyAppValue(kShowMenuShortcutKey, kKeyvaneIdentifier));
    CFStringRef keyChar = nullptr;
    SInt32 modifiers = 0;
    if (menuShortcut && CFGetTypeID(menuShortcut.get()) == CFDictionaryGetTypeID()) {
        auto record = static_cast<CFDictionaryRef>(menuShortcut.get());
        keyChar = keyvane::stringField(record, kShortcutKeyCharKey);
        if (CFNumberRef number = keyvane::numberField(record, kShortcutModifiersKey))
            CFNumberGetValue(number, kCFNumberSInt32Type, &modifiers);
    }
    showContextualMenuHotKey(keyChar, modifiers, keyChar == nullptr);

    // Start-up ends with no capture sheet marked open.
    mActiveHotKeyDialog = kNoHotKeyDialog;
}

// The first call reads the domain. If the read yields no list, null is returned and the next call
// reads again.
CFMutableArrayRef KeyvaneController::getShortcutList() {
    if (!mShortcutList)
        readPreferences();
    return mShortcutList.get();
}

void KeyvaneController::readPreferences() {
    // Another process (an older copy of this application, say) may have written the domain.
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    // The list is replaced outright, so entries changed in memory but not yet saved are dropped.
    mShortcutList = adoptCF(LoadMutableShortcutListFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
}

Boolean KeyvaneController::savePreferences() {
    // The table reloads even when the write failed, because the in-memory list already holds the
    // change.
    Boolean synchronised = SaveShortcutListToSharedDomain(mShortcutList.get());
    if (mShortcutTableView)
        mShortcutTableView->reloadData();
    announceSynchronisedChange(synchronised);
    return synchronised;
}

// For example, a failed synchronisation sends nothing to the agent and shows the localized "not
// saved" alert instead.
void KeyvaneController::announceSynchronisedChange(Boolean synchronised) {
    // Only a synchronised domain may be announced: the agent reads the file, not this process. The
    // change stays pending here and is written with the next one that succeeds.
    if (synchronised)
        SendReloadRequestToAgent();
    else
        tellUser(CFSTR("Preferences_Not_Saved"),
                 NSLocalizedString(CFSTR("Preferences_Not_Saved_Info"), nullptr).get());
}

// The explanation is chosen by whether the file was moved aside. The second line shows the kept
// path, or the damaged path when nothing was kept.
void KeyvaneController::damagedPreferencesFileFound(CFStringRef damagedPath, CFStringRef keptPath) {
    CFRetainPtr<CFStringRef> explanation = NSLocalizedString(
        keptPath ? CFSTR("Preferences_Damaged_Kept_Info") : CFSTR("Preferences_Damaged_Info"), nullptr);
    CFRetainPtr<CFStringRef> information = adoptCF(CFStringCreateWithFormat(
        kCFAllocatorDefault, nullptr, CFSTR("%@\n%@"), explanation.get(), keptPath ? keptPath : damagedPath));
    tellUser(CFSTR("Preferences_Damaged"), information.get());
}

// runModal blocks until the user dismisses the alert, which is why tests override this method.
void KeyvaneController::tellUser(CFStringRef messageKey, CFStringRef information) {
    NSRef<NSAlert> alert = NSAlert::create();
    alert->setMessageText(NSLocalizedString(messageKey, nullptr).get());
    alert->setInformativeText(information);
    alert->runModal();
}

void KeyvaneController::showContextualMenuHotKey(CFStringRef keyChar, SInt32 modifiers, Boolean none) {
    CFRetainPtr<CFStringRef> longForm;
    CFRetainPtr<CFStringRef> shortForm;
    if (none) {
        longForm = CFSTR("<none>");
        shortForm = CFSTR("");
    } else {
        UInt32 flags = getModifiersFromCarbonModifiers(modifiers);
        longForm = getLongHotKeyString(keyChar, flags);
        shortForm = getShortHotKeyString(keyChar, flags);
    }
    // Either field may be missing; its text is then simply not shown.
    if (mContextMenuLongHotKey)
        mContextMenuLongHotKey->setStringValue(longForm.get());
    if (mContextMenuShortHotKey)
        mContextMenuShortHotKey->setStringValue(shortForm.get());
}
