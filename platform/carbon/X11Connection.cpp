// X11Connection.cpp - opens the layer's X connection, traps its errors and drains its events.
#include "carbon/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XRes.h>

#include <cstdio>
#include <exception>

namespace carbon::x11 {

namespace {
Connection* sConnection = nullptr;
ErrorTrap* sInnermostTrap = nullptr;
} // namespace

Connection* Connection::shared() {
    if (sConnection)
        return sConnection;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    sConnection = new Connection(display);
    attachToRunLoop(*sConnection);
    return sConnection;
}

Connection* Connection::ifOpen() {
    return sConnection;
}

Connection::Connection(Display* display) : m_display(display) {
    // Without this Xlib ends the process when the server goes away.
    XSetIOErrorExitHandler(display, connectionLost, this);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    m_hasClientIds = XResQueryExtension(display, &eventBase, &errorBase) &&
                     XResQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
    // A held key then repeats as presses alone, without a release before each.
    Bool detectable = False;
    m_detectableAutoRepeat = XkbSetDetectableAutoRepeat(display, True, &detectable) && detectable;
}

void Connection::connectionLost(Display*, void* self) {
    auto* connection = static_cast<Connection*>(self);
    std::fprintf(stderr, "macplatform: lost the connection to the X display; hot keys no longer work\n");
    connection->m_lost = true;
    // The dead Display stays allocated (Xlib must not be called on it again); the next need opens anew.
    if (sConnection == connection) {
        sConnection = nullptr;
        detachFromRunLoop();
    }
}

Atom Connection::atom(const char* name) {
    return XInternAtom(m_display, name, False);
}

void Connection::drainEvents() {
    // The socket is read (and the requests waiting in Xlib's buffer sent) once, and read again only
    // when handling the events made requests: a reply may have brought events with it, and its
    // requests must leave. Otherwise what arrives later makes the descriptor readable again, and
    // asking the socket after each event would cost two failed reads a pass.
    while (!m_lost && XPending(m_display) > 0) {
        unsigned long firstRequest = NextRequest(m_display);
        while (!m_lost && XEventsQueued(m_display, QueuedAlready) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            m_activeClient.noteEvent(*this, event);
            m_primaryOwner.noteEvent(event);
            if (m_listener) {
                m_handlingEvent = true;
                struct Reset {
                    bool& flag;
                    ~Reset() { flag = false; }
                } reset{m_handlingEvent};
                m_listener(event);
            }
        }
        if (NextRequest(m_display) == firstRequest)
            break;
    }
    if (!m_lost)
        m_activeClient.refreshIfStale(*this);
}

void drainConnectionEvents() {
    if (!sConnection)
        return;
    try {
        sConnection->drainEvents();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "macplatform: an X event handler threw: %s\n", exception.what());
    } catch (...) {
        std::fprintf(stderr, "macplatform: an X event handler threw an unknown exception\n");
    }
}

ErrorTrap::ErrorTrap(Display* display, Scope scope)
    : m_display(display), m_scope(scope), m_firstSerial(NextRequest(display)), m_previousHandler(nullptr),
      m_enclosingTrap(sInnermostTrap) {
    // Requests made before the trap must not have their errors counted here: either they are all
    // answered now, or their serial numbers tell them apart (see handleError).
    if (m_scope == Scope::anyRequest)
        XSync(m_display, False);
    m_previousHandler = XSetErrorHandler(handleError);
    sInnermostTrap = this;
}

ErrorTrap::~ErrorTrap() {
    if (m_scope == Scope::anyRequest)
        XSync(m_display, False);
    sInnermostTrap = m_enclosingTrap;
    XSetErrorHandler(m_previousHandler);
    wakeLoopIfEventsQueued(m_display);
}

int ErrorTrap::sync() {
    XSync(m_display, False);
    return takeError();
}

int ErrorTrap::takeError() {
    int error = m_firstError;
    m_firstError = Success;
    return error;
}

int ErrorTrap::handleError(Display* display, XErrorEvent* error) {
    for (ErrorTrap* trap = sInnermostTrap; trap; trap = trap->m_enclosingTrap) {
        if (trap->m_display != display)
            continue;
        // An error of a request made before a reply trap opened belongs to whoever made it.
        if (trap->m_scope == Scope::replyRequests && error->serial < trap->m_firstSerial)
            continue;
        if (trap->m_firstError == Success)
            trap->m_firstError = error->error_code;
        return 0;
    }
    ErrorTrap* outermost = sInnermostTrap;
    while (outermost && outermost->m_enclosingTrap)
        outermost = outermost->m_enclosingTrap;
    XErrorHandler previous = outermost ? outermost->m_previousHandler : nullptr;
    return previous ? previous(display, error) : 0;
}

} // namespace carbon::x11
