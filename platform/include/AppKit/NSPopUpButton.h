// NSPopUpButton.h - a button that pops its menu up over itself: a pop-up list showing the selected item, or a
// pull-down menu.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSMenu.h>

#include <vector>

// Made in code the button draws nothing of its own; from an interface file it wraps a GtkButton whose
// label shows the selected item's title (a pull-down menu: the first item's title). The menu's
// delegate gets menuNeedsUpdate each time before the menu opens; after a choice the item's action and
// then the button's action are sent.
class NSPopUpButton : public NSControl {
  public:
    static NSRef<NSPopUpButton> create(NSRect frame, bool pullsDown);

    // Retains the menu; the selection goes back to the first item (none when the menu is empty).
    void setMenu(NSMenu* menu);
    // Never null: a button starts with an empty menu of its own.
    NSMenu* menu() const { return m_menu.get(); }
    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool pullsDown);

    NSInteger numberOfItems() const { return m_menu->numberOfItems(); }
    NSMenuItem* itemAtIndex(NSInteger index) const { return m_menu->itemAtIndex(index); }
    std::vector<NSMenuItem*> itemArray() const { return m_menu->itemArray(); }
    NSMenuItem* lastItem() const;
    // Copies of the titles, in order; the caller releases nothing.
    std::vector<CFRetainPtr<CFStringRef>> itemTitles() const;
    NSInteger indexOfItemWithTitle(CFStringRef title) const;
    NSInteger indexOfItemWithTag(NSInteger tag) const;
    // Adds an item without action; a title already in the menu is replaced (as AppKit keeps titles unique).
    void addItemWithTitle(CFStringRef title);
    void addItemsWithTitles(const std::vector<CFStringRef>& titles);
    void insertItemWithTitle(CFStringRef title, NSInteger index);
    void removeItemAtIndex(NSInteger index);
    void removeAllItems();

    // -1 selects nothing; out of range is ignored.
    void selectItemAtIndex(NSInteger index);
    // Null selects nothing; an item of another menu is ignored.
    void selectItem(NSMenuItem* item);
    // False (selection unchanged) when there is no such item.
    bool selectItemWithTitle(CFStringRef title);
    bool selectItemWithTag(NSInteger tag);
    // -1 when nothing is selected. The selection follows the menu when items are inserted or removed.
    NSInteger indexOfSelectedItem() const;
    NSMenuItem* selectedItem() const;
    // The selected item's title; null when nothing is selected.
    CFStringRef titleOfSelectedItem() const;
    // The title the button shows.
    CFRetainPtr<CFStringRef> title() const;
    // Refreshes the label after the menu was changed behind the button's back.
    void synchronizeTitleAndSelectedItem();

    void setEnabled(bool enabled) override;

    // Pops the menu up with its top at the button's upper left corner (a pull-down menu: below the
    // button) and returns once the menu has closed; in a pop-up list a chosen item becomes the selected
    // one. The button's window need not be on screen: its frame places the menu.
    void performClick();
    void popUp() { performClick(); }

  private:
    friend class NSNib;
    NSPopUpButton(NSRect frame, bool pullsDown);
    explicit NSPopUpButton(GtkWidget* existing);
    ~NSPopUpButton() override;
    void connectWidget();
    void updateLabel();

    NSRef<NSMenu> m_menu;
    bool m_pullsDown;
    NSRef<NSMenuItem> m_selectedItem;
};
