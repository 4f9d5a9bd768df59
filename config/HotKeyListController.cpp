// HotKeyListController.cpp - fills the shortcut table from the main controller's list and edits or removes
// its rows.
#include "HotKeyListController.h"

#include "KeyvaneController.h"

#include <ShortcutKeys.h>
#include <ShortcutList.h>

#include <CoreFoundation/CFDictionary.h>

#include <vector>

namespace {

// Returns the borrowed string stored under the key, or null when the field is absent or not a
// string. The caller must not release it.
CFStringRef stringField(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(record, key);
    return value && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
}

// The command's place in its plug-in's menu: "/Tools/Name" for a command in Tools, "/Name" at the top.
CFRetainPtr<CFStringRef> menuNameOf(CFDictionaryRef record) {
    // A record without a usable name shows an empty cell.
    CFStringRef name = stringField(record, kShortcutNameKey);
    if (!name)
        return CFSTR("");
    // A record with no submenu string shows the bare name, with no leading slash.
    CFStringRef submenu = stringField(record, kShortcutSubmenuKey);
    if (!submenu)
        return name;
    auto text = adoptCF(CFStringCreateMutableCopy(nullptr, 0, submenu));
    if (!text)
        return CFSTR("");
    CFIndex length = CFStringGetLength(submenu);
    // A separator is added only when the submenu does not already end in one: "/Tools" and
    // "/Tools/" both give "/Tools/Name". An empty submenu adds none and gives "Name".
    if (length > 0 && CFStringGetCharacterAtIndex(submenu, length - 1) != '/')
        CFStringAppend(text.get(), CFSTR("/"));
    CFStringAppend(text.get(), name);
    return text;
}

} // namespace

// Binds the three interface fields and both button actions by name. Every method checks these
// fields for null before using them.
HotKeyListController::HotKeyListController() {
    outlet("mShortcutTableView", &mShortcutTableView);
    outlet("mEditButton", &mEditButton);
    outlet("mRemoveButton", &mRemoveButton);
    action("editShortcut:", &HotKeyListController::editShortcut);
    action("removeShortcut:", &HotKeyListController::removeShortcut);
}

// Borrowed from the main controller. It is null when no controller is connected, and every table
// callback treats that as an empty list.
CFMutableArrayRef HotKeyListController::shortcutList() const {
    return mKeyvaneController ? mKeyvaneController->getShortcutList() : nullptr;
}

void HotKeyListController::awakeFromNib() {
    if (mShortcutTableView) {
        // Several shortcuts can be removed at once.
        mShortcutTableView->setAllowsMultipleSelection(true);
        mShortcutTableView->setDataSource(this);
        mShortcutTableView->setDelegate(this);
        mShortcutTableView->noteNumberOfRowsChanged();
        mShortcutTableView->deselectAll();
        mShortcutTableView->setDoubleAction(this, &HotKeyListController::editShortcut);
    }
    // Both buttons start disabled because nothing is selected yet. tableViewSelectionDidChange
    // enables them as rows are chosen.
    if (mEditButton)
        mEditButton->setEnabled(false);
    if (mRemoveButton)
        mRemoveButton->setEnabled(false);
}

NSInteger HotKeyListController::numberOfRowsInTableView(NSTableView*) {
    CFMutableArrayRef list = shortcutList();
    return list ? CFArrayGetCount(list) : 0;
}

CFRetainPtr<CFTypeRef> HotKeyListController::objectValueForTableColumn(NSTableView*, NSTableColumn* column,
                                                                       NSInteger row) {
    CFRetainPtr<CFTypeRef> empty(CFSTR(""));
    CFMutableArrayRef list = shortcutList();
    // A missing list, an unknown column and a row outside the list all show an empty string
    // instead of failing.
    if (!list || !column || !column->identifier() || row < 0 || row >= CFArrayGetCount(list))
        return empty;
    CFStringRef identifier = column->identifier();

    if (CFStringCompare(identifier, kMenuNameColumn, 0) == kCFCompareEqualTo) {
        CFTypeRef element = CFArrayGetValueAtIndex(list, row);
        if (!element || CFGetTypeID(element) != CFDictionaryGetTypeID())
            return empty;
        return CFRetainPtr<CFTypeRef>(menuNameOf(static_cast<CFDictionaryRef>(element)).get());
    }
    if (CFStringCompare(identifier, kHotKeyColumn, 0) == kCFCompareEqualTo) {
        CFStringRef keyName = nullptr;
        SInt32 modifiers = 0;
        SInt32 keyCode = 0;
        FetchShortcutKeyAndModifiers(list, row, &keyName, &modifiers, &keyCode);
        // FetchShortcutKeyAndModifiers hands back an owned key name. Adopting it releases that
        // reference when this branch returns.
        auto ownedKeyName = adoptCF(keyName);
        // A record without a key name shows its modifiers alone.
        auto text = KeyvaneController::getShortHotKeyString(
            ownedKeyName.get(), KeyvaneController::getModifiersFromCarbonModifiers(modifiers));
        return CFRetainPtr<CFTypeRef>(text.get());
    }
    return empty;
}

void HotKeyListController::tableViewSelectionDidChange(NSTableView*) {
    // Edit needs exactly one selected row because it opens a single record. Remove works on any
    // non-empty selection.
    NSInteger selected = mShortcutTableView ? mShortcutTableView->numberOfSelectedRows() : 0;
    if (mEditButton)
        mEditButton->setEnabled(selected == 1);
    if (mRemoveButton)
        mRemoveButton->setEnabled(selected >= 1);
}

void HotKeyListController::editShortcut(NSObject*) {
    if (!mShortcutTableView || !mKeyvaneController || mShortcutTableView->numberOfSelectedRows() != 1)
        return;
    mKeyvaneController->editItem(static_cast<SInt32>(mShortcutTableView->selectedRow()));
}

void HotKeyListController::removeShortcut(NSObject*) {
    if (!mShortcutTableView || mShortcutTableView->numberOfSelectedRows() == 0)
        return;
    std::vector<NSUInteger> rows = mShortcutTableView->selectedRowIndexes().indexes();
    // Example: removing rows 2 and 5 of seven removes 5, then 2, and then selects row 1, the row
    // just above the lowest one removed.
    NSUInteger lowest = rows.front();

    // From the highest index down, so that each index still names the record that was selected.
    if (CFMutableArrayRef list = shortcutList()) {
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            // Indexes at or past the list's current end are skipped, so a selection out of step
            // with the list removes nothing there.
            if (*row < static_cast<NSUInteger>(CFArrayGetCount(list)))
                CFArrayRemoveValueAtIndex(list, static_cast<CFIndex>(*row));
        }
    }
    mShortcutTableView->reloadData();

    CFMutableArrayRef list = shortcutList();
    if (!list || CFArrayGetCount(list) == 0)
        mShortcutTableView->deselectAll();
    else
        mShortcutTableView->selectRowIndexes(NSIndexSet::indexSetWithIndex(lowest > 0 ? lowest - 1 : 0),
                                             false);

    // The removal is saved at once through the main controller.
    if (mKeyvaneController)
        mKeyvaneController->savePreferences();
}
