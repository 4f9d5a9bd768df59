// Button.cpp - NSButton on GtkButton (push) and GtkCheckButton/GtkRadioButton (check box, radio), clicks sent
// as the action.
#include <AppKit/NSButton.h>

#include "appkit/StringConversion.h"
#include "appkit/Toolkit.h"
#include "appkit/ViewPeer.h"

#include <gtk/gtk.h>

namespace {

// Only these kinds keep an on, off or mixed state. Every other kind reports NSOffState.
bool isToggleType(NSButtonType type) {
    return type == NSSwitchButton || type == NSRadioButton || type == NSPushOnPushOffButton ||
           type == NSToggleButton || type == NSOnOffButton;
}

// A radio button starts in a group of its own. The push-on-push-off, toggle and on-off kinds share
// a plain GtkToggleButton, and every other kind gets an ordinary button.
GtkWidget* makeWidget(NSButtonType type) {
    switch (type) {
    case NSSwitchButton:
        return gtk_check_button_new();
    case NSRadioButton:
        return gtk_radio_button_new(nullptr);
    case NSPushOnPushOffButton:
    case NSToggleButton:
    case NSOnOffButton:
        return gtk_toggle_button_new();
    default:
        return gtk_button_new();
    }
}

// The most specific class is tested first, because a radio button is also a check button and a
// check button is also a toggle button. Any other button reads as a momentary push button.
NSButtonType typeOfWidget(GtkWidget* widget) {
    if (GTK_IS_RADIO_BUTTON(widget))
        return NSRadioButton;
    if (GTK_IS_CHECK_BUTTON(widget))
        return NSSwitchButton;
    if (GTK_IS_TOGGLE_BUTTON(widget))
        return NSPushOnPushOffButton;
    return NSMomentaryPushInButton;
}

// The user's click (or gtk_widget_activate, or Return on the default button) becomes the action.
void clicked(GtkButton*, gpointer data) {
    // data is the NSButton passed in connectWidget. The destructor disconnects every handler bound
    // to it, so this never reaches a destroyed button.
    static_cast<NSButton*>(data)->sendAction();
}

} // namespace

NSRef<NSButton> NSButton::create(NSRect frame) {
    return adoptNS(new NSButton(frame, NSMomentaryPushInButton));
}

NSRef<NSButton> NSButton::checkboxWithTitle(CFStringRef title, NSAction action) {
    NSRef<NSButton> button = adoptNS(new NSButton(NSMakeRect(0, 0, 100, 18), NSSwitchButton));
    button->setTitle(title);
    button->setAction(std::move(action));
    return button;
}

NSRef<NSButton> NSButton::buttonWithTitle(CFStringRef title, NSAction action) {
    NSRef<NSButton> button = adoptNS(new NSButton(NSMakeRect(0, 0, 100, 32), NSMomentaryPushInButton));
    button->setTitle(title);
    button->setAction(std::move(action));
    return button;
}

// When the view has no widget, the button keeps its title and state only in its fields. The new
// widget is sized from the frame rounded to the nearest pixel: 100.4 gives 100, and 100.5 gives
// 101.
NSButton::NSButton(NSRect frame, NSButtonType type)
    : NSControl(frame), m_type(type), m_title(CFSTR("Button")), m_keyEquivalent(CFSTR("")) {
    if (!peer().widget)
        return;
    GtkWidget* button = makeWidget(type);
    gtk_button_set_label(GTK_BUTTON(button), "Button");
    gtk_widget_set_size_request(button, int(frame.size.width + 0.5), int(frame.size.height + 0.5));
    gtk_widget_show(button);
    gtk_layout_put(GTK_LAYOUT(peer().widget), button, 0, 0);
    m_button = button;
    connectWidget();
}

// Wraps a widget that already exists and takes its type, label and toggle state from it. A widget
// that is not a GtkButton leaves the button without a widget and with an empty title.
NSButton::NSButton(GtkWidget* existing) : NSControl(existing), m_keyEquivalent(CFSTR("")) {
    m_button = peer().widget;
    if (!m_button || !GTK_IS_BUTTON(m_button)) {
        m_button = nullptr;
        m_title = CFSTR("");
        return;
    }
    m_type = typeOfWidget(m_button);
    const char* label = gtk_button_get_label(GTK_BUTTON(m_button));
    m_title = appkit::cfString(label ? label : "");
    if (isToggleType(m_type))
        m_state = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_button)) ? NSOnState : NSOffState;
    connectWidget();
}

NSButton::~NSButton() {
    if (m_button)
        g_signal_handlers_disconnect_by_data(m_button, this);
}

void NSButton::connectWidget() {
    g_signal_connect(m_button, "clicked", G_CALLBACK(clicked), this);
}

// Only a change between toggle and non-toggle kinds replaces the widget. Switching from a check
// box to a radio button keeps the check widget, and a wrapped widget is never replaced. The new
// widget takes the old frame size, enabled state and title.
void NSButton::setButtonType(NSButtonType type) {
    bool wasToggle = isToggleType(m_type);
    m_type = type;
    if (!isToggleType(type))
        m_state = NSOffState;
    if (!m_button || peer().wrapped || wasToggle == isToggleType(type))
        return;
    // Another kind of button needs another widget in the same place.
    g_signal_handlers_disconnect_by_data(m_button, this);
    gtk_widget_destroy(m_button);
    GtkWidget* button = makeWidget(type);
    NSRect frame = this->frame();
    gtk_widget_set_size_request(button, int(frame.size.width + 0.5), int(frame.size.height + 0.5));
    gtk_widget_set_sensitive(button, isEnabled());
    gtk_widget_show(button);
    gtk_layout_put(GTK_LAYOUT(peer().widget), button, 0, 0);
    m_button = button;
    connectWidget();
    setTitle(m_title.get());
}

void NSButton::setTitle(CFStringRef title) {
    m_title = appkit::copyOrEmpty(title);
    if (m_button)
        gtk_button_set_label(GTK_BUTTON(m_button), appkit::utf8(m_title.get()).c_str());
}

// Does nothing for non-toggle kinds. Any value other than off or mixed counts as on, so 5 becomes
// NSOnState. Mixed shows as inconsistent and inactive.
void NSButton::setState(NSInteger state) {
    if (!isToggleType(m_type))
        return;
    m_state = state == NSOffState ? NSOffState : (state == NSMixedState ? NSMixedState : NSOnState);
    if (!m_button)
        return;
    // Changing the widget's state must not look like a click.
    g_signal_handlers_block_by_func(m_button, reinterpret_cast<gpointer>(clicked), this);
    gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(m_button), m_state == NSMixedState);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_button), m_state == NSOnState);
    g_signal_handlers_unblock_by_func(m_button, reinterpret_cast<gpointer>(clicked), this);
}

// With a widget, the state is read from it, so the user's clicks count. The inconsistent look
// takes precedence over active.
NSInteger NSButton::state() const {
    if (!isToggleType(m_type))
        return NSOffState;
    if (!m_button)
        return m_state;
    if (gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(m_button)))
        return NSMixedState;
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_button)) ? NSOnState : NSOffState;
}

// Only a carriage return gives widget behaviour: it makes this the window's default button. Other
// key equivalents are only stored, and they clear the widget's ability to be default.
void NSButton::setKeyEquivalent(CFStringRef keyEquivalent) {
    m_keyEquivalent = appkit::copyOrEmpty(keyEquivalent);
    if (!m_button)
        return;
    std::string key = appkit::utf8(m_keyEquivalent.get());
    gtk_widget_set_can_default(m_button, key == "\r");
    if (key == "\r") {
        // A button not yet inside a window cannot be set as a window's default, so it asks to
        // become the default itself.
        if (GtkWidget* toplevel = gtk_widget_get_toplevel(m_button); GTK_IS_WINDOW(toplevel))
            gtk_window_set_default(GTK_WINDOW(toplevel), m_button);
        else
            gtk_widget_grab_default(m_button);
    }
}

void NSButton::setEnabled(bool enabled) {
    NSControl::setEnabled(enabled);
    if (m_button)
        gtk_widget_set_sensitive(m_button, enabled);
}

// A disabled button does nothing. With a widget, the click toggles it and the clicked handler
// sends the action. The widget's state is then what state() reads.
void NSButton::performClick() {
    if (!isEnabled())
        return;
    if (m_button) {
        gtk_button_clicked(GTK_BUTTON(m_button)); // toggles a check box, then "clicked" sends the action
        return;
    }
    if (isToggleType(m_type))
        m_state = m_state == NSOnState ? NSOffState : NSOnState;
    sendAction();
}
