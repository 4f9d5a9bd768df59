// SymbolicHotKeyMode.cpp - Push/PopSymbolicHotKeyMode: while hot keys are disabled the application holds
// the keyboard (an active grab) whenever one of its windows is the active one.
#include <Carbon/SymbolicHotKeys.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr OptionBits kDisablingModes =
    kHIHotKeyModeAllDisabled | kHIHotKeyModeAllDisabledExceptUniversalAccess;
// A grab refused for a moment (another client holds the keyboard, the window is not yet viewable) is
// tried again at this interval for as long as the mode lasts.
constexpr guint kRetryMilliseconds = 100;

struct ModeState {
    std::vector<std::pair<uintptr_t, OptionBits>> modes; // oldest first
    uintptr_t lastToken = 0;
    GdkWindow* grabbed = nullptr; // one reference, while we hold the keyboard
    bool watching = false;
    guint check = 0;   // the periodic check while a disabling mode lasts
    guint pending = 0; // the scheduled re-evaluation
};

ModeState& state() {
    static auto* instance = new ModeState; // lives as long as the process
    return *instance;
}

bool hotKeysDisabled() {
    const auto& modes = state().modes;
    return std::any_of(modes.begin(), modes.end(),
                       [](const auto& mode) { return mode.second & kDisablingModes; });
}

GdkDisplay* x11Display() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

// The window that _NET_ACTIVE_WINDOW names; `known` is false when the window manager keeps no such
// property (then only the toolkit's own idea of the focus is left).
Window activeXWindow(GdkDisplay* display, bool& known) {
    known = false;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    int status = XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), property, 0, 1, False, XA_WINDOW,
                                    &type, &format, &count, &remaining, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    Window active = None;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data) {
        known = true;
        active = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    }
    if (data)
        XFree(data);
    return active;
}

// The application's window that is active now, or null when another program's window is.
GdkWindow* ourActiveWindow(GdkDisplay* display) {
    bool known = false;
    Window active = activeXWindow(display, known);
    GdkWindow* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !found; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
        if (!gdkWindow || !gdk_window_is_viewable(gdkWindow))
            continue;
        bool isActive = known ? gdk_x11_window_get_xid(gdkWindow) == active : gtk_window_is_active(window);
        if (isActive)
            found = gdkWindow;
    }
    g_list_free(toplevels);
    return found;
}

void release() {
    auto& current = state();
    if (!current.grabbed)
        return;
    if (GdkDisplay* display = x11Display())
        gdk_seat_ungrab(gdk_display_get_default_seat(display));
    g_object_unref(current.grabbed);
    current.grabbed = nullptr;
}

void schedule(guint delay);

// Holds the keyboard while the mode lasts and one of our windows is active; lets it go otherwise.
void evaluate() {
    auto& current = state();
    GdkDisplay* display = x11Display();
    GdkWindow* target = display && hotKeysDisabled() ? ourActiveWindow(display) : nullptr;
    if (!target) {
        release();
        return;
    }
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* keyboard = gdk_seat_get_keyboard(seat);
    // The toolkit takes focus changes during a grab for moves to the grab window: the grab follows the
    // active window, or a sheet that takes the focus from its window would never become the key window.
    if (current.grabbed == target && gdk_window_is_viewable(current.grabbed) && keyboard &&
        gdk_display_device_is_grabbed(display, keyboard))
        return;
    // A menu of ours that tracks holds the keyboard itself: taking it over would end the menu's grab
    // and leave it to give ours back when it closes. The periodic check takes it once the menu is done.
    if (!current.grabbed && keyboard && gdk_display_device_is_grabbed(display, keyboard))
        return;
    release();
    GdkGrabStatus status =
        gdk_seat_grab(seat, target, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr, nullptr);
    if (status == GDK_GRAB_SUCCESS)
        current.grabbed = GDK_WINDOW(g_object_ref(target));
    else
        schedule(kRetryMilliseconds);
}

void schedule(guint delay) {
    auto& current = state();
    if (current.pending)
        return;
    auto run = [](gpointer) -> gboolean {
        state().pending = 0;
        evaluate();
        return G_SOURCE_REMOVE;
    };
    current.pending = delay ? g_timeout_add_full(G_PRIORITY_HIGH, delay, run, nullptr, nullptr)
                            : g_idle_add_full(G_PRIORITY_HIGH, run, nullptr, nullptr);
}

// The window manager names the active window on the root; each change may hand the keyboard over.
GdkFilterReturn rootChanged(GdkXEvent* xevent, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type == PropertyNotify && hotKeysDisabled()) {
        GdkDisplay* display = x11Display();
        if (display &&
            event->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW"))
            schedule(0);
    }
    return GDK_FILTER_CONTINUE;
}

// Without the window manager's property, a window of ours that takes the focus is the cue.
gboolean focusTaken(GSignalInvocationHint*, guint, const GValue*, gpointer) {
    if (hotKeysDisabled())
        schedule(0);
    return TRUE;
}

void watch() {
    auto& current = state();
    GdkDisplay* display = x11Display();
    if (current.watching || !display)
        return;
    current.watching = true;
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, rootChanged, nullptr);
    guint signal = g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET);
    if (signal)
        g_signal_add_emission_hook(signal, 0, focusTaken, nullptr, nullptr);
}

// A grab of ours can end without a word to us: a menu of the application that closes ungrabs the seat
// it had grabbed before. So while the mode lasts the grab is checked (a look at the toolkit's own
// state, no round trip to the server) and taken again when it went.
void keepChecking() {
    auto& current = state();
    if (hotKeysDisabled() && !current.check) {
        current.check = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kRetryMilliseconds,
            [](gpointer) -> gboolean {
                evaluate();
                return G_SOURCE_CONTINUE;
            },
            nullptr, nullptr);
    } else if (!hotKeysDisabled() && current.check) {
        g_source_remove(current.check);
        current.check = 0;
    }
}

} // namespace

extern "C" {

void* PushSymbolicHotKeyMode(OptionBits inOptions) {
    auto& current = state();
    uintptr_t token = ++current.lastToken;
    current.modes.emplace_back(token, inOptions);
    if (inOptions & kDisablingModes) {
        watch();
        evaluate();
        keepChecking();
    }
    return reinterpret_cast<void*>(token);
}

void PopSymbolicHotKeyMode(void* inToken) {
    auto& modes = state().modes;
    auto found = std::find_if(modes.begin(), modes.end(), [&](const auto& mode) {
        return mode.first == reinterpret_cast<uintptr_t>(inToken);
    });
    if (found == modes.end())
        return;
    modes.erase(found);
    evaluate();
    keepChecking();
}

OptionBits GetSymbolicHotKeyMode(void) {
    const auto& modes = state().modes;
    return modes.empty() ? OptionBits(kHIHotKeyModeAllEnabled) : modes.back().second;
}

} // extern "C"
