// Window.cpp - NSWindow as a GtkWindow: borderless or decorated, levels as stacking hints, RGBA for clear
// backgrounds.
#include <AppKit/NSApplication.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

#include <CoreFoundation/CFString.h>

#include <AppKit/NSEvent.h>
#include <AppKit/NSScreen.h>

#include "appkit/KeyEvents.h"
#include "appkit/LayerShell.h"
#include "appkit/StringConversion.h"
#include "appkit/Toolkit.h"
#include "appkit/ViewPeer.h"
#include "appkit/WindowPeer.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <string>

namespace appkit {

// The vector is never deleted, so it is still there for any window destroyed late in the process;
// constructors add to it and the destructor removes from it.
std::vector<NSWindow*>& liveWindows() {
    static auto* windows = new std::vector<NSWindow*>; // lives as long as the process
    return *windows;
}

} // namespace appkit

namespace {

// The SOURCE operator replaces the pixels, alpha included, so a clear background shows through the
// RGBA visual instead of blending with what was there. An opaque window ignores the colour's
// alpha. FALSE lets the window's children draw after it.
gboolean paintBackground(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* window = static_cast<NSWindow*>(data);
    NSColor color = window->backgroundColor();
    double alpha = window->isOpaque() ? 1.0 : color.alpha;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
    cairo_paint(cr);
    cairo_restore(cr);
    (void)widget;
    return FALSE;
}

// An empty input region lets every click pass through the window; a null region restores input
// over the whole window. Before realize there is no GdkWindow, so nothing happens.
void applyInputShape(GtkWidget* widget, bool ignoresMouse) {
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (!gdkWindow)
        return;
    if (ignoresMouse) {
        cairo_region_t* empty = cairo_region_create();
        gdk_window_input_shape_combine_region(gdkWindow, empty, 0, 0);
        cairo_region_destroy(empty);
    } else {
        gdk_window_input_shape_combine_region(gdkWindow, nullptr, 0, 0);
    }
}

// Applies the input shape once the GdkWindow exists, for windows told to ignore the mouse before
// they were realized.
void realized(GtkWidget* widget, gpointer data) {
    applyInputShape(widget, static_cast<NSWindow*>(data)->ignoresMouseEvents());
}

// TRUE, which stops GTK's own handling of the key, is returned only when sendEvent reports the
// event consumed.
gboolean keyEvent(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* window = static_cast<NSWindow*>(data);
    NSRef<NSEvent> event = appkit::eventFromGdkKey(key);
    return window->sendEvent(event.get()) ? TRUE : FALSE;
}

// Focus in and out report key status to the delegate; FALSE leaves GTK's own focus handling in
// place.
gboolean focusChanged(GtkWidget*, GdkEventFocus* focus, gpointer data) {
    auto* window = static_cast<NSWindow*>(data);
    if (NSWindowDelegate* delegate = window->delegate()) {
        if (focus->in)
            delegate->windowDidBecomeKey(window);
        else
            delegate->windowDidResignKey(window);
    }
    return FALSE;
}

// The close box asks the delegate; the NSWindow owns the GtkWindow, so closing only orders it out.
gboolean closeRequested(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<NSWindow*>(data);
    NSWindowDelegate* delegate = window->delegate();
    // Without a delegate the window always closes.
    if (!delegate || delegate->windowShouldClose(window))
        window->close();
    // TRUE stops GTK's default handling of the close box, which would destroy the GtkWindow.
    return TRUE;
}

GdkWindowTypeHint typeHintForLevel(NSWindowLevel level) {
    // Two hints only: the pop-up menu level and above get the pop-up menu hint, every lower level
    // the normal hint.
    return level >= NSPopUpMenuWindowLevel ? GDK_WINDOW_TYPE_HINT_POPUP_MENU : GDK_WINDOW_TYPE_HINT_NORMAL;
}

} // namespace

CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key) {
    static const CGWindowLevel levels[kCGNumberOfWindowLevelKeys] = {
        0,              // base
        INT32_MIN + 1,  // minimum
        INT32_MIN + 20, // desktop
        -20,            // backstop menu
        0,              // normal
        3,              // floating
        3,              // torn-off menu
        20,             // dock
        24,             // main menu
        25,             // status
        8,              // modal panel
        101,            // pop-up menu
        500,            // dragging
        1000,           // screen saver
        INT32_MAX - 16, // maximum
        102,            // overlay
        200,            // help
        19,             // utility
        INT32_MIN + 21, // desktop icon
        INT32_MAX - 17, // cursor
        1500,           // assistive technology high
    };
    // A key outside the table gives 0.
    if (key < 0 || key >= kCGNumberOfWindowLevelKeys)
        return 0;
    return levels[key];
}

// The backing store type and the last flag are ignored.
NSRef<NSWindow> NSWindow::create(NSRect contentRect, NSWindowStyleMask styleMask, NSBackingStoreType, bool) {
    return adoptNS(new NSWindow(contentRect, styleMask));
}

NSWindow::NSWindow(NSRect contentRect, NSWindowStyleMask styleMask)
    : m_peer(std::make_unique<appkit::WindowPeer>()), m_frame(contentRect), m_styleMask(styleMask) {
    // The window is listed even when there is no display.
    appkit::liveWindows().push_back(this);
    // Without the toolkit, m_peer->window stays null and the null checks below skip every GTK
    // call.
    if (appkit::toolkitReady()) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        m_peer->window = window;
        // Every style but exactly borderless gets decorations; resizing by the user is always off.
        gtk_window_set_decorated(GTK_WINDOW(window), styleMask != NSBorderlessWindowMask);
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        gtk_widget_set_app_paintable(window, TRUE);
        // An RGBA visual, when the screen has one, lets paintBackground's alpha reach the screen;
        // otherwise the default visual is kept.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, rgba);
        g_signal_connect(window, "draw", G_CALLBACK(paintBackground), this);
        connectNativeWindow();
    }
    // Each window starts with an empty content view, sized to the frame.
    setContentView(nullptr);
}

// Every handler carries this as data, so g_signal_handlers_disconnect_by_data removes them all
// together.
void NSWindow::connectNativeWindow() {
    GtkWidget* window = m_peer->window;
    g_signal_connect(window, "realize", G_CALLBACK(realized), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(closeRequested), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(keyEvent), this);
    g_signal_connect(window, "key-release-event", G_CALLBACK(keyEvent), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(focusChanged), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(focusChanged), this);
}

// Replaces the GtkWindow with one from an interface file, which the NSWindow then destroys with
// itself; null or a non-window widget changes nothing.
void NSWindow::adoptNativeWindow(GtkWidget* window) {
    if (!window || !GTK_IS_WINDOW(window))
        return;
    if (m_contentView) {
        m_contentView->setWindow(nullptr);
        // A wrapped widget belongs to the file's container, so only other content widgets are
        // taken out.
        if (m_peer->window && m_contentView->peer().widget && !m_contentView->peer().wrapped)
            gtk_container_remove(GTK_CONTAINER(m_peer->window), m_contentView->peer().widget);
        m_contentView = nullptr;
    }
    if (m_peer->window) {
        // Handlers are removed before the destroy so the old widget never calls back into this
        // window.
        g_signal_handlers_disconnect_by_data(m_peer->window, this);
        gtk_widget_destroy(m_peer->window);
    }
    m_peer->window = window;
    m_fromInterfaceFile = true;
    NSWindowStyleMask style = NSBorderlessWindowMask;
    // The style follows the widget: undecorated is borderless, decorated is titled and closable,
    // plus resizable when GTK allows resizing.
    if (gtk_window_get_decorated(GTK_WINDOW(window))) {
        style = NSTitledWindowMask | NSClosableWindowMask;
        if (gtk_window_get_resizable(GTK_WINDOW(window)))
            style |= NSResizableWindowMask;
    }
    m_styleMask = style;
    connectNativeWindow();

    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(window, nullptr, &natural);
    // Each dimension takes the larger of default and natural size: default 400x0 with natural
    // 300x200 gives 400x200.
    m_frame.size = NSMakeSize(std::max(width, natural.width), std::max(height, natural.height));
    m_visible = gtk_widget_get_visible(window);

    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    // An existing child is wrapped as the content view; otherwise a new view filling the window is
    // made and added below.
    m_contentView = child ? adoptNS(new NSView(child))
                          : NSView::create(NSMakeRect(0, 0, m_frame.size.width, m_frame.size.height));
    m_contentView->m_frame = NSMakeRect(0, 0, m_frame.size.width, m_frame.size.height);
    m_contentView->setWindow(this);
    if (!child && m_contentView->peer().widget)
        gtk_container_add(GTK_CONTAINER(window), m_contentView->peer().widget);
}

// The window leaves the live list and unlinks its sheet partners so neither keeps a pointer to it,
// then the GtkWindow is destroyed.
NSWindow::~NSWindow() {
    auto& windows = appkit::liveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (m_contentView) {
        m_contentView->setWindow(nullptr);
        if (m_peer->window && m_contentView->peer().widget && !m_contentView->peer().wrapped)
            gtk_container_remove(GTK_CONTAINER(m_peer->window), m_contentView->peer().widget);
    }
    if (m_attachedSheet)
        m_attachedSheet->m_sheetParent = nullptr;
    if (m_sheetParent)
        m_sheetParent->m_attachedSheet = nullptr;
    if (m_peer->window) {
        g_signal_handlers_disconnect_by_data(m_peer->window, this);
        gtk_widget_destroy(m_peer->window);
    }
}

NSRect NSWindow::frame() const {
    return m_frame;
}
GtkWidget* NSWindow::nativeWindow() const {
    return m_peer->window;
}

void NSWindow::applyFrame() {
    GtkWidget* window = m_peer->window;
    if (!window)
        return;
    // The frame is turned into the top-left desktop rectangle that GTK's move and resize take.
    appkit::TopLeftRect place = appkit::screenToDesktop(m_frame);
    if (m_fromInterfaceFile) {
        // The file's layout sizes the window; only a frame the program set moves or resizes it.
        if (m_placedByProgram) {
            gtk_window_resize(GTK_WINDOW(window), std::max(place.width, 1), std::max(place.height, 1));
            gtk_window_move(GTK_WINDOW(window), place.x, place.y);
        }
        return;
    }
    // The content widget's size request matches the frame; sizes below 1 are raised to 1 for the
    // resize.
    if (m_contentView && m_contentView->peer().widget)
        gtk_widget_set_size_request(m_contentView->peer().widget, place.width, place.height);
    gtk_window_resize(GTK_WINDOW(window), std::max(place.width, 1), std::max(place.height, 1));
    // A layer surface is placed by its own call, since a plain move does not position it.
    if (appkit::isLayerSurface(window))
        appkit::placeLayerSurface(window, place);
    else
        gtk_window_move(GTK_WINDOW(window), place.x, place.y);
}

void NSWindow::setFrame(NSRect frame, bool) {
    m_frame = frame;
    // From now on an interface-file window also follows the frame.
    m_placedByProgram = true;
    // The content view always fills the window at origin 0,0.
    if (m_contentView)
        m_contentView->setFrame(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    applyFrame();
}

void NSWindow::setFrameOrigin(NSPoint origin) {
    setFrame(NSRect{origin, m_frame.size}, true);
}

void NSWindow::setLevel(NSWindowLevel level) {
    m_level = level;
    GtkWidget* window = m_peer->window;
    if (!window)
        return;
    // Any level above normal keeps the window above others.
    gtk_window_set_keep_above(GTK_WINDOW(window), level > NSNormalWindowLevel);
    GdkWindowTypeHint hint = typeHintForLevel(level);
    // An unchanged hint needs no unmapping.
    if (gtk_window_get_type_hint(GTK_WINDOW(window)) == hint)
        return;
    // The hint can change only while the window has no X window.
    bool wasVisible = gtk_widget_get_visible(window);
    // Hiding and unrealizing drop the native window; orderFrontRegardless shows it again with its
    // frame and layer state reapplied.
    if (gtk_widget_get_realized(window)) {
        gtk_widget_hide(window);
        gtk_widget_unrealize(window);
    }
    gtk_window_set_type_hint(GTK_WINDOW(window), hint);
    if (wasVisible)
        orderFrontRegardless();
}

void NSWindow::setAlphaValue(CGFloat alpha) {
    // Out-of-range alphas are clamped: 1.5 becomes 1, -0.2 becomes 0.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    if (m_peer->window)
        gtk_widget_set_opacity(m_peer->window, m_alpha);
}

void NSWindow::setOpaque(bool opaque) {
    // The redraw lets paintBackground read the new opacity.
    m_opaque = opaque;
    if (m_peer->window)
        gtk_widget_queue_draw(m_peer->window);
}

void NSWindow::setBackgroundColor(NSColor color) {
    // The redraw lets paintBackground read the new colour.
    m_backgroundColor = color;
    if (m_peer->window)
        gtk_widget_queue_draw(m_peer->window);
}

void NSWindow::setIgnoresMouseEvents(bool ignores) {
    m_ignoresMouseEvents = ignores;
    if (m_peer->window)
        applyInputShape(m_peer->window, ignores);
}

void NSWindow::setTitle(CFStringRef title) {
    if (!m_peer->window || !title)
        return;
    // The buffer holds the longest UTF-8 form plus a terminator; the title changes only when
    // conversion succeeds.
    CFIndex capacity = CFStringGetMaximumSizeForEncoding(CFStringGetLength(title), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(capacity), '\0');
    if (CFStringGetCString(title, buffer.data(), capacity, kCFStringEncodingUTF8))
        gtk_window_set_title(GTK_WINDOW(m_peer->window), buffer.c_str());
}

NSView* NSWindow::contentView() const {
    return m_contentView.get();
}

void NSWindow::setContentView(NSView* view) {
    // The file's child leaves the window and the window is treated as an ordinary one, so
    // applyFrame sizes it from now on.
    if (m_fromInterfaceFile && m_contentView && m_contentView->peer().wrapped && m_peer->window) {
        // The file's content leaves the window so that the new view can take its place.
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(m_peer->window)))
            gtk_container_remove(GTK_CONTAINER(m_peer->window), child);
        m_contentView->setWindow(nullptr);
        m_contentView = nullptr;
        m_fromInterfaceFile = false;
    }
    // Null gives an empty view; the replacement leaves any superview before joining the window.
    NSRef<NSView> replacement = view ? NSRef<NSView>(view) : NSView::create(NSZeroRect);
    replacement->removeFromSuperview();
    if (m_contentView) {
        m_contentView->setWindow(nullptr);
        // The old content's widget is taken out of the GtkWindow before the new one is added,
        // since it holds one child.
        if (m_peer->window && m_contentView->peer().widget)
            gtk_container_remove(GTK_CONTAINER(m_peer->window), m_contentView->peer().widget);
    }
    m_contentView = replacement;
    // The new content fills the window at origin 0,0.
    m_contentView->setFrame(NSMakeRect(0, 0, m_frame.size.width, m_frame.size.height));
    m_contentView->setWindow(this);
    if (m_peer->window && m_contentView->peer().widget)
        gtk_container_add(GTK_CONTAINER(m_peer->window), m_contentView->peer().widget);
    applyFrame();
}

void NSWindow::orderFrontRegardless() {
    GtkWidget* window = m_peer->window;
    m_visible = true;
    if (!window)
        return;
    // Applications without the regular activation policy, and borderless windows, stay off the
    // taskbar and pager.
    bool background = NSApp && NSApp->activationPolicy() != NSApplicationActivationPolicyRegular;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), background || m_styleMask == NSBorderlessWindowMask);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), background || m_styleMask == NSBorderlessWindowMask);
    // Showing does not take focus; makeKeyAndOrderFront presents the window for that.
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), m_level > NSNormalWindowLevel);
    // A Wayland compositor would tile and focus a window that means to float where the program puts it.
    if (m_styleMask == NSBorderlessWindowMask && m_level > NSNormalWindowLevel && !m_fromInterfaceFile)
        appkit::makeLayerSurface(window);
    applyFrame();
    // A window already shown is only raised; m_visible was set earlier even with no native window.
    if (gtk_widget_get_visible(window)) {
        if (GdkWindow* gdkWindow = gtk_widget_get_window(window))
            gdk_window_raise(gdkWindow);
        return;
    }
    gtk_widget_show(window);
}

void NSWindow::makeKeyAndOrderFront() {
    orderFrontRegardless();
    if (m_peer->window)
        gtk_window_present(GTK_WINDOW(m_peer->window));
}

void NSWindow::close() {
    // The reference keeps the window alive if windowWillClose lets go of the last other one.
    NSRef<NSWindow> keep(this);
    if (m_delegate)
        m_delegate->windowWillClose(this);
    orderOut();
}

bool NSWindow::isKeyWindow() const {
    return m_peer->window && gtk_window_is_active(GTK_WINDOW(m_peer->window));
}

void NSWindow::center() {
    NSRef<NSScreen> screen = NSScreen::mainScreen();
    if (!screen)
        return;
    NSRect visible = screen->visibleFrame();
    NSRect frame = m_frame;
    // Horizontal centring: width 1000 at x 0 with a 300-wide window gives x 350; vertically,
    // height 900 with a 300-high window gives y floor(600 * 2 / 3) = 400.
    frame.origin.x = visible.origin.x + std::floor((visible.size.width - frame.size.width) / 2);
    // A third of the free space above, two thirds below, as AppKit places centred windows.
    frame.origin.y = visible.origin.y + std::floor((visible.size.height - frame.size.height) * 2 / 3);
    setFrame(frame, true);
}

CFRetainPtr<CFStringRef> NSWindow::title() const {
    // No native window or no title gives an empty string.
    const char* title = m_peer->window ? gtk_window_get_title(GTK_WINDOW(m_peer->window)) : nullptr;
    return appkit::cfString(title ? title : "");
}

// These handlers mark the event as passed on, so sendEvent reports it unhandled unless a handler
// that does not reach them takes it.
void NSWindow::keyDown(NSEvent*) {
    m_keyEventPassedOn = true;
}
void NSWindow::keyUp(NSEvent*) {
    m_keyEventPassedOn = true;
}
void NSWindow::flagsChanged(NSEvent*) {
    m_keyEventPassedOn = true;
}
// No key equivalents are handled here.
bool NSWindow::performKeyEquivalent(NSEvent*) {
    return false;
}

bool NSWindow::sendEvent(NSEvent* event) {
    if (!event)
        return false;
    NSRef<NSWindow> keep(this);
    NSRef<NSEvent> keepEvent(event);
    // Each event starts as handled; reaching one of the handlers above marks it passed on.
    m_keyEventPassedOn = false;
    switch (event->type()) {
    case NSKeyDown:
        // Key equivalents are tried only with Command or Control held; when one is handled,
        // keyDown is skipped.
        if ((event->modifierFlags() & (NSCommandKeyMask | NSControlKeyMask)) && performKeyEquivalent(event))
            return true;
        keyDown(event);
        break;
    case NSKeyUp:
        keyUp(event);
        break;
    case NSFlagsChanged:
        flagsChanged(event);
        break;
    // Other event types are reported unhandled, so GTK goes on with them.
    default:
        return false;
    }
    return !m_keyEventPassedOn;
}

void NSWindow::orderOut() {
    // m_visible is cleared even without a native window.
    m_visible = false;
    if (m_peer->window)
        gtk_widget_hide(m_peer->window);
}

// The X window number, only on X11 and once realized; 0 without a display, before realize or on
// another backend.
unsigned long NSWindow::windowNumber() const {
#ifdef GDK_WINDOWING_X11
    if (!m_peer->window)
        return 0;
    GdkWindow* gdkWindow = gtk_widget_get_window(m_peer->window);
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow))
        return GDK_WINDOW_XID(gdkWindow);
#endif
    return 0;
}
