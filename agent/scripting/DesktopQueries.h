// DesktopQueries.h - what a provider script asks of the desktop: the front window's title and the selection.
#pragma once

#include <optional>
#include <string>

namespace scripting {

// The title (CopyFrontWindowTitle) of the window the window manager names active; nothing when
// there is no display, no active window or no title.
std::optional<std::string> frontWindowTitle();

// The text the front application has selected (CopyProcessSelectedText, waiting at most 1 s): nothing
// when another application owns the selection, nothing is selected, there is no display or the owner
// does not answer in time.
std::optional<std::string> primarySelection();

} // namespace scripting
