// View.cpp - NSView: a view tree mapped onto nested GtkLayouts, frames flipped against the superview's
// height.
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

#include "appkit/Toolkit.h"
#include "appkit/ViewPeer.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// A GtkLayout's draw signal also comes for windows other than its bin window; content is painted
// only for the bin window, so it is drawn once and in the right place.
gboolean drawView(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* peer = static_cast<appkit::ViewPeer*>(data);
    if (!peer->draw || !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget))))
        return FALSE;
    // Saving and restoring keeps the callback's clip and source from affecting the drawing of the
    // subviews that follows.
    cairo_save(cr);
    peer->draw(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_restore(cr);
    return FALSE; // the subviews are drawn after, above the content
}

} // namespace

NSRef<NSView> NSView::create(NSRect frame) {
    return adoptNS(new NSView(frame));
}

// Without a display the view has no widget and acts as a model: the frame and hierarchy are kept,
// and every GTK call below is skipped on the null widget.
NSView::NSView(NSRect frame) : m_peer(std::make_unique<appkit::ViewPeer>()), m_frame(frame) {
    if (!appkit::toolkitReady())
        return;
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    // Sinking the floating reference gives the view its own reference, which the destructor drops
    // whether or not a container still holds the widget.
    g_object_ref_sink(layout);
    // Sizes are rounded half up: 99.5 becomes 100.
    gtk_widget_set_size_request(layout, int(frame.size.width + 0.5), int(frame.size.height + 0.5));
    // The signal data is the peer, not the view; the destructor disconnects by that same pointer.
    g_signal_connect(layout, "draw", G_CALLBACK(drawView), m_peer.get());
    gtk_widget_show(layout);
    m_peer->widget = layout;
}

NSView::NSView(GtkWidget* existing) : m_peer(std::make_unique<appkit::ViewPeer>()) {
    if (!existing)
        return;
    // The widget's position is left to its interface file's container, so the frame's origin is 0
    // and its size is the larger of allocation and size request.
    m_peer->widget = GTK_WIDGET(g_object_ref_sink(existing));
    m_peer->wrapped = true;
    GtkAllocation allocation;
    gtk_widget_get_allocation(existing, &allocation);
    int width = 0, height = 0;
    gtk_widget_get_size_request(existing, &width, &height);
    m_frame = NSMakeRect(0, 0, std::max(allocation.width, width), std::max(allocation.height, height));
    m_hidden = !gtk_widget_get_visible(existing);
}

NSView::~NSView() {
    // Subviews are detached first, so none keeps pointing at this view or its window after it is
    // gone.
    for (auto& subview : m_subviews) {
        subview->m_superview = nullptr;
        subview->setWindow(nullptr);
    }
    m_subviews.clear();
    if (GtkWidget* widget = m_peer->widget) {
        g_signal_handlers_disconnect_by_data(widget, m_peer.get());
        GtkWidget* parent = gtk_widget_get_parent(widget);
        // A wrapped widget stays in its interface file's container; only widgets this code placed
        // are removed.
        if (parent && !m_peer->wrapped)
            gtk_container_remove(GTK_CONTAINER(parent), widget);
        g_object_unref(widget);
    }
}

NSRect NSView::frame() const {
    return m_frame;
}
GtkWidget* NSView::nativeWidget() const {
    return m_peer->widget;
}
NSRect NSView::bounds() const {
    return NSMakeRect(0, 0, m_frame.size.width, m_frame.size.height);
}

void NSView::setFrame(NSRect frame) {
    // Measured before m_frame is overwritten.
    bool heightChanged = frame.size.height != m_frame.size.height;
    m_frame = frame;
    if (m_peer->wrapped) {
        // The container of the interface file lays the widget out; the frame is only remembered.
    } else if (GtkWidget* widget = m_peer->widget) {
        gtk_widget_set_size_request(widget, int(frame.size.width + 0.5), int(frame.size.height + 0.5));
        if (m_superview && m_superview->m_peer->widget) {
            // The y value is flipped against the superview's height: with a superview 200 tall, a
            // frame at y 10 and height 30 is placed with its top at 160.
            appkit::TopLeftRect place = appkit::toTopLeft(frame, m_superview->m_frame.size.height);
            gtk_layout_move(GTK_LAYOUT(m_superview->m_peer->widget), widget, place.x, place.y);
        }
    }
    // Subviews are placed by distance from the top in GTK, so a new height means each must be
    // placed again.
    if (heightChanged) {
        for (auto& subview : m_subviews)
            subview->setFrame(subview->m_frame); // keeps their distance from the lower edge
    }
}

void NSView::setFrameOrigin(NSPoint origin) {
    setFrame(NSRect{origin, m_frame.size});
}
void NSView::setFrameSize(NSSize size) {
    setFrame(NSRect{m_frame.origin, size});
}

void NSView::addSubview(NSView* view) {
    // Adding nil, the view itself, or one of its ancestors is ignored; an ancestor would make the
    // tree a cycle.
    if (!view || view == this)
        return;
    for (NSView* ancestor = m_superview; ancestor; ancestor = ancestor->m_superview) {
        if (ancestor == view)
            return;
    }
    // Holds the view while removeFromSuperview erases it from its old parent, which may drop the
    // last other reference.
    NSRef<NSView> keep(view);
    view->removeFromSuperview();
    m_subviews.push_back(keep);
    view->m_superview = this;
    // Only unwrapped widgets are put into this view's GtkLayout, at the flipped position.
    if (m_peer->widget && GTK_IS_LAYOUT(m_peer->widget) && view->m_peer->widget && !view->m_peer->wrapped) {
        appkit::TopLeftRect place = appkit::toTopLeft(view->m_frame, m_frame.size.height);
        gtk_layout_put(GTK_LAYOUT(m_peer->widget), view->m_peer->widget, place.x, place.y);
    }
    // The window is passed down through the whole subtree being added.
    view->setWindow(m_window);
}

void NSView::removeFromSuperview() {
    NSView* superview = m_superview;
    if (!superview)
        return;
    // Keeps this view alive through the erase below, which may remove the last other reference.
    NSRef<NSView> keep(this);
    // The widget is removed only if its GTK parent is still the superview's widget.
    if (m_peer->widget && superview->m_peer->widget && !m_peer->wrapped &&
        gtk_widget_get_parent(m_peer->widget) == superview->m_peer->widget)
        gtk_container_remove(GTK_CONTAINER(superview->m_peer->widget), m_peer->widget);
    m_superview = nullptr;
    setWindow(nullptr);
    auto& siblings = superview->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
}

NSView* NSView::superview() const {
    return m_superview;
}

// The pointers are not owning; the views stay owned by this view.
std::vector<NSView*> NSView::subviews() const {
    std::vector<NSView*> result;
    for (auto& subview : m_subviews)
        result.push_back(subview.get());
    return result;
}

NSWindow* NSView::window() const {
    return m_window;
}

void NSView::setWindow(NSWindow* window) {
    m_window = window;
    for (auto& subview : m_subviews)
        subview->setWindow(window);
}

void NSView::setHidden(bool hidden) {
    m_hidden = hidden;
    if (GtkWidget* widget = m_peer->widget)
        gtk_widget_set_visible(widget, !hidden);
}

bool NSView::isHidden() const {
    return m_hidden;
}

// False does nothing; GTK schedules the repaint.
void NSView::setNeedsDisplay(bool needsDisplay) {
    if (needsDisplay && m_peer->widget)
        gtk_widget_queue_draw(m_peer->widget);
}

// Adds each view's frame origin on the way up, but not the root's, then the window's origin. Both
// use lower-left coordinates, so nothing is flipped: (5, 5) in a view at (10, 20) under the root,
// in a window at (100, 300), becomes (115, 325).
NSRect NSView::convertRectToScreen(NSRect rect) const {
    for (const NSView* view = this; view; view = view->m_superview) {
        if (!view->m_superview)
            break;
        rect.origin.x += view->m_frame.origin.x;
        rect.origin.y += view->m_frame.origin.y;
    }
    if (m_window) {
        NSRect windowFrame = m_window->frame();
        rect.origin.x += windowFrame.origin.x;
        rect.origin.y += windowFrame.origin.y;
    }
    return rect;
}
