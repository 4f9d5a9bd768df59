// HandPress.cpp - key presses sent through XTest with the timing of a person's hand.
#include "HandPress.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

// The gap after each modifier goes down and before each comes up again.
constexpr std::chrono::milliseconds kBetweenKeys{30};

// Lets unique_ptr close the display connection on every return path, early errors included.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

std::chrono::milliseconds durationOf(Hold hold) {
    // A held key stays down 100 ms and a tapped key 15 ms. For example, Control_L + F5 held:
    // Control down, 30 ms, F5 down, 100 ms, F5 up, 30 ms, Control up.
    return hold == Hold::held ? std::chrono::milliseconds{100} : std::chrono::milliseconds{15};
}

std::string pressLikeAHand(std::initializer_list<const char*> modifiers, const char* key, Hold hold) {
    std::unique_ptr<Display, DisplayCloser> display{XOpenDisplay(nullptr)};
    if (!display)
        return "cannot open the display";
    auto codeOf = [&](const char* name) -> KeyCode {
        KeySym sym = XStringToKeysym(name);
        // A result of 0 covers both an unknown keysym name and a keysym absent from the keyboard
        // map.
        return sym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), sym);
    };
    std::vector<KeyCode> modifierCodes;
    for (const char* name : modifiers) {
        KeyCode code = codeOf(name);
        // All names are resolved before any event is sent, so a bad name never leaves a modifier
        // down.
        if (code == 0)
            return std::string("no key code for modifier ") + name;
        modifierCodes.push_back(code);
    }
    KeyCode keyCode = codeOf(key);
    if (keyCode == 0)
        return std::string("no key code for ") + key;

    auto send = [&](KeyCode code, bool down) {
        // Each event is flushed at once so the sleeps around it separate the events at the server.
        // CurrentTime means no server-side delay.
        XTestFakeKeyEvent(display.get(), code, down ? True : False, CurrentTime);
        XFlush(display.get());
    };
    for (KeyCode code : modifierCodes) {
        send(code, true);
        std::this_thread::sleep_for(kBetweenKeys);
    }
    send(keyCode, true);
    std::this_thread::sleep_for(durationOf(hold));
    send(keyCode, false);
    // Modifiers come up in reverse: with Control_L then Shift_L, Shift rises first, each after a
    // 30 ms gap.
    for (auto it = modifierCodes.rbegin(); it != modifierCodes.rend(); ++it) {
        std::this_thread::sleep_for(kBetweenKeys);
        send(*it, false);
    }
    // Waits until the server has processed every event before the connection closes.
    XSync(display.get(), False);
    return {};
}

std::string clickLikeAHand(int x, int y, std::initializer_list<const char*> modifiers) {
    std::unique_ptr<Display, DisplayCloser> display{XOpenDisplay(nullptr)};
    if (!display)
        return "cannot open the display";
    std::vector<KeyCode> modifierCodes;
    for (const char* name : modifiers) {
        KeySym sym = XStringToKeysym(name);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), sym);
        if (code == 0)
            return std::string("no key code for modifier ") + name;
        modifierCodes.push_back(code);
    }
    // Screen -1 is the pointer's current screen. The pointer moves before any modifier goes down,
    // and rests 120 ms after the last modifier before button 1 is pressed.
    XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
    XSync(display.get(), False);
    for (KeyCode code : modifierCodes) {
        XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
        XSync(display.get(), False);
        std::this_thread::sleep_for(kBetweenKeys);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{120});
    XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
    XSync(display.get(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds{60});
    XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
    XSync(display.get(), False);
    for (auto it = modifierCodes.rbegin(); it != modifierCodes.rend(); ++it) {
        std::this_thread::sleep_for(kBetweenKeys);
        XTestFakeKeyEvent(display.get(), *it, False, CurrentTime);
        XSync(display.get(), False);
    }
    return {};
}

} // namespace testsupport
