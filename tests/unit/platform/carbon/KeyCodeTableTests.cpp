// KeyCodeTableTests.cpp - key codes land on the right X keys; modifier masks from the server.
// Google Test first: Xlib's macros (None, Bool) would otherwise break its headers.
#include <gtest/gtest.h>

#include "carbon/KeyCodeTable.h"
#include "carbon/X11Connection.h"
#include "carbon/X11Modifiers.h"

#include <Carbon/Events.h>
#include <XvfbDisplay.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace {

using testsupport::XvfbDisplay;

struct Expected {
    uint32_t virtualKeyCode;
    unsigned xKeyCode;
    KeySym keysym; // what a US layout prints on that position
};

// Letters, digits, punctuation, editing and function keys, arrows and the keypad.
constexpr Expected kPositions[] = {
    {kVK_ANSI_A, 38, XK_a},
    {kVK_ANSI_S, 39, XK_s},
    {kVK_ANSI_Z, 52, XK_z},
    {kVK_ANSI_Q, 24, XK_q},
    {kVK_ANSI_M, 58, XK_m},
    {kVK_ANSI_1, 10, XK_1},
    {kVK_ANSI_0, 19, XK_0},
    {kVK_ANSI_Minus, 20, XK_minus},
    {kVK_ANSI_Equal, 21, XK_equal},
    {kVK_ANSI_LeftBracket, 34, XK_bracketleft},
    {kVK_ANSI_Quote, 48, XK_apostrophe},
    {kVK_ANSI_Grave, 49, XK_grave},
    {kVK_ANSI_Backslash, 51, XK_backslash},
    {kVK_ANSI_Slash, 61, XK_slash},
    {kVK_Return, 36, XK_Return},
    {kVK_Tab, 23, XK_Tab},
    {kVK_Space, 65, XK_space},
    {kVK_Delete, 22, XK_BackSpace},
    {kVK_Escape, 9, XK_Escape},
    {kVK_ForwardDelete, 119, XK_Delete},
    {kVK_F1, 67, XK_F1},
    {kVK_F2, 68, XK_F2},
    {kVK_F3, 69, XK_F3},
    {kVK_F4, 70, XK_F4},
    {kVK_F5, 71, XK_F5},
    {kVK_F6, 72, XK_F6},
    {kVK_F7, 73, XK_F7},
    {kVK_F8, 74, XK_F8},
    {kVK_F9, 75, XK_F9},
    {kVK_F10, 76, XK_F10},
    {kVK_F11, 95, XK_F11},
    {kVK_F12, 96, XK_F12},
    {kVK_LeftArrow, 113, XK_Left},
    {kVK_RightArrow, 114, XK_Right},
    {kVK_DownArrow, 116, XK_Down},
    {kVK_UpArrow, 111, XK_Up},
    {kVK_Home, 110, XK_Home},
    {kVK_End, 115, XK_End},
    {kVK_PageUp, 112, XK_Prior},
    {kVK_PageDown, 117, XK_Next},
    {kVK_ANSI_KeypadEnter, 104, XK_KP_Enter},
    {kVK_ANSI_KeypadMultiply, 63, XK_KP_Multiply},
    {kVK_Command, 133, XK_Super_L},
    {kVK_Option, 64, XK_Alt_L},
    {kVK_Control, 37, XK_Control_L},
    {kVK_Shift, 50, XK_Shift_L},
};

TEST(KeyCodeTable, PositionsMapToEvdevKeyCodes) {
    for (const auto& expected : kPositions) {
        auto position = carbon::keyPositionForVirtualKeyCode(expected.virtualKeyCode);
        ASSERT_TRUE(position) << "virtual key code " << expected.virtualKeyCode;
        EXPECT_EQ(carbon::xKeyCodeForEvdevCode(position->evdevCode), expected.xKeyCode) << position->name;
    }
}

TEST(KeyCodeTable, CodesWithoutAKeyAreRefused) {
    for (uint32_t code : {0x34u, 0x3Fu, 0x42u, 0x7Fu, 0x80u, 0xFFFFu, 0xFFFFFFFFu})
        EXPECT_FALSE(carbon::keyPositionForVirtualKeyCode(code)) << code;
}

// On a real server, the X key code for a position carries the symbol a US layout puts there.
TEST(KeyCodeTable, ServerKeymapAgrees) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const auto& expected : kPositions) {
        KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(expected.xKeyCode), 0, 0);
        EXPECT_EQ(sym, expected.keysym)
            << "X key code " << expected.xKeyCode << " is " << XKeysymToString(sym);
    }
    XCloseDisplay(display);
}

TEST(ModifierMasks, ReadFromTheServerMapping) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto masks = carbon::x11::readModifierMasks(display);
    EXPECT_EQ(masks.super, unsigned(Mod4Mask));
    EXPECT_EQ(masks.alt, unsigned(Mod1Mask));
    EXPECT_EQ(masks.numLock, unsigned(Mod2Mask));
    XCloseDisplay(display);
}

TEST(ModifierMasks, CarbonBitsAndLockVariants) {
    carbon::x11::ModifierMasks masks;
    masks.super = Mod4Mask;
    masks.alt = Mod1Mask;
    masks.numLock = Mod2Mask;
    masks.scrollLock = Mod5Mask;

    using carbon::x11::xModifiersForCarbonModifiers;
    EXPECT_EQ(xModifiersForCarbonModifiers(cmdKey, masks), unsigned(Mod4Mask));
    EXPECT_EQ(xModifiersForCarbonModifiers(shiftKey | rightShiftKey, masks), unsigned(ShiftMask));
    EXPECT_EQ(xModifiersForCarbonModifiers(optionKey | controlKey | alphaLock, masks),
              unsigned(Mod1Mask | ControlMask | LockMask));
    EXPECT_EQ(xModifiersForCarbonModifiers(rightOptionKey | rightControlKey, masks),
              unsigned(Mod1Mask | ControlMask));
    EXPECT_EQ(xModifiersForCarbonModifiers(activeFlag | btnState, masks), 0u);
    EXPECT_EQ(carbon::x11::describeCarbonModifiers(controlKey | cmdKey | optionKey),
              "Control+Option+Command+");

    // Every subset of Num Lock, Scroll Lock and Caps Lock: eight states, the plain one first.
    auto variants = carbon::x11::lockVariants(ControlMask, masks);
    ASSERT_EQ(variants.size(), 8u);
    EXPECT_EQ(variants.front(), unsigned(ControlMask));
    EXPECT_NE(
        std::find(variants.begin(), variants.end(), unsigned(ControlMask | Mod2Mask | Mod5Mask | LockMask)),
        variants.end());
    // Caps Lock as part of the combination is not varied; a lock key that is absent adds nothing.
    EXPECT_EQ(carbon::x11::lockVariants(ControlMask | LockMask, masks).size(), 4u);
    masks.scrollLock = 0;
    EXPECT_EQ(carbon::x11::lockVariants(ControlMask, masks).size(), 4u);
}

} // namespace
