// SwayKeyBindings.h - the key bindings of a sway configuration, and the names sway gives our
// combinations (internal).
#pragma once

#include "carbon/DesktopKeyBindings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace carbon::sway {

// The files an `include` line names (a pattern with `~` and wildcards), each with its text; the
// configuration's own folder resolves relative patterns.
using IncludeReader = std::function<std::vector<std::string>(const std::string& pattern)>;

// The key bindings of the default mode of a sway (or i3) configuration: `bindsym` with key names
// (matched as sway matches them, whatever their case), `bindcode` with key codes, in `bindsym { … }`
// blocks too; `$variables` of `set` lines expanded; `include`d files read through `include` (up to a
// few levels deep). Bindings of other modes, of mouse buttons, of several keys, or with a modifier no hot
// key carries (Mod2, Mod3, Mod5, Lock) are left out: they never collide with a hot key.
std::vector<DesktopKeyBinding> parseSwayKeyBindings(std::string_view configuration,
                                                    const IncludeReader& include = nullptr);

// The files a pattern names, read, with relative patterns in the user's sway configuration folder.
std::vector<std::string> readSwayIncludes(const std::string& pattern);

// The bindings of the running sway's configuration (GET_CONFIG, and the files it includes); none when
// sway does not answer.
std::vector<DesktopKeyBinding> readSwayKeyBindings();

// The name sway knows a hot key's combination by ("Mod4+Control+Mod1+Shift+f5"); nothing for a key
// without a key name or with no key on a PC keyboard.
std::optional<std::string> swayCombination(uint32_t virtualKeyCode, uint32_t carbonModifiers);

} // namespace carbon::sway
