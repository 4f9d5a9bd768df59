// PopUpButton.cpp - NSPopUpButton: an invisible button that pops its menu up over its own frame.
#include <AppKit/NSPopUpButton.h>

NSRef<NSPopUpButton> NSPopUpButton::create(NSRect frame, bool pullsDown)
{
    return adoptNS(new NSPopUpButton(frame, pullsDown));
}

NSPopUpButton::NSPopUpButton(NSRect frame, bool pullsDown)
    : NSView(frame)
    , m_pullsDown(pullsDown)
{
}

void NSPopUpButton::selectItemAtIndex(NSInteger index)
{
    if (index == -1 || (m_menu && index >= 0 && index < m_menu->numberOfItems()))
        m_selectedIndex = index;
}

NSMenuItem* NSPopUpButton::selectedItem() const { return m_menu ? m_menu->itemAtIndex(m_selectedIndex) : nullptr; }

void NSPopUpButton::performClick()
{
    if (!m_menu)
        return;
    NSRef<NSPopUpButton> keep(this);
    NSRef<NSMenu> menu = m_menu;
    // A pop-up list opens over the button with its top at the button's top; a pull-down one below it.
    NSPoint topLeft = NSMakePoint(0, m_pullsDown ? 0 : frame().size.height);
    NSPoint screenLocation = convertRectToScreen(NSRect{topLeft, NSZeroSize}).origin;
    menu->track(&screenLocation, selectedItem(), [this, menu](NSMenuItem* chosen) {
        if (!m_pullsDown)
            m_selectedIndex = menu->indexOfItem(chosen);
    });
}
