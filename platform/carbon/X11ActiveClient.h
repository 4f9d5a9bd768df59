// X11ActiveClient.h - the active window and the process that owns it, followed from the root window's
// property changes so that a key press asks the X server nothing (internal).
#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace carbon::x11 {

class Connection;

struct ActiveClient {
    std::optional<Window> window; // the window manager's _NET_ACTIVE_WINDOW
    std::optional<pid_t> pid;     // the process of the client that created it
    // Counts the tracker's readings: while it stands, the same window has been the active one and has
    // not been destroyed.
    uint64_t reading = 0;
};

// Follows _NET_ACTIVE_WINDOW the way a window manager's pager does: the root window's property changes,
// and the active window's destruction, say when the answer went stale, and only then is the server asked
// again. Events on one connection arrive in the order the server made them, so a key press read after a
// change of the active window finds that change already noted.
class ActiveClientTracker {
  public:
    // The active window and its owner. The first call starts following; later calls take the events the
    // server has sent meanwhile (without waiting for it) and ask again only after a change.
    const ActiveClient& current(Connection& connection);

    // Each event of the connection passes here before the connection's listener.
    void noteEvent(Connection& connection, const XEvent& event);
    // After the run loop drained the connection: a stale answer is asked for now, while nobody waits.
    void refreshIfStale(Connection& connection);

  private:
    void refresh(Connection& connection);

    bool m_following = false;
    bool m_stale = true;
    Atom m_activeWindowAtom = None;
    Window m_watchedWindow = None; // the active window, whose destruction we are told of
    ActiveClient m_client;
};

} // namespace carbon::x11
