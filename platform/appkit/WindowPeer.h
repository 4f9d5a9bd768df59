// WindowPeer.h - the GTK side of a window, and the list of live windows (internal).
#pragma once

#include <vector>

typedef struct _GtkWidget GtkWidget;
class NSWindow;

namespace appkit {

struct WindowPeer {
    GtkWidget* window = nullptr; // the GtkWindow, destroyed with the NSWindow; null without a display
};

// Every NSWindow that exists, oldest first.
std::vector<NSWindow*>& liveWindows();

} // namespace appkit
