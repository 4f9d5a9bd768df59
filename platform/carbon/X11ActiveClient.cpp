// X11ActiveClient.cpp - the active window and its owner, asked again only when the root says it changed.
#include "carbon/X11ActiveClient.h"

#include "carbon/X11Connection.h"
#include "carbon/X11Windows.h"

namespace carbon::x11 {

const ActiveClient& ActiveClientTracker::current(Connection& connection) {
    Display* display = connection.display();
    if (!m_following) {
        m_activeWindowAtom = connection.atom("_NET_ACTIVE_WINDOW");
        // Selected before the first reading: a change after it comes as an event.
        XSelectInput(display, connection.root(), PropertyChangeMask);
        m_following = true;
        m_stale = true;
    }
    // A caller outside the connection's event handler: changes the server sent before this call but
    // the run loop has not drained yet. (From the handler, every earlier change has been noted.)
    XEvent event;
    bool tookEvents = false;
    while (!connection.handlingEvent() &&
           XCheckTypedWindowEvent(display, connection.root(), PropertyNotify, &event)) {
        noteEvent(connection, event);
        tookEvents = true;
    }
    while (!connection.handlingEvent() && m_watchedWindow != None &&
           XCheckTypedWindowEvent(display, m_watchedWindow, DestroyNotify, &event)) {
        noteEvent(connection, event);
        tookEvents = true;
    }
    if (m_stale)
        refresh(connection);
    else if (tookEvents)
        wakeLoopIfEventsQueued(display);
    return m_client;
}

void ActiveClientTracker::refreshIfStale(Connection& connection) {
    if (m_following && m_stale)
        refresh(connection);
}

void ActiveClientTracker::refresh(Connection& connection) {
    Display* display = connection.display();
    {
        // The windows named here may be gone by now: their errors are the trap's, and each comes in
        // before the reply of a later query (or the closing sync when none follows).
        ErrorTrap trap(display, ErrorTrap::Scope::replyRequests);
        std::optional<Window> window = readActiveWindow(connection);
        Window active = window.value_or(None);
        bool unanswered = false;
        if (active != m_watchedWindow && m_watchedWindow != None) {
            XSelectInput(display, m_watchedWindow, NoEventMask);
            unanswered = true;
        }
        // Selected again at every reading, even for the same number: a client that connects after
        // another left may be given its numbers, and a selection made on the earlier window does not
        // carry over to the later one, whose destruction would then go unseen.
        if (active != None) {
            XSelectInput(display, active, StructureNotifyMask);
            unanswered = true;
        }
        m_watchedWindow = active;
        m_client.window = window;
        m_client.pid = window ? windowOwnerPid(connection, *window) : std::nullopt;
        ++m_client.reading;
        if (unanswered && !window)
            trap.sync();
        trap.takeError();
    }
    m_stale = false;
    wakeLoopIfEventsQueued(display);
}

void ActiveClientTracker::noteEvent(Connection& connection, const XEvent& event) {
    if (!m_following)
        return;
    if (event.type == PropertyNotify && event.xproperty.window == connection.root() &&
        event.xproperty.atom == m_activeWindowAtom) {
        m_stale = true;
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == m_watchedWindow) {
        // Gone: nothing to unselect, and the window manager will name another.
        m_watchedWindow = None;
        m_stale = true;
    }
}

} // namespace carbon::x11
