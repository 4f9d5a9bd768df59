// ShortcutAssignment.cpp - choosing a command, opening the capture sheet for it or for the pop-up, and
// storing what was captured.
#include "HotKeyWindow.h"
#include "KeyvaneController.h"

#include <KeyvaneIdentifiers.h>
#include <RecordFields.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutMigration.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSWindow.h>
#include <Carbon/SymbolicHotKeys.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>

namespace {

// The command a chosen record names: an item record carries the plug-in's URL, a shortcut record its
// file name. Every field is borrowed from the record, except the plug-in name made from a URL.
struct ChosenCommand {
    CFStringRef name = nullptr;
    CFStringRef submenuPath = nullptr;
    CFRetainPtr<CFStringRef> pluginName;
    Boolean prefersText = false;

    // A command can be used only when its name, submenu path and plug-in name are all present;
    // prefersText is optional.
    bool isComplete() const { return name && submenuPath && pluginName; }
};

// A null record gives an empty command, which is incomplete.
ChosenCommand chosenCommandOf(CFDictionaryRef record) {
    ChosenCommand command;
    if (!record)
        return command;
    command.name = keyvane::stringField(record, kShortcutNameKey);
    command.submenuPath = keyvane::stringField(record, kShortcutSubmenuKey);
    // An item record's URL is reduced to its last path component, so both kinds of record yield a
    // plug-in name in the same form.
    CFTypeRef url = keyvane::fieldOfType(record, CFSTR("PLUGIN_URL"), CFURLGetTypeID());
    if (url)
        command.pluginName = adoptCF(CFURLCopyLastPathComponent(static_cast<CFURLRef>(url)));
    else
        command.pluginName = keyvane::stringField(record, kShortcutPluginKey);
    CFTypeRef prefersText = keyvane::fieldOfType(record, kShortcutPrefersTextKey, CFBooleanGetTypeID());
    // A missing or non-boolean field counts as false.
    command.prefersText = prefersText && CFBooleanGetValue(static_cast<CFBooleanRef>(prefersText));
    return command;
}

// The stored pop-up menu combination, when it is a dictionary.
CFRetainPtr<CFDictionaryRef> copyContextualMenuHotKey() {
    CFRetainPtr<CFPropertyListRef> stored =
        adoptCF(CFPreferencesCopyAppValue(kShowMenuShortcutKey, kKeyvaneIdentifier));
    // Any stored value that is not a dictionary is treated as no combination.
    if (!stored || CFGetTypeID(stored.get()) != CFDictionaryGetTypeID())
        return nullptr;
    return CFRetainPtr<CFDictionaryRef>(static_cast<CFDictionaryRef>(stored.get()));
}

} // namespace

// The previous choice is cleared first, so a non-dictionary represented object leaves nothing
// chosen and opens no sheet.
void KeyvaneController::cmMenuItemSelected(NSMenuItem* sender) {
    mChosenItemInfo = nullptr;
    CFTypeRef record = sender ? sender->representedObject() : nullptr;
    if (!record || CFGetTypeID(record) != CFDictionaryGetTypeID())
        return;
    mChosenItemInfo = static_cast<CFDictionaryRef>(record);
    showHotKeyDialogForMenuItem();
}

void KeyvaneController::editItem(SInt32 index) {
    mChosenItemInfo = nullptr;
    // For example, index 5 in a 5-entry list only clears the choice.
    if (!mShortcutList || index < 0 || index >= CFArrayGetCount(mShortcutList.get()))
        return;
    // An entry that is not a dictionary also opens nothing.
    CFDictionaryRef record = keyvane::dictionaryAt(mShortcutList.get(), index);
    if (!record)
        return;
    mChosenItemInfo = record;
    showHotKeyDialogForMenuItem();
}

void KeyvaneController::showHotKeyDialogForMenuItem() {
    // The sheet is filled before it is marked open and begun. closeHotKeyDialog later uses that
    // mark to decide where the captured keys are stored.
    findAndAssignShortcut();
    mActiveHotKeyDialog = kMenuItemHotKeyDialog;
    beginHotKeySheet();
}

void KeyvaneController::findAndAssignShortcut() {
    if (!mChosenItemInfo || !mHotKeyDialog)
        return;
    ChosenCommand command = chosenCommandOf(mChosenItemInfo.get());
    // An incomplete command still gets a sheet, but a cleared one.
    if (!command.isComplete()) {
        mHotKeyDialog->resetHotKey();
        return;
    }
    // The sheet recognises the command's own entry and does not call it a conflict.
    mHotKeyDialog->setShortcutList(mShortcutList.get(), command.pluginName.get(), command.submenuPath,
                                   command.name);
    // The pop-up's stored combination is passed for a command sheet. The pop-up's own sheet passes
    // null here instead.
    mHotKeyDialog->setContextualMenuHotKey(copyContextualMenuHotKey().get());

    CFStringRef keyChar = nullptr;
    SInt32 modifiers = 0;
    SInt32 keyCode = 0;
    // FindShortcut returns the entry's index, or a negative value when the command has no entry.
    // The key name it hands back is owned by the caller, hence the holder below.
    if (mShortcutList && FindShortcut(mShortcutList.get(), command.pluginName.get(), command.submenuPath,
                                      command.name, &keyChar, &modifiers, &keyCode) >= 0) {
        CFRetainPtr<CFStringRef> keyCharHolder = adoptCF(keyChar);
        // A null key name is shown as the empty string.
        mHotKeyDialog->setHotKey(keyCode, modifiers, keyChar ? keyChar : CFSTR(""));
    } else {
        mHotKeyDialog->resetHotKey();
    }
}

void KeyvaneController::showHotKeyDialogForContextualMenu() {
    CFRetainPtr<CFPropertyListRef> stored =
        adoptCF(CFPreferencesCopyAppValue(kShowMenuShortcutKey, kKeyvaneIdentifier));
    CFStringRef keyChar = nullptr;
    SInt32 modifiers = 0;
    SInt32 keyCode = 0;
    if (stored && CFGetTypeID(stored.get()) == CFDictionaryGetTypeID())
        CopyShortcutKeyAndModifiers(static_cast<CFDictionaryRef>(stored.get()), &keyChar, &modifiers,
                                    &keyCode);
    // The holder takes ownership of the copied key name, and stays null when none was copied.
    CFRetainPtr<CFStringRef> keyCharHolder = adoptCF(keyChar);
    if (mHotKeyDialog) {
        // The pop-up menu's own combination is no conflict here; every command of the list is one.
        mHotKeyDialog->setShortcutList(mShortcutList.get(), nullptr, nullptr, nullptr);
        mHotKeyDialog->setContextualMenuHotKey(nullptr);
        if (keyChar)
            mHotKeyDialog->setHotKey(keyCode, modifiers, keyChar);
        else
            mHotKeyDialog->resetHotKey();
    }
    // The sheet is marked open even when there is no sheet; beginHotKeySheet then does nothing.
    mActiveHotKeyDialog = kContextualMenuHotKeyDialog;
    beginHotKeySheet();
}

void KeyvaneController::beginHotKeySheet() {
    // Without the sheet, the main window or the application, nothing begins and no hot-key mode is
    // pushed.
    if (!mHotKeyDialog || !mMainShortcutWindow || !NSApp)
        return;
    mHotKeyDialog->setDelegate(this);
    // The mode is pushed only when the sheet really began and no mode is already held, so the
    // single pop in closeHotKeyDialog balances it.
    if (NSApp->beginSheet(mHotKeyDialog, mMainShortcutWindow) && !mHotKeyModeToken)
        mHotKeyModeToken = PushSymbolicHotKeyMode(kHIHotKeyModeAllDisabled);
}

bool KeyvaneController::windowShouldClose(NSWindow* window) {
    // Every other window closes normally.
    if (!window || window != mHotKeyDialog)
        return true;
    closeHotKeyDialog(kHotKeyDialogCancelTag);
    return false;
}

void KeyvaneController::closeHotKeyDialog(NSInteger buttonTag) {
    // The mode is popped first, so system-wide hot keys work again whatever the outcome.
    if (mHotKeyModeToken) {
        PopSymbolicHotKeyMode(mHotKeyModeToken);
        mHotKeyModeToken = nullptr;
    }
    if (mHotKeyDialog) {
        if (NSApp)
            NSApp->endSheet(mHotKeyDialog);
        mHotKeyDialog->orderOut();
    }
    // Cancel only clears the open-sheet mark and stores nothing.
    if (buttonTag == kHotKeyDialogCancelTag) {
        mActiveHotKeyDialog = kNoHotKeyDialog;
        return;
    }

    SInt32 modifiers = mHotKeyDialog ? mHotKeyDialog->getCarbonModifiers() : 0;
    SInt32 keyCode = mHotKeyDialog ? mHotKeyDialog->getKeyCode() : 0;
    CFRetainPtr<CFStringRef> keyChar = mHotKeyDialog ? mHotKeyDialog->getKeyChar() : nullptr;
    // A null key name becomes the empty string, so both change methods always receive a string.
    if (!keyChar)
        keyChar = CFSTR("");
    // Any tag other than 2 or 3 assigns. For example, tag 0 or 1 gives reset false.
    Boolean reset = buttonTag == kHotKeyDialogRemoveTag;

    // With no sheet marked open, nothing is stored.
    if (mActiveHotKeyDialog == kContextualMenuHotKeyDialog)
        changeContextualMenuHotKey(keyChar.get(), keyCode, modifiers, reset);
    else if (mActiveHotKeyDialog == kMenuItemHotKeyDialog)
        changeMenuItemHotKey(keyChar.get(), keyCode, modifiers, reset);
    mActiveHotKeyDialog = kNoHotKeyDialog;
}

void KeyvaneController::changeMenuItemHotKey(CFStringRef keyChar, SInt32 keyCode, SInt32 modifiers,
                                             Boolean reset) {
    // With an incomplete command or no list, nothing changes and nothing is saved.
    ChosenCommand command = chosenCommandOf(mChosenItemInfo.get());
    if (!command.isComplete() || !mShortcutList)
        return;
    // The record is held: removing it from the list must not free the strings read from it.
    CFRetainPtr<CFDictionaryRef> chosenHolder = mChosenItemInfo;

    SInt32 storedModifiers = 0;
    SInt32 storedKeyCode = 0;
    // Only the index, the modifiers and the key code are fetched here; whether the stored entry is
    // bound is asked separately below.
    CFIndex found = FindShortcut(mShortcutList.get(), command.pluginName.get(), command.submenuPath,
                                 command.name, nullptr, &storedModifiers, &storedKeyCode);
    // Key code 0 is the A key: the A typed into a record that had no key is a change too.
    bool bound = IsBoundKeyCombination(keyChar, modifiers, keyCode);
    bool storedBound = found >= 0 && FetchShortcutHotKey(mShortcutList.get(), found, nullptr, nullptr);
    // For example, capturing the same key code and modifiers again, with the same bound state,
    // gives false. The entry then stays where it is, but the list is still saved.
    bool changed = keyCode != storedKeyCode || modifiers != storedModifiers || bound != storedBound;
    // A changed combination is removed and then added again, so it moves to the end of the list.
    if (found >= 0) {
        if (reset || changed)
            CFArrayRemoveValueAtIndex(mShortcutList.get(), found);
        // A new combination goes to the end of the list, as a new shortcut would.
        if (!reset && changed)
            AddShortcut(mShortcutList.get(), command.pluginName.get(), command.submenuPath, command.name,
                        keyChar, modifiers, keyCode, command.prefersText);
    } else if (!reset && bound) {
        // With no existing entry, only a bound combination adds one. Removing a shortcut that does
        // not exist just saves.
        AddShortcut(mShortcutList.get(), command.pluginName.get(), command.submenuPath, command.name, keyChar,
                    modifiers, keyCode, command.prefersText);
    }
    // Every path past the first check saves, so the table reloads and the agent or the user is
    // told.
    savePreferences();
}

void KeyvaneController::changeContextualMenuHotKey(CFStringRef keyChar, SInt32 keyCode, SInt32 modifiers,
                                                   Boolean reset) {
    // Setting a null value removes the key from the domain.
    if (reset) {
        CFPreferencesSetAppValue(kShowMenuShortcutKey, nullptr, kKeyvaneIdentifier);
    } else {
        CFRetainPtr<CFMutableDictionaryRef> combination =
            adoptCF(CreateShortcutKeyAndModifiersDictionary(keyChar, modifiers, keyCode));
        CFPreferencesSetAppValue(kShowMenuShortcutKey, combination.get(), kKeyvaneIdentifier);
    }
    // The success of the version write and synchronisation decides whether the agent is told or
    // the user is warned.
    announceSynchronisedChange(SaveVersionToSharedDomain());
    showContextualMenuHotKey(keyChar, modifiers, reset);
}
