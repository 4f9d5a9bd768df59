// KeyEvents.h - GDK key events as NSEvents: virtual key codes by physical key, AppKit's characters and flags
// (internal).
#pragma once

#include <AppKit/NSEvent.h>

typedef struct _GdkEventKey GdkEventKey;

namespace appkit {

// The virtual key code of an X key code (evdev key code + 8), through the hot keys' own table;
// 0xFFFF for a key that has none.
unsigned short virtualKeyCodeForXKeyCode(unsigned xKeyCode);

// A key press or release; a modifier key gives a flags-changed event with the flags after it.
NSRef<NSEvent> eventFromGdkKey(const GdkEventKey* key);

} // namespace appkit
