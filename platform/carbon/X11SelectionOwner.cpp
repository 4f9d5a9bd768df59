// X11SelectionOwner.cpp - PRIMARY's owner and its process, asked again only after a selection event.
#include "carbon/X11SelectionOwner.h"

#include "carbon/X11Connection.h"
#include "carbon/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

namespace carbon::x11 {

const SelectionOwner& SelectionOwnerTracker::current(Connection& connection) {
    Display* display = connection.display();
    if (!m_started) {
        m_started = true;
        int errorBase = 0;
        if (XFixesQueryExtension(display, &m_eventBase, &errorBase)) {
            XFixesSelectSelectionInput(display, connection.root(), XA_PRIMARY,
                                       XFixesSetSelectionOwnerNotifyMask |
                                           XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
            m_following = true;
        }
    }
    // From the connection's event handler every earlier selection event has been noted already.
    if (m_following && !connection.handlingEvent()) {
        XEvent event;
        bool tookEvents = false;
        while (XCheckTypedEvent(display, m_eventBase + XFixesSelectionNotify, &event)) {
            noteEvent(event);
            tookEvents = true;
        }
        if (tookEvents)
            wakeLoopIfEventsQueued(display);
    }
    if (m_stale || !m_following) {
        m_owner.window = XGetSelectionOwner(display, XA_PRIMARY);
        // The owner's client tells the process: the window is often a hidden one that no window
        // manager knows, so the X server is asked, not the window's properties.
        m_owner.pid = m_owner.window != None ? windowOwnerPid(connection, m_owner.window) : std::nullopt;
        m_stale = false;
        wakeLoopIfEventsQueued(display);
    }
    return m_owner;
}

void SelectionOwnerTracker::noteEvent(const XEvent& event) {
    if (!m_following || event.type != m_eventBase + XFixesSelectionNotify)
        return;
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection == XA_PRIMARY)
        m_stale = true;
}

} // namespace carbon::x11
