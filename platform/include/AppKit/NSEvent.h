// NSEvent.h - key events as windows receive them, the keyboard modifier masks, and the pointer and modifier
// state of the moment.
#pragma once

#include <AppKit/NSGeometry.h>
#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

typedef NSUInteger NSEventModifierFlags;

enum : NSEventModifierFlags {
    NSAlphaShiftKeyMask = 1UL << 16,
    NSShiftKeyMask = 1UL << 17,
    NSControlKeyMask = 1UL << 18,
    NSAlternateKeyMask = 1UL << 19,
    NSCommandKeyMask = 1UL << 20,
    NSNumericPadKeyMask = 1UL << 21,
    NSHelpKeyMask = 1UL << 22,
    NSFunctionKeyMask = 1UL << 23,
    NSDeviceIndependentModifierFlagsMask = 0xffff0000UL,

    NSEventModifierFlagCapsLock = NSAlphaShiftKeyMask,
    NSEventModifierFlagShift = NSShiftKeyMask,
    NSEventModifierFlagControl = NSControlKeyMask,
    NSEventModifierFlagOption = NSAlternateKeyMask,
    NSEventModifierFlagCommand = NSCommandKeyMask,
};

typedef NSUInteger NSEventType;
enum : NSEventType { NSKeyDown = 10, NSKeyUp = 11, NSFlagsChanged = 12 };

// One keyboard event. keyCode is the virtual key code of the physical key (kVK_... of <Carbon/Events.h>,
// the same table the hot keys use), whatever the keyboard layout; 0xFFFF for a key with no such code.
class NSEvent : public NSObject {
  public:
    // Copies of the strings are kept; null stands for the empty string.
    static NSRef<NSEvent> keyEventWithType(NSEventType type, NSEventModifierFlags flags,
                                           CFStringRef characters, CFStringRef charactersIgnoringModifiers,
                                           bool isARepeat, unsigned short keyCode);

    NSEventType type() const { return m_type; }
    unsigned short keyCode() const { return m_keyCode; }
    // The modifier keys held with this event (for a flags-changed event: after the change).
    NSEventModifierFlags modifierFlags() const { return m_flags; }
    // The text the key types with all its modifiers, and with Shift alone (Control, Option and Command
    // ignored: Command-A gives "a", Command-Shift-A "A"). Keys that type nothing give the characters
    // AppKit uses: the function keys below, Return "\r", Tab "\t", Escape 0x1B, Backspace 0x7F.
    CFStringRef characters() const { return m_characters.get(); }
    CFStringRef charactersIgnoringModifiers() const { return m_charactersIgnoringModifiers.get(); }
    bool isARepeat() const { return m_repeat; }

    // The pointer's position in screen coordinates (origin at the lower left of the main screen);
    // (0, 0) when there is no display.
    static NSPoint mouseLocation();
    // The modifier keys held now: Shift, Control, Alt as Option, Super as Command, Caps Lock. (AppKit's
    // class method +modifierFlags; C++ cannot share the name with the event's own flags.)
    static NSEventModifierFlags currentModifierFlags();

  private:
    NSEvent() = default;
    ~NSEvent() override = default;

    NSEventType m_type = NSKeyDown;
    NSEventModifierFlags m_flags = 0;
    CFRetainPtr<CFStringRef> m_characters;
    CFRetainPtr<CFStringRef> m_charactersIgnoringModifiers;
    bool m_repeat = false;
    unsigned short m_keyCode = 0;
};

// The characters AppKit gives the function keys in an event's characters.
enum : unsigned short {
    NSUpArrowFunctionKey = 0xF700,
    NSDownArrowFunctionKey = 0xF701,
    NSLeftArrowFunctionKey = 0xF702,
    NSRightArrowFunctionKey = 0xF703,
    NSF1FunctionKey = 0xF704, // F2 to F35 follow in order
    NSInsertFunctionKey = 0xF727,
    NSDeleteFunctionKey = 0xF728,
    NSHomeFunctionKey = 0xF729,
    NSEndFunctionKey = 0xF72B,
    NSPageUpFunctionKey = 0xF72C,
    NSPageDownFunctionKey = 0xF72D,
    NSPrintScreenFunctionKey = 0xF72E,
    NSScrollLockFunctionKey = 0xF72F,
    NSPauseFunctionKey = 0xF730,
    NSClearLineFunctionKey = 0xF739,
    NSHelpFunctionKey = 0xF746,
};
