// PopUpButton.cpp - NSPopUpButton: pops its menu up over its frame (or its GtkButton), the selection shown as
// the label.
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSWindow.h>

#include "appkit/StringConversion.h"
#include "appkit/Toolkit.h"
#include "appkit/ViewPeer.h"

#include <gtk/gtk.h>

namespace {

// Handles GTK's "clicked" signal, connected with the button as data by the wrapping constructor.
// Clicks go through performClick, which ignores a disabled button.
void buttonClicked(GtkButton*, gpointer data) {
    static_cast<NSPopUpButton*>(data)->performClick();
}

} // namespace

NSRef<NSPopUpButton> NSPopUpButton::create(NSRect frame, bool pullsDown) {
    return adoptNS(new NSPopUpButton(frame, pullsDown));
}

// Starts with an empty menu and no selection. No GTK signal is connected here.
NSPopUpButton::NSPopUpButton(NSRect frame, bool pullsDown)
    : NSControl(frame), m_menu(NSMenu::create(CFSTR(""))), m_pullsDown(pullsDown) {}

// The signal is connected with this as its data, and the destructor relies on that to disconnect
// it.
NSPopUpButton::NSPopUpButton(GtkWidget* existing)
    : NSControl(existing), m_menu(NSMenu::create(CFSTR(""))), m_pullsDown(false) {
    // No arrow icon: GTK aborts when it cannot decode its own icons (no MIME database in reach).
    if (GtkWidget* widget = peer().widget; widget && GTK_IS_BUTTON(widget))
        g_signal_connect(widget, "clicked", G_CALLBACK(buttonClicked), this);
    updateLabel();
}

// Disconnects every handler whose data is this button, so a later click on the widget cannot reach
// a destroyed button.
NSPopUpButton::~NSPopUpButton() {
    if (GtkWidget* widget = peer().widget)
        g_signal_handlers_disconnect_by_data(widget, this);
}

void NSPopUpButton::setMenu(NSMenu* menu) {
    // A null menu is replaced by a fresh empty one, so m_menu is never null. The selection moves
    // to the new menu's first item, or to none when that menu is empty.
    m_menu = menu ? NSRef<NSMenu>(menu) : NSMenu::create(CFSTR(""));
    m_selectedItem = m_menu->itemAtIndex(0);
    updateLabel();
}

void NSPopUpButton::setPullsDown(bool pullsDown) {
    m_pullsDown = pullsDown;
    updateLabel();
}

NSMenuItem* NSPopUpButton::lastItem() const {
    // For an empty menu this asks for index -1.
    return m_menu->itemAtIndex(m_menu->numberOfItems() - 1);
}

std::vector<CFRetainPtr<CFStringRef>> NSPopUpButton::itemTitles() const {
    std::vector<CFRetainPtr<CFStringRef>> titles;
    for (NSMenuItem* item : m_menu->itemArray())
        titles.push_back(item->title());
    return titles;
}

NSInteger NSPopUpButton::indexOfItemWithTitle(CFStringRef title) const {
    // A null title gives -1 without consulting the menu.
    return title ? m_menu->indexOfItem(m_menu->itemWithTitle(title)) : -1;
}

NSInteger NSPopUpButton::indexOfItemWithTag(NSInteger tag) const {
    return m_menu->indexOfItem(m_menu->itemWithTag(tag));
}

void NSPopUpButton::addItemWithTitle(CFStringRef title) {
    insertItemWithTitle(title, numberOfItems());
}

void NSPopUpButton::addItemsWithTitles(const std::vector<CFStringRef>& titles) {
    for (CFStringRef title : titles)
        addItemWithTitle(title);
}

void NSPopUpButton::insertItemWithTitle(CFStringRef title, NSInteger index) {
    // Titles are kept unique: an item with the same title is removed first. An index past that
    // item moves down by one, so the new item lands where the caller meant. Example: with A,B,C,
    // inserting "A" at 2 removes A at 0, the index becomes 1, and the result is B,A,C.
    CFRetainPtr<CFStringRef> copy = appkit::copyOrEmpty(title);
    NSInteger existing = indexOfItemWithTitle(copy.get());
    if (existing >= 0) {
        m_menu->removeItemAtIndex(existing);
        if (existing < index)
            --index;
    }
    // The range check runs after any duplicate was removed, so it uses the length of the shortened
    // menu.
    if (index < 0 || index > numberOfItems())
        return;
    NSRef<NSMenuItem> item = NSMenuItem::create(copy.get(), nullptr, CFSTR(""));
    m_menu->insertItem(item.get(), index);
    // When selectedItem() yields nothing, for instance because the removed duplicate was the
    // selection, the first item becomes selected.
    if (!selectedItem())
        m_selectedItem = m_menu->itemAtIndex(0);
    updateLabel();
}

void NSPopUpButton::removeItemAtIndex(NSInteger index) {
    m_menu->removeItemAtIndex(index);
    // Removing the selected item moves the selection to the first remaining item.
    if (!selectedItem())
        m_selectedItem = m_menu->itemAtIndex(0);
    updateLabel();
}

void NSPopUpButton::removeAllItems() {
    m_menu->removeAllItems();
    m_selectedItem = nullptr;
    updateLabel();
}

void NSPopUpButton::selectItemAtIndex(NSInteger index) {
    // -1 clears the selection. Any other index that names no item leaves the selection as it was.
    if (index == -1)
        m_selectedItem = nullptr;
    else if (NSMenuItem* item = m_menu->itemAtIndex(index))
        m_selectedItem = item;
    updateLabel();
}

void NSPopUpButton::selectItem(NSMenuItem* item) {
    // A null item clears the selection. An item that is not in this menu is ignored.
    if (!item)
        m_selectedItem = nullptr;
    else if (m_menu->indexOfItem(item) >= 0)
        m_selectedItem = item;
    updateLabel();
}

bool NSPopUpButton::selectItemWithTitle(CFStringRef title) {
    NSInteger index = indexOfItemWithTitle(title);
    if (index < 0)
        return false;
    selectItemAtIndex(index);
    return true;
}

bool NSPopUpButton::selectItemWithTag(NSInteger tag) {
    NSInteger index = indexOfItemWithTag(tag);
    if (index < 0)
        return false;
    selectItemAtIndex(index);
    return true;
}

NSInteger NSPopUpButton::indexOfSelectedItem() const {
    // The selection is stored as an item and its index is looked up each time, so the selection
    // follows the item as others are inserted or removed.
    return m_selectedItem ? m_menu->indexOfItem(m_selectedItem.get()) : -1;
}

NSMenuItem* NSPopUpButton::selectedItem() const {
    return m_menu->itemAtIndex(indexOfSelectedItem());
}

CFStringRef NSPopUpButton::titleOfSelectedItem() const {
    NSMenuItem* item = selectedItem();
    return item ? item->title() : nullptr;
}

CFRetainPtr<CFStringRef> NSPopUpButton::title() const {
    // A pull-down button always shows its first item's title; a pop-up shows its selection. With
    // nothing to show, the title is an empty string.
    NSMenuItem* shown = m_pullsDown ? m_menu->itemAtIndex(0) : selectedItem();
    return appkit::copyOrEmpty(shown ? shown->title() : nullptr);
}

void NSPopUpButton::synchronizeTitleAndSelectedItem() {
    updateLabel();
}

void NSPopUpButton::updateLabel() {
    GtkWidget* widget = peer().widget;
    // Only a wrapped GtkButton peer has a label to set. Otherwise title() is computed only when
    // someone asks for it.
    if (!peer().wrapped || !widget || !GTK_IS_BUTTON(widget))
        return;
    gtk_button_set_label(GTK_BUTTON(widget), appkit::utf8(title().get()).c_str());
}

void NSPopUpButton::setEnabled(bool enabled) {
    NSControl::setEnabled(enabled);
}

void NSPopUpButton::performClick() {
    if (!isEnabled())
        return;
    // Keeps the button alive while the menu tracks, in case the action or the callback drops the
    // last other reference. The local menu reference keeps the tracked menu alive even if setMenu
    // replaces m_menu meanwhile.
    NSRef<NSPopUpButton> keep(this);
    NSRef<NSMenu> menu = m_menu;
    NSPoint screenLocation;
    GtkWidget* widget = peer().widget;
    if (peer().wrapped && widget && gtk_widget_get_realized(widget)) {
        // A pop-up list opens over the button with its top at the button's top; a pull-down one below it.
        GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
        int originX = 0, originY = 0, x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
        // The offset is the widget's height for a pull-down, so the menu starts at the bottom
        // edge, and 0 for a pop-up, so it starts at the top edge.
        gtk_widget_translate_coordinates(widget, toplevel, 0,
                                         m_pullsDown ? gtk_widget_get_allocated_height(widget) : 0, &x, &y);
        screenLocation = appkit::desktopPointToScreen(originX + x, originY + y);
    } else {
        // Without a realized widget the anchor comes from the frame: y is the frame height for a
        // pop-up and 0 for a pull-down. It is then converted to screen coordinates.
        NSPoint topLeft = NSMakePoint(0, m_pullsDown ? 0 : frame().size.height);
        screenLocation = convertRectToScreen(NSRect{topLeft, NSZeroSize}).origin;
    }
    // A button that is not on screen (clicked from code) has no window to show the menu from.
    bool onScreen = !(widget && gtk_widget_get_mapped(widget));
    bool chosen = menu->track(
        &screenLocation, selectedItem(),
        [this, menu](NSMenuItem* item) {
            // Only a pop-up records the choice, and only while m_menu is still the menu being
            // tracked. A pull-down never changes its selection here.
            if (!m_pullsDown && menu == m_menu)
                m_selectedItem = item;
        },
        onScreen);
    // The label is refreshed even when nothing was chosen, since the callback may already have
    // changed the selection.
    updateLabel();
    if (chosen)
        sendAction();
}
