// HotKeyListController.h - the shortcut table: which command has which key combination, with Edit and Remove.
#pragma once

#include <AppKit/NSButton.h>
#include <AppKit/NSNib.h>
#include <AppKit/NSTableView.h>
#include <CoreFoundation/CFRetainPtr.h>

class KeyvaneController;

// Identifiers of the table's two columns.
#define kMenuNameColumn CFSTR("MenuName")
#define kHotKeyColumn CFSTR("HotKey")

// The table's data source and delegate and the target of its two buttons. It owns no data: every row is
// the record at the same index of the main controller's shortcut list, read at each call.
class HotKeyListController : public NSNibOwner, public NSTableViewDataSource, public NSTableViewDelegate {
  public:
    HotKeyListController();
    ~HotKeyListController() override = default;
    HotKeyListController(const HotKeyListController&) = delete;
    HotKeyListController& operator=(const HotKeyListController&) = delete;

    // Counts the rows, selects none, makes a double click edit the row, and disables both buttons.
    void awakeFromNib() override;

    // The number of records of the list; 0 without controller or list.
    NSInteger numberOfRowsInTableView(NSTableView* table) override;
    // "MenuName": the submenu path, a "/" unless it already ends with one (or is empty), and the name.
    // "HotKey": the combination in glyphs. Any other column, a row outside the list, a record that is no
    // dictionary or has no name: the empty string.
    CFRetainPtr<CFTypeRef> objectValueForTableColumn(NSTableView* table, NSTableColumn* column,
                                                     NSInteger row) override;
    // One row selected: Edit and Remove enabled; several: Remove only; none: neither.
    void tableViewSelectionDidChange(NSTableView* table) override;

    // Opens the capture sheet for the one selected row; does nothing unless exactly one row is selected.
    void editShortcut(NSObject* sender);
    // Removes the selected records from the highest index down, selects the row above the lowest removed
    // one (row 0 when that was row 0, none when the list is empty) and saves the list.
    void removeShortcut(NSObject* sender);

    // Outlets, connected from the main window's interface file (mKeyvaneController by the program); not
    // owned.
    NSTableView* mShortcutTableView = nullptr;
    NSButton* mEditButton = nullptr;
    NSButton* mRemoveButton = nullptr;
    KeyvaneController* mKeyvaneController = nullptr;

  private:
    CFMutableArrayRef shortcutList() const;
};
