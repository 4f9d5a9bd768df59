// DesktopKeyNames.cpp - X keysym names to virtual key codes, through the key's US position.
#include "carbon/DesktopKeyBindings.h"
#include "carbon/KeyCodeTable.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace carbon {

namespace {

// One named key: its keysym name and the evdev code of its US-layout position.
struct NamedPosition {
    std::string_view keysym;
    uint16_t evdevCode;
};

// The keys whose names are not a single letter or digit. A name stands for the position its symbol has
// in the US layout, which is what the evdev code (and so the virtual key code) names.
constexpr NamedPosition kNamedPositions[] = {
    {"Return", KEY_ENTER},
    {"Tab", KEY_TAB},
    {"ISO_Left_Tab", KEY_TAB},
    {"space", KEY_SPACE},
    {"BackSpace", KEY_BACKSPACE},
    {"Delete", KEY_DELETE},
    {"Escape", KEY_ESC},
    {"Insert", KEY_INSERT},
    {"Home", KEY_HOME},
    {"End", KEY_END},
    {"Prior", KEY_PAGEUP},
    {"Page_Up", KEY_PAGEUP},
    {"Next", KEY_PAGEDOWN},
    {"Page_Down", KEY_PAGEDOWN},
    {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},
    {"Up", KEY_UP},
    {"Down", KEY_DOWN},
    {"minus", KEY_MINUS},
    {"equal", KEY_EQUAL},
    {"bracketleft", KEY_LEFTBRACE},
    {"bracketright", KEY_RIGHTBRACE},
    {"backslash", KEY_BACKSLASH},
    {"semicolon", KEY_SEMICOLON},
    {"apostrophe", KEY_APOSTROPHE},
    {"grave", KEY_GRAVE},
    {"comma", KEY_COMMA},
    {"period", KEY_DOT},
    {"slash", KEY_SLASH},
    {"less", KEY_102ND},
    {"KP_0", KEY_KP0},
    {"KP_1", KEY_KP1},
    {"KP_2", KEY_KP2},
    {"KP_3", KEY_KP3},
    {"KP_4", KEY_KP4},
    {"KP_5", KEY_KP5},
    {"KP_6", KEY_KP6},
    {"KP_7", KEY_KP7},
    {"KP_8", KEY_KP8},
    {"KP_9", KEY_KP9},
    {"KP_Enter", KEY_KPENTER},
    {"KP_Add", KEY_KPPLUS},
    {"KP_Subtract", KEY_KPMINUS},
    {"KP_Multiply", KEY_KPASTERISK},
    {"KP_Divide", KEY_KPSLASH},
    {"KP_Decimal", KEY_KPDOT},
    {"KP_Equal", KEY_KPEQUAL},
    {"Num_Lock", KEY_NUMLOCK},
    {"XF86AudioMute", KEY_MUTE},
    {"XF86AudioRaiseVolume", KEY_VOLUMEUP},
    {"XF86AudioLowerVolume", KEY_VOLUMEDOWN},
};

// Indexed by the letter minus 'a', so "q" at index 16 is KEY_Q.
constexpr uint16_t kLetterPositions[26] = {
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
};

// Indexed by the digit's value, so "7" is KEY_7.
constexpr uint16_t kDigitPositions[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                          KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};

// Indexed by the function-key number minus one, so F4 is index 3.
constexpr uint16_t kFunctionKeyPositions[20] = {
    KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,  KEY_F7,  KEY_F8,  KEY_F9,  KEY_F10,
    KEY_F11, KEY_F12, KEY_F13, KEY_F14, KEY_F15, KEY_F16, KEY_F17, KEY_F18, KEY_F19, KEY_F20,
};

// Names are tried in order. A single character is taken as a letter (either case) or a digit. Then
// "F" followed by one or two digits is tried, then an exact, case-sensitive match in
// kNamedPositions. A lone "F" is the letter f, since the length check comes first.
std::optional<uint16_t> evdevCodeForKeysymName(std::string_view name) {
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name.front());
        if (std::isalpha(c))
            return kLetterPositions[std::tolower(c) - 'a'];
        if (std::isdigit(c))
            return kDigitPositions[c - '0'];
        // Other single characters, such as "-" or "[", give nothing; punctuation has to be named,
        // as "minus" or "bracketleft".
        return std::nullopt;
    }
    // Only F1..F20 match, so "F0", "F21" and "Fx" give nothing. A two- or three-character name
    // beginning with F never reaches the named table.
    if (name.size() >= 2 && name.size() <= 3 && name.front() == 'F') {
        unsigned number = 0;
        for (char c : name.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            number = number * 10 + static_cast<unsigned>(c - '0');
        }
        if (number >= 1 && number <= std::size(kFunctionKeyPositions))
            return kFunctionKeyPositions[number - 1];
        return std::nullopt;
    }
    auto found = std::find_if(std::begin(kNamedPositions), std::end(kNamedPositions),
                              [name](const NamedPosition& entry) { return entry.keysym == name; });
    if (found == std::end(kNamedPositions))
        return std::nullopt;
    return found->evdevCode;
}

} // namespace

// Gives nothing when the name has no position here; otherwise it gives whatever
// virtualKeyCodeForEvdevCode returns for that position.
std::optional<uint32_t> virtualKeyCodeForKeysymName(std::string_view name) {
    auto evdevCode = evdevCodeForKeysymName(name);
    if (!evdevCode)
        return std::nullopt;
    return virtualKeyCodeForEvdevCode(*evdevCode);
}

// Works as the inverse of evdevCodeForKeysymName, searching the tables in the same order. Where
// several names share a position, the first entry in kNamedPositions wins: KEY_TAB gives "Tab",
// not "ISO_Left_Tab", and KEY_PAGEUP gives "Prior".
std::optional<std::string> keysymNameForVirtualKeyCode(uint32_t virtualKeyCode) {
    auto position = keyPositionForVirtualKeyCode(virtualKeyCode);
    if (!position)
        return std::nullopt;
    uint16_t code = position->evdevCode;
    for (size_t i = 0; i < std::size(kLetterPositions); ++i)
        if (kLetterPositions[i] == code)
            return std::string(1, static_cast<char>('a' + i));
    for (size_t i = 0; i < std::size(kDigitPositions); ++i)
        if (kDigitPositions[i] == code)
            return std::string(1, static_cast<char>('0' + i));
    for (size_t i = 0; i < std::size(kFunctionKeyPositions); ++i)
        if (kFunctionKeyPositions[i] == code)
            return "F" + std::to_string(i + 1);
    auto found = std::find_if(std::begin(kNamedPositions), std::end(kNamedPositions),
                              [code](const NamedPosition& entry) { return entry.evdevCode == code; });
    if (found == std::end(kNamedPositions))
        return std::nullopt;
    return std::string(found->keysym);
}

} // namespace carbon
