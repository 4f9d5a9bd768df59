// DesktopQueries.cpp - front window title over the layer's X connection; the selection through xclip or xsel.
#include "osa/DesktopQueries.h"

#include "carbon/X11Windows.h"
#include "osa/ProgramRunner.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <vector>

namespace osa {
namespace {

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
    if (status == Success && trap.sync() == Success && data && actualType == type && actualFormat == 8)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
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
    if (auto title = textProperty(*connection, *window, "_NET_WM_NAME", connection->atom("UTF8_STRING")))
        return title;
    auto latin1 = textProperty(*connection, *window, "WM_NAME", XA_STRING);
    if (!latin1)
        return std::nullopt;
    std::string utf8;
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
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::nullopt;
    std::vector<std::vector<std::string>> readers = {
        {"xclip", "-o", "-selection", "primary"},
        {"xsel", "--primary", "--output"},
    };
    for (const auto& reader : readers) {
        if (!programExists(reader[0]))
            continue;
        auto result = runProgram(reader);
        if (!result || result->exitStatus != 0)
            return std::nullopt;
        return result->standardOutput;
    }
    return std::nullopt;
}

} // namespace osa
