// Toolkit.h - starting GTK once, and the one conversion between AppKit's and GDK's coordinates (internal).
#pragma once

#include <AppKit/NSGeometry.h>

typedef struct _GdkMonitor GdkMonitor;

namespace appkit {

// Starts GTK on first call (with the program's arguments when NSApplicationMain gives them); false,
// reported once on standard error, when there is no display. Objects then work as models only.
bool toolkitReady(int* argc = nullptr, char*** argv = nullptr);

// A rectangle in GDK's coordinates: origin at the top left, y downwards, in whole pixels.
struct TopLeftRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Within a container of the given height: AppKit's lower-left frame to the top-left one and back.
TopLeftRect toTopLeft(NSRect rect, double containerHeight);
NSRect fromTopLeft(double x, double y, double width, double height, double containerHeight);

// Screen coordinates: AppKit's origin is the lower left corner of the main (primary) monitor; GDK's
// desktop origin is the top left of the whole desktop. Without a display both are the same space
// with a height of 0.
TopLeftRect screenToDesktop(NSRect rect);
NSRect desktopToScreen(double x, double y, double width, double height);
NSPoint desktopPointToScreen(double x, double y);

// The primary monitor, or the first one; null without a display.
GdkMonitor* mainMonitor();

} // namespace appkit
