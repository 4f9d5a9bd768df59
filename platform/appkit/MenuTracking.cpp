// MenuTracking.cpp - showing an NSMenu as a GtkMenu and tracking it in NSEventTrackingRunLoopMode.
//
// The GtkMenu is built from the model at each pop-up and destroyed when it closes. GTK reports the
// chosen item before the loop gets back to us; the delegate's menuDidClose and then the item's action
// are sent only after the nested loop has returned, so that the action runs with the menu gone.
//
// On a Wayland display a menu of no window (at a screen location or at the pointer) is the popup of a
// MenuOverlay: at the pointer when it enters the overlay, else centred on the focused output. There the
// alternates also follow the modifiers GDK is told of, which it learns only once the menu has the keyboard.
#include <AppKit/NSMenu.h>
#include <AppKit/NSView.h>

#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include "appkit/MenuOverlay.h"
#include "appkit/MenuTrackingControl.h"
#include "appkit/ModifierFlags.h"
#include "appkit/Toolkit.h"
#include "carbon/HotKeys.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const CFStringRef kEventTrackingMode = CFSTR("NSEventTrackingRunLoopMode");
// GTK gives a menu up at once when it cannot grab the pointer and keyboard. Another client often holds
// them only for a moment (a window manager handling a key, an application's drag): try again a while.
constexpr CFTimeInterval kGrabRetryPeriod = 1.0;
constexpr CFTimeInterval kGrabRetryInterval = 0.02;
// On Wayland, how long the overlay a menu pops up from may take to come on screen, and then how long the
// pointer may take to enter it before the menu is centred instead. sway sends the enter as it maps the
// surface, a few milliseconds after its first frame; a compositor kept from running on a busy machine
// sends it much later, and the menu would then come up centred, away from the pointer. The whole wait is
// spent only when the pointer is on another output.
constexpr CFTimeInterval kOverlayShowPeriod = 2.0;
constexpr CFTimeInterval kPointerEnterPeriod = 0.5;
const char* const kItemKey = "appkit-menu-item";

// An item and the alternates that replace it while their modifier keys are held.
struct AlternateGroup {
    GtkWidget* primary = nullptr;
    std::vector<std::pair<GtkWidget*, NSEventModifierFlags>> alternates;
};

struct TrackingSession {
    NSMenu* root = nullptr;
    GtkWidget* menu = nullptr;
    std::vector<AlternateGroup> groups;
    NSRef<NSMenuItem> chosen;
    bool shown = false;  // GTK took the grabs and showed the menu
    bool opened = false; // its window was mapped and the delegate told
    bool closed = false;
};

bool gAnyMenuTracking = false;
NSMenu* gTrackingMenu = nullptr; // the root menu while gAnyMenuTracking

std::string utf8Of(CFStringRef string) {
    if (!string)
        return {};
    CFIndex capacity =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(capacity), '\0');
    if (!CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

void showAlternatesFor(TrackingSession& session, NSEventModifierFlags flags) {
    flags &= appkit::kAlternateChoosingFlags;
    for (AlternateGroup& group : session.groups) {
        GtkWidget* wanted = group.primary;
        if (flags) {
            for (auto& [widget, mask] : group.alternates) {
                if ((mask & appkit::kAlternateChoosingFlags) == flags) {
                    wanted = widget;
                    break;
                }
            }
        }
        GtkMenuShell* shell = GTK_MENU_SHELL(gtk_widget_get_parent(group.primary));
        GtkWidget* selected = gtk_menu_shell_get_selected_item(shell);
        bool groupWasSelected = false;
        auto setShown = [&](GtkWidget* widget) {
            bool shown = widget == wanted;
            if (!shown && selected == widget)
                groupWasSelected = true;
            gtk_widget_set_visible(widget, shown);
        };
        setShown(group.primary);
        for (auto& alternate : group.alternates)
            setShown(alternate.first);
        if (groupWasSelected)
            gtk_menu_shell_select_item(shell, wanted); // the highlight moves to what replaced it
    }
}

gboolean keyChanged(GtkWidget* menu, GdkEventKey* event, gpointer data) {
    auto& session = *static_cast<TrackingSession*>(data);
    NSEventModifierFlags flags = appkit::modifierFlagsFromState(event->state);
    NSEventModifierFlags key = appkit::modifierFlagOfKey(event->keyval);
    bool pressed = event->type == GDK_KEY_PRESS;
    flags = pressed ? (flags | key) : (flags & ~key);
    showAlternatesFor(session, flags);

    bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                 event->keyval == GDK_KEY_ISO_Enter || event->keyval == GDK_KEY_space;
    if (!pressed || key || !(flags & appkit::kAlternateChoosingFlags))
        return FALSE;
    // GTK binds the menu's keys without modifiers only; an alternate is reached and chosen with its
    // modifiers held.
    if (enter) {
        GtkWidget* selected = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu));
        if (selected && !gtk_menu_item_get_submenu(GTK_MENU_ITEM(selected)) &&
            gtk_widget_is_sensitive(selected)) {
            gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), selected, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    return gtk_bindings_activate(G_OBJECT(menu), event->keyval, GdkModifierType(0));
}

// On Wayland GDK knows the modifiers held only while one of the process's surfaces has the keyboard, and
// tells of each change, the first as a surface gets the keyboard. A menu opened by a hot key the compositor
// reported finds none held as it is built, and the hot key's own modifiers (Option held on) reach it only
// so, with no key event to the menu. On X11 GDK is not told of them (see toolkitReady): the key events and
// the server's state serve there.
void keymapStateChanged(GdkKeymap* keymap, gpointer data) {
    showAlternatesFor(*static_cast<TrackingSession*>(data),
                      appkit::modifierFlagsFromState(gdk_keymap_get_modifier_state(keymap)));
}

GdkKeymap* keymapToFollow() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_WAYLAND_DISPLAY(display))
        return gdk_keymap_get_for_display(display);
#endif
    return nullptr;
}

void itemActivated(GtkMenuItem* widget, gpointer data) {
    auto& session = *static_cast<TrackingSession*>(data);
    session.chosen = static_cast<NSMenuItem*>(g_object_get_data(G_OBJECT(widget), kItemKey));
}

void menuDeactivated(GtkMenuShell*, gpointer data) {
    auto& session = *static_cast<TrackingSession*>(data);
    session.closed = true;
    CFRunLoopStop(CFRunLoopGetCurrent());
}

gboolean menuMapped(GtkWidget*, GdkEvent*, gpointer data) {
    auto& session = *static_cast<TrackingSession*>(data);
    if (!session.opened) {
        session.opened = true;
        if (NSMenuDelegate* delegate = session.root->delegate())
            delegate->menuWillOpen(session.root);
    }
    return FALSE;
}

GtkWidget* labelledItem(NSMenuItem* item) {
    std::string title = utf8Of(item->title());
    GtkWidget* widget = item->state() != NSOffState ? gtk_check_menu_item_new_with_label(title.c_str())
                                                    : gtk_menu_item_new_with_label(title.c_str());
    if (item->state() != NSOffState) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
        gtk_check_menu_item_set_inconsistent(GTK_CHECK_MENU_ITEM(widget), item->state() == NSMixedState);
    }
    if (item->hasTitleAttributes()) {
        NSMenuItemTitleAttributes attributes = item->titleAttributes();
        PangoAttrList* list = pango_attr_list_new();
        if (attributes.hasColor) {
            auto channel = [](double value) { return guint16(std::clamp(value, 0.0, 1.0) * 65535.0); };
            pango_attr_list_insert(list, pango_attr_foreground_new(channel(attributes.color.red),
                                                                   channel(attributes.color.green),
                                                                   channel(attributes.color.blue)));
        }
        if (attributes.pointSize > 0)
            pango_attr_list_insert(list,
                                   pango_attr_size_new_absolute(int(attributes.pointSize * PANGO_SCALE)));
        gtk_label_set_attributes(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))), list);
        pango_attr_list_unref(list);
    }
    return widget;
}

GtkWidget* buildMenu(NSMenu* menu, TrackingSession& session) {
    if (NSMenuDelegate* delegate = menu->delegate())
        delegate->menuNeedsUpdate(menu);
    GtkWidget* gtkMenu = gtk_menu_new();
    g_signal_connect(gtkMenu, "key-press-event", G_CALLBACK(keyChanged), &session);
    g_signal_connect(gtkMenu, "key-release-event", G_CALLBACK(keyChanged), &session);

    GtkWidget* lastPrimary = nullptr;
    for (NSMenuItem* item : menu->itemArray()) {
        if (item->isHidden())
            continue;
        if (item->isSeparatorItem()) {
            GtkWidget* separator = gtk_separator_menu_item_new();
            gtk_widget_show(separator);
            gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu), separator);
            lastPrimary = nullptr;
            continue;
        }
        GtkWidget* widget = labelledItem(item);
        g_object_set_data(G_OBJECT(widget), kItemKey, item);
        gtk_widget_set_sensitive(widget, item->isEnabled());
        if (item->hasSubmenu())
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), buildMenu(item->submenu(), session));
        else
            g_signal_connect(widget, "activate", G_CALLBACK(itemActivated), &session);
        gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu), widget);

        if (item->isAlternate() && lastPrimary) {
            if (session.groups.empty() || session.groups.back().primary != lastPrimary)
                session.groups.push_back(AlternateGroup{lastPrimary, {}});
            session.groups.back().alternates.emplace_back(widget, item->keyEquivalentModifierMask());
            continue; // shown only while its modifiers are held
        }
        gtk_widget_show(widget);
        lastPrimary = widget;
    }
    return gtkMenu;
}

// An item is as wide as the widest of its alternates, so that the menu, sized as it opens, has room for
// whichever shows later (a Wayland popup keeps its first size). A hidden widget asks for no room: each is
// measured shown, and showAlternatesFor hides those not wanted afterwards.
void reserveWidthOfAlternates(const TrackingSession& session) {
    for (const AlternateGroup& group : session.groups) {
        std::vector<GtkWidget*> members{group.primary};
        for (const auto& alternate : group.alternates)
            members.push_back(alternate.first);
        int widest = 0;
        for (GtkWidget* widget : members) {
            gtk_widget_show(widget);
            int natural = 0;
            gtk_widget_get_preferred_width(widget, nullptr, &natural);
            widest = std::max(widest, natural);
        }
        for (GtkWidget* widget : members)
            gtk_widget_set_size_request(widget, widest, -1);
    }
}

// GTK wants the event that opened a menu, for the device to grab and the time; a right click now.
GdkEvent* syntheticTrigger() {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    event->button.window = GDK_WINDOW(g_object_ref(root));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = GDK_BUTTON_SECONDARY;
    if (pointer) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        event->button.x = event->button.x_root = x;
        event->button.y = event->button.y_root = y;
        gdk_event_set_device(event, pointer);
    }
    return event;
}

void noPerform(void*) {}

// Waits, running the tracking mode, until the overlay is on screen and the pointer entered it or had its
// time to. False when the overlay never came.
bool waitForOverlay(TrackingSession& session, const appkit::MenuOverlay& overlay) {
    CFAbsoluteTime giveUpAt = CFAbsoluteTimeGetCurrent() + kOverlayShowPeriod;
    while (!overlay.ready() && !session.closed && CFAbsoluteTimeGetCurrent() < giveUpAt)
        CFRunLoopRunInMode(kEventTrackingMode, kGrabRetryInterval, false);
    if (!overlay.ready())
        return false;
    CFAbsoluteTime enteredBy = CFAbsoluteTimeGetCurrent() + kPointerEnterPeriod;
    while (overlay.awaitingPointer() && !session.closed && CFAbsoluteTimeGetCurrent() < enteredBy)
        CFRunLoopRunInMode(kEventTrackingMode, kGrabRetryInterval, false);
    return true;
}

// One attempt to show the menu; false when GTK could not take the grabs and gave up. With an overlay the
// menu is its popup, at the pointer or centred, and the screen location is not used.
bool popUp(TrackingSession& session, const NSPoint* screenLocation, const appkit::MenuOverlay* overlay) {
    GdkEvent* trigger = syntheticTrigger();
    if (overlay) {
        bool centred = false;
        GdkRectangle anchor = overlay->anchor(&centred);
        GdkGravity gravity = centred ? GDK_GRAVITY_CENTER : GDK_GRAVITY_NORTH_WEST;
        gtk_menu_popup_at_rect(GTK_MENU(session.menu), overlay->window(), &anchor, gravity, gravity, trigger);
    } else if (screenLocation) {
        // The menu's top left corner at the location.
        appkit::TopLeftRect place = appkit::screenToDesktop(NSRect{*screenLocation, NSZeroSize});
        GdkRectangle anchor{place.x, place.y, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(session.menu), trigger->button.window, &anchor,
                               GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(session.menu), trigger);
    }
    gdk_event_free(trigger);
    return gtk_widget_get_visible(session.menu);
}

} // namespace

bool NSMenu::popUpMenuPositioningItem(NSMenuItem* item, NSPoint location, NSView* view) {
    NSPoint screenLocation = location;
    if (view)
        screenLocation = view->convertRectToScreen(NSRect{location, NSZeroSize}).origin;
    return track(&screenLocation, item, {}, !view);
}

void appkit::cancelMenuTracking() {
    if (gTrackingMenu)
        gTrackingMenu->cancelTracking();
}

bool NSMenu::popUpAtPointer() {
    return track(nullptr, nullptr, {}, true);
}

void NSMenu::cancelTracking() {
    auto* session = static_cast<TrackingSession*>(m_trackingSession);
    if (!session || session->closed)
        return;
    if (session->shown) {
        gtk_menu_shell_cancel(GTK_MENU_SHELL(session->menu));
    } else { // still waiting for the grabs
        session->closed = true;
        CFRunLoopStop(CFRunLoopGetCurrent());
    }
}

bool NSMenu::track(const NSPoint* screenLocation, NSMenuItem*,
                   const std::function<void(NSMenuItem*)>& whenChosen, bool onScreen) {
    if (gAnyMenuTracking || !appkit::toolkitReady())
        return false;
    NSRef<NSMenu> keep(this); // the delegate or the action may let go of the menu
    TrackingSession session;
    session.root = this;
    session.menu = g_object_ref_sink(buildMenu(this, session));
    GtkWidget* toplevel = gtk_widget_get_toplevel(session.menu);
    g_signal_connect(toplevel, "map-event", G_CALLBACK(menuMapped), &session);
    g_signal_connect(session.menu, "deactivate", G_CALLBACK(menuDeactivated), &session);
    reserveWidthOfAlternates(session);
    showAlternatesFor(session, NSEvent::currentModifierFlags());
    GdkKeymap* keymap = keymapToFollow();
    if (keymap)
        g_signal_connect(keymap, "state-changed", G_CALLBACK(keymapStateChanged), &session);

    gAnyMenuTracking = true;
    gTrackingMenu = this;
    m_tracking = true;
    m_trackingSession = &session;

    CFRunLoopSourceContext context{};
    context.perform = noPerform;
    CFRunLoopSourceRef keepModeAlive = CFRunLoopSourceCreate(nullptr, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), keepModeAlive, kEventTrackingMode);

    // A hot key that asked for the menu still holds the keyboard while it is down.
    carbon::releaseKeyboardOfHeldHotKeys();
    // On Wayland a menu at a screen location has no window to be placed from: it gets an overlay.
    std::unique_ptr<appkit::MenuOverlay> overlay;
    if (onScreen && appkit::MenuOverlay::wanted()) {
        overlay = std::make_unique<appkit::MenuOverlay>();
        if (!waitForOverlay(session, *overlay))
            session.closed = true;
    }
    if (!session.closed)
        session.shown = popUp(session, screenLocation, overlay.get());
    CFAbsoluteTime giveUpAt = CFAbsoluteTimeGetCurrent() + kGrabRetryPeriod;
    while (!session.shown && !session.closed && CFAbsoluteTimeGetCurrent() < giveUpAt) {
        CFRunLoopRunInMode(kEventTrackingMode, kGrabRetryInterval, false);
        if (!session.closed)
            session.shown = popUp(session, screenLocation, overlay.get());
    }
    if (!session.shown)
        session.closed = true;
    while (!session.closed) {
        if (CFRunLoopRunInMode(kEventTrackingMode, 1.0e10, false) == kCFRunLoopRunFinished)
            g_main_context_iteration(nullptr, TRUE);
    }
    CFRunLoopSourceInvalidate(keepModeAlive);
    CFRelease(keepModeAlive);

    g_signal_handlers_disconnect_by_data(toplevel, &session);
    g_signal_handlers_disconnect_by_data(session.menu, &session);
    if (keymap)
        g_signal_handlers_disconnect_by_data(keymap, &session);
    gtk_widget_destroy(session.menu);
    g_object_unref(session.menu);
    // Gone before the action runs: the compositor gives the keyboard back to the window that had it.
    overlay.reset();
    m_trackingSession = nullptr;
    m_tracking = false;
    gAnyMenuTracking = false;
    gTrackingMenu = nullptr;

    NSRef<NSMenuItem> chosen = std::move(session.chosen);
    if (chosen && whenChosen)
        whenChosen(chosen.get());
    // A menu never shown did not open, so it does not close either.
    NSMenuDelegate* delegate = m_delegate;
    if (delegate && session.shown)
        delegate->menuDidClose(this);
    if (chosen)
        chosen->performAction();
    return static_cast<bool>(chosen);
}
