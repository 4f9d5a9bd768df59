// DisplaySession.h - which display system serves this process: the one place that decides (internal).
#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace carbon {

enum class DisplaySession {
    x11,  // an X server (also XWayland under a compositor the platform has no back end for)
    sway, // a sway session: hot keys and the focused window through sway's IPC
    kwin, // a KDE Plasma session: hot keys through kglobalaccel, the focused window through a KWin script
};

// Decided once, at the first call, from the environment: MACPLATFORM_SESSION ("x11", "sway" or "kwin")
// when set; else sway when the session is Wayland (WAYLAND_DISPLAY, or XDG_SESSION_TYPE "wayland") and
// SWAYSOCK names a socket that answers; else KWin when the session is Wayland and the session bus has
// both org.kde.kglobalaccel and org.kde.KWin; else X11, as before Wayland. The choice is logged once when
// it is not X11 or when a Wayland session falls back to X11.
DisplaySession displaySession();

// The sway IPC socket of a sway session (SWAYSOCK); nothing in an X11 session.
std::optional<std::string> swaySocketPath();

// A connection of the caller's own to the session bus (not GIO's shared one: a host's use of that, and a
// child after fork, stay apart from ours), to be released with g_object_unref; nothing, and why, when no
// bus runs. Never starts a bus.
GDBusConnection* openSessionBus(std::string* why);

// What the environment gives, before the socket is tried (for tests of the rule).
struct SessionEnvironment {
    const char* override = nullptr; // MACPLATFORM_SESSION
    const char* waylandDisplay = nullptr;
    const char* sessionType = nullptr; // XDG_SESSION_TYPE
    const char* swaySocket = nullptr;  // SWAYSOCK
    // Whether the session bus has an owner for a name; asked only in a Wayland session without SWAYSOCK.
    std::function<bool(const char* busName)> busHasOwner;
};
enum class SessionCandidate { x11, sway, kwin, waylandWithoutBackEnd };
SessionCandidate sessionCandidate(const SessionEnvironment& environment);

} // namespace carbon
