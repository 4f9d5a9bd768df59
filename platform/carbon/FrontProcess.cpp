// FrontProcess.cpp - the front process from the active X window (or sway's focused window); bringing a
// process forward; hiding our own.
#include "carbon/DisplaySession.h"
#include "carbon/KWinSession.h"
#include "carbon/ProcessTable.h"
#include "carbon/SwaySession.h"
#include "carbon/X11Windows.h"

#include <algorithm>
#include <set>
#include <unistd.h>

using namespace carbon;

namespace {

std::vector<Window> windowsOfProcess(x11::Connection& connection, pid_t pid) {
    std::vector<Window> windows;
    for (Window window : x11::topLevelWindows(connection)) {
        if (x11::windowOwnerPid(connection, window) == pid)
            windows.push_back(window);
    }
    return windows;
}

// The windows ShowHideProcess hid, to be shown again; windows the user hid stay hidden.
std::set<Window>& hiddenWindows() {
    static auto* windows = new std::set<Window>;
    return *windows;
}

} // namespace

std::optional<uint64_t> carbon::frontWindowReading(pid_t pid) {
    if (displaySession() != DisplaySession::x11)
        return std::nullopt;
    x11::Connection* connection = x11::Connection::ifOpen();
    if (!connection || !connection->handlingEventHere())
        return std::nullopt;
    const x11::ActiveClient& client = connection->activeClient();
    if (client.pid != pid)
        return std::nullopt;
    return client.reading;
}

extern "C" {

OSErr GetFrontProcess(ProcessSerialNumber* PSN) {
    if (!PSN)
        return paramErr;
    std::optional<pid_t> pid;
    if (displaySession() == DisplaySession::sway) {
        sway::Session* session = sway::Session::shared();
        if (!session)
            return procNotFound;
        pid = session->focusedPid();
    } else if (displaySession() == DisplaySession::kwin) {
        kwin::Session* session = kwin::Session::shared();
        if (!session)
            return procNotFound;
        pid = session->focusedPid();
    } else {
        x11::Connection* connection = x11::Connection::shared();
        if (!connection)
            return procNotFound;
        pid = connection->activeClient().pid;
    }
    if (!pid)
        return procNotFound;
    *PSN = serialNumberForPid(*pid);
    return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* PSN) {
    if (!PSN)
        return paramErr;
    auto pid = pidForSerialNumber(*PSN);
    if (!pid)
        return procNotFound;
    x11::Connection* connection = x11::Connection::shared();
    if (!connection)
        return procNotFound;
    if (!x11::windowManagerRuns(*connection))
        return unimpErr;
    auto windows = windowsOfProcess(*connection, *pid);
    if (windows.empty())
        return procNotFound;
    // The topmost of the process's windows; source 2 asks the window manager as a pager would, which
    // it obeys without focus-stealing checks.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = windows.back();
    message.xclient.message_type = connection->atom("_NET_ACTIVE_WINDOW");
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;
    message.xclient.data.l[1] = CurrentTime;
    x11::ErrorTrap trap(connection->display());
    XSendEvent(connection->display(), connection->root(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    return trap.sync() == Success ? noErr : procNotFound;
}

OSErr ShowHideProcess(const ProcessSerialNumber* psn, Boolean visible) {
    if (!psn)
        return paramErr;
    auto pid = pidForSerialNumber(*psn);
    if (!pid)
        return paramErr;
    if (*pid != getpid())
        return unimpErr;
    x11::Connection* connection = x11::Connection::shared();
    if (!connection)
        return procNotFound;
    Display* display = connection->display();
    auto& hidden = hiddenWindows();
    x11::ErrorTrap trap(display);
    if (visible) {
        // Mapping an iconified window asks the window manager to show it again.
        for (Window window : hidden)
            XMapWindow(display, window);
        hidden.clear();
        trap.sync();
        return noErr;
    }
    bool managed = x11::windowManagerRuns(*connection);
    for (Window window : windowsOfProcess(*connection, *pid)) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state == IsUnmapped)
            continue;
        // Iconified rather than unmapped under a window manager, so the toolkit sees the state change.
        if (managed)
            XIconifyWindow(display, window, DefaultScreen(display));
        else
            XUnmapWindow(display, window);
        hidden.insert(window);
    }
    trap.sync();
    return noErr;
}

} // extern "C"
