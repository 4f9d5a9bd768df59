// sway's configuration read for its key bindings, the names our hot keys are bound by, and the choice of
// the session from the environment.
#include "carbon/DisplaySession.h"
#include "carbon/SwayKeyBindings.h"

#include <Carbon/Events.h>

#include <gtest/gtest.h>

#include <string>

using carbon::DesktopKeyBinding;

namespace {

// The shapes a user's configuration takes; only the default mode's key bindings count.
TEST(SwayConfiguration, KeyBindingsOfTheDefaultModeAreRead) {
    const char* configuration = R"(# sway config
set $mod Mod4
set $modifier Control
set $term foot
bindsym $mod+Return exec $term
bindsym $modifier+Shift+e exit
bindsym --to-code --no-repeat mod1+f5 nop lower-case names match as sway matches them
bindsym Mod4+button1 kill
bindsym Mod2+a nop no hot key carries Num Lock's modifier
bindsym Mod4+a+b nop a chord of two keys
bindsym Mod4+c
bindcode Mod4+38 nop key code 38 is the A key
# bindsym Mod4+z nop commented out
bindsym {
    $mod+1 workspace 1
    $mod+Shift+1 move container to workspace 1
}
bindsym --release {
    Control+Print exec grim
}
mode "resize" {
    bindsym Left resize shrink width 10px
    bindsym $mod+r mode default
}
bar {
    colors {
        background #000000
    }
    bindsym button4 workspace next
}
bindsym Ctrl+Alt+Delete \
    exec systemctl reboot
include extra/*.conf
bindsym $mod+F1 exec after-the-include
)";
    std::vector<std::string> asked;
    auto include = [&](const std::string& pattern) {
        asked.push_back(pattern);
        return std::vector<std::string>{"bindsym $mod+x nop included, with the includer's variables\n"};
    };
    std::vector<DesktopKeyBinding> expected = {
        {kVK_Return, cmdKey},
        {kVK_ANSI_E, controlKey | shiftKey},
        {kVK_F5, optionKey},
        {kVK_ANSI_A, cmdKey},
        {kVK_ANSI_1, cmdKey},
        {kVK_ANSI_1, cmdKey | shiftKey},
        {kVK_ForwardDelete, controlKey | optionKey},
        {kVK_ANSI_X, cmdKey},
        {kVK_F1, cmdKey},
    };
    auto bindings = carbon::sway::parseSwayKeyBindings(configuration, include);
    EXPECT_EQ(bindings, expected);
    EXPECT_EQ(asked, std::vector<std::string>{"extra/*.conf"});
}

// Print has no virtual key code, so the release block's binding is rightly absent above; here what
// cannot be parsed gives nothing rather than a wrong binding, and includes that include themselves end.
TEST(SwayConfiguration, BrokenOrEndlessConfigurationsGiveWhatCanBeRead) {
    EXPECT_TRUE(carbon::sway::parseSwayKeyBindings("").empty());
    EXPECT_TRUE(carbon::sway::parseSwayKeyBindings("bindsym\nbindsym --no-repeat\nbindsym +\n").empty());
    EXPECT_TRUE(carbon::sway::parseSwayKeyBindings("mode \"x\" {\nbindsym Mod4+a nop\n").empty());
    EXPECT_TRUE(carbon::sway::parseSwayKeyBindings("bindcode Mod4+9999 nop\nbindcode Mod4+q nop\n").empty());
    int reads = 0;
    std::function<std::vector<std::string>(const std::string&)> itself = [&](const std::string&) {
        ++reads;
        return std::vector<std::string>{"include again\nbindsym Mod1+F2 nop\n"};
    };
    auto bindings = carbon::sway::parseSwayKeyBindings("include again\n", itself);
    EXPECT_LT(reads, 10);
    EXPECT_FALSE(bindings.empty());
    EXPECT_EQ(bindings.front(), (DesktopKeyBinding{kVK_F2, optionKey}));
}

// The name a hot key is bound by reads back, through the configuration's rules, as the same combination:
// what the conflict check compares is what sway binds.
TEST(SwayConfiguration, EveryNamedKeyBindsAsTheCombinationItComesFrom) {
    const uint32_t modifierSets[] = {controlKey | optionKey, cmdKey, shiftKey | cmdKey, controlKey};
    int named = 0;
    for (uint32_t code = 0; code < 128; ++code) {
        for (uint32_t modifiers : modifierSets) {
            auto combination = carbon::sway::swayCombination(code, modifiers);
            if (!combination)
                continue;
            ++named;
            auto bindings = carbon::sway::parseSwayKeyBindings("bindsym " + *combination + " nop x\n");
            ASSERT_EQ(bindings.size(), 1u) << *combination;
            EXPECT_EQ(bindings[0], (DesktopKeyBinding{code, modifiers})) << *combination;
        }
    }
    EXPECT_GT(named, 4 * 60); // letters, digits, function keys, the named keys
    EXPECT_EQ(carbon::sway::swayCombination(kVK_F5, controlKey | optionKey), "Control+Mod1+F5");
    EXPECT_EQ(carbon::sway::swayCombination(kVK_ANSI_A, rightControlKey | rightShiftKey), "Control+Shift+a");
    EXPECT_EQ(carbon::sway::swayCombination(0x7F, cmdKey), std::nullopt);
}

TEST(DisplaySessionChoice, TheSessionsEnvironmentDecides) {
    using carbon::SessionCandidate;
    // The session bus of a Plasma session, of a desktop with only an old kglobalaccel daemon, of none.
    auto plasma = [](const char*) { return true; };
    auto kglobalaccelOnly = [](const char* name) { return std::string(name) == "org.kde.kglobalaccel"; };
    auto nobody = [](const char*) { return false; };
    struct Case {
        carbon::SessionEnvironment environment;
        SessionCandidate expected;
    } cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, SessionCandidate::x11},
        {{nullptr, nullptr, "x11", "/run/user/1/sway-ipc.sock"},
         SessionCandidate::x11}, // sway's socket, X11 session
        {{nullptr, "wayland-1", nullptr, "/run/user/1/sway-ipc.sock"}, SessionCandidate::sway},
        {{nullptr, "", "wayland", "/run/user/1/sway-ipc.sock"}, SessionCandidate::sway},
        {{nullptr, "wayland-0", "wayland", nullptr}, SessionCandidate::waylandWithoutBackEnd},    // no bus
        {{nullptr, "wayland-0", "wayland", "", nobody}, SessionCandidate::waylandWithoutBackEnd}, // GNOME
        {{nullptr, "wayland-0", "wayland", nullptr, kglobalaccelOnly},
         SessionCandidate::waylandWithoutBackEnd},
        {{nullptr, "wayland-0", "wayland", nullptr, plasma}, SessionCandidate::kwin},
        {{nullptr, nullptr, "wayland", "", plasma}, SessionCandidate::kwin},
        {{nullptr, nullptr, "x11", nullptr, plasma}, SessionCandidate::x11}, // Plasma on X11: the grabs work
        {{nullptr, "wayland-1", "wayland", "/run/user/1/sway-ipc.sock", plasma}, SessionCandidate::sway},
        {{"x11", "wayland-1", "wayland", "/run/user/1/sway-ipc.sock"}, SessionCandidate::x11},
        {{"x11", "wayland-0", "wayland", nullptr, plasma}, SessionCandidate::x11},
        {{"sway", nullptr, "x11", nullptr}, SessionCandidate::sway},
        {{"kwin", nullptr, "x11", nullptr, nobody}, SessionCandidate::kwin},
        {{"kwin", "wayland-1", nullptr, "/s"}, SessionCandidate::kwin},
        {{"bogus", "wayland-1", nullptr, "/s"}, SessionCandidate::sway},
        {{"bogus", "wayland-1", nullptr, nullptr, plasma}, SessionCandidate::kwin},
    };
    for (const auto& c : cases)
        EXPECT_EQ(carbon::sessionCandidate(c.environment), c.expected)
            << (c.environment.override ? c.environment.override : "-") << " "
            << (c.environment.waylandDisplay ? c.environment.waylandDisplay : "-") << " "
            << (c.environment.sessionType ? c.environment.sessionType : "-") << " "
            << (c.environment.swaySocket ? c.environment.swaySocket : "-") << " "
            << (c.environment.busHasOwner ? "bus" : "no bus");
}

} // namespace
