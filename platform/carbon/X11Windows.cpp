// X11Windows.cpp - reads the active window, the client list and window owners from the X server.
#include "carbon/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

namespace carbon::x11 {

namespace {

// The 32-bit items of a property of the given type (Xlib hands them over as longs).
std::vector<unsigned long> cardinalProperty(Connection& connection, Window window, const char* name,
                                            Atom type) {
    // Asked on every hot-key run: no round trip beyond the query's own.
    ErrorTrap trap(connection.display(), ErrorTrap::Scope::replyRequests);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Asks for at most 4096 32-bit units without deleting the property, so a longer list is cut to
    // its first 4096 items; the remaining count is not looked at.
    int status = XGetWindowProperty(connection.display(), window, connection.atom(name), 0, 4096, False, type,
                                    &actualType, &actualFormat, &count, &remaining, &data);
    std::vector<unsigned long> items;
    // A missing property, one of another type or format, or an error caught by the trap (a window
    // that is gone gives BadWindow) all leave the list empty.
    if (status == Success && trap.takeError() == Success && data && actualType == type &&
        actualFormat == 32) {
        // With format 32, Xlib stores each item in a long, so count is an item count and the data
        // is read as longs, not as 4-byte words.
        auto* values = reinterpret_cast<unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace

std::optional<Window> activeWindow(Connection& connection) {
    return connection.activeClient().window;
}

std::optional<Window> readActiveWindow(Connection& connection) {
    auto items = cardinalProperty(connection, connection.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // An empty list and a property naming None (0) both mean no active window.
    if (items.empty() || items[0] == None)
        return std::nullopt;
    return static_cast<Window>(items[0]);
}

std::optional<pid_t> windowOwnerPid(Connection& connection, Window window) {
    // Without X-Resource client IDs, the PID comes from _NET_WM_PID, which the client sets on its
    // own window; a value of 0 counts as absent.
    if (!connection.hasClientIds()) {
        auto items = cardinalProperty(connection, window, "_NET_WM_PID", XA_CARDINAL);
        if (items.empty() || items[0] == 0)
            return std::nullopt;
        return static_cast<pid_t>(items[0]);
    }
    ErrorTrap trap(connection.display(), ErrorTrap::Scope::replyRequests);
    // One spec: the window's own client, asking only for its PID.
    XResClientIdSpec query{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    std::optional<pid_t> pid;
    if (XResQueryClientIds(connection.display(), 1, &query, &count, &ids) == Success &&
        trap.takeError() == Success) {
        // Takes the first positive PID among the returned IDs; values that give no PID are
        // skipped.
        for (long i = 0; i < count && !pid; ++i) {
            pid_t found = XResGetClientPid(&ids[i]);
            if (found > 0)
                pid = found;
        }
    }
    // The returned IDs are freed with their count whether or not the trap caught an error.
    if (ids)
        XResClientIdsDestroy(count, ids);
    return pid;
}

bool windowManagerRuns(Connection& connection) {
    // The window manager names a check window W on the root, and W's own property must name W
    // again; once W is destroyed, the second read gives an empty list and the result is false.
    auto check = cardinalProperty(connection, connection.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty() || check[0] == None)
        return false;
    // A window manager that died leaves the property naming a window that is gone.
    auto self =
        cardinalProperty(connection, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !self.empty() && self[0] == check[0];
}

std::vector<Window> topLevelWindows(Connection& connection) {
    std::vector<Window> windows;
    if (windowManagerRuns(connection)) {
        for (unsigned long item :
             cardinalProperty(connection, connection.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
            windows.push_back(static_cast<Window>(item));
        return windows;
    }
    // Children can be destroyed between the tree query and each attributes request.
    // XGetWindowAttributes then returns 0 and the child is skipped; the error goes to this trap,
    // which is synced before it ends.
    ErrorTrap trap(connection.display());
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    // XQueryTree lists the children bottom-most first, the same order as
    // _NET_CLIENT_LIST_STACKING.
    if (XQueryTree(connection.display(), connection.root(), &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            // IsViewable leaves out unmapped windows and windows with an unmapped ancestor;
            // override-redirect windows such as menus and tooltips are not clients.
            if (XGetWindowAttributes(connection.display(), children[i], &attributes) &&
                attributes.map_state == IsViewable && !attributes.override_redirect)
                windows.push_back(children[i]);
        }
    }
    if (children)
        XFree(children);
    trap.sync();
    return windows;
}

} // namespace carbon::x11
