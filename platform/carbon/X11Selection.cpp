// X11Selection.cpp - one selection conversion (ICCCM), with an incremental transfer, against a deadline.
#include "carbon/X11Selection.h"

#include <X11/Xatom.h>

#include <cerrno>
#include <poll.h>

namespace carbon::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// The window the answers are asked to. It is kept from one conversion to the next while each conversion
// ends with its answer in hand: a GTK 3 owner wraps the requestor of every request in a window object of
// its own, and for a window it has not seen asks the server for its attributes, geometry and parent (two
// round trips) before it answers; a window it has seen costs it nothing. A conversion that ends without
// its answer (timed out, or a transfer in parts cut short) gives the window up: an answer that comes after
// that finds the window gone instead of passing for the answer to a later request. Destroying the window
// drops its events still in the queue. A lost connection's Display stays allocated, so a new connection
// never takes the kept window for one of its own.
struct KeptRequestor {
    Display* display = nullptr;
    Window window = None;
};
KeptRequestor sKept;

class RequestorWindow {
  public:
    explicit RequestorWindow(Connection& connection) : m_display(connection.display()) {
        if (sKept.display == m_display && sKept.window != None) {
            m_window = sKept.window;
            sKept = {};
            return;
        }
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        m_window = XCreateWindow(m_display, connection.root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
    }
    ~RequestorWindow() {
        if (m_answered) {
            // Only our own deletion of the property can still be on its way; nothing else is sent to it.
            dropQueuedEvents();
            sKept = {m_display, m_window};
            return;
        }
        XDestroyWindow(m_display, m_window);
        dropQueuedEvents();
        XFlush(m_display);
    }
    RequestorWindow(const RequestorWindow&) = delete;
    RequestorWindow& operator=(const RequestorWindow&) = delete;
    Window id() const { return m_window; }
    // The answer is in hand and no part of it can follow: the window serves the next conversion.
    void answered() { m_answered = true; }

  private:
    void dropQueuedEvents() {
        XEvent event;
        while (XCheckWindowEvent(m_display, m_window, PropertyChangeMask, &event)) {
        }
        while (XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event)) {
        }
    }

    Display* m_display;
    Window m_window;
    bool m_answered = false;
};

// Takes the next event of `window` of the given type out of the queue, reading the connection (without
// taking anything else) until the deadline. False at the deadline or when the connection fails.
bool awaitWindowEvent(Display* display, Window window, int type, Clock::time_point deadline, XEvent* event) {
    for (;;) {
        // Flushes our requests and reads whatever the server has sent, without blocking.
        if (XCheckTypedWindowEvent(display, window, type, event))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        int ready = poll(&descriptor, 1, static_cast<int>(left) + 1);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
}

struct PropertyValue {
    bool read = false;
    Atom type = None;
    int format = 0;
    std::string bytes;
};

// Reads the whole property and deletes it (which, in an incremental transfer, asks for the next part).
PropertyValue takeProperty(Connection& connection, Window window, Atom property, std::size_t maximumBytes) {
    Display* display = connection.display();
    PropertyValue value;
    ErrorTrap trap(display, ErrorTrap::Scope::replyRequests);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units: enough for the largest value accepted, read in one request.
    long units = static_cast<long>(maximumBytes / 4 + 1);
    int status = XGetWindowProperty(display, window, property, 0, units, True, AnyPropertyType, &type,
                                    &format, &count, &remaining, &data);
    if (status == Success && trap.takeError() == Success && type != None && remaining == 0) {
        value.read = true;
        value.type = type;
        value.format = format;
        if (data && format == 8)
            value.bytes.assign(reinterpret_cast<const char*>(data), count);
        else if (data && format == 32)
            value.bytes.assign(reinterpret_cast<const char*>(data), count * sizeof(long));
        else if (data && format == 16)
            value.bytes.assign(reinterpret_cast<const char*>(data), count * 2);
    } else if (status == Success && remaining != 0) {
        // More than we take: the property is deleted all the same, so the owner is not left waiting.
        XDeleteProperty(display, window, property);
    }
    if (data)
        XFree(data);
    return value;
}

// The parts of an incremental transfer: each new value of the property is one part, an empty one ends it.
SelectionValue followIncrementalTransfer(Connection& connection, Window window, Atom property,
                                         Clock::time_point deadline, std::size_t maximumBytes) {
    Display* display = connection.display();
    SelectionValue result;
    for (;;) {
        XEvent event;
        if (!awaitWindowEvent(display, window, PropertyNotify, deadline, &event)) {
            result.outcome = SelectionOutcome::timedOut;
            result.bytes.clear();
            return result;
        }
        if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
            continue; // our own deletions
        PropertyValue part = takeProperty(connection, window, property, maximumBytes);
        if (!part.read || part.format != 8 || result.bytes.size() + part.bytes.size() > maximumBytes) {
            result.outcome = SelectionOutcome::refused;
            result.bytes.clear();
            return result;
        }
        if (part.bytes.empty()) {
            result.outcome = SelectionOutcome::converted;
            result.type = part.type;
            return result;
        }
        result.bytes += part.bytes;
    }
}

} // namespace

SelectionValue convertSelection(Connection& connection, Atom selection, Atom target,
                                Clock::time_point deadline, std::size_t maximumBytes) {
    Display* display = connection.display();
    Atom property = connection.atom("MACPLATFORM_SELECTION");
    RequestorWindow requestor(connection);
    XConvertSelection(display, selection, target, property, requestor.id(), CurrentTime);

    SelectionValue result;
    XEvent event;
    if (!awaitWindowEvent(display, requestor.id(), SelectionNotify, deadline, &event)) {
        result.outcome = SelectionOutcome::timedOut;
        return result;
    }
    if (event.xselection.property == None) {
        // Refused; or nobody owned it by the time the server passed the request on.
        requestor.answered();
        result.outcome = XGetSelectionOwner(display, selection) == None ? SelectionOutcome::lost
                                                                        : SelectionOutcome::refused;
        return result;
    }
    // The owner's setting of the property was announced before its notice: that announcement is not a
    // part of an incremental transfer, which starts only when the property is deleted below.
    XEvent announcement;
    while (XCheckTypedWindowEvent(display, requestor.id(), PropertyNotify, &announcement)) {
    }
    PropertyValue value = takeProperty(connection, requestor.id(), event.xselection.property, maximumBytes);
    if (!value.read)
        return result;
    if (value.type == connection.atom("INCR")) {
        result = followIncrementalTransfer(connection, requestor.id(), event.xselection.property, deadline,
                                           maximumBytes);
        if (result.outcome == SelectionOutcome::converted)
            requestor.answered();
        return result;
    }
    requestor.answered();
    if (value.format != 8)
        return result;
    result.outcome = SelectionOutcome::converted;
    result.type = value.type;
    result.bytes = std::move(value.bytes);
    return result;
}

} // namespace carbon::x11
