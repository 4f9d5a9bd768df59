// X11Windows.h - active window, top-level windows and window owners on the display (internal).
#pragma once

#include "carbon/X11Connection.h"

#include <sys/types.h>

#include <optional>
#include <vector>

namespace carbon::x11 {

// The window manager's _NET_ACTIVE_WINDOW, or nothing when it names none: as the connection's tracker
// last saw it (no round trip while it has not changed).
std::optional<Window> activeWindow(Connection& connection);
// The same read from the server now.
std::optional<Window> readActiveWindow(Connection& connection);

// The process ID of the client that created the window: from the X server (X-Resource client IDs),
// or, only when the server cannot tell that, from the window's own _NET_WM_PID.
std::optional<pid_t> windowOwnerPid(Connection& connection, Window window);

// Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window).
bool windowManagerRuns(Connection& connection);

// The top-level client windows in stacking order, bottom first: the window manager's client list, or
// the root's mapped children when none runs.
std::vector<Window> topLevelWindows(Connection& connection);

} // namespace carbon::x11
