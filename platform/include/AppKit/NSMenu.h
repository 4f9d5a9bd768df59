// NSMenu.h - a menu as a list of items, its delegate, and popping it up on screen as a tracked contextual
// menu.
#pragma once

#include <AppKit/NSGeometry.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <vector>

class NSView;
class NSMenu;

// What a menu tells its delegate; every method does nothing unless overridden.
class NSMenuDelegate {
  public:
    virtual ~NSMenuDelegate() = default;
    // Before the menu is shown: the last moment to change its items.
    virtual void menuNeedsUpdate(NSMenu*) {}
    // The menu is on screen (mapped) and tracking.
    virtual void menuWillOpen(NSMenu*) {}
    // The menu that was popped up has closed, chosen or not; the chosen item's action follows. Sent to
    // the delegate of the popped-up menu only (submenus' delegates get menuNeedsUpdate alone).
    virtual void menuDidClose(NSMenu*) {}
};

class NSMenu : public NSObject {
  public:
    static NSRef<NSMenu> create(CFStringRef title);

    CFStringRef title() const { return m_title.get(); }
    void setTitle(CFStringRef title);
    // Not retained.
    void setDelegate(NSMenuDelegate* delegate) { m_delegate = delegate; }
    NSMenuDelegate* delegate() const { return m_delegate; }
    // Kept for callers; the desktop adds nothing of its own to our menus.
    void setAllowsContextMenuPlugIns(bool allows) { m_allowsContextMenuPlugIns = allows; }
    bool allowsContextMenuPlugIns() const { return m_allowsContextMenuPlugIns; }
    // Kept for callers: items are enabled or not by their own setEnabled alone.
    void setAutoenablesItems(bool autoenables) { m_autoenablesItems = autoenables; }
    bool autoenablesItems() const { return m_autoenablesItems; }

    NSInteger numberOfItems() const { return NSInteger(m_items.size()); }
    // Null out of range.
    NSMenuItem* itemAtIndex(NSInteger index) const;
    // -1 when the item is not in this menu.
    NSInteger indexOfItem(const NSMenuItem* item) const;
    NSMenuItem* itemWithTitle(CFStringRef title) const;
    NSMenuItem* itemWithTag(NSInteger tag) const;
    std::vector<NSMenuItem*> itemArray() const;

    // Retains the item. An item that already belongs to a menu is not added (as AppKit refuses it).
    void addItem(NSMenuItem* item);
    // index 0 to numberOfItems; out of range is ignored.
    void insertItem(NSMenuItem* item, NSInteger index);
    NSMenuItem* addItemWithTitle(CFStringRef title, NSMenuItem::Action action, CFStringRef keyEquivalent);
    void removeItem(NSMenuItem* item);
    void removeItemAtIndex(NSInteger index);
    void removeAllItems();
    void setSubmenu(NSMenu* submenu, NSMenuItem* item);
    // The item whose submenu this menu is, not retained.
    NSMenu* supermenu() const { return m_supermenu; }

    // Shows the menu with its top left corner at location and tracks it until it closes: with a view,
    // location is in the view's coordinates, else in screen coordinates. The positioning item is taken
    // for the signature's sake; the desktop places the menu's top, not an item, at location. While tracking,
    // the current run loop runs in NSEventTrackingRunLoopMode, so sources and timers of the default mode
    // wait. On close the delegate gets menuDidClose, and then the chosen item (if any) its action. Returns
    // whether an item was chosen; false at once without a display or when another menu is tracking.
    // On a Wayland display, where a client can neither place a window nor ask where the pointer is, a
    // menu without a view comes up at the pointer instead of location, or centred on the output that has
    // the focus when the pointer is not on it.
    bool popUpMenuPositioningItem(NSMenuItem* item, NSPoint location, NSView* view);
    // The same at the pointer.
    bool popUpAtPointer();
    // Closes the tracking menu as if the user had dismissed it.
    void cancelTracking();
    bool isTracking() const { return m_tracking; }

  private:
    friend class NSMenuItem;
    friend class NSPopUpButton;
    explicit NSMenu(CFStringRef title);
    ~NSMenu() override;
    // whenChosen runs before menuDidClose and the action, with the chosen item. onScreen: the menu
    // belongs to no window of the application (a location in screen coordinates, or the pointer).
    bool track(const NSPoint* screenLocation, NSMenuItem* positioningItem,
               const std::function<void(NSMenuItem*)>& whenChosen = {}, bool onScreen = false);

    CFRetainPtr<CFStringRef> m_title;
    std::vector<NSRef<NSMenuItem>> m_items;
    NSMenuDelegate* m_delegate = nullptr;
    NSMenu* m_supermenu = nullptr;
    bool m_allowsContextMenuPlugIns = true;
    bool m_autoenablesItems = true;
    bool m_tracking = false;
    void* m_trackingSession = nullptr;
};
