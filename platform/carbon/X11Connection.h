// X11Connection.h - the layer's own X connection, its error trap and event drain (internal).
#pragma once

#include "carbon/X11ActiveClient.h"
#include "carbon/X11SelectionOwner.h"

#include <X11/Xlib.h>

#include <string>
#include <thread>

namespace carbon::x11 {

// The one connection the layer keeps to the display named by DISPLAY, opened at first need and kept
// for the life of the process. It is separate from any toolkit's connection, so grabs and queries made
// here never disturb the toolkit's event stream.
class Connection {
  public:
    // The open connection, or nullptr when no display can be reached (then tried again next time).
    static Connection* shared();
    // The connection when it is open already; never opens one.
    static Connection* ifOpen();

    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }
    int fileDescriptor() const { return ConnectionNumber(m_display); }
    // Whether the server answers XResQueryClientIds (X-Resource 1.2 or later).
    bool hasClientIds() const { return m_hasClientIds; }
    // Whether the server repeats a held key as presses alone (XKB detectable auto-repeat). Only when it
    // does not must a release followed by a press at the same time be taken for a repeat.
    bool hasDetectableAutoRepeat() const { return m_detectableAutoRepeat; }

    Atom atom(const char* name);

    // The active window and its process, followed from the root window's property changes.
    const ActiveClient& activeClient() { return m_activeClient.current(*this); }
    // The owner of the PRIMARY selection and its process, followed from the selection events.
    const SelectionOwner& primaryOwner() { return m_primaryOwner.current(*this); }

    using EventListener = void (*)(XEvent& event);
    // The hot-key layer's handler of the events of this connection; there is only one listener.
    void setEventListener(EventListener listener) { m_listener = listener; }

    // Reads every event Xlib holds or the socket has and hands each to the listener. Called when the
    // descriptor is readable and before the loop sleeps (Xlib may have queued events while answering
    // a request, which no readable descriptor would announce).
    void drainEvents();
    // True while the listener handles an event of drainEvents. Every event the server sent before that
    // one has been noted by then (a connection's events come in order), so a lookup made from the
    // handler need not read the socket for earlier changes.
    bool handlingEvent() const { return m_handlingEvent; }
    // The same, asked from any thread: true only on the thread that opened the connection (the one whose
    // run loop drains it), while it handles an event.
    bool handlingEventHere() const {
        return m_openingThread == std::this_thread::get_id() && m_handlingEvent;
    }

  private:
    explicit Connection(Display* display);
    static void connectionLost(Display* display, void* self);

    Display* m_display;
    bool m_hasClientIds = false;
    bool m_detectableAutoRepeat = false;
    bool m_lost = false;
    bool m_handlingEvent = false;
    const std::thread::id m_openingThread = std::this_thread::get_id();
    EventListener m_listener = nullptr;
    ActiveClientTracker m_activeClient;
    SelectionOwnerTracker m_primaryOwner;
};

// Traps the X errors of the layer's connection while it lives, so that a refused request gives a
// status instead of reaching the process-wide error handler (which a toolkit may make fatal).
// Errors of other connections are passed on to the handler that was installed before.
class ErrorTrap {
  public:
    // `anyRequest` waits for the server on entry and exit, so errors of requests without a reply are
    // caught too. `replyRequests` is for requests whose reply the caller waits for (queries): their
    // errors have come in by the time the call returns, so the trap costs no round trip; it tells
    // earlier requests' errors apart by their serial numbers and passes them on.
    enum class Scope { anyRequest, replyRequests };

    explicit ErrorTrap(Display* display, Scope scope = Scope::anyRequest);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request so far, then returns the first error code
    // trapped since the last call (Success when none) and forgets it.
    int sync();
    // The first error code trapped since the last call, without waiting (for reply requests).
    int takeError();

  private:
    static int handleError(Display* display, XErrorEvent* error);

    Display* m_display;
    Scope m_scope;
    unsigned long m_firstSerial;
    XErrorHandler m_previousHandler;
    ErrorTrap* m_enclosingTrap;
    int m_firstError = Success;
};

// The one point where a run loop hands the connection's readiness to the layer: drains the events of
// the layer's connection if it is open. Safe to call at any time on the main thread.
void drainConnectionEvents();

// Connects the descriptor to the main run loop once the connection opens, and disconnects it when
// the connection is lost (X11RunLoopHook.cpp).
void attachToRunLoop(Connection& connection);
void detachFromRunLoop();
// After a request of the layer's own read replies: events that came with them wait in Xlib's queue,
// so the loop is asked to drain them.
void wakeLoopIfEventsQueued(Display* display);

} // namespace carbon::x11
