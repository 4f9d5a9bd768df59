// NSPopUpButton.h - a button that pops its menu up over itself (no picture of its own is drawn).
#pragma once

#include <AppKit/NSMenu.h>
#include <AppKit/NSView.h>

class NSPopUpButton : public NSView {
public:
    static NSRef<NSPopUpButton> create(NSRect frame, bool pullsDown);

    // Retains the menu.
    void setMenu(NSMenu* menu) { m_menu = menu; }
    NSMenu* menu() const { return m_menu.get(); }
    bool pullsDown() const { return m_pullsDown; }
    // -1 selects nothing; out of range is ignored.
    void selectItemAtIndex(NSInteger index);
    NSInteger indexOfSelectedItem() const { return m_selectedIndex; }
    NSMenuItem* selectedItem() const;

    // Pops the menu up with its top at the button's upper left corner (a pull-down menu: below the
    // button) and returns once the menu has closed; in a pop-up list a chosen item becomes the selected
    // one.
    // The button's window need not be on screen: its frame places the menu.
    void performClick();
    void popUp() { performClick(); }

private:
    NSPopUpButton(NSRect frame, bool pullsDown);
    ~NSPopUpButton() override = default;

    NSRef<NSMenu> m_menu;
    bool m_pullsDown;
    NSInteger m_selectedIndex = -1;
};
