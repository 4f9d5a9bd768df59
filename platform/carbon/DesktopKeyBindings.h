// DesktopKeyBindings.h - the desktop's own key bindings as virtual key codes and modifier bits (internal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace carbon {

// One global shortcut of the window manager or desktop, in the form hot keys take.
struct DesktopKeyBinding {
    uint32_t virtualKeyCode = 0;
    uint32_t modifiers = 0; // cmdKey, shiftKey, optionKey, controlKey

    bool operator==(const DesktopKeyBinding&) const = default;
};

// The virtual key code of the key an X keysym name (as "a", "F4", "Return", "bracketleft",
// "XF86AudioMute") lies on in the US layout, or nothing for a name without such a key. Letters count
// whatever their case.
std::optional<uint32_t> virtualKeyCodeForKeysymName(std::string_view name);

// The X keysym name of the key at a virtual key code's position in the US layout ("a", "F5",
// "Return", "bracketleft"), or nothing for a key without one in the table.
std::optional<std::string> keysymNameForVirtualKeyCode(uint32_t virtualKeyCode);

// A GTK accelerator as GNOME stores it ("<Super>s", "<Primary><Alt>Delete"). Nothing for an empty or
// "disabled" value, an unknown key, or a modifier with no hot-key bit (Hyper, Mod2, Mod3, Mod5).
std::optional<DesktopKeyBinding> parseGtkAccelerator(std::string_view accelerator);

// An openbox key ("W-e", "C-A-Left"); of a chain ("C-a b") only the first key, the one openbox grabs.
// Nothing on the same terms as parseGtkAccelerator.
std::optional<DesktopKeyBinding> parseOpenboxKey(std::string_view key);

// The bindings of the <keybind> elements directly inside <keyboard> of an openbox configuration file.
// An unreadable or malformed file gives none.
std::vector<DesktopKeyBinding> readOpenboxKeyBindings(const std::string& configurationPath);

// The configuration file of the running openbox (named on the root window), else, when
// XDG_CURRENT_DESKTOP names openbox or LXDE, the user's rc.xml or the first one of XDG_CONFIG_DIRS;
// empty when openbox is not the desktop's window manager.
std::string openboxConfigurationPath();

// The bindings GNOME keeps in its settings (window manager, shell, media keys and custom shortcuts),
// when XDG_CURRENT_DESKTOP names GNOME; schemas that are not installed are passed over.
std::vector<DesktopKeyBinding> readGnomeKeyBindings();

} // namespace carbon
