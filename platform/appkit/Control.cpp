// Control.cpp - NSControl: the enabled state mirrored on the widget's sensitivity, and sending the action.
#include <AppKit/NSControl.h>

#include "appkit/ViewPeer.h"

#include <gtk/gtk.h>

NSControl::NSControl(GtkWidget* existing) : NSView(existing) {
    if (GtkWidget* widget = peer().widget)
        m_enabled = gtk_widget_get_sensitive(widget);
}

void NSControl::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (GtkWidget* widget = peer().widget)
        gtk_widget_set_sensitive(widget, enabled);
}

bool NSControl::sendAction() {
    if (!m_enabled || !m_action)
        return false;
    NSRef<NSControl> keep(this); // the action may drop the last other reference
    NSAction action = m_action;  // and may replace the action while it runs
    action(this);
    return true;
}
