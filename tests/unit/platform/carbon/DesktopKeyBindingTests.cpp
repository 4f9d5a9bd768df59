// DesktopKeyBindingTests.cpp - key names, GTK accelerators and openbox keys to virtual key codes and bits.
#include "carbon/DesktopKeyBindings.h"

#include <Carbon/Events.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using carbon::DesktopKeyBinding;

struct NameCase {
    // nullopt means the name must give no key code.
    const char* name;
    std::optional<uint32_t> code;
};

// Letters give the key of their US position whatever their case. Other names are matched exactly,
// so "return" fails, and F numbers run from 1 to 20 with nothing after the digits. BackSpace,
// Delete and Insert map to the keys in those places on a Mac keyboard.
TEST(DesktopKeyNames, KeysymNamesGiveTheKeyOfTheirUSPosition) {
    const NameCase cases[] = {
        {"a", kVK_ANSI_A},
        {"A", kVK_ANSI_A},
        {"z", kVK_ANSI_Z},
        {"7", kVK_ANSI_7},
        {"F4", kVK_F4},
        {"F20", kVK_F20},
        {"Return", kVK_Return},
        {"BackSpace", kVK_Delete},
        {"Delete", kVK_ForwardDelete},
        {"Insert", kVK_Help},
        {"Prior", kVK_PageUp},
        {"Page_Down", kVK_PageDown},
        {"Left", kVK_LeftArrow},
        {"bracketleft", kVK_ANSI_LeftBracket},
        {"grave", kVK_ANSI_Grave},
        {"KP_Enter", kVK_ANSI_KeypadEnter},
        {"XF86AudioMute", kVK_Mute},
        // Keys the virtual key codes do not name, and names of nothing.
        {"Print", std::nullopt},
        {"F0", std::nullopt},
        {"F21", std::nullopt},
        {"F1x", std::nullopt},
        {"", std::nullopt},
        {"return", std::nullopt},
        {"!", std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(carbon::virtualKeyCodeForKeysymName(entry.name), entry.code) << '"' << entry.name << '"';
}

struct BindingCase {
    const char* text;
    std::optional<DesktopKeyBinding> binding;
};

// Both sides are compared as text, so a failure prints them readably; "none" stands for no
// binding.
std::string describe(const std::optional<DesktopKeyBinding>& binding) {
    if (!binding)
        return "none";
    return "code " + std::to_string(binding->virtualKeyCode) + " modifiers " +
           std::to_string(binding->modifiers);
}

// Modifier names are matched without case, and Primary and Ctrl both give control while Mod1 gives
// option. <Release> is accepted and adds nothing. No key, an unclosed bracket, an unknown or Hyper
// modifier, a key without a virtual code and a custom-shortcut path all give no binding.
TEST(DesktopKeyBindings, GtkAcceleratorsAsGnomeStoresThem) {
    const BindingCase cases[] = {
        {"<Super>s", DesktopKeyBinding{kVK_ANSI_S, cmdKey}},
        {"<Alt>F4", DesktopKeyBinding{kVK_F4, optionKey}},
        {"<Primary><Alt>Delete", DesktopKeyBinding{kVK_ForwardDelete, controlKey | optionKey}},
        {"<Control><Shift>q", DesktopKeyBinding{kVK_ANSI_Q, controlKey | shiftKey}},
        {"<shift><super>Left", DesktopKeyBinding{kVK_LeftArrow, shiftKey | cmdKey}},
        {"<Ctrl><Mod1>t", DesktopKeyBinding{kVK_ANSI_T, controlKey | optionKey}},
        {"<Release><Super>l", DesktopKeyBinding{kVK_ANSI_L, cmdKey}},
        {"F11", DesktopKeyBinding{kVK_F11, 0}},
        {"XF86AudioRaiseVolume", DesktopKeyBinding{kVK_VolumeUp, 0}},
        // Nothing we could register ourselves, or nothing at all.
        {"disabled", std::nullopt},
        {"", std::nullopt},
        {"<Super>", std::nullopt},
        {"<Hyper>a", std::nullopt},
        {"<Super", std::nullopt},
        {"<Bogus>a", std::nullopt},
        {"<Super>Print", std::nullopt},
        {"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/", std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(describe(carbon::parseGtkAccelerator(entry.text)), describe(entry.binding)) << entry.text;
}

// W and Mod4 give cmd, A option, C control and S shift. Only the first key of a chain such as "C-a
// b" counts, and leading spaces are skipped. H, an unknown prefix and a missing key after the dash
// give no binding.
TEST(DesktopKeyBindings, OpenboxKeys) {
    const BindingCase cases[] = {
        {"W-e", DesktopKeyBinding{kVK_ANSI_E, cmdKey}},
        {"A-F4", DesktopKeyBinding{kVK_F4, optionKey}},
        {"C-A-Left", DesktopKeyBinding{kVK_LeftArrow, controlKey | optionKey}},
        {"S-A-Tab", DesktopKeyBinding{kVK_Tab, shiftKey | optionKey}},
        {"Mod4-Return", DesktopKeyBinding{kVK_Return, cmdKey}},
        {"C-minus", DesktopKeyBinding{kVK_ANSI_Minus, controlKey}},
        {"C-a b", DesktopKeyBinding{kVK_ANSI_A, controlKey}},
        {"  W-d", DesktopKeyBinding{kVK_ANSI_D, cmdKey}},
        {"F1", DesktopKeyBinding{kVK_F1, 0}},
        {"H-x", std::nullopt},
        {"Q-x", std::nullopt},
        {"C-", std::nullopt},
        {"", std::nullopt},
        {"W-Print", std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(describe(carbon::parseOpenboxKey(entry.text)), describe(entry.binding)) << entry.text;
}

TEST(OpenboxConfiguration, TopLevelKeybindsOfTheKeyboardSectionOnly) {
    // The result is in file order and matches kFixtureKeys of the hot-key tests.
    auto bindings = carbon::readOpenboxKeyBindings(SYSTEMHOTKEYS_FIXTURES "/rc.xml");
    // The chain's inner "t", the Hyper binding, Print and the mouse binding are not there.
    const DesktopKeyBinding expected[] = {
        {kVK_F4, optionKey},
        {kVK_ANSI_E, cmdKey},
        {kVK_ANSI_A, controlKey},
        {kVK_LeftArrow, shiftKey | optionKey},
    };
    // ASSERT stops the test before the loop could index past expected.
    ASSERT_EQ(bindings.size(), std::size(expected));
    for (size_t i = 0; i < bindings.size(); ++i)
        EXPECT_EQ(describe(bindings[i]), describe(expected[i])) << "binding " << i;
}

TEST(OpenboxConfiguration, MalformedOrMissingFilesGiveNoBindings) {
    EXPECT_TRUE(carbon::readOpenboxKeyBindings(SYSTEMHOTKEYS_FIXTURES "/broken-rc.xml").empty());
    EXPECT_TRUE(carbon::readOpenboxKeyBindings(SYSTEMHOTKEYS_FIXTURES "/no-such-rc.xml").empty());
    // A folder instead of a file also gives an empty result.
    EXPECT_TRUE(carbon::readOpenboxKeyBindings(SYSTEMHOTKEYS_FIXTURES).empty());
}

} // namespace
