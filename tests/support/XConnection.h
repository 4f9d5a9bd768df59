// XConnection.h - a test's own connection to the X server, closed when its holder goes.
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace testsupport {

struct XConnectionCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Empty when the display could not be opened.
using XConnection = std::unique_ptr<Display, XConnectionCloser>;

} // namespace testsupport
