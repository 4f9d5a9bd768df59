// FrontWindowTitle.cpp - CopyFrontWindowTitle: the active window's title over the layer's X connection, or
// sway's focused window's.
#include <Carbon/FrontWindow.h>

#include "carbon/DisplaySession.h"
#include "carbon/KWinSession.h"
#include "carbon/SwaySession.h"
#include "carbon/X11Windows.h"

#include <X11/Xatom.h>

#include <optional>
#include <string>

namespace {

// Reads property name of window as 8-bit text of exactly the requested type; yields nothing on any
// X error, a type or format mismatch, or a missing property. The length 16384 is counted in 32-bit
// units, so at most 65536 bytes are read.
std::optional<std::string> textProperty(carbon::x11::Connection& connection, Window window, const char* name,
                                        Atom type) {
    carbon::x11::ErrorTrap trap(connection.display());
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(connection.display(), window, connection.atom(name), 0, 16384, False,
                                    type, &actualType, &actualFormat, &count, &remaining, &data);
    std::optional<std::string> text;
    // The trap's sync catches errors such as a window destroyed since activeWindow found it, which
    // the status alone would not report.
    if (status == Success && trap.sync() == Success && data && actualType == type && actualFormat == 8)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    // The round trip may have read events into Xlib's queue, where the run loop's poll of the
    // socket no longer sees them.
    carbon::x11::wakeLoopIfEventsQueued(connection.display());
    return text;
}

// Returns null when the bytes are not valid in the encoding, which sends a bad _NET_WM_NAME on to
// the WM_NAME fallback.
CFStringRef createString(const std::string& bytes, CFStringEncoding encoding) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                   static_cast<CFIndex>(bytes.size()), encoding, false);
}

} // namespace

extern "C" OSStatus CopyFrontWindowTitle(CFStringRef* title) {
    if (!title)
        return paramErr;
    *title = nullptr;
    if (carbon::displaySession() == carbon::DisplaySession::sway) {
        auto* session = carbon::sway::Session::shared();
        auto text = session ? session->focusedTitle() : std::nullopt;
        if (text)
            *title = createString(*text, kCFStringEncodingUTF8);
        // procNotFound covers a missing session, no focused title, and a title that is not valid
        // UTF-8.
        return *title ? noErr : procNotFound;
    }
    if (carbon::displaySession() == carbon::DisplaySession::kwin) {
        auto* session = carbon::kwin::Session::shared();
        auto text = session ? session->focusedTitle() : std::nullopt;
        if (text)
            *title = createString(*text, kCFStringEncodingUTF8);
        return *title ? noErr : procNotFound;
    }
    auto* connection = carbon::x11::Connection::shared();
    if (!connection)
        return procNotFound;
    auto window = carbon::x11::activeWindow(*connection);
    if (!window)
        return procNotFound;
    if (auto utf8 = textProperty(*connection, *window, "_NET_WM_NAME", connection->atom("UTF8_STRING")))
        *title = createString(*utf8, kCFStringEncodingUTF8);
    // Only when _NET_WM_NAME gave nothing usable: WM_NAME is read as Latin-1, which decodes every
    // byte.
    if (!*title)
        if (auto latin1 = textProperty(*connection, *window, "WM_NAME", XA_STRING))
            *title = createString(*latin1, kCFStringEncodingISOLatin1);
    return *title ? noErr : procNotFound;
}
