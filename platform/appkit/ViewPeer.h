// ViewPeer.h - the GTK side of a view: a GtkLayout holding its subviews and drawing its content (internal).
#pragma once

#include <AppKit/NSGeometry.h>

#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace appkit {

struct ViewPeer {
    // A GtkLayout, so that a subview larger than its superview is cut off rather than growing the
    // window; one reference of ours. Null without a display.
    GtkWidget* widget = nullptr;
    // Paints the view's own content, below its subviews, in top-left coordinates of the view's size.
    std::function<void(cairo_t*, double width, double height)> draw;
    double opacity = 1.0;
    // A widget of an interface file: it belongs to its container there, not to the view's superview.
    bool wrapped = false;
};

} // namespace appkit
