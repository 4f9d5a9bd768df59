// KeyEventTests.cpp - real key presses (XTest) reach a window subclass as NSEvents with the physical key's
// virtual code.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <Carbon/Events.h>
#include <CoreFoundation/CFString.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::XvfbDisplay;

namespace {

// The defaulted == lets EXPECT_EQ compare whole vectors of these records.
struct Seen {
    std::string kind;
    unsigned short keyCode;
    NSEventModifierFlags flags;
    std::string characters;
    std::string ignoringModifiers;
    bool operator==(const Seen&) const = default;
};

// gtest finds PrintTo by argument lookup and uses it in failure messages. The flags print in hex
// and the stream is set back to decimal afterwards.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.kind << " code " << seen.keyCode << " flags 0x" << std::hex << seen.flags << std::dec
         << " \"" << seen.characters << "\" \"" << seen.ignoringModifiers << "\"";
}

// The window is its own delegate and logs key downs, modifier changes and key-equivalent queries.
// Key ups are not logged.
class CaptureWindow : public NSWindow, public NSWindowDelegate {
  public:
    // The constructor is private, so every instance goes through create, where adoptNS takes the
    // initial reference.
    static NSRef<CaptureWindow> create() { return adoptNS(new CaptureWindow); }
    std::vector<Seen> seen;
    bool becameKey = false;
    bool claimEquivalents = false;

    void keyDown(NSEvent* event) override { seen.push_back(describe("down", event)); }
    // The base handling is kept so the last test can check that an unhandled key up reports false.
    void keyUp(NSEvent* event) override { NSWindow::keyUp(event); }
    void flagsChanged(NSEvent* event) override { seen.push_back(describe("flags", event)); }
    // When this returns false, the same key must still arrive as a key down. That is why Control-K
    // appears twice in the expected list.
    bool performKeyEquivalent(NSEvent* event) override {
        seen.push_back(describe("equivalent", event));
        return claimEquivalents;
    }
    void windowDidBecomeKey(NSWindow*) override { becameKey = true; }

  private:
    // The window becomes its own delegate in the constructor so that windowDidBecomeKey reaches it
    // from the first showing on.
    CaptureWindow() : NSWindow(NSMakeRect(200, 200, 300, 200), NSTitledWindowMask) { setDelegate(this); }
    static Seen describe(const char* kind, NSEvent* event) {
        // Only the device-independent modifier keys: the function and keypad bits are checked apart.
        return Seen{kind, event->keyCode(),
                    event->modifierFlags() & (NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask |
                                              NSCommandKeyMask | NSFunctionKeyMask),
                    appkittest::utf8(event->characters()),
                    appkittest::utf8(event->charactersIgnoringModifiers())};
    }
};

// Each fake event is synced at once, so the server gets the presses in exactly the order they are
// written.
void fake(Display* display, KeySym keysym, bool press) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, CurrentTime);
    XSync(display, False);
}

TEST(KeyEvents, ARealKeyPressArrivesWithItsVirtualKeyCodeAndFlags) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    appkittest::XServerView server;
    ASSERT_TRUE(server.display());
    NSRef<CaptureWindow> window = CaptureWindow::create();
    window->makeKeyAndOrderFront();
    // The test waits for the window to become key so the faked keys go to it and not to a window
    // that is still opening.
    ASSERT_TRUE(appkittest::runUntil([&] { return window->isKeyWindow(); }));
    EXPECT_TRUE(window->becameKey);

    Display* display = server.display();
    fake(display, XK_a, true);
    fake(display, XK_a, false);
    fake(display, XK_Control_L, true);
    fake(display, XK_k, true);
    fake(display, XK_k, false);
    fake(display, XK_Control_L, false);
    fake(display, XK_Shift_L, true);
    fake(display, XK_F5, true);
    fake(display, XK_F5, false);
    fake(display, XK_Shift_L, false);
    fake(display, XK_Escape, true);
    fake(display, XK_Escape, false);

    // Traced: the plain "a" gets no equivalent query. Control-K is offered as an equivalent first
    // and then sent as a key down, since it is not claimed. Modifier presses and releases show up
    // only as "flags", carrying the flags after the change.
    const std::vector<Seen> expected = {
        {"down", kVK_ANSI_A, 0, "a", "a"},
        {"flags", kVK_Control, NSControlKeyMask, "", ""},
        {"equivalent", kVK_ANSI_K, NSControlKeyMask, "\x0b", "k"},
        {"down", kVK_ANSI_K, NSControlKeyMask, "\x0b", "k"},
        {"flags", kVK_Control, 0, "", ""},
        {"flags", kVK_Shift, NSShiftKeyMask, "", ""},
        {"down", kVK_F5, NSShiftKeyMask | NSFunctionKeyMask, "\xef\x9c\x88", "\xef\x9c\x88"}, // U+F708
        {"flags", kVK_Shift, 0, "", ""},
        {"down", kVK_Escape, 0, "\x1b", "\x1b"},
    };
    // The test waits for at least as many records as expected, then compares all of them, so any
    // extra record also fails.
    ASSERT_TRUE(appkittest::runUntil([&] { return window->seen.size() >= expected.size(); }));
    EXPECT_EQ(window->seen, expected);
}

// What a menu asks when it opens (its alternates follow the modifiers held): the keys held at that
// moment, with no event of theirs handled yet, as when the pop-up's own hot key is still down.
TEST(KeyEvents, TheModifiersHeldNowAreKnownWithoutTheirEvents) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    appkittest::XServerView server;
    ASSERT_TRUE(server.display());
    Display* display = server.display();
    constexpr NSEventModifierFlags kKeys = NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask;
    struct Case {
        std::vector<KeySym> held;
        NSEventModifierFlags flags;
    } cases[] = {
        {{}, 0},
        {{XK_Shift_L}, NSShiftKeyMask},
        {{XK_Control_L, XK_Alt_L}, NSControlKeyMask | NSAlternateKeyMask},
    };
    // Each case presses its keys, reads the flags, then releases them. This checks the flags both
    // while held and after release, with no event loop run in between.
    for (const Case& testCase : cases) {
        for (KeySym key : testCase.held)
            fake(display, key, true);
        EXPECT_EQ(NSEvent::currentModifierFlags() & kKeys, testCase.flags);
        for (KeySym key : testCase.held)
            fake(display, key, false);
        EXPECT_EQ(NSEvent::currentModifierFlags() & kKeys, 0u) << "after the keys went up";
    }
}

// The event is built by hand, so it is not typed through the X server. The window is never shown.
TEST(KeyEvents, AClaimedKeyEquivalentIsNotSentAsKeyDown) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSRef<CaptureWindow> window = CaptureWindow::create();
    window->claimEquivalents = true;
    NSRef<NSEvent> commandQ =
        NSEvent::keyEventWithType(NSKeyDown, NSCommandKeyMask, CFSTR("q"), CFSTR("q"), false, kVK_ANSI_Q);
    // Claiming the equivalent makes sendEvent report true and keeps the event from also arriving
    // as a key down, so exactly one record appears.
    EXPECT_TRUE(window->sendEvent(commandQ.get()));
    ASSERT_EQ(window->seen.size(), 1u);
    EXPECT_EQ(window->seen[0].kind, "equivalent");
    NSRef<NSEvent> release = NSEvent::keyEventWithType(NSKeyUp, 0, CFSTR("q"), CFSTR("q"), false, kVK_ANSI_Q);
    EXPECT_FALSE(window->sendEvent(release.get())) << "the default keyUp passes the key on";
}

} // namespace
