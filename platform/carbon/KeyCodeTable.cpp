// KeyCodeTable.cpp - the one table from virtual key codes to PC key positions.
#include "carbon/KeyCodeTable.h"

#include <Carbon/Events.h>

#include <algorithm>
#include <iterator>

namespace carbon {

namespace {

// Ordered by virtual key code. The Mac-only keys take the PC key in the same place: Help is Insert,
// keypad Clear is Num Lock, Command is the Super key.
constexpr KeyPosition kKeyPositions[] = {
    {kVK_ANSI_A, 30, "A"},
    {kVK_ANSI_S, 31, "S"},
    {kVK_ANSI_D, 32, "D"},
    {kVK_ANSI_F, 33, "F"},
    {kVK_ANSI_H, 35, "H"},
    {kVK_ANSI_G, 34, "G"},
    {kVK_ANSI_Z, 44, "Z"},
    {kVK_ANSI_X, 45, "X"},
    {kVK_ANSI_C, 46, "C"},
    {kVK_ANSI_V, 47, "V"},
    {kVK_ISO_Section, 86, "ISO section"},
    {kVK_ANSI_B, 48, "B"},
    {kVK_ANSI_Q, 16, "Q"},
    {kVK_ANSI_W, 17, "W"},
    {kVK_ANSI_E, 18, "E"},
    {kVK_ANSI_R, 19, "R"},
    {kVK_ANSI_Y, 21, "Y"},
    {kVK_ANSI_T, 20, "T"},
    {kVK_ANSI_1, 2, "1"},
    {kVK_ANSI_2, 3, "2"},
    {kVK_ANSI_3, 4, "3"},
    {kVK_ANSI_4, 5, "4"},
    {kVK_ANSI_6, 7, "6"},
    {kVK_ANSI_5, 6, "5"},
    {kVK_ANSI_Equal, 13, "="},
    {kVK_ANSI_9, 10, "9"},
    {kVK_ANSI_7, 8, "7"},
    {kVK_ANSI_Minus, 12, "-"},
    {kVK_ANSI_8, 9, "8"},
    {kVK_ANSI_0, 11, "0"},
    {kVK_ANSI_RightBracket, 27, "]"},
    {kVK_ANSI_O, 24, "O"},
    {kVK_ANSI_U, 22, "U"},
    {kVK_ANSI_LeftBracket, 26, "["},
    {kVK_ANSI_I, 23, "I"},
    {kVK_ANSI_P, 25, "P"},
    {kVK_Return, 28, "Return"},
    {kVK_ANSI_L, 38, "L"},
    {kVK_ANSI_J, 36, "J"},
    {kVK_ANSI_Quote, 40, "'"},
    {kVK_ANSI_K, 37, "K"},
    {kVK_ANSI_Semicolon, 39, ";"},
    {kVK_ANSI_Backslash, 43, "\\"},
    {kVK_ANSI_Comma, 51, ","},
    {kVK_ANSI_Slash, 53, "/"},
    {kVK_ANSI_N, 49, "N"},
    {kVK_ANSI_M, 50, "M"},
    {kVK_ANSI_Period, 52, "."},
    {kVK_Tab, 15, "Tab"},
    {kVK_Space, 57, "Space"},
    {kVK_ANSI_Grave, 41, "`"},
    {kVK_Delete, 14, "Delete"},
    {kVK_Escape, 1, "Escape"},
    {kVK_RightCommand, 126, "Right Command"},
    {kVK_Command, 125, "Command"},
    {kVK_Shift, 42, "Shift"},
    {kVK_CapsLock, 58, "Caps Lock"},
    {kVK_Option, 56, "Option"},
    {kVK_Control, 29, "Control"},
    {kVK_RightShift, 54, "Right Shift"},
    {kVK_RightOption, 100, "Right Option"},
    {kVK_RightControl, 97, "Right Control"},
    {kVK_F17, 187, "F17"},
    {kVK_ANSI_KeypadDecimal, 83, "Keypad ."},
    {kVK_ANSI_KeypadMultiply, 55, "Keypad *"},
    {kVK_ANSI_KeypadPlus, 78, "Keypad +"},
    {kVK_ANSI_KeypadClear, 69, "Keypad Clear"},
    {kVK_VolumeUp, 115, "Volume Up"},
    {kVK_VolumeDown, 114, "Volume Down"},
    {kVK_Mute, 113, "Mute"},
    {kVK_ANSI_KeypadDivide, 98, "Keypad /"},
    {kVK_ANSI_KeypadEnter, 96, "Keypad Enter"},
    {kVK_ANSI_KeypadMinus, 74, "Keypad -"},
    {kVK_F18, 188, "F18"},
    {kVK_F19, 189, "F19"},
    {kVK_ANSI_KeypadEquals, 117, "Keypad ="},
    {kVK_ANSI_Keypad0, 82, "Keypad 0"},
    {kVK_ANSI_Keypad1, 79, "Keypad 1"},
    {kVK_ANSI_Keypad2, 80, "Keypad 2"},
    {kVK_ANSI_Keypad3, 81, "Keypad 3"},
    {kVK_ANSI_Keypad4, 75, "Keypad 4"},
    {kVK_ANSI_Keypad5, 76, "Keypad 5"},
    {kVK_ANSI_Keypad6, 77, "Keypad 6"},
    {kVK_ANSI_Keypad7, 71, "Keypad 7"},
    {kVK_F20, 190, "F20"},
    {kVK_ANSI_Keypad8, 72, "Keypad 8"},
    {kVK_ANSI_Keypad9, 73, "Keypad 9"},
    {kVK_F5, 63, "F5"},
    {kVK_F6, 64, "F6"},
    {kVK_F7, 65, "F7"},
    {kVK_F3, 61, "F3"},
    {kVK_F8, 66, "F8"},
    {kVK_F9, 67, "F9"},
    {kVK_F11, 87, "F11"},
    {kVK_F13, 183, "F13"},
    {kVK_F16, 186, "F16"},
    {kVK_F14, 184, "F14"},
    {kVK_F10, 68, "F10"},
    {kVK_F12, 88, "F12"},
    {kVK_F15, 185, "F15"},
    {kVK_Help, 110, "Help"},
    {kVK_Home, 102, "Home"},
    {kVK_PageUp, 104, "Page Up"},
    {kVK_ForwardDelete, 111, "Forward Delete"},
    {kVK_F4, 62, "F4"},
    {kVK_End, 107, "End"},
    {kVK_F2, 60, "F2"},
    {kVK_PageDown, 109, "Page Down"},
    {kVK_F1, 59, "F1"},
    {kVK_LeftArrow, 105, "Left Arrow"},
    {kVK_RightArrow, 106, "Right Arrow"},
    {kVK_DownArrow, 108, "Down Arrow"},
    {kVK_UpArrow, 103, "Up Arrow"},
};

// The strict comparison fails on both a descending pair and a repeated code. Because it runs at
// compile time, a misplaced entry stops the build instead of breaking the binary search below.
constexpr bool isOrdered() {
    for (size_t i = 1; i < std::size(kKeyPositions); ++i) {
        if (kKeyPositions[i - 1].virtualKeyCode >= kKeyPositions[i].virtualKeyCode)
            return false;
    }
    return true;
}
// keyPositionForVirtualKeyCode's lower_bound is correct only while this order holds.
static_assert(isOrdered(), "the key table must be ordered by virtual key code, without duplicates");

} // namespace

// A binary search over the ordered table. lower_bound stops at the first entry whose code is not
// below the one asked for. A code that falls between two entries lands on the larger one, whose
// code differs, so the result is nothing. A code above the last entry lands on the end.
std::optional<KeyPosition> keyPositionForVirtualKeyCode(uint32_t virtualKeyCode) {
    auto found =
        std::lower_bound(std::begin(kKeyPositions), std::end(kKeyPositions), virtualKeyCode,
                         [](const KeyPosition& entry, uint32_t code) { return entry.virtualKeyCode < code; });
    // Both checks are needed: the end case covers codes past the table, and the equality check
    // covers the gaps between entries.
    if (found == std::end(kKeyPositions) || found->virtualKeyCode != virtualKeyCode)
        return std::nullopt;
    return *found;
}

// A linear search, because the table is ordered by virtual key code rather than by evdev code. The
// first entry holding the evdev code decides the answer.
std::optional<uint32_t> virtualKeyCodeForEvdevCode(uint16_t evdevCode) {
    auto found = std::find_if(std::begin(kKeyPositions), std::end(kKeyPositions),
                              [evdevCode](const KeyPosition& entry) { return entry.evdevCode == evdevCode; });
    // An evdev code no entry holds, such as a key the table has no Mac equivalent for, gives
    // nothing.
    if (found == std::end(kKeyPositions))
        return std::nullopt;
    return found->virtualKeyCode;
}

} // namespace carbon
