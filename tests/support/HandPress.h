// HandPress.h - key presses sent through XTest the way a person's hand makes them.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>

namespace testsupport {

// How long a key stays down. People hold a key 80-150 ms; a tap from a fast hand or a key-repeat
// tool is nearer 10-30 ms. Tests press both ways, never with down and up in the same instant.
enum class Hold { tapped, held };

std::chrono::milliseconds durationOf(Hold hold);

// Presses `key` (an X keysym name: "F5", "a", "Return") with the modifiers (keysym names:
// "Control_L", "Alt_L", "Super_L", "Shift_L") on the display named by DISPLAY: each modifier goes
// down with a short gap, then the key is held for the given time, released, and the modifiers come
// up in reverse order. Returns an empty string on success, else what went wrong.
std::string pressLikeAHand(std::initializer_list<const char*> modifiers, const char* key,
                           Hold hold = Hold::held);

// Clicks the left button once at (x, y) of the screen as a hand does: the pointer moved there and
// resting a moment, the button held about 60 ms, with the modifiers (keysym names) held down around the
// click when there are any. Returns an empty string on success, else what went wrong.
std::string clickLikeAHand(int x, int y, std::initializer_list<const char*> modifiers = {});

} // namespace testsupport
