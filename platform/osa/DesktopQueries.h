// DesktopQueries.h - what a provider script asks of the desktop: the front window's title and the selection.
#pragma once

#include <optional>
#include <string>

namespace osa {

// The title (_NET_WM_NAME, else WM_NAME) of the window the window manager names active; nothing when
// there is no display, no active window or no title.
std::optional<std::string> frontWindowTitle();

// The text of the X PRIMARY selection, read with xclip or else xsel; nothing when neither program is
// installed, no display is set or the selection holds no text.
std::optional<std::string> primarySelection();

} // namespace osa
