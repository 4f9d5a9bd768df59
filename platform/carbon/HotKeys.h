// HotKeys.h - what the hot-key layer lets its own tests observe (internal).
#pragma once

#include <cstdint>

namespace carbon {

// How many auto-repeated presses of held hot keys were swallowed since the process started.
uint64_t hotKeyRepeatsIgnored();

} // namespace carbon
