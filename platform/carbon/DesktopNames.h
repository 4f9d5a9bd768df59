// DesktopNames.h - which desktop the session runs, from XDG_CURRENT_DESKTOP (internal).
#pragma once

#include <string_view>

namespace carbon {

// Whether XDG_CURRENT_DESKTOP (a colon-separated list of names) contains the word, in any case
// ("GNOME" matches "ubuntu:GNOME" and "GNOME-Flashback"). Read at each call.
bool currentDesktopNames(std::string_view word);

} // namespace carbon
