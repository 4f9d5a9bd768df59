// X11SelectionOwner.h - who owns the PRIMARY selection, followed from the X server's selection events so
// that a key press asks the server nothing when it has not changed (internal).
#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <optional>

namespace carbon::x11 {

class Connection;

struct SelectionOwner {
    Window window = None;     // None: nobody owns the selection
    std::optional<pid_t> pid; // the process of the owner window's client
};

// Follows the owner of PRIMARY through the XFixes selection events (a new owner, the owner window
// destroyed, its client gone), as clipboard managers do. Without XFixes every call asks the server.
class SelectionOwnerTracker {
  public:
    // PRIMARY's owner and its process: from the last answer while no selection event has come in
    // since (events the server has sent meanwhile are taken first, without waiting for it).
    const SelectionOwner& current(Connection& connection);

    // Each event of the connection passes here before the connection's listener.
    void noteEvent(const XEvent& event);

  private:
    bool m_started = false;
    bool m_following = false;
    bool m_stale = true;
    int m_eventBase = 0;
    SelectionOwner m_owner;
};

} // namespace carbon::x11
