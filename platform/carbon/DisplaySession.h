// DisplaySession.h - which display system serves this process: the one place that decides (internal).
#pragma once

#include <optional>
#include <string>

namespace carbon {

enum class DisplaySession {
    x11,  // an X server (also XWayland under a compositor the platform has no back end for)
    sway, // a sway session: hot keys and the focused window through sway's IPC
};

// Decided once, at the first call, from the environment: MACPLATFORM_SESSION ("x11" or "sway") when set;
// else sway when the session is Wayland (WAYLAND_DISPLAY, or XDG_SESSION_TYPE "wayland") and SWAYSOCK
// names a socket that answers; else X11, as before Wayland. The choice is logged once when it is sway or
// when a Wayland session falls back to X11.
DisplaySession displaySession();

// The sway IPC socket of a sway session (SWAYSOCK); nothing in an X11 session.
std::optional<std::string> swaySocketPath();

// What the environment gives, before the socket is tried (for tests of the rule).
struct SessionEnvironment {
    const char* override = nullptr; // MACPLATFORM_SESSION
    const char* waylandDisplay = nullptr;
    const char* sessionType = nullptr; // XDG_SESSION_TYPE
    const char* swaySocket = nullptr;  // SWAYSOCK
};
enum class SessionCandidate { x11, sway, waylandWithoutSway };
SessionCandidate sessionCandidate(const SessionEnvironment& environment);

} // namespace carbon
