// HotKeyRef.h - what every hot key holds whichever display system serves it, and the hand-over of its
// presses to its event target (internal).
#pragma once

#include "carbon/KeyCodeTable.h"

#include <Carbon/CarbonEvents.h>

#include <cstdint>

// A registered hot key; each display system's registry keeps its own kind, derived from this.
struct OpaqueEventHotKeyRef {
    virtual ~OpaqueEventHotKeyRef() = default;

    EventHotKeyID hotKeyID{};
    EventTargetRef target = nullptr;
    uint32_t carbonModifiers = 0;
    carbon::KeyPosition position{};
    bool down = false;
};

namespace carbon {

// Sends kEventHotKeyPressed or kEventHotKeyReleased to the hot key's target. The handler may unregister
// this very hot key: the caller must not touch it afterwards.
void deliverHotKeyEvent(const OpaqueEventHotKeyRef& hotKey, UInt32 kind);

// The hot keys of the X11 display (HotKeys.cpp).
namespace x11 {
OSStatus registerHotKey(UInt32 virtualKeyCode, UInt32 modifiers, EventHotKeyID hotKeyID,
                        EventTargetRef target, EventHotKeyRef* outRef);
OSStatus unregisterHotKey(EventHotKeyRef hotKey);
} // namespace x11

// The hot keys of a sway session (SwayHotKeys.cpp).
namespace sway {
OSStatus registerHotKey(UInt32 virtualKeyCode, UInt32 modifiers, EventHotKeyID hotKeyID,
                        EventTargetRef target, EventHotKeyRef* outRef);
OSStatus unregisterHotKey(EventHotKeyRef hotKey);
} // namespace sway

// The hot keys of a KDE Plasma session (KWinHotKeys.cpp).
namespace kwin {
OSStatus registerHotKey(UInt32 virtualKeyCode, UInt32 modifiers, EventHotKeyID hotKeyID,
                        EventTargetRef target, EventHotKeyRef* outRef);
OSStatus unregisterHotKey(EventHotKeyRef hotKey);
} // namespace kwin

} // namespace carbon
