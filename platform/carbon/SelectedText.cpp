// SelectedText.cpp - the primary selection of a process's window, converted to text with a time-out: in
// a sway session through wlr data control first (native Wayland windows), else X11's PRIMARY (X windows,
// XWayland's among them).
#include <Carbon/SelectedText.h>

#include "carbon/DisplaySession.h"
#include "carbon/KWinSession.h"
#include "carbon/ProcessTable.h"
#include "carbon/SwaySession.h"
#include "carbon/WaylandPrimarySelection.h"
#include "carbon/X11Selection.h"
#include "carbon/X11Windows.h"

#include <X11/Xatom.h>

#include <chrono>

using namespace carbon;

namespace {

CFStringRef createString(const x11::SelectionValue& value, Atom latin1) {
    const auto* bytes = reinterpret_cast<const UInt8*>(value.bytes.data());
    auto length = static_cast<CFIndex>(value.bytes.size());
    // Some owners end the text with a zero byte, which is not part of it.
    while (length > 0 && bytes[length - 1] == 0)
        --length;
    if (length == 0)
        return nullptr;
    CFStringEncoding encoding = value.type == latin1 ? kCFStringEncodingISOLatin1 : kCFStringEncodingUTF8;
    return CFStringCreateWithBytes(kCFAllocatorDefault, bytes, length, encoding, false);
}

// The X server's PRIMARY, while a window of the process owns it.
OSStatus copyX11SelectedText(pid_t pid, std::chrono::steady_clock::time_point deadline, CFStringRef* text) {
    x11::Connection* connection = x11::Connection::shared();
    if (!connection)
        return procNotFound;
    Display* display = connection->display();
    Atom primary = XA_PRIMARY;
    const x11::SelectionOwner& owner = connection->primaryOwner();
    if (owner.window == None || owner.pid != pid)
        return noScrapErr;

    OSStatus status = noTypeErr;
    for (Atom target : {connection->atom("UTF8_STRING"), XA_STRING}) {
        x11::SelectionValue value =
            x11::convertSelection(*connection, primary, target, deadline, kSelectedTextMaximumBytes);
        if (value.outcome == x11::SelectionOutcome::timedOut) {
            status = errAETimeout;
            break;
        }
        if (value.outcome == x11::SelectionOutcome::lost) {
            status = noScrapErr;
            break;
        }
        if (value.outcome != x11::SelectionOutcome::converted)
            continue;
        // UTF8_STRING asked for, but an old owner may answer in Latin-1 (STRING) or compound text; only
        // the two encodings we can read are taken.
        if (value.type != connection->atom("UTF8_STRING") && value.type != XA_STRING)
            continue;
        *text = createString(value, XA_STRING);
        if (*text)
            status = noErr;
        break;
    }
    x11::wakeLoopIfEventsQueued(display);
    return status;
}

// The seat's primary selection through wlr data control, while the process had the focus when it was
// made. Nothing when the session is neither sway's nor KWin's, or its compositor offers no data control.
std::optional<OSStatus> copyWaylandSelectedText(pid_t pid, std::chrono::steady_clock::time_point deadline,
                                                CFStringRef* text) {
    wayland::PrimarySelection* selection = nullptr;
    if (displaySession() == DisplaySession::sway) {
        sway::Session* session = sway::Session::shared();
        selection = session ? session->primarySelection() : nullptr;
    } else if (displaySession() == DisplaySession::kwin) {
        kwin::Session* session = kwin::Session::shared();
        selection = session ? session->primarySelection() : nullptr;
    }
    if (!selection)
        return std::nullopt;
    if (selection->ownerPid() != pid)
        return noScrapErr;
    wayland::SelectionText value = selection->read(deadline, kSelectedTextMaximumBytes);
    switch (value.outcome) {
    case wayland::SelectionOutcome::timedOut:
        return errAETimeout;
    case wayland::SelectionOutcome::gone:
        return noScrapErr;
    case wayland::SelectionOutcome::noText:
        return noTypeErr;
    case wayland::SelectionOutcome::converted:
        break;
    }
    // Every type asked for is UTF-8 (text/plain without a charset is taken as such, as GTK sends it).
    *text = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(value.bytes.data()),
                                    static_cast<CFIndex>(value.bytes.size()), kCFStringEncodingUTF8, false);
    return *text ? OSStatus(noErr) : OSStatus(noTypeErr);
}

} // namespace

extern "C" OSStatus CopyProcessSelectedText(const ProcessSerialNumber* psn, CFTimeInterval timeout,
                                            CFStringRef* text) {
    if (!psn || !text)
        return paramErr;
    *text = nullptr;
    if (!(timeout > 0))
        return paramErr;
    auto pid = pidForSerialNumber(*psn);
    if (!pid)
        return procNotFound;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(timeout));

    std::optional<OSStatus> wayland = copyWaylandSelectedText(*pid, deadline, text);
    if (wayland && *wayland != noScrapErr)
        return *wayland;
    // Not a native window's: an XWayland window's may still own X's PRIMARY.
    OSStatus status = copyX11SelectedText(*pid, deadline, text);
    return wayland && status == procNotFound ? *wayland : status;
}
