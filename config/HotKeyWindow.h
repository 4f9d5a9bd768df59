// HotKeyWindow.h - the capture sheet: takes the next key press, shows it in words and glyphs, and warns when
// the combination is taken.
#pragma once

#include <AppKit/NSEvent.h>
#include <AppKit/NSNib.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

class NSBundle;

// Localisation keys of the three conflict messages.
#define kSystemConflictKey CFSTR("System_Conflict")
#define kServicesConflictKey CFSTR("Services_Conflict")
#define kKeyvaneConflictKey CFSTR("Keyvane_Conflict")
// The pop-up menu's own hot key, and a combination another program holds.
#define kMenuConflictKey CFSTR("Menu_Conflict")
#define kReservedConflictKey CFSTR("Reserved_Conflict")

// Every key is captured as the key of the combination, Escape, Return and Tab included, and no modifier
// is required. The capture state is kept as key-event flags (NSCommandKeyMask ...); the shortcut store's
// event-modifier bits (cmdKey ...) go in and out through the Carbon-named methods.
class HotKeyWindow : public NSWindow {
  public:
    // An empty window; the capture state is reset and no list, command or system keys are known.
    static NSRef<HotKeyWindow> create(NSRect contentRect, NSWindowStyleMask styleMask,
                                      NSBackingStoreType backing, bool defer);

    // The list and the command whose own record never counts as a conflict (each may be null; with no
    // name at all, as for the pop-up menu's sheet, every command of the list does), and a fresh
    // snapshot of the desktop's hot keys and the Services keys (null when a fetch fails).
    void setShortcutList(CFArrayRef shortcutList, CFStringRef pluginName, CFStringRef submenuPath,
                         CFStringRef menuName);
    // The pop-up menu's stored combination ("SHOW_MENU_SHORTCUT"), a combination of ours like those of
    // the list; null while the sheet is open for the pop-up menu itself.
    void setContextualMenuHotKey(CFDictionaryRef combination);
    // Shows this combination as if it had been typed. A null key name counts as the empty string.
    void setHotKey(SInt32 keyCode, SInt32 carbonModifiers, CFStringRef keyChar);
    // Key code 0, no modifiers, the empty key name; then the display.
    void resetHotKey();

    SInt32 getKeyCode() const { return keyCode; }
    // Borrowed; never null.
    CFStringRef getKeyChar() const { return keyString.get(); }
    SInt32 getCarbonModifiers() const;
    void setModifiersFromCarbonModifiers(SInt32 carbonModifiers);
    // The key-event flags of the capture, every bit as the event delivered it.
    UInt32 modifierFlags() const { return modifiers; }

    // The special name ("return", "F5" ...) or arrow glyph of the key, or null for any other key.
    static CFRetainPtr<CFStringRef> getSpecialKeyString(SInt32 keyCode);

    // Both capture the event: key code, all modifier flags, and the key's name (its special name, else
    // the characters it types without modifiers, else the empty string). Neither passes the key on.
    void keyDown(NSEvent* event) override;
    bool performKeyEquivalent(NSEvent* event) override;

    // Shows the long and short forms of the capture with this key name, and why the combination may not
    // work: a desktop key binding, a Services key, another command of the list (named in the message),
    // the pop-up menu's hot key, or else a combination another program holds. Nothing for an empty
    // capture. Unconnected fields are skipped.
    void displayShortcut(CFStringRef keyName);

    CFArrayRef systemHotKeys() const { return mSystemHotKeyArray.get(); }
    CFArrayRef servicesHotKeys() const { return mServicesHotKeyArray.get(); }

    // Outlets, connected from the interface file; not owned.
    NSTextField* mShortcutDisplay = nullptr;
    NSTextField* mGlyphDisplay = nullptr;
    NSTextField* mConflictDisplay = nullptr;

  protected:
    HotKeyWindow(NSRect contentRect, NSWindowStyleMask styleMask);
    ~HotKeyWindow() override = default;

  private:
    void captureKeyEvent(NSEvent* event);
    // The localised reason the capture may not work as a hot key, or null.
    CFRetainPtr<CFStringRef> conflictText(CFStringRef keyName) const;

    UInt32 modifiers = 0;
    SInt32 keyCode = 0;
    CFRetainPtr<CFStringRef> keyString;
    CFRetainPtr<CFArrayRef> mShortcutList;
    CFRetainPtr<CFStringRef> mPluginName;
    CFRetainPtr<CFStringRef> mSubmenuPath;
    CFRetainPtr<CFStringRef> mItemName;
    CFRetainPtr<CFArrayRef> mSystemHotKeyArray;
    CFRetainPtr<CFArrayRef> mServicesHotKeyArray;
    CFRetainPtr<CFDictionaryRef> mMenuHotKey;
};

// The capture sheet of HotKeyWindow.ui with its fields connected. The NSNib keeps the window and its
// views alive: hold it as long as the window is used.
struct HotKeyWindowNib {
    NSRef<NSNib> nib;
    HotKeyWindow* window = nullptr;
};

// Loads HotKeyWindow.ui from the bundle's resources. Its buttons send "closeHotKeyDialog:" to the handler,
// with the button (and so its tag) as sender. Nothing (null nib and window) without a bundle, a display or
// the file.
HotKeyWindowNib LoadHotKeyWindow(NSBundle* bundle, NSAction closeHotKeyDialog);
