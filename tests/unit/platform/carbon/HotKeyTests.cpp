// HotKeyTests.cpp - hot keys under Xvfb: presses, lock keys, auto-repeat, taken and released grabs.
// Google Test first: Xlib's macros (None, Bool) would otherwise break its headers.
#include <gtest/gtest.h>

#include "HotKeyTestSupport.h"
#include "carbon/HotKeys.h"

#include <Carbon/CarbonEvents.h>
#include <CoreFoundation/CFRunLoop.h>
#include <XvfbDisplay.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace hotkeytest;
using testsupport::XvfbDisplay;

class HotKeyTest : public testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
        m_client = std::make_unique<OtherClient>();
        ASSERT_NE(m_client->display(), nullptr);
    }

    OSStatus registerHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID id, ScopedHotKey& hotKey) {
        return RegisterEventHotKey(keyCode, modifiers, id, GetApplicationEventTarget(), 0, &hotKey.ref);
    }

    // Made once the display runs (the first test starts it).
    std::unique_ptr<OtherClient> m_client;
    OtherClient& m_keyboard() { return *m_client; }
    HotKeyRecorder m_recorder;
};

struct Combination {
    const char* name;
    UInt32 keyCode;
    UInt32 modifiers;
    std::vector<unsigned> heldKeys;
    unsigned xKey;
};

TEST_F(HotKeyTest, PressReachesTheHandlerWithItsID) {
    // Not Control+Option+F1..F12: the X server's keymap turns those into console switches.
    const Combination combinations[] = {
        {"Control+Option+Space", kVK_Space, controlKey | optionKey, {kXControlL, kXAltL}, kXSpace},
        {"Command+Shift+A", kVK_ANSI_A, cmdKey | shiftKey, {kXSuperL, kXShiftL}, kXA},
        {"F12 alone", kVK_F12, 0, {}, kXF12},
    };
    UInt32 number = 0;
    for (const auto& combination : combinations) {
        SCOPED_TRACE(combination.name);
        ScopedHotKey hotKey;
        EventHotKeyID id{'QwSc', number++};
        ASSERT_EQ(registerHotKey(combination.keyCode, combination.modifiers, id, hotKey), noErr);
        size_t before = m_recorder.seen().size();

        m_keyboard().chord(combination.heldKeys, combination.xKey);
        ASSERT_TRUE(runUntil([&] {
            return m_recorder.count(kEventHotKeyReleased) > 0 && m_recorder.seen().size() >= before + 2;
        }));
        ASSERT_EQ(m_recorder.seen().size(), before + 2);
        const auto& pressed = m_recorder.seen()[before];
        EXPECT_EQ(pressed.kind, UInt32(kEventHotKeyPressed));
        EXPECT_EQ(pressed.id.signature, OSType('QwSc'));
        EXPECT_EQ(pressed.id.id, id.id);
        EXPECT_EQ(m_recorder.seen()[before + 1].kind, UInt32(kEventHotKeyReleased));
    }
}

TEST_F(HotKeyTest, FiresWithNumLockAndCapsLockOn) {
    ScopedHotKey hotKey;
    ASSERT_EQ(registerHotKey(kVK_F7, controlKey, {'QwCx', 13}, hotKey), noErr);
    ScopedHotKey withCaps;
    ASSERT_EQ(registerHotKey(kVK_ANSI_K, controlKey | alphaLock, {'QwSc', 40}, withCaps), noErr);

    // Turn both locks on (a tap toggles them), as a user's keyboard may have them.
    m_keyboard().chord({}, kXNumLock);
    m_keyboard().chord({}, kXCapsLock);
    XkbStateRec state{};
    XkbGetState(m_keyboard().display(), XkbUseCoreKbd, &state);
    ASSERT_EQ(state.locked_mods & (Mod2Mask | LockMask), unsigned(Mod2Mask | LockMask));

    m_keyboard().chord({kXControlL}, kXF7);
    // A combination that includes Caps Lock fires only while Caps Lock is on: it is on now.
    m_keyboard().chord({kXControlL}, kXK);
    bool fired = runUntil([&] {
        return m_recorder.count(kEventHotKeyPressed) == 2 && m_recorder.count(kEventHotKeyReleased) == 2;
    });

    m_keyboard().chord({}, kXNumLock);
    m_keyboard().chord({}, kXCapsLock);
    ASSERT_TRUE(fired);
    EXPECT_EQ(m_recorder.seen()[0].id.id, 13u);
    EXPECT_EQ(m_recorder.seen()[2].id.id, 40u);
}

TEST_F(HotKeyTest, HeldKeyAutoRepeatDoesNotFireAgain) {
    ScopedHotKey hotKey;
    ASSERT_EQ(registerHotKey(kVK_F8, controlKey, {'QwSc', 8}, hotKey), noErr);
    // Fast repeat, so the held key repeats many times while the test waits for it.
    XkbSetAutoRepeatRate(m_keyboard().display(), XkbUseCoreKbd, 50, 20);
    XSync(m_keyboard().display(), False);
    uint64_t repeatsBefore = carbon::hotKeyRepeatsIgnored();

    m_keyboard().key(kXControlL, true);
    m_keyboard().key(kXF8, true);
    bool pressed = runUntil([&] { return m_recorder.count(kEventHotKeyPressed) == 1; });
    bool repeated = runUntil([&] { return carbon::hotKeyRepeatsIgnored() >= repeatsBefore + 3; });
    m_keyboard().key(kXF8, false);
    m_keyboard().key(kXControlL, false);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(repeated) << "the server never repeated the held key";
    ASSERT_TRUE(runUntil([&] { return m_recorder.count(kEventHotKeyReleased) == 1; }));
    EXPECT_EQ(m_recorder.count(kEventHotKeyPressed), 1u);
}

// While a hot key is down its grab holds the whole keyboard, so a menu that the press opens could not
// take it; letting it go must work on every press, and the next press must still count.
TEST_F(HotKeyTest, AHeldHotKeyLetsTheKeyboardGoForAMenu) {
    ScopedHotKey hotKey;
    ASSERT_EQ(registerHotKey(kVK_F7, controlKey, {'QwCx', 13}, hotKey), noErr);
    OtherClient menu;
    auto grabKeyboard = [&] {
        int result = XGrabKeyboard(menu.display(), DefaultRootWindow(menu.display()), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
        XSync(menu.display(), False);
        return result;
    };
    for (size_t press = 1; press <= 3; ++press) {
        m_keyboard().key(kXControlL, true);
        m_keyboard().key(kXF7, true);
        ASSERT_TRUE(runUntil([&] { return m_recorder.count(kEventHotKeyPressed) == press; })) << press;
        EXPECT_EQ(grabKeyboard(), AlreadyGrabbed) << "the press holds the keyboard";
        carbon::releaseKeyboardOfHeldHotKeys();
        EXPECT_EQ(grabKeyboard(), GrabSuccess) << press;
        m_keyboard().key(kXF7, false);
        m_keyboard().key(kXControlL, false);
        XUngrabKeyboard(menu.display(), CurrentTime);
        XSync(menu.display(), False);
    }
    // The releases went to the menu's grab; none reached the hot key, and nothing was taken for a repeat.
    carbon::releaseKeyboardOfHeldHotKeys(); // with no key down: nothing to let go
    m_keyboard().chord({kXControlL}, kXF7);
    ASSERT_TRUE(runUntil([&] { return m_recorder.count(kEventHotKeyReleased) == 1; }));
    EXPECT_EQ(m_recorder.count(kEventHotKeyPressed), 4u);
}

TEST_F(HotKeyTest, CombinationTakenByAnotherClientFailsWithoutPartialGrabs) {
    OtherClient holder;
    // The other program holds only the Num Lock variant, so the plain one is granted first and must be
    // given back when the later one is refused.
    unsigned controlAlt = ControlMask | Mod1Mask;
    ASSERT_EQ(holder.grab(kXF6, controlAlt | Mod2Mask), Success);

    ScopedHotKey hotKey;
    testing::internal::CaptureStderr();
    OSStatus status = registerHotKey(kVK_F6, controlKey | optionKey, {'QwSc', 6}, hotKey);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, eventHotKeyExistsErr);
    EXPECT_EQ(hotKey.ref, nullptr);
    EXPECT_NE(log.find("Control+Option+F6"), std::string::npos) << log;
    EXPECT_NE(log.find("already taken"), std::string::npos) << log;

    OtherClient third;
    EXPECT_EQ(third.grab(kXF6, controlAlt), Success) << "the plain variant was left grabbed";
    third.ungrab(kXF6, controlAlt);
    holder.ungrab(kXF6, controlAlt | Mod2Mask);

    // Once the other program lets go, the combination can be had.
    ASSERT_EQ(registerHotKey(kVK_F6, controlKey | optionKey, {'QwSc', 6}, hotKey), noErr);
}

TEST_F(HotKeyTest, UnregisterReleasesTheGrab) {
    ScopedHotKey hotKey;
    ASSERT_EQ(registerHotKey(kVK_F11, shiftKey, {'QwSc', 11}, hotKey), noErr);
    OtherClient other;
    EXPECT_EQ(other.grab(kXF11, ShiftMask), BadAccess);

    ASSERT_EQ(UnregisterEventHotKey(hotKey.ref), noErr);
    EXPECT_EQ(UnregisterEventHotKey(hotKey.ref), eventHotKeyInvalidErr);
    hotKey.ref = nullptr;
    for (unsigned locks : {0u, unsigned(Mod2Mask), unsigned(LockMask), unsigned(Mod2Mask | LockMask)}) {
        EXPECT_EQ(other.grab(kXF11, ShiftMask | locks), Success) << "lock state " << locks;
        other.ungrab(kXF11, ShiftMask | locks);
    }
}

TEST_F(HotKeyTest, SameCombinationTwiceInOneProcessFails) {
    ScopedHotKey first;
    ASSERT_EQ(registerHotKey(kVK_Escape, controlKey | shiftKey, {'QwSc', 1}, first), noErr);
    ScopedHotKey second;
    testing::internal::CaptureStderr();
    // The right-hand Shift is the same modifier as far as the keyboard can tell.
    EXPECT_EQ(registerHotKey(kVK_Escape, controlKey | rightShiftKey, {'QwSc', 2}, second),
              eventHotKeyExistsErr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(second.ref, nullptr);
    EXPECT_NE(log.find("Control+Shift+Escape"), std::string::npos) << log;

    // Only the first one fires.
    m_keyboard().chord({kXControlL, kXShiftL}, kXEscape);
    ASSERT_TRUE(runUntil([&] { return m_recorder.count(kEventHotKeyReleased) == 1; }));
    EXPECT_EQ(m_recorder.seen()[0].id.id, 1u);
}

// The agent does not drain by hand: its main run loop serves the connection.
TEST_F(HotKeyTest, MainRunLoopDeliversPresses) {
    ScopedHotKey hotKey;
    ASSERT_EQ(registerHotKey(kVK_ANSI_A, controlKey | optionKey, {'QwCx', 13}, hotKey), noErr);
    const EventTypeSpec released{kEventClassKeyboard, kEventHotKeyReleased};
    auto stopLoop = [](EventHandlerCallRef, EventRef, void*) -> OSStatus {
        CFRunLoopStop(CFRunLoopGetMain());
        return eventNotHandledErr;
    };
    EventHandlerRef stopper = nullptr;
    ASSERT_EQ(InstallApplicationEventHandler(NewEventHandlerUPP(stopLoop), 1, &released, nullptr, &stopper),
              noErr);

    m_keyboard().chord({kXControlL, kXAltL}, kXA);
    SInt32 result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 20, false);
    RemoveEventHandler(stopper);
    EXPECT_EQ(result, SInt32(kCFRunLoopRunStopped));
    ASSERT_EQ(m_recorder.count(kEventHotKeyPressed), 1u);
    EXPECT_EQ(m_recorder.seen()[0].id.signature, OSType('QwCx'));
}

// Takes the keys that type the given keysyms off the modifier map while it lives, as a user's xmodmap
// can, and puts the map back afterwards.
class ModifierKeysRemoved {
  public:
    ModifierKeysRemoved(Display* display, std::initializer_list<KeySym> keysyms)
        : m_display(display), m_saved(XGetModifierMapping(display)) {
        XModifierKeymap* map = XGetModifierMapping(display);
        for (int index = 0; index < 8 * map->max_keypermod; ++index) {
            KeyCode code = map->modifiermap[index];
            KeySym sym = code ? XkbKeycodeToKeysym(display, code, 0, 0) : NoSymbol;
            if (std::find(keysyms.begin(), keysyms.end(), sym) != keysyms.end())
                map->modifiermap[index] = 0;
        }
        m_status = XSetModifierMapping(display, map);
        XFreeModifiermap(map);
        XSync(display, False);
    }
    ~ModifierKeysRemoved() {
        XSetModifierMapping(m_display, m_saved);
        XFreeModifiermap(m_saved);
        XSync(m_display, False);
    }
    ModifierKeysRemoved(const ModifierKeysRemoved&) = delete;
    ModifierKeysRemoved& operator=(const ModifierKeysRemoved&) = delete;

    bool applied() const { return m_status == MappingSuccess; }

  private:
    Display* m_display;
    XModifierKeymap* m_saved;
    int m_status = MappingFailed;
};

// Grabbing without a modifier that no X modifier carries would take the bare key from every program.
TEST_F(HotKeyTest, AModifierOnNoXModifierIsRefusedNotDropped) {
    struct Case {
        const char* name;
        std::initializer_list<KeySym> removed;
        UInt32 modifiers;
        unsigned xModifiersLeft; // what a grab that dropped the modifier would have used
        unsigned xModifiersWhole;
        const char* named;
    };
    const Case cases[] = {
        {"Super", {XK_Super_L, XK_Super_R}, cmdKey, 0, Mod4Mask, "Command (Super)"},
        {"Alt",
         {XK_Alt_L, XK_Alt_R},
         controlKey | optionKey,
         ControlMask,
         ControlMask | Mod1Mask,
         "Option (Alt)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScopedHotKey earlier; // registered while the modifier still had its mask
        ASSERT_EQ(registerHotKey(kVK_ANSI_K, test.modifiers, {'QwSc', 1}, earlier), noErr);
        {
            ModifierKeysRemoved removed(m_keyboard().display(), test.removed);
            ASSERT_TRUE(removed.applied());
            ScopedHotKey hotKey;
            testing::internal::CaptureStderr();
            OSStatus status = registerHotKey(kVK_ANSI_A, test.modifiers, {'QwSc', 2}, hotKey);
            std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, eventHotKeyInvalidErr);
            EXPECT_EQ(hotKey.ref, nullptr);
            EXPECT_NE(log.find(std::string(test.named) + " is on no X modifier"), std::string::npos) << log;
            EXPECT_NE(log.find("+A:"), std::string::npos) << log;
            EXPECT_NE(log.find("+K:"), std::string::npos) << "the earlier one is let go, and said\n" << log;

            OtherClient other;
            for (unsigned xKey : {kXA, kXK}) {
                EXPECT_EQ(other.grab(xKey, test.xModifiersLeft), Success) << "key " << xKey << " was taken";
                other.ungrab(xKey, test.xModifiersLeft);
            }
        }
        // The modifier back on the map: the combination can be had, and the earlier one holds again.
        ScopedHotKey again;
        EXPECT_EQ(registerHotKey(kVK_ANSI_A, test.modifiers, {'QwSc', 2}, again), noErr);
        OtherClient other;
        EXPECT_EQ(other.grab(kXK, test.xModifiersWhole), BadAccess);
    }
}

TEST_F(HotKeyTest, BadArguments) {
    ScopedHotKey hotKey;
    EXPECT_EQ(RegisterEventHotKey(kVK_F1, 0, {'QwSc', 0}, nullptr, 0, &hotKey.ref), paramErr);
    EXPECT_EQ(RegisterEventHotKey(kVK_F1, 0, {'QwSc', 0}, GetApplicationEventTarget(), 0, nullptr), paramErr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(registerHotKey(0x3F, 0, {'QwSc', 0}, hotKey), eventHotKeyInvalidErr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("63"), std::string::npos);
    EXPECT_EQ(UnregisterEventHotKey(nullptr), paramErr);
}

} // namespace
