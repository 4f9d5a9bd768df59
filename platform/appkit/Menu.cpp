// Menu.cpp - NSMenu: the list of items and its editing; showing it is in MenuTracking.cpp.
#include <AppKit/NSMenu.h>

#include <CoreFoundation/CFString.h>

#include <algorithm>

NSRef<NSMenu> NSMenu::create(CFStringRef title) {
    return adoptNS(new NSMenu(title));
}

// A null title is stored as the empty string, so title() is never null and itemWithTitle can
// compare with CFEqual.
NSMenu::NSMenu(CFStringRef title)
    : m_title(adoptCF(CFStringCreateCopy(nullptr, title ? title : CFSTR("")))) {}

// Detaching every item clears each one's m_menu and its submenu's m_supermenu, so no item or
// submenu is left pointing at the destroyed menu.
NSMenu::~NSMenu() {
    removeAllItems();
}

void NSMenu::setTitle(CFStringRef title) {
    m_title = adoptCF(CFStringCreateCopy(nullptr, title ? title : CFSTR("")));
}

// Any index outside 0..count-1, negative ones included, gives null instead of reading past
// m_items.
NSMenuItem* NSMenu::itemAtIndex(NSInteger index) const {
    if (index < 0 || index >= numberOfItems())
        return nullptr;
    return m_items[size_t(index)].get();
}

// Matches by identity, not by title. It gives -1 when the item is absent, which removeItem hands
// to removeItemAtIndex, where it is ignored.
NSInteger NSMenu::indexOfItem(const NSMenuItem* item) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == item)
            return NSInteger(i);
    }
    return -1;
}

NSMenuItem* NSMenu::itemWithTitle(CFStringRef title) const {
    if (!title)
        return nullptr;
    for (auto& item : m_items) {
        if (CFEqual(item->title(), title))
            return item.get();
    }
    return nullptr;
}

NSMenuItem* NSMenu::itemWithTag(NSInteger tag) const {
    for (auto& item : m_items) {
        if (item->tag() == tag)
            return item.get();
    }
    return nullptr;
}

// The pointers do not own the items. They stay valid only while this menu still holds them.
std::vector<NSMenuItem*> NSMenu::itemArray() const {
    std::vector<NSMenuItem*> result;
    for (auto& item : m_items)
        result.push_back(item.get());
    return result;
}

void NSMenu::addItem(NSMenuItem* item) {
    insertItem(item, numberOfItems());
}

void NSMenu::insertItem(NSMenuItem* item, NSInteger index) {
    // An item may sit in only one menu. An index equal to the count appends, so addItem uses it,
    // and anything outside 0..count is ignored.
    if (!item || item->m_menu || index < 0 || index > numberOfItems())
        return;
    m_items.insert(m_items.begin() + index, NSRef<NSMenuItem>(item));
    item->m_menu = this;
    // A submenu's supermenu follows the menu holding its item, so it is set here and cleared in
    // removeItemAtIndex.
    if (item->m_submenu)
        item->m_submenu->m_supermenu = this;
}

NSMenuItem* NSMenu::addItemWithTitle(CFStringRef title, NSMenuItem::Action action,
                                     CFStringRef keyEquivalent) {
    // A fresh item has no menu and the index is the count, so addItem always accepts it. The
    // menu's reference keeps it alive after the local one goes.
    NSRef<NSMenuItem> item = NSMenuItem::create(title, std::move(action), keyEquivalent);
    addItem(item.get());
    return item.get();
}

void NSMenu::removeItem(NSMenuItem* item) {
    removeItemAtIndex(indexOfItem(item));
}

void NSMenu::removeItemAtIndex(NSInteger index) {
    if (index < 0 || index >= numberOfItems())
        return;
    // The local reference keeps the item alive after erase drops the vector's reference, while its
    // back pointers are cleared.
    NSRef<NSMenuItem> item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    item->m_menu = nullptr;
    if (item->m_submenu)
        item->m_submenu->m_supermenu = nullptr;
}

void NSMenu::removeAllItems() {
    // Removes from the end, so no later elements shift on each erase.
    while (!m_items.empty())
        removeItemAtIndex(numberOfItems() - 1);
}

void NSMenu::setSubmenu(NSMenu* submenu, NSMenuItem* item) {
    // Only an item of this menu takes a submenu here. Others are ignored.
    if (!item || indexOfItem(item) < 0)
        return;
    item->setSubmenu(submenu);
}
