// NSMenuItem.h - one entry of a menu: title, action, state, alternates, represented object, submenu.
#pragma once

#include <AppKit/NSColor.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <functional>

class NSMenu;

enum NSCellStateValue : NSInteger { NSMixedState = -1, NSOffState = 0, NSOnState = 1 };

// The attributes a title can carry: a colour and a point size (0 keeps the menu's font size).
struct NSMenuItemTitleAttributes {
    bool hasColor = false;
    NSColor color;
    double pointSize = 0;
};

class NSMenuItem : public NSObject {
  public:
    // The action receives the item; it is sent after the menu has closed.
    using Action = std::function<void(NSMenuItem* sender)>;

    static NSRef<NSMenuItem> create(CFStringRef title, Action action, CFStringRef keyEquivalent);
    // A new separator each time.
    static NSRef<NSMenuItem> separatorItem();

    bool isSeparatorItem() const { return m_separator; }

    // A copy is kept; null stands for the empty string.
    void setTitle(CFStringRef title);
    CFStringRef title() const { return m_title.get(); }
    // Replaces the title and gives it a colour and size.
    void setAttributedTitle(CFStringRef title, NSMenuItemTitleAttributes attributes);
    bool hasTitleAttributes() const { return m_hasAttributes; }
    NSMenuItemTitleAttributes titleAttributes() const { return m_attributes; }

    void setAction(Action action) { m_action = std::move(action); }
    // The action as a member function of a target object (AppKit's target/action pair).
    template <typename Target> void setTarget(Target* target, void (Target::*method)(NSMenuItem*)) {
        m_target = target;
        m_action = [target, method](NSMenuItem* sender) { (target->*method)(sender); };
    }
    // The same with an action written for any sender (as controls send it).
    template <typename Target> void setTarget(Target* target, void (Target::*method)(NSObject*)) {
        m_target = target;
        m_action = [target, method](NSMenuItem* sender) { (target->*method)(sender); };
    }
    const void* target() const { return m_target; }
    bool hasAction() const { return static_cast<bool>(m_action); }
    // Calls the action, if any, with this item as sender.
    void performAction();

    void setKeyEquivalent(CFStringRef keyEquivalent);
    CFStringRef keyEquivalent() const { return m_keyEquivalent.get(); }
    void setKeyEquivalentModifierMask(NSEventModifierFlags mask) { m_modifierMask = mask; }
    NSEventModifierFlags keyEquivalentModifierMask() const { return m_modifierMask; }
    // An alternate replaces the item before it while exactly its modifier keys are held.
    void setAlternate(bool alternate) { m_alternate = alternate; }
    bool isAlternate() const { return m_alternate; }

    void setTag(NSInteger tag) { m_tag = tag; }
    NSInteger tag() const override { return m_tag; }
    void setState(NSInteger state) { m_state = state; }
    NSInteger state() const { return m_state; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    bool isHidden() const { return m_hidden; }

    // Retained; any Core Foundation object, or null.
    void setRepresentedObject(CFTypeRef object) { m_representedObject = object; }
    CFTypeRef representedObject() const { return m_representedObject.get(); }

    // Retains the submenu (leaving any menu it was the submenu of); null removes it.
    void setSubmenu(NSMenu* submenu);
    NSMenu* submenu() const { return m_submenu.get(); }
    bool hasSubmenu() const { return m_submenu.get() != nullptr; }
    // The menu holding the item, not retained.
    NSMenu* menu() const { return m_menu; }

  private:
    friend class NSMenu;
    NSMenuItem(CFStringRef title, Action action, CFStringRef keyEquivalent, bool separator);
    ~NSMenuItem() override;

    CFRetainPtr<CFStringRef> m_title;
    CFRetainPtr<CFStringRef> m_keyEquivalent;
    Action m_action;
    const void* m_target = nullptr;
    bool m_separator = false;
    bool m_hasAttributes = false;
    NSMenuItemTitleAttributes m_attributes;
    NSEventModifierFlags m_modifierMask = NSCommandKeyMask;
    bool m_alternate = false;
    NSInteger m_tag = 0;
    NSInteger m_state = NSOffState;
    bool m_enabled = true;
    bool m_hidden = false;
    CFRetainPtr<CFTypeRef> m_representedObject;
    NSRef<NSMenu> m_submenu;
    NSMenu* m_menu = nullptr;
};
