// HotKeys.h - what the hot-key layer lets its own tests observe (internal).
#pragma once

#include <cstdint>

namespace carbon {

// How many auto-repeated presses of held hot keys were swallowed since the process started.
uint64_t hotKeyRepeatsIgnored();

// The press of a grabbed key holds the whole keyboard for this process until the key comes up (the
// passive grab's active phase), so a menu the press opens could not take the keyboard. This lets go
// of it: the keys of every hot key still down count as released (their release goes to whoever
// holds the keyboard next, so no released event follows). Nothing happens when no hot key is down.
void releaseKeyboardOfHeldHotKeys();

} // namespace carbon
