// DesktopQueries.cpp - front window title over the layer's X connection; the front process's selected text.
#include "osa/DesktopQueries.h"

#include "carbon/X11Windows.h"

#include <Carbon/Processes.h>
#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <X11/Xatom.h>

namespace osa {
namespace {

// A hung or slow owner costs a script no more than this.
constexpr CFTimeInterval kSelectionTimeout = 0.25;

// Reads an 8-bit text property of the window as raw bytes; gives nothing when the window is gone
// or the property is missing or has another type or format.
std::optional<std::string> textProperty(carbon::x11::Connection& connection, Window window, const char* name,
                                        Atom type) {
    // Catches X errors such as BadWindow for a window closed in the meantime; sync makes the
    // server's answer to this request arrive before the result is checked.
    carbon::x11::ErrorTrap trap(connection.display());
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length argument counts 32-bit units, so at most 64 KiB of title is read and a longer one
    // is cut.
    int status = XGetWindowProperty(connection.display(), window, connection.atom(name), 0, 16384, False,
                                    type, &actualType, &actualFormat, &count, &remaining, &data);
    std::optional<std::string> text;
    if (status == Success && trap.sync() == Success && data && actualType == type && actualFormat == 8)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    // The round trip may have pulled other events into Xlib's queue, where the connection's
    // descriptor no longer signals them.
    carbon::x11::wakeLoopIfEventsQueued(connection.display());
    return text;
}

} // namespace

std::optional<std::string> frontWindowTitle() {
    auto* connection = carbon::x11::Connection::shared();
    if (!connection)
        return std::nullopt;
    auto window = carbon::x11::activeWindow(*connection);
    if (!window)
        return std::nullopt;
    // UTF8_STRING is tried first; WM_NAME is read only when that property is missing or does not
    // match.
    if (auto title = textProperty(*connection, *window, "_NET_WM_NAME", connection->atom("UTF8_STRING")))
        return title;
    auto latin1 = textProperty(*connection, *window, "WM_NAME", XA_STRING);
    if (!latin1)
        return std::nullopt;
    std::string utf8;
    // STRING-typed WM_NAME is Latin-1, whose code points equal the byte values, so each byte from
    // 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
    for (unsigned char c : *latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::optional<std::string> primarySelection() {
    ProcessSerialNumber front = {0, 0};
    if (GetFrontProcess(&front) != noErr)
        return std::nullopt;
    CFStringRef copied = nullptr;
    // Waits at most kSelectionTimeout for the front process; a failure or no text gives nothing.
    if (CopyProcessSelectedText(&front, kSelectionTimeout, &copied) != noErr || !copied)
        return std::nullopt;
    CFRetainPtr<CFStringRef> text = adoptCF(copied);
    CFIndex length = CFStringGetLength(text.get());
    CFIndex bytes = 0;
    // The first pass, with no buffer, only measures the UTF-8 length; the second fills a string of
    // exactly that size.
    CFStringGetBytes(text.get(), CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    CFStringGetBytes(text.get(), CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(utf8.data()), bytes, nullptr);
    return utf8;
}

} // namespace osa
