// KeyEvents.cpp - GDK key events as NSEvents: the physical key's virtual code, the flags, and AppKit's
// characters.
#include "appkit/KeyEvents.h"

#include "appkit/ModifierFlags.h"
#include "appkit/StringConversion.h"

#include "carbon/KeyCodeTable.h"

#include <gtk/gtk.h>

#include <array>

namespace appkit {

namespace {

// Returned for an X key code that no virtual key code maps to.
constexpr unsigned short kNoVirtualKeyCode = 0xFFFF;

// Where AppKit gives a key that types nothing a character of its own.
unsigned specialCharacter(guint keyval) {
    // Returns 0 for a key with no character of its own here; textOf then asks GDK for the key's
    // Unicode character.
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return NSUpArrowFunctionKey;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return NSDownArrowFunctionKey;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return NSLeftArrowFunctionKey;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return NSRightArrowFunctionKey;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
        return NSHelpFunctionKey; // the Mac's Help key sits where the PC has Insert
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return NSDeleteFunctionKey;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        return NSHomeFunctionKey;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        return NSEndFunctionKey;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        return NSPageUpFunctionKey;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        return NSPageDownFunctionKey;
    case GDK_KEY_Print:
        return NSPrintScreenFunctionKey;
    case GDK_KEY_Scroll_Lock:
        return NSScrollLockFunctionKey;
    case GDK_KEY_Pause:
        return NSPauseFunctionKey;
    case GDK_KEY_Num_Lock:
        return NSClearLineFunctionKey; // keypad Clear
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return '\r';
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return '\t';
    case GDK_KEY_Escape:
        return 0x1B;
    case GDK_KEY_BackSpace:
        return 0x7F;
    default:
        break;
    }
    // F1 through F35 are consecutive in both GDK and AppKit, so F5 gives NSF1FunctionKey + 4.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35)
        return NSF1FunctionKey + (keyval - GDK_KEY_F1);
    return 0;
}

// AppKit's function-key characters lie at and above NSUpArrowFunctionKey. The control characters
// for Return, Tab, Escape and BackSpace lie below it, so those keys do not count as function keys.
bool isFunctionKey(guint keyval) {
    return specialCharacter(keyval) >= NSUpArrowFunctionKey;
}

bool isKeypadKey(guint keyval) {
    // Besides GDK's keypad range, the four arrow keys count as keypad keys too.
    return (keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9) || keyval == GDK_KEY_Up ||
           keyval == GDK_KEY_Down || keyval == GDK_KEY_Left || keyval == GDK_KEY_Right;
}

std::string textOf(guint keyval) {
    unsigned character = specialCharacter(keyval);
    if (!character)
        character = gdk_keyval_to_unicode(keyval);
    if (!character)
        return {};
    char buffer[8] = {};
    // A UTF-8 character takes at most six bytes, so the eight-byte buffer holds it.
    int length = g_unichar_to_utf8(gunichar(character), buffer);
    return std::string(buffer, size_t(length));
}

} // namespace

unsigned short virtualKeyCodeForXKeyCode(unsigned xKeyCode) {
    // The table is built once by inverting the virtual key code table: each virtual key code below
    // 0x80 that has a physical key is entered at that key's X key code. Where two virtual key
    // codes share an X key code, the lower one is kept, because a filled slot is not overwritten.
    static const std::array<unsigned short, 256> table = [] {
        std::array<unsigned short, 256> made;
        made.fill(kNoVirtualKeyCode);
        for (uint32_t code = 0; code < 0x80; ++code) {
            auto position = carbon::keyPositionForVirtualKeyCode(code);
            if (!position)
                continue;
            unsigned x = carbon::xKeyCodeForEvdevCode(position->evdevCode);
            if (x < made.size() && made[x] == kNoVirtualKeyCode)
                made[x] = static_cast<unsigned short>(code);
        }
        return made;
    }();
    return xKeyCode < table.size() ? table[xKeyCode] : kNoVirtualKeyCode;
}

NSRef<NSEvent> eventFromGdkKey(const GdkEventKey* key) {
    bool press = key->type == GDK_KEY_PRESS;
    NSEventModifierFlags flags = modifierFlagsFromState(key->state);
    NSEventModifierFlags keyFlag = modifierFlagOfKey(key->keyval);
    // Caps Lock always gives the caps-lock flag, whatever modifierFlagOfKey returns for it.
    if (key->keyval == GDK_KEY_Caps_Lock)
        keyFlag = NSAlphaShiftKeyMask;
    unsigned short keyCode = virtualKeyCodeForXKeyCode(key->hardware_keycode);
    // A modifier key yields only a flags-changed event. Caps Lock latches, so its flag is flipped
    // from the state before; other modifiers are added on press and removed on release. Example:
    // pressing Shift with nothing held gives flags of just Shift.
    if (keyFlag) {
        // GDK's state is the one before the event; a flags-changed event carries the one after it.
        if (keyFlag == NSAlphaShiftKeyMask)
            flags ^= keyFlag;
        else if (press)
            flags |= keyFlag;
        else
            flags &= ~keyFlag;
        // Flags-changed events carry no characters, only the flags and the key code.
        return NSEvent::keyEventWithType(NSFlagsChanged, flags, nullptr, nullptr, false, keyCode);
    }
    if (isFunctionKey(key->keyval))
        flags |= NSFunctionKeyMask;
    if (isKeypadKey(key->keyval))
        flags |= NSNumericPadKeyMask;

    std::string characters = textOf(key->keyval);
    // With Control held, a single character in '@'…'_' or 'a'…'z' becomes its control character by
    // keeping the low five bits. Control-C gives 'c' (0x63) & 0x1F = 0x03, and Control-[ gives
    // 0x1B.
    if ((key->state & GDK_CONTROL_MASK) && characters.size() == 1) {
        char c = characters[0];
        if ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z'))
            characters = std::string(1, char(c & 0x1F));
    }
    // The same key with Shift (and Caps Lock) alone, in the event's keyboard group.
    guint plainKeyval = key->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    // Only Shift and Caps Lock are passed, so Control or Alt do not change the character. If
    // translation fails, the event's own keyval is used.
    if (keymap) {
        guint translated = 0;
        if (gdk_keymap_translate_keyboard_state(
                keymap, key->hardware_keycode, GdkModifierType(key->state & (GDK_SHIFT_MASK | GDK_LOCK_MASK)),
                key->group, &translated, nullptr, nullptr, nullptr))
            plainKeyval = translated;
    }
    std::string ignoringModifiers = textOf(plainKeyval);
    return NSEvent::keyEventWithType(press ? NSKeyDown : NSKeyUp, flags, cfString(characters).get(),
                                     cfString(ignoringModifiers).get(), false, keyCode);
}

} // namespace appkit

NSRef<NSEvent> NSEvent::keyEventWithType(NSEventType type, NSEventModifierFlags flags, CFStringRef characters,
                                         CFStringRef charactersIgnoringModifiers, bool isARepeat,
                                         unsigned short keyCode) {
    // Fields are set directly, so a key code of 0xFFFF from an unmapped key is stored as is.
    NSRef<NSEvent> event = adoptNS(new NSEvent);
    event->m_type = type;
    event->m_flags = flags;
    event->m_characters = appkit::copyOrEmpty(characters);
    event->m_charactersIgnoringModifiers = appkit::copyOrEmpty(charactersIgnoringModifiers);
    event->m_repeat = isARepeat;
    event->m_keyCode = keyCode;
    return event;
}
