// KeyCodeTable.h - virtual key codes to Linux input key codes and key names (internal).
#pragma once

#include <cstdint>
#include <optional>

namespace carbon {

struct KeyPosition {
    uint16_t virtualKeyCode; // kVK_...
    uint16_t evdevCode;      // KEY_... of linux/input-event-codes.h
    const char* name;        // for diagnostics
};

// The position that a virtual key code names, or nothing for a code with no key on a PC keyboard.
std::optional<KeyPosition> keyPositionForVirtualKeyCode(uint32_t virtualKeyCode);

// The virtual key code of the key at an input key position, or nothing for a key the table lacks.
std::optional<uint32_t> virtualKeyCodeForEvdevCode(uint16_t evdevCode);

// The X server's key code for an input key code under the evdev keycode map every X.Org server uses.
constexpr unsigned xKeyCodeForEvdevCode(uint16_t evdevCode) {
    return evdevCode + 8u;
}

} // namespace carbon
