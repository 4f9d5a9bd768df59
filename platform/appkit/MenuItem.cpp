// MenuItem.cpp - NSMenuItem: the model of one menu entry.
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>

#include <CoreFoundation/CFString.h>

namespace {

// Null becomes the empty string, so titles and key equivalents are never null.
CFRetainPtr<CFStringRef> copyOrEmpty(CFStringRef string) {
    return adoptCF(CFStringCreateCopy(nullptr, string ? string : CFSTR("")));
}

} // namespace

NSRef<NSMenuItem> NSMenuItem::create(CFStringRef title, Action action, CFStringRef keyEquivalent) {
    return adoptNS(new NSMenuItem(title, std::move(action), keyEquivalent, false));
}

NSRef<NSMenuItem> NSMenuItem::separatorItem() {
    // No title, action or key equivalent. The constructor also disables it.
    return adoptNS(new NSMenuItem(nullptr, nullptr, nullptr, true));
}

NSMenuItem::NSMenuItem(CFStringRef title, Action action, CFStringRef keyEquivalent, bool separator)
    : m_title(copyOrEmpty(title)), m_keyEquivalent(copyOrEmpty(keyEquivalent)), m_action(std::move(action)),
      m_separator(separator) {
    if (separator)
        m_enabled = false;
}

NSMenuItem::~NSMenuItem() {
    // The submenu may outlive its item, so its back pointer to the supermenu is cleared.
    if (m_submenu)
        m_submenu->m_supermenu = nullptr;
}

void NSMenuItem::setTitle(CFStringRef title) {
    m_title = copyOrEmpty(title);
    // A plain title drops any attributes set earlier, so it shows unstyled.
    m_hasAttributes = false;
}

void NSMenuItem::setAttributedTitle(CFStringRef title, NSMenuItemTitleAttributes attributes) {
    m_title = copyOrEmpty(title);
    m_attributes = attributes;
    m_hasAttributes = true;
}

void NSMenuItem::performAction() {
    if (!m_action)
        return;
    NSRef<NSMenuItem> keep(this); // the action may empty the menu that holds the item
    // Calls a copy, so the running callable survives if the action replaces or clears m_action.
    Action action = m_action;
    action(this);
}

void NSMenuItem::setKeyEquivalent(CFStringRef keyEquivalent) {
    m_keyEquivalent = copyOrEmpty(keyEquivalent);
}

void NSMenuItem::setSubmenu(NSMenu* submenu) {
    // Setting the same submenu again changes nothing. Otherwise the old one loses its supermenu,
    // and the new one's becomes this item's menu, null until the item is inserted.
    if (submenu == m_submenu.get())
        return;
    if (m_submenu)
        m_submenu->m_supermenu = nullptr;
    m_submenu = submenu;
    if (submenu)
        submenu->m_supermenu = m_menu;
}
